#pragma once
// What a run of vkt-scan was asked to do, read from its arguments.
#include <cstdint>
#include <string>
#include <vector>

namespace cli {

enum class OutputFormat { kText, kJsonLines };

// The name that stands for standard input: as a PATH, the bytes to check;
// as a --file-list, the list.
inline constexpr const char* kStandardInput = "-";

struct ScanRequest {
  std::vector<std::string> paths;       // from the command line, in order
  std::vector<std::string> file_lists;  // --file-list, in order; "-": standard input
  bool null_separated = false;          // --null: the lists' PATHs end in NUL, not a line break
  std::vector<std::string> excludes;    // globs, in the order given
  std::vector<std::string> libraries;   // in the order given; none: VKT.dat beside the program
  std::string log;                      // --log FILE; empty: no log
  std::string move_to;                // --move: the quarantine folder; empty: none
  std::uint64_t move_limit = std::uint64_t{4} << 30;  // --move-limit: larger files stay where they are
  bool move_limit_given = false;
  std::string restore_to;             // --restore-to: the folder to restore into; empty: where found
  bool all_files = false;
  bool remove = false;
  bool explain = false;
  bool summary = true;
  bool processes = false;
  bool kill = false;
  bool one_file_system = false;
  OutputFormat format = OutputFormat::kText;
  int jobs = 0;  // 0: one per core
  bool watch = false;             // --watch: scan, then check what arrives until stopped
  long long watch_for_ms = 0;     // --watch-for: end the watch after this long; 0: when stopped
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

// Every option the parser takes: its long name and its short one (0: none),
// so that the help and the manuals can be checked against it.
struct OptionName {
  std::string long_name;
  char short_name;
};
std::vector<OptionName> OptionNames();

}  // namespace cli
