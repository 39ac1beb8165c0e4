#pragma once
// What a run of vkt-scan was asked to do, read from its arguments.
#include <string>
#include <vector>

namespace cli {

enum class OutputFormat { kText, kJsonLines };

struct ScanRequest {
  std::vector<std::string> paths;
  std::vector<std::string> excludes;  // globs, in the order given
  std::string library;                // empty: VKT.dat beside the program
  std::string move_to;                // --move: the quarantine folder; empty: none
  bool all_files = false;
  bool remove = false;
  bool explain = false;
  bool summary = true;
  bool processes = false;
  bool kill = false;
  OutputFormat format = OutputFormat::kText;
  int jobs = 0;  // 0: one per core
};

struct ParsedCommandLine {
  // kQuarantined, kRestore: the quarantine folder is `quarantine`; for
  // kRestore, request.paths are the IDs to put back (all when none).
  enum class Action { kScan, kHelp, kVersion, kError, kQuarantined, kRestore };
  Action action = Action::kError;
  ScanRequest request;
  std::string quarantine;
  // For kError: what is wrong, without the usage line; the arguments it
  // quotes are escaped as PrintableName escapes names.
  std::string error;
};

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

// The one-line usage and the full help text.
std::string UsageLine();
std::string HelpText();
std::string VersionText();

}  // namespace cli
