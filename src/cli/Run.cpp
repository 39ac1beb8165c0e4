#include "cli/Run.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>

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

// What is asked but a scan, answered at once; nothing for a scan.
std::optional<int> AnswerAtOnce(const ParsedCommandLine& parsed, Environment& env) {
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
  return std::nullopt;
}

std::unique_ptr<Formatter> FormatterFor(const ScanRequest& request) {
  std::unique_ptr<Formatter> format = MakeFormatter(request);
  if (request.watch && request.format == OutputFormat::kJsonLines) format = WithFindingTimes(std::move(format));
  return format;
}

// A scan or watch, step by step. Each step before the first file is checked
// either readies what the later ones use or, when the run cannot start,
// says why and returns false.
class ScanRun {
 public:
  ScanRun(const ScanRequest& request, const std::vector<std::string>& args, Environment& env)
      : request_(request),
        args_(args),
        env_(env),
        console_(env.out, env.err, env.err_is_terminal, env.out_is_terminal),
        start_(std::chrono::steady_clock::now()),
        format_(FormatterFor(request)),
        exclude_(request.excludes, env.files.Separator(), env.names_ignore_case) {}

  // The log is opened once: its name is not looked up again for each line
  // (but for a rotation's SIGHUP), so it cannot be swapped mid-run.
  bool OpenLog() {
    if (request_.log.empty()) return true;
    const os::Result<std::string> full = env_.files.FullPath(request_.log);
    os::Result<std::unique_ptr<os::LogFile>> opened = full.status();
    if (full) opened = env_.files.OpenLog(*full);
    const std::string cannot = request_.log + ": the log cannot be written";
    if (!opened) return CannotStart(cannot + " (" + opened.reason() + ")", request_.log);
    const std::shared_ptr<os::LogFile> log = std::move(*opened);
    const std::string start_line = format_->LogStart(UtcTime(std::chrono::system_clock::now()), args_);
    if (!log->Append(LogBytes(start_line))) return CannotStart(cannot, request_.log);
    console_.StartLog([log](const std::string& lines) { return log->Append(LogBytes(lines)); },
                      request_.format == OutputFormat::kText, request_.log);
    return true;
  }

  // Asked for before anything is done, so that a watch that cannot be had
  // changes nothing.
  bool GetWatch() {
    if (!request_.watch) return true;
    std::string reason = "not on this system";
    if (env_.make_watch) watch_ = env_.make_watch(reason);
    if (!watch_) return CannotStart("cannot watch folders: " + reason);
    return true;
  }

  // Every library is read before anything is checked; an unusable one ends
  // the run.
  bool ReadLibraries() {
    std::vector<std::string> paths = request_.libraries;
    if (paths.empty()) {
      const DefaultLibrary found = FindDefaultLibrary(env_.files, env_.program_folder, env_.installed_data_folder);
      if (found.path.empty()) return CannotStart("no library: " + found.problem);
      paths.push_back(found.path);
    }
    for (const std::string& path : paths) {
      engine::HackerLibrary& library = images_.emplace_back();
      std::string warning;
      const std::string problem = LoadLibrary(env_.files, path, library, warning);
      if (!warning.empty()) {
        console_.Message(warning);
        console_.LogOnly(format_->LogNote(true, warning));
      }
      if (!problem.empty()) return CannotStart(problem, path);
      // With more than one library, each finding tells which it is from.
      const os::Result<std::string> full = env_.files.FullPath(path);
      const std::string file = full ? *full : path;
      if (paths.size() > 1)
        libraries_.push_back({&library, path, FileNameOf(path, env_.files.Separator()), file});
      else
        libraries_.push_back({&library, {}, {}, file});
    }
    return true;
  }

  // So are the file lists opened.
  bool OpenFileLists() {
    for (const std::string& name : request_.file_lists) {
      if (name == kStandardInput) {
        if (!env_.in) return CannotStart("standard input cannot be read", name);
        lists_.push_back({name, env_.in});
        continue;
      }
      if (env_.files.List(WithSeparator(name, env_.files.Separator())))
        return CannotStart("cannot read the file list " + name + ": it is a folder", name);
      os::Result<std::unique_ptr<std::istream>> opened = OpenPathList(name);
      if (!opened) return CannotStart("cannot read the file list " + name + ": " + opened.reason(), name);
      list_files_.push_back(std::move(*opened));
      lists_.push_back({name, list_files_.back().get()});
    }
    return true;
  }

  // The quarantine folder must be usable before any file is moved into it.
  bool ReadyQuarantine() {
    if (request_.move_to.empty()) return true;
    os::Result<std::unique_ptr<Quarantine>> opened = OpenQuarantine(request_.move_to, true, env_, request_.move_limit);
    if (!opened) return CannotStart(request_.move_to + ": " + opened.reason(), request_.move_to);
    quarantine_ = std::move(*opened);
    return true;
  }

  void CheckRunningProcesses() {
    if (!request_.processes) return;
    const bool listed =
        CheckProcesses(libraries_, env_.processes, request_.kill, [&](const ProcessFinding& finding) {
          ++processes_found_;
          ++counts_.findings;
          if (finding.action == Action::kRemoved) ++counts_.killed;
          console_.Out(format_->Process(finding));
        });
    if (!listed) {
      ++counts_.errors;
      console_.Error("processes", "cannot list the running processes");
      console_.Out(format_->Error({}, "cannot list the running processes"));
    }
  }

  ScanSetup MakeSetup() {
    ScanSetup setup{libraries_, env_.files, *format_, console_, exclude_, request_.all_files, request_.remove,
                    request_.jobs > 0 ? request_.jobs : DefaultJobs(env_.cores)};
    setup.one_file_system = request_.one_file_system;
    for (const std::string& folder : env_.never_entered)
      if (const os::Result<std::unique_ptr<os::FolderListing>> listed = env_.files.List(folder); listed)
        if (const os::FolderId id = (*listed)->Id(); id.known) setup.never_entered.push_back(id);
    setup.quarantine = quarantine_.get();
    setup.quarantine_shown = WithSeparator(request_.move_to, env_.files.Separator());
    return setup;
  }

  void Watch(const ScanSetup& setup) {
    std::vector<WatchPath> paths;
    for (const std::string& path : request_.paths) {
      const os::Result<ResolvedPath> resolved = Resolve(env_.files, path);
      if (!resolved)
        paths.push_back({{}, path, false, resolved.reason()});
      else if (!Excluded(path, *resolved))
        paths.push_back({resolved->path, resolved->shown, resolved->kind == Target::kFolder, {}});
    }
    const WatchEnd end = WatchPaths(setup, paths, *watch_, request_.watch_for_ms);
    watch_failed_ = end.limit_reached;
    counts_ += end.counts;
  }

  void Scan(const ScanSetup& setup) {
    Scanner scanner(setup);
    {
      ProgressLine progress(console_, [&scanner] {
        const Counts now = scanner.CountsSoFar();
        return ProgressText(now.files, now.found, scanner.CurrentFolder(), 0);
      });
      for (const std::string& path : request_.paths) ScanPath(scanner, path, true);
      // A list's "-" is a file of that name: standard input has one purpose.
      for (const OpenList& list : lists_) {
        PathList paths(*list.in, request_.null_separated);
        for (std::string path; paths.Next(path);) ScanPath(scanner, path, false);
        if (paths.Failed()) scanner.ReportError(list.name, "the file list could not be read to its end");
      }
      scanner.Finish();
    }
    counts_ += scanner.CountsSoFar();
  }

  // The summary, if asked for, and the exit code.
  int End() {
    counts_.skipped += excluded_paths_;
    if (request_.summary) {
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start_;
      console_.Out(format_->Summary(counts_, took.count()));
    }
    if (watch_failed_) return kExitFailed;
    if (counts_.found > 0 || processes_found_ > 0) return kExitFound;
    if (counts_.errors > 0 || console_.LogFailed()) return kExitFailed;
    return kExitClean;
  }

 private:
  // What keeps the scan from starting: said, logged, and the end of the run.
  // `path`: the library, list or log that kept it from starting, if any.
  bool CannotStart(const std::string& text, const std::string& path = {}) {
    console_.Message(text);
    console_.Out(format_->NotStarted(text, path));
    return false;
  }

  // A PATH the user named that --exclude leaves out is said, and counted
  // as skipped, rather than left out without a word.
  bool Excluded(const std::string& path, const ResolvedPath& resolved) {
    if (!exclude_.Excludes(resolved.shown)) return false;
    console_.Error(path, "excluded");
    ++excluded_paths_;
    return true;
  }

  // Each PATH in turn: one that cannot be checked is named and counted, and
  // the others are checked all the same.
  void ScanPath(Scanner& scanner, const std::string& path, bool may_be_stream) {
    if (may_be_stream && path == kStandardInput) {
      if (env_.in)
        scanner.ScanStream(*env_.in, path);
      else
        scanner.ReportError(path, "standard input cannot be read");
      return;
    }
    const os::Result<ResolvedPath> resolved = Resolve(env_.files, path);
    if (!resolved)
      scanner.ReportError(path, resolved.reason());
    else if (Excluded(path, *resolved))
      return;
    else if (resolved->kind == Target::kFolder)
      scanner.ScanFolder(resolved->path, resolved->shown);
    else
      scanner.ScanFile(resolved->path, resolved->shown);
  }

  const ScanRequest& request_;
  const std::vector<std::string>& args_;
  Environment& env_;
  Console console_;
  const std::chrono::steady_clock::time_point start_;
  const std::unique_ptr<Formatter> format_;
  const PathFilter exclude_;

  std::unique_ptr<os::FolderWatch> watch_;
  std::deque<engine::HackerLibrary> images_;  // a deque: the tagged libraries point into it
  std::vector<TaggedLibrary> libraries_;
  std::vector<std::unique_ptr<std::istream>> list_files_;
  std::vector<OpenList> lists_;
  std::unique_ptr<Quarantine> quarantine_;

  Counts counts_;
  long long processes_found_ = 0;
  long long excluded_paths_ = 0;
  bool watch_failed_ = false;
};

}  // namespace

int Run(const std::vector<std::string>& args, Environment& env) {
  const ParsedCommandLine parsed = ParseCommandLine(args);
  if (const std::optional<int> answered = AnswerAtOnce(parsed, env)) return *answered;
  const RealFolderView real_view(env.files);
  ScanRun run(parsed.request, args, env);
  if (!run.OpenLog() || !run.GetWatch() || !run.ReadLibraries() || !run.OpenFileLists() || !run.ReadyQuarantine())
    return kExitFailed;
  run.CheckRunningProcesses();
  const ScanSetup setup = run.MakeSetup();
  if (parsed.request.watch)
    run.Watch(setup);
  else
    run.Scan(setup);
  return run.End();
}

}  // namespace cli
