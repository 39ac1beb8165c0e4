#include "cli/Run.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <memory>

#include "cli/CommandLine.h"
#include "cli/Console.h"
#include "cli/DefaultLibrary.h"
#include "cli/Formats.h"
#include "cli/PathFilter.h"
#include "cli/PathList.h"
#include "cli/ProcessCheck.h"
#include "cli/Progress.h"
#include "cli/Quarantine.h"
#include "cli/QuarantineCommands.h"
#include "cli/Scanner.h"
#include "cli/Watch.h"
#include "engine/HackerLibrary.h"
#include "engine/SignatureCheck.h"

namespace cli {
namespace {

std::string WithSeparator(std::string folder, char separator) {
  if (folder.empty() || (folder.back() != separator && folder.back() != '/')) folder.push_back(separator);
  return folder;
}

// What reading a library file as text, as VKT.exe reads it, did to it.
struct LibraryShape {
  std::uint64_t size = 0;               // bytes in the file
  std::uint64_t dropped_returns = 0;    // carriage returns dropped before the record was full
  bool stopped_at_end_of_text = false;  // a 0x1A ended the data before the record was full
};

os::Result<LibraryShape> MeasureLibrary(os::FileSystem& files, const std::string& path) {
  os::Result<std::unique_ptr<os::File>> file = files.OpenShared(path);
  if (!file) return file.status();
  LibraryShape shape;
  std::size_t filled = 0;
  bool ended = false;
  static constexpr int kChunk = 64 * 1024;
  std::string chunk(kChunk, '\0');
  for (;;) {
    const os::Result<int> got = (*file)->ReadAt(shape.size, chunk.data(), kChunk);
    if (!got) return got.status();
    if (*got <= 0) break;
    shape.size += static_cast<std::uint64_t>(*got);
    for (int i = 0; i < *got && !ended; ++i) {
      const auto byte = static_cast<unsigned char>(chunk[static_cast<std::size_t>(i)]);
      if (byte == 0x0D) {
        ++shape.dropped_returns;
      } else if (byte == 0x1A) {
        shape.stopped_at_end_of_text = ended = true;
      } else if (++filled == static_cast<std::size_t>(engine::kRecordSize)) {
        ended = true;
      }
    }
  }
  return shape;
}

// What is wrong with a library that is still used; empty when nothing is.
std::string Damage(const LibraryShape& shape, const engine::HackerLibrary& library) {
  std::vector<std::string> problems;
  const std::string record = "one " + std::to_string(engine::kRecordSize) + "-byte record";
  if (shape.size < static_cast<std::uint64_t>(engine::kRecordSize))
    problems.push_back(std::to_string(shape.size) + " bytes, short of " + record);
  else if (shape.size > static_cast<std::uint64_t>(engine::kRecordSize))
    problems.push_back(std::to_string(shape.size) + " bytes, longer than " + record);
  if (shape.dropped_returns)
    problems.push_back("text-mode reading dropped " + std::to_string(shape.dropped_returns) +
                       " carriage-return byte" + (shape.dropped_returns == 1 ? "" : "s"));
  if (shape.stopped_at_end_of_text) problems.push_back("text-mode reading stopped at a 0x1A byte");
  if (library.StoredCount() > engine::kMaxHackerEntries)
    problems.push_back("it claims " + std::to_string(library.StoredCount()) + " entries, of which " +
                       std::to_string(engine::kMaxHackerEntries) + " are read");
  std::string text;
  for (const std::string& problem : problems) text += (text.empty() ? "" : "; ") + problem;
  return text;
}

// The library file read as the program reads VKT.dat; the empty text when
// it can be used, else why not. `warning` tells what is wrong with a
// library that is still used.
std::string LoadLibrary(os::FileSystem& files, const std::string& path, engine::HackerLibrary& library,
                        std::string& warning) {
  if (const os::Status loaded = engine::LoadHackerLibraryFile(library, files, path); !loaded) {
    // Windows refuses to open a folder as a file with "Access is denied".
    const bool folder = files.List(WithSeparator(path, files.Separator())).ok();
    return "cannot read the library " + path + ": " + (folder ? "it is a folder" : loaded.reason());
  }
  if (const os::Result<LibraryShape> shape = MeasureLibrary(files, path); shape) {
    if (const std::string damage = Damage(*shape, library); !damage.empty())
      warning = "the library " + path + " is damaged (" + damage + "); it is read as VKT.exe reads it";
  }
  for (int i = 1; i <= library.EntryCount(); ++i)
    if (engine::CanMatch(library.Entry(i))) return {};
  return "the library " + path + " holds no usable entry";
}

enum class Target { kFile, kFolder };

struct ResolvedPath {
  std::string path;   // as the system is given it: absolute
  std::string shown;  // as the user wrote it
  Target kind;
};

// What a PATH names, or why it cannot be scanned.
os::Result<ResolvedPath> Resolve(os::FileSystem& files, const std::string& path) {
  const os::Result<std::string> full = files.FullPath(path);
  if (!full) return full.status();
  const char separator = files.Separator();
  const std::string folder = WithSeparator(*full, separator);
  const os::Result<std::unique_ptr<os::FolderListing>> listed = files.List(folder);
  if (listed) return ResolvedPath{folder, WithSeparator(path, separator), Target::kFolder};
  os::Result<std::unique_ptr<os::File>> file = files.OpenShared(*full);
  if (file) return ResolvedPath{*full, path, Target::kFile};
  // A folder that cannot be listed is named as the folder it is, not as a
  // file that cannot be opened.
  if (files.ExactId(folder)) return listed.status();
  return file.status();
}

// The log's bytes: its lines end as standard output's do, which Windows
// writes in text mode.
std::string LogBytes(const std::string& lines) {
#ifdef _WIN32
  std::string bytes;
  bytes.reserve(lines.size() + lines.size() / 16);
  for (char c : lines) {
    if (c == '\n') bytes.push_back('\r');
    bytes.push_back(c);
  }
  return bytes;
#else
  return lines;
#endif
}

// A file list, open for reading.
struct OpenList {
  std::string name;  // as given
  std::istream* in;
};

}  // namespace

int Run(const std::vector<std::string>& args, Environment& env) {
  const ParsedCommandLine parsed = ParseCommandLine(args);
  switch (parsed.action) {
    case ParsedCommandLine::Action::kHelp:
      env.out << HelpText();
      return kExitClean;
    case ParsedCommandLine::Action::kVersion:
      env.out << VersionText()
              << LibraryLine(FindDefaultLibrary(env.files, env.program_folder, env.installed_data_folder));
      return kExitClean;
    case ParsedCommandLine::Action::kError:
      env.err << "vkt-scan: " << parsed.error << '\n' << UsageLine() << '\n';
      return kExitFailed;
    case ParsedCommandLine::Action::kQuarantined:
      return ListQuarantined(parsed.quarantine, parsed.request.format, env);
    case ParsedCommandLine::Action::kRestore:
      return RestoreQuarantined(parsed.quarantine, parsed.request.paths, parsed.request.restore_to, env);
    case ParsedCommandLine::Action::kScan:
      break;
  }
  const ScanRequest& request = parsed.request;
  const RealFolderView real_view(env.files);
  Console console(env.out, env.err, env.err_is_terminal, env.out_is_terminal);
  const auto start = std::chrono::steady_clock::now();
  std::unique_ptr<Formatter> format = MakeFormatter(request);
  if (request.watch && request.format == OutputFormat::kJsonLines) format = WithFindingTimes(std::move(format));

  // What keeps the scan from starting: said, logged, and the end of the run.
  // `path`: the library, list or log that kept it from starting, if any.
  const auto cannot_start = [&](const std::string& text, const std::string& path = {}) {
    console.Message(text);
    console.Out(format->NotStarted(text, path));
    return kExitFailed;
  };

  // The log is opened once: its name is not looked up again for each line
  // (but for a rotation's SIGHUP), so it cannot be swapped mid-run.
  if (!request.log.empty()) {
    const os::Result<std::string> full = env.files.FullPath(request.log);
    os::Result<std::unique_ptr<os::LogFile>> opened = full.status();
    if (full) opened = env.files.OpenLog(*full);
    const std::string cannot = request.log + ": the log cannot be written";
    if (!opened) return cannot_start(cannot + " (" + opened.reason() + ")", request.log);
    const std::shared_ptr<os::LogFile> log = std::move(*opened);
    const std::string start_line = format->LogStart(UtcTime(std::chrono::system_clock::now()), args);
    if (!log->Append(LogBytes(start_line))) return cannot_start(cannot, request.log);
    console.StartLog([log](const std::string& lines) { return log->Append(LogBytes(lines)); },
                     request.format == OutputFormat::kText, request.log);
  }

  // Asked for before anything is done, so that a watch that cannot be had
  // changes nothing.
  std::unique_ptr<os::FolderWatch> watch;
  if (request.watch) {
    std::string reason = "not on this system";
    if (env.make_watch) watch = env.make_watch(reason);
    if (!watch) return cannot_start("cannot watch folders: " + reason);
  }

  // Every library is read before anything is checked; an unusable one ends
  // the run.
  std::vector<std::string> library_paths = request.libraries;
  if (library_paths.empty()) {
    const DefaultLibrary found = FindDefaultLibrary(env.files, env.program_folder, env.installed_data_folder);
    if (found.path.empty()) return cannot_start("no library: " + found.problem);
    library_paths.push_back(found.path);
  }
  std::deque<engine::HackerLibrary> images;
  std::vector<TaggedLibrary> libraries;
  for (const std::string& path : library_paths) {
    engine::HackerLibrary& library = images.emplace_back();
    std::string warning;
    const std::string problem = LoadLibrary(env.files, path, library, warning);
    if (!warning.empty()) {
      console.Message(warning);
      console.LogOnly(format->LogNote(true, warning));
    }
    if (!problem.empty()) return cannot_start(problem, path);
    // With more than one library, each finding tells which it is from.
    const os::Result<std::string> full = env.files.FullPath(path);
    const std::string file = full ? *full : path;
    if (library_paths.size() > 1)
      libraries.push_back({&library, path, FileNameOf(path, env.files.Separator()), file});
    else
      libraries.push_back({&library, {}, {}, file});
  }

  // So are the file lists opened.
  std::vector<std::unique_ptr<std::istream>> list_files;
  std::vector<OpenList> lists;
  for (const std::string& name : request.file_lists) {
    if (name == kStandardInput) {
      if (!env.in) return cannot_start("standard input cannot be read", name);
      lists.push_back({name, env.in});
      continue;
    }
    if (env.files.List(WithSeparator(name, env.files.Separator())))
      return cannot_start("cannot read the file list " + name + ": it is a folder", name);
    os::Result<std::unique_ptr<std::istream>> opened = OpenPathList(name);
    if (!opened) return cannot_start("cannot read the file list " + name + ": " + opened.reason(), name);
    list_files.push_back(std::move(*opened));
    lists.push_back({name, list_files.back().get()});
  }

  // The quarantine folder must be usable before any file is moved into it.
  std::unique_ptr<Quarantine> quarantine;
  if (!request.move_to.empty()) {
    os::Result<std::unique_ptr<Quarantine>> opened = OpenQuarantine(request.move_to, true, env, request.move_limit);
    if (!opened) return cannot_start(request.move_to + ": " + opened.reason(), request.move_to);
    quarantine = std::move(*opened);
  }

  Counts counts;
  long long processes_found = 0;
  if (request.processes) {
    const bool listed = CheckProcesses(libraries, env.processes, request.kill, [&](const ProcessFinding& finding) {
      ++processes_found;
      ++counts.findings;
      if (finding.action == Action::kRemoved) ++counts.killed;
      console.Out(format->Process(finding));
    });
    if (!listed) {
      ++counts.errors;
      console.Error("processes", "cannot list the running processes");
      console.Out(format->Error({}, "cannot list the running processes"));
    }
  }

  const PathFilter exclude(request.excludes, env.files.Separator(), env.names_ignore_case);
  ScanSetup setup{libraries, env.files, *format, console, exclude, request.all_files, request.remove,
                  request.jobs > 0 ? request.jobs : DefaultJobs(env.cores)};
  setup.one_file_system = request.one_file_system;
  for (const std::string& folder : env.never_entered)
    if (const os::Result<std::unique_ptr<os::FolderListing>> listed = env.files.List(folder); listed)
      if (const os::FolderId id = (*listed)->Id(); id.known) setup.never_entered.push_back(id);
  setup.quarantine = quarantine.get();
  setup.quarantine_shown = WithSeparator(request.move_to, env.files.Separator());
  // A PATH the user named that --exclude leaves out is said, and counted
  // as skipped, rather than left out without a word.
  long long excluded_paths = 0;
  const auto excluded = [&](const std::string& path, const ResolvedPath& resolved) {
    if (!exclude.Excludes(resolved.shown)) return false;
    console.Error(path, "excluded");
    ++excluded_paths;
    return true;
  };
  bool watch_failed = false;
  if (watch) {
    std::vector<WatchPath> paths;
    for (const std::string& path : request.paths) {
      const os::Result<ResolvedPath> resolved = Resolve(env.files, path);
      if (!resolved)
        paths.push_back({{}, path, false, resolved.reason()});
      else if (!excluded(path, *resolved))
        paths.push_back({resolved->path, resolved->shown, resolved->kind == Target::kFolder, {}});
    }
    const WatchEnd end = WatchPaths(setup, paths, *watch, request.watch_for_ms);
    watch_failed = end.limit_reached;
    counts.files = end.counts.files;
    counts.found = end.counts.found;
    counts.findings += end.counts.findings;
    counts.removed = end.counts.removed;
    counts.moved = end.counts.moved;
    counts.skipped = end.counts.skipped;
    counts.errors += end.counts.errors;
  } else {
    Scanner scanner(setup);
    {
      ProgressLine progress(console, [&scanner] {
        const Counts now = scanner.CountsSoFar();
        return ProgressText(now.files, now.found, scanner.CurrentFolder(), 0);
      });
      // Each PATH in turn: one that cannot be checked is named and counted,
      // and the others are checked all the same.
      const auto scan = [&](const std::string& path, bool may_be_stream) {
        if (may_be_stream && path == kStandardInput) {
          if (env.in)
            scanner.ScanStream(*env.in, path);
          else
            scanner.ReportError(path, "standard input cannot be read");
          return;
        }
        const os::Result<ResolvedPath> resolved = Resolve(env.files, path);
        if (!resolved)
          scanner.ReportError(path, resolved.reason());
        else if (excluded(path, *resolved))
          return;
        else if (resolved->kind == Target::kFolder)
          scanner.ScanFolder(resolved->path, resolved->shown);
        else
          scanner.ScanFile(resolved->path, resolved->shown);
      };
      for (const std::string& path : request.paths) scan(path, true);
      // A list's "-" is a file of that name: standard input has one purpose.
      for (const OpenList& list : lists) {
        PathList paths(*list.in, request.null_separated);
        for (std::string path; paths.Next(path);) scan(path, false);
        if (paths.Failed()) scanner.ReportError(list.name, "the file list could not be read to its end");
      }
      scanner.Finish();
    }
    const Counts files = scanner.CountsSoFar();
    counts.files = files.files;
    counts.found = files.found;
    counts.findings += files.findings;
    counts.removed = files.removed;
    counts.moved = files.moved;
    counts.skipped = files.skipped;
    counts.errors += files.errors;
  }

  counts.skipped += excluded_paths;
  if (request.summary) {
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    console.Out(format->Summary(counts, took.count()));
  }
  if (watch_failed) return kExitFailed;
  if (counts.found > 0 || processes_found > 0) return kExitFound;
  if (counts.errors > 0 || console.LogFailed()) return kExitFailed;
  return kExitClean;
}

}  // namespace cli
