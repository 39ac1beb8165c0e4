#include "cli/Run.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "cli/CommandLine.h"
#include "cli/Console.h"
#include "cli/Formats.h"
#include "cli/PathFilter.h"
#include "cli/ProcessCheck.h"
#include "cli/Progress.h"
#include "cli/Quarantine.h"
#include "cli/QuarantineCommands.h"
#include "cli/Scanner.h"
#include "engine/HackerLibrary.h"
#include "engine/SignatureCheck.h"

namespace cli {
namespace {

std::string WithSeparator(std::string folder, char separator) {
  if (folder.empty() || (folder.back() != separator && folder.back() != '/')) folder.push_back(separator);
  return folder;
}

// The library file read as the program reads VKT.dat; the empty text when
// all is well, else what is wrong.
std::string LoadLibrary(os::FileSystem& files, const std::string& path, engine::HackerLibrary& library) {
  if (const os::Status loaded = engine::LoadHackerLibraryFile(library, files, path); !loaded) {
    // Windows refuses to open a folder as a file with "Access is denied".
    const bool folder = files.List(WithSeparator(path, files.Separator())).ok();
    return "cannot read the library " + path + ": " + (folder ? "it is a folder" : loaded.reason());
  }
  for (int i = 1; i <= library.EntryCount(); ++i)
    if (engine::CanMatch(library.Entry(i))) return {};
  return "the library " + path + " holds no usable entry";
}

// The PATH that names standard input.
constexpr const char* kStandardInput = "-";

enum class Target { kFile, kFolder, kStream };

struct ResolvedPath {
  std::string path;   // as the system is given it: absolute
  std::string shown;  // as the user wrote it
  Target kind;
};

// What a PATH names, or why it cannot be scanned.
os::Result<ResolvedPath> Resolve(os::FileSystem& files, const std::string& path) {
  if (path == kStandardInput) return ResolvedPath{path, path, Target::kStream};
  const os::Result<std::string> full = files.FullPath(path);
  if (!full) return full.status();
  const char separator = files.Separator();
  if (files.List(WithSeparator(*full, separator)))
    return ResolvedPath{WithSeparator(*full, separator), WithSeparator(path, separator), Target::kFolder};
  os::Result<std::unique_ptr<os::File>> file = files.OpenShared(*full);
  if (!file) return file.status();
  return ResolvedPath{*full, path, Target::kFile};
}

}  // namespace

int Run(const std::vector<std::string>& args, Environment& env) {
  const ParsedCommandLine parsed = ParseCommandLine(args);
  switch (parsed.action) {
    case ParsedCommandLine::Action::kHelp:
      env.out << HelpText();
      return kExitClean;
    case ParsedCommandLine::Action::kVersion:
      env.out << VersionText();
      return kExitClean;
    case ParsedCommandLine::Action::kError:
      env.err << "vkt-scan: " << parsed.error << '\n' << UsageLine() << '\n';
      return kExitFailed;
    case ParsedCommandLine::Action::kQuarantined:
      return ListQuarantined(parsed.quarantine, parsed.request.format, env);
    case ParsedCommandLine::Action::kRestore:
      return RestoreQuarantined(parsed.quarantine, parsed.request.paths, env);
    case ParsedCommandLine::Action::kScan:
      break;
  }
  const ScanRequest& request = parsed.request;
  const RealFolderView real_view(env.files);
  Console console(env.out, env.err, env.err_is_terminal, env.out_is_terminal);
  const auto start = std::chrono::steady_clock::now();

  engine::HackerLibrary library;
  const std::string library_path = request.library.empty() ? env.program_folder + "VKT.dat" : request.library;
  if (const std::string problem = LoadLibrary(env.files, library_path, library); !problem.empty()) {
    env.err << "vkt-scan: " << PrintableName(problem) << '\n';
    return kExitFailed;
  }

  // Every PATH is looked at before anything is scanned: a mistyped one ends
  // the run before findings or removals of the others.
  const char separator = env.files.Separator();
  std::vector<ResolvedPath> targets;
  for (const std::string& path : request.paths) {
    os::Result<ResolvedPath> resolved = Resolve(env.files, path);
    if (!resolved) {
      env.err << "vkt-scan: " << PrintableName(path) << ": " << PrintableName(resolved.reason()) << '\n';
      return kExitFailed;
    }
    if (resolved->kind == Target::kStream && !env.in) {
      env.err << "vkt-scan: " << PrintableName(path) << ": standard input cannot be read" << '\n';
      return kExitFailed;
    }
    targets.push_back(std::move(*resolved));
  }

  // The quarantine folder must be usable before any file is moved into it.
  std::unique_ptr<Quarantine> quarantine;
  if (!request.move_to.empty()) {
    os::Result<std::unique_ptr<Quarantine>> opened = OpenQuarantine(request.move_to, true, env);
    if (!opened) return kExitFailed;
    quarantine = std::move(*opened);
  }

  const std::unique_ptr<Formatter> format = MakeFormatter(request);
  const PathFilter exclude(request.excludes, separator, env.names_ignore_case);
  Counts process_counts;
  if (request.processes) {
    const bool listed = CheckProcesses(library, env.processes, request.kill, [&](const ProcessFinding& finding) {
      ++process_counts.found;
      if (finding.action == Action::kRemoved) ++process_counts.removed;
      if (finding.action == Action::kFailed) {
        ++process_counts.errors;
        console.Error(std::to_string(finding.id) + " " + finding.image, "could not be ended");
      }
      console.Out(format->Process(finding));
    });
    if (!listed) {
      ++process_counts.errors;
      console.Error("processes", "cannot list the running processes");
    }
  }

  ScanSetup setup{library, env.files, *format, console, exclude, request.all_files, request.remove,
                  request.jobs > 0 ? request.jobs : DefaultJobs(env.cores)};
  setup.quarantine = quarantine.get();
  setup.quarantine_shown = WithSeparator(request.move_to, separator);
  const os::Result<std::string> full_library = env.files.FullPath(library_path);
  setup.library_path = full_library ? *full_library : library_path;
  Counts counts;
  {
    Scanner scanner(setup);
    {
      ProgressLine progress(console, [&scanner, &process_counts] {
        const Counts now = scanner.CountsSoFar();
        return ProgressText(now.files, now.found + process_counts.found, scanner.CurrentFolder(), 0);
      });
      for (const ResolvedPath& target : targets) {
        switch (target.kind) {
          case Target::kFolder:
            scanner.ScanFolder(target.path, target.shown);
            break;
          case Target::kFile:
            scanner.ScanFile(target.path, target.shown);
            break;
          case Target::kStream:
            scanner.ScanStream(*env.in, target.shown);
            break;
        }
      }
      scanner.Finish();
    }
    counts = scanner.CountsSoFar();
  }
  counts.found += process_counts.found;
  counts.removed += process_counts.removed;
  counts.errors += process_counts.errors;

  if (request.summary) {
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    console.Out(format->Summary(counts, took.count()));
  }
  return counts.found > 0 ? kExitFound : kExitClean;
}

}  // namespace cli
