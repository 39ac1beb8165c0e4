/*
 * Turns the scanner's argument list into a ParsedCommandLine: an action (scan, help, version,
 * error, listing or restoring a quarantine) and, for a scan, a filled ScanRequest. The kOptions
 * table drives everything: FindLong and FindShort look up each option-like argument in it, the
 * switch in ParseCommandLine stores its value in the request, and OptionNames hands the same table
 * out. Parsing stops at the first error with a message. Cross-option rules are checked only after
 * every argument is read, so the order of options never matters for them. HelpText, UsageLine and
 * VersionText supply the fixed texts the actions print.
 */
#include "cli/CommandLine.h"

#include <charconv>
#include <utility>

#include "cli/Formats.h"

namespace cli {
namespace {

// Upper bound for --jobs, used by ParseJobs and quoted in its error message.
constexpr int kMaxJobs = 256;

// One enumerator per option; the switch in ParseCommandLine has a case for each of the 24, and
// kOptions uses each exactly once.
enum class Name {
  kLibrary, kExclude, kJobs, kLog, kFileList, kAllFiles, kRemove, kExplain, kJson, kNoSummary,
  kProcesses, kKill, kOneFileSystem, kNull, kHelp, kVersion, kMove, kQuarantined, kRestore,
  kWatch, kWatchFor, kRecursive, kMoveLimit, kRestoreTo,
};

// One row of kOptions: the long name with its leading "--", an optional one-letter short name, and
// whether a value must follow.
struct Option {
  const char* long_name;
  char short_name;  // 0: none
  bool takes_value;
  Name name;
};

// The short names are those other command-line scanners give the same things.
constexpr Option kOptions[] = {
    {"--library", 0, true, Name::kLibrary},
    {"--exclude", 0, true, Name::kExclude},
    {"--jobs", 'j', true, Name::kJobs},
    {"--log", 'l', true, Name::kLog},
    {"--file-list", 'f', true, Name::kFileList},
    {"--all-files", 0, false, Name::kAllFiles},
    {"--remove", 0, false, Name::kRemove},
    {"--move", 0, true, Name::kMove},
    {"--quarantined", 0, true, Name::kQuarantined},
    {"--restore", 0, true, Name::kRestore},
    {"--move-limit", 0, true, Name::kMoveLimit},
    {"--restore-to", 0, true, Name::kRestoreTo},
    {"--explain", 0, false, Name::kExplain},
    {"--json", 0, false, Name::kJson},
    {"--no-summary", 'q', false, Name::kNoSummary},
    {"--processes", 0, false, Name::kProcesses},
    {"--kill", 0, false, Name::kKill},
    {"--one-file-system", 0, false, Name::kOneFileSystem},
    {"--null", 0, false, Name::kNull},
    {"--watch", 0, false, Name::kWatch},
    {"--watch-for", 0, true, Name::kWatchFor},
    {"--recursive", 'r', false, Name::kRecursive},
    {"--help", 'h', false, Name::kHelp},
    {"--version", 'V', false, Name::kVersion},
};

// Linear search by exact match on the whole name, "--" included, so abbreviations such as "--lib"
// are unknown options.
const Option* FindLong(const std::string& name) {
  for (const Option& option : kOptions)
    if (name == option.long_name) return &option;
  return nullptr;
}

// Rows without a short name are skipped, so a zero character can never select one of them.
const Option* FindShort(char name) {
  for (const Option& option : kOptions)
    if (option.short_name != 0 && option.short_name == name) return &option;
  return nullptr;
}

// The whole text must be a decimal int from 1 to kMaxJobs: "4x" fails because parsing stops before
// the end, and "0", "-3" and "257" fail the range check. On failure jobs is left unchanged.
bool ParseJobs(const std::string& text, int& jobs) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [stop, failure] = std::from_chars(text.data(), end, value);
  if (failure != std::errc() || stop != end || value < 1 || value > kMaxJobs) return false;
  jobs = value;
  return true;
}

// A positive number of seconds, whole or with a fraction ("90", "0.5"), up
// to about three years, as milliseconds.
bool ParseSeconds(const std::string& text, long long& milliseconds) {
  // Fixed format accepts no exponent, so "1e3" stops at 'e' and fails the end check.
  double value = 0;
  const char* end = text.data() + text.size();
  auto [stop, failure] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
  // The negated comparison also rejects NaN, and the upper limit rejects infinity; 1e8 seconds is
  // a little over three years.
  if (failure != std::errc() || stop != end || !(value > 0) || value > 1e8) return false;
  // Rounded to the nearest millisecond: "0.5" gives 500 and "90" gives 90000.
  milliseconds = static_cast<long long>(value * 1000 + 0.5);
  // Tiny positive values such as "0.0004" round to 0 ms (0.4 + 0.5 truncates to 0) and are raised
  // to 1, so a value that was accepted never becomes zero.
  if (milliseconds < 1) milliseconds = 1;
  return true;
}

// A size in bytes, or with a suffix K, M or G (powers of 1024): "4G".
bool ParseSize(const std::string& text, std::uint64_t& bytes) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  auto [stop, failure] = std::from_chars(text.data(), end, value);
  // Stopping at the start means no digits at all; zero is refused as a size.
  if (failure != std::errc() || stop == text.data() || value == 0) return false;
  int shift = 0;
  if (stop != end) {
    // At most one suffix character: "4GB" and "4 G" fail here.
    if (stop + 1 != end) return false;
    switch (*stop) {
      case 'K': case 'k': shift = 10; break;
      case 'M': case 'm': shift = 20; break;
      case 'G': case 'g': shift = 30; break;
      default: return false;
    }
  }
  // Refuses any value that would overflow once shifted: with G the value may be at most UINT64_MAX
  // >> 30. "4G" passes and gives 4 << 30 = 4294967296 bytes.
  if (value > (UINT64_MAX >> shift)) return false;
  bytes = value << shift;
  return true;
}

// Every error leaves through here, so the caller sees kError and the message, and nothing else of
// the partly filled request.
ParsedCommandLine Failure(std::string error) {
  ParsedCommandLine parsed;
  parsed.action = ParsedCommandLine::Action::kError;
  parsed.error = std::move(error);
  return parsed;
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  ParsedCommandLine parsed;
  parsed.action = ParsedCommandLine::Action::kScan;
  ScanRequest& request = parsed.request;
  bool options_ended = false;
  // The short options still to take of a bundle ("-qj4" once -q is taken:
  // "-j4"); the argument they came in is gone on from only when it is empty.
  std::string bundle;
  // i advances only when no bundle remains, so the rest of "-qj4" is parsed as an argument of its
  // own at the same i.
  for (std::size_t i = 0; i < args.size(); i += bundle.empty() ? 1 : 0) {
    const bool bundled = !bundle.empty();
    // std::exchange empties the bundle as it is taken; unless this argument starts a new bundle,
    // the next pass moves on to the next argument.
    const std::string arg = bundled ? std::exchange(bundle, std::string()) : args[i];
#ifdef _WIN32
    // What Windows' own commands take for their help; never a file name
    // there, where '?' is no name's character.
    if (!bundled && !options_ended && arg == "/?") {
      parsed.action = ParsedCommandLine::Action::kHelp;
      return parsed;
    }
#endif
    // A lone "-" is shorter than two characters and so is a PATH (standard input). After "--",
    // every argument is a PATH, including another "--" or "-x".
    if (!bundled && (options_ended || arg.size() < 2 || arg[0] != '-')) {
      // Almost always a variable that was never set: taken as the current
      // folder or the root, it would scan (and with --remove, clean) far
      // more than was meant.
      if (arg.empty()) return Failure("argument " + std::to_string(i + 1) + " is an empty PATH");
      request.paths.push_back(arg);
      continue;
    }
    // Only the first "--" gets here; once options have ended, the branch above takes it.
    if (!bundled && arg == "--") {
      options_ended = true;
      continue;
    }
    // "--name=value" and "--name value" are both taken for long options
    // with a value, "-x value" and "-xvalue" for short ones.
    std::string name = arg;  // as typed, for the messages
    std::string value;
    bool has_value = false;
    const Option* option = nullptr;
    // The value is split off at the first '='. "--jobs=" gives an empty value that still counts as
    // given, so the option's own check refuses it.
    if (!bundled && arg.rfind("--", 0) == 0) {
      if (const std::size_t equals = arg.find('='); equals != std::string::npos) {
        name = arg.substr(0, equals);
        value = arg.substr(equals + 1);
        has_value = true;
      }
      option = FindLong(name);
    } else {
      option = FindShort(arg[1]);
      // Names the argument as typed, args[i], even when it is the rest of a bundle.
      if (!option) return Failure("unknown option " + PrintableName(args[i]));
      name = arg.substr(0, 2);
      // A short option's value may follow it at once ("-j4"); after one
      // without a value, more short options may ("-qj4", "-ql LOG").
      if (arg.size() > 2 && option->takes_value) {
        value = arg.substr(2);
        has_value = true;
      } else if (arg.size() > 2) {
        // Example: "-qj4" takes -q and leaves "-j4" for the next pass, which reads -j with the
        // value "4".
        bundle.assign(1, '-').append(arg, 2);  // (not "-" + ...: a false -Wrestrict at -O3)
      }
    }
    // Only an unknown long name can still be null here.
    if (!option) return Failure("unknown option " + PrintableName(name));
    if (option->takes_value && !has_value) {
      if (i + 1 == args.size()) return Failure("option " + PrintableName(name) + " needs a value");
      // The next argument is taken as it is, even when it starts with '-': "--log --json" logs to
      // a file named "--json", and "-j -3" fails ParseJobs. With "-ql LOG", the -l bundle has
      // ended, so LOG is consumed here.
      value = args[++i];
      has_value = true;
    }
    // A value given with '=' to a flag, as in "--remove=yes", is refused.
    if (has_value && !option->takes_value) return Failure("option " + PrintableName(name) + " takes no value");

    switch (option->name) {
      // Help and version return at once. Arguments after them are not checked; earlier arguments
      // have already been checked.
      case Name::kHelp:
        parsed.action = ParsedCommandLine::Action::kHelp;
        return parsed;
      case Name::kVersion:
        parsed.action = ParsedCommandLine::Action::kVersion;
        return parsed;
      case Name::kLibrary:
        if (value.empty()) return Failure("option " + name + " needs a file name");
        request.libraries.push_back(value);
        break;
      case Name::kExclude:
        if (value.empty()) return Failure("option " + name + " needs a pattern");
        request.excludes.push_back(value);
        break;
      case Name::kJobs:
        if (!ParseJobs(value, request.jobs))
          return Failure("option " + name + " needs a number from 1 to " + std::to_string(kMaxJobs) + ", not '" +
                         PrintableName(value) + "'");
        break;
      case Name::kLog:
        if (value.empty()) return Failure("option " + name + " needs a file name");
        // The empty-value check above ensures that a non-empty log means the option was already
        // given.
        if (!request.log.empty()) return Failure("option " + name + " may be given once");
        request.log = value;
        break;
      case Name::kFileList:
        if (value.empty()) return Failure("option " + name + " needs a file name");
        request.file_lists.push_back(value);
        break;
      case Name::kAllFiles:
        request.all_files = true;
        break;
      case Name::kRemove:
        request.remove = true;
        break;
      case Name::kMove:
        if (value.empty()) return Failure("option " + name + " needs a folder");
        // A repeated --move or --restore-to keeps the last folder given.
        request.move_to = value;
        break;
      case Name::kQuarantined:
      case Name::kRestore:
        if (value.empty()) return Failure("option " + name + " needs a folder");
        // Help and version return earlier, so only these two options ever change the action from
        // kScan; a second one of either kind is refused.
        if (parsed.action != ParsedCommandLine::Action::kScan)
          return Failure("options --quarantined and --restore are given once, alone");
        parsed.action = option->name == Name::kRestore ? ParsedCommandLine::Action::kRestore
                                                       : ParsedCommandLine::Action::kQuarantined;
        parsed.quarantine = value;
        break;
      case Name::kExplain:
        request.explain = true;
        break;
      case Name::kJson:
        request.format = OutputFormat::kJsonLines;
        break;
      case Name::kNoSummary:
        request.summary = false;
        break;
      case Name::kProcesses:
        request.processes = true;
        break;
      case Name::kKill:
        request.kill = true;
        break;
      case Name::kOneFileSystem:
        request.one_file_system = true;
        break;
      case Name::kNull:
        request.null_separated = true;
        break;
      case Name::kWatch:
        request.watch = true;
        break;
      case Name::kRecursive:
        // Accepted and ignored; the request has no field for it.
        break;  // a folder's whole tree is always scanned
      case Name::kMoveLimit:
        if (!ParseSize(value, request.move_limit))
          return Failure("option " + name + " needs a size in bytes (suffixes K, M, G), not '" +
                         PrintableName(value) + "'");
        request.move_limit_given = true;
        break;
      case Name::kRestoreTo:
        if (value.empty()) return Failure("option " + name + " needs a folder");
        request.restore_to = value;
        break;
      case Name::kWatchFor:
        if (!ParseSeconds(value, request.watch_for_ms))
          return Failure("option " + name + " needs a positive number of seconds, not '" + PrintableName(value) +
                         "'");
        break;
    }
  }
  // Combination rules run after all arguments, so "--kill --processes" and "--processes --kill"
  // are treated alike.
  if (request.kill && !request.processes) return Failure("option --kill needs --processes");
  if (request.remove && !request.move_to.empty()) return Failure("options --move and --remove exclude each other");
  if (request.move_limit_given && request.move_to.empty()) return Failure("option --move-limit needs --move");
  if (!request.restore_to.empty() && parsed.action != ParsedCommandLine::Action::kRestore)
    return Failure("option --restore-to needs --restore");
  // Listing and restoring refuse every scanning option below; for --restore the PATHs are the IDs
  // to put back.
  if (parsed.action != ParsedCommandLine::Action::kScan) {
    const bool listing = parsed.action == ParsedCommandLine::Action::kQuarantined;
    if (request.remove || !request.move_to.empty() || request.processes || !request.excludes.empty() ||
        request.all_files || request.explain || request.jobs || !request.file_lists.empty() ||
        request.one_file_system || request.watch || request.watch_for_ms || request.move_limit_given)
      return Failure(std::string("option ") + (listing ? "--quarantined" : "--restore") + " scans nothing");
    // Listing shows the whole folder, so no ID may be given.
    if (listing && !request.paths.empty()) return Failure("option --quarantined takes no ID");
    return parsed;
  }
  if (request.null_separated && request.file_lists.empty()) return Failure("option --null needs --file-list");
  // Standard input is read once, for one purpose.
  int stdin_lists = 0;
  for (const std::string& list : request.file_lists) stdin_lists += list == kStandardInput;
  bool stdin_path = false;
  for (const std::string& path : request.paths) stdin_path = stdin_path || path == kStandardInput;
  if (stdin_lists > 0 && stdin_path)
    return Failure("standard input serves one purpose per run: not both '--file-list -' and the PATH '-'");
  if (stdin_lists > 1) return Failure("standard input serves one purpose per run: '--file-list -' is given twice");
  // --processes alone is enough to have something to check.
  if (request.paths.empty() && request.file_lists.empty() && !request.processes) return Failure("no PATH to scan");
  if (request.watch_for_ms && !request.watch) return Failure("option --watch-for needs --watch");
  // Watching needs folders that last beyond the first scan, so it takes only PATHs, and at least
  // one of them.
  if (request.watch) {
    // A list or standard input is read once; a watch needs folders that stay.
    if (!request.file_lists.empty()) return Failure("option --watch watches PATHs, not a --file-list");
    if (stdin_path) return Failure("option --watch cannot watch standard input ('-')");
    if (request.paths.empty()) return Failure("option --watch needs a PATH to watch");
  }
  return parsed;
}

std::string UsageLine() { return "usage: vkt-scan [OPTIONS] PATH..."; }

// The text printed for --help, led by UsageLine; each option is followed by an example command.
std::string HelpText() {
  return UsageLine() +
         "\n"
         "       vkt-scan --quarantined DIR\n"
         "       vkt-scan --restore DIR [--restore-to FOLDER] [ID...]\n"
         "Checks files against the hacker library and prints one line per finding.\n"
         "Folders are walked depth first: a folder's files, then its sub-folders;\n"
         "links are not followed, and on Linux /proc, /sys and /dev are entered\n"
         "only when named. A file named as a PATH is always checked; the PATH '-'\n"
         "is standard input.\n"
         "\n"
         "  --library FILE      the hacker library (default: VKT.dat beside the\n"
         "                      program, else in ../share/vekturon/ from it on\n"
         "                      Linux); repeatable: each library's entries are\n"
         "                      checked, in the order given\n"
         "                        vkt-scan --library VKT.dat --library extra.dat C:\\\n"
         "  --all-files         check every file, not only program files (*.exe)\n"
         "                        vkt-scan --all-files /mnt/win\n"
         "  --exclude GLOB      leave out files and folders that match (repeatable);\n"
         "                      a GLOB without a separator matches names, with one\n"
         "                      whole paths; '*' is any run of characters, '?' any one\n"
         "                        vkt-scan --exclude '*.iso' --exclude '*/cache/*' /srv\n"
         "  --one-file-system   stay on the file system of each PATH\n"
         "                        vkt-scan --one-file-system --all-files /\n"
         "  -f, --file-list FILE\n"
         "                      scan the PATHs listed in FILE too, one a line ('-':\n"
         "                      standard input); after the PATHs of the command line\n"
         "                        find /srv -mtime -1 -type f | vkt-scan --all-files -f -\n"
         "  --null              the lists' PATHs end in NUL, as find -print0 writes\n"
         "                        find /srv -type f -print0 | vkt-scan --null -f -\n"
         "  --remove            delete each matching file at its first finding\n"
         "                        vkt-scan --remove D:\\Downloads\n"
         "  --move DIR          move each matching file into the quarantine folder DIR\n"
         "                      instead of deleting it (created when missing; an\n"
         "                      existing one must be yours or root's, writable by\n"
         "                      nobody else)\n"
         "                        vkt-scan --move /var/lib/vkt-quarantine /srv/share\n"
         "  --move-limit SIZE   leave matching files larger than SIZE where they are\n"
         "                      (default 4G; suffixes K, M, G)\n"
         "                        vkt-scan --move /var/lib/vkt-quarantine --move-limit 512M /srv\n"
         "  --quarantined DIR   list what the quarantine folder DIR holds\n"
         "                        vkt-scan --quarantined /var/lib/vkt-quarantine\n"
         "  --restore DIR       put the files of the IDs (all when none) back where\n"
         "                      they were found, if that folder is still the same\n"
         "                        vkt-scan --restore /var/lib/vkt-quarantine 2231a954df4dbc4f\n"
         "  --restore-to FOLDER put them back into FOLDER instead (with --restore)\n"
         "                        vkt-scan --restore /var/lib/vkt-quarantine --restore-to /root/back\n"
         "  --explain           show the entry, offset and bytes that matched\n"
         "                        vkt-scan --explain suspect.exe\n"
         "  --json              JSON Lines: one object per finding and per error,\n"
         "                      then the summary\n"
         "                        vkt-scan --json /srv > findings.jsonl\n"
         "  -l, --log FILE      append what is printed (and the errors) to FILE,\n"
         "                      after a line with the time and the command\n"
         "                        vkt-scan -l C:\\scan.log C:\\\n"
         "  -q, --no-summary    leave out the summary\n"
         "                        vkt-scan -q suspect.exe\n"
         "  --processes         also check the running processes' image names\n"
         "                        vkt-scan --processes C:\\Windows\n"
         "  --kill              end the matching processes (with --processes)\n"
         "                        vkt-scan --processes --kill C:\\\n"
         "  -j, --jobs N        check files on N threads (default: 32, which keeps a\n"
         "                      disk busy; one per core where there are more)\n"
         "                        vkt-scan -j 1 C:\\\n"
         "  --watch             after the scan, keep watching the PATHs' folders and\n"
         "                      check each file written, created or moved into them\n"
         "                      (with the same options) until Ctrl+C or SIGTERM\n"
         "                        vkt-scan --watch --move /var/quarantine /srv/upload\n"
         "  --watch-for SECONDS end the watch after SECONDS (with --watch)\n"
         "                        vkt-scan --watch --watch-for 3600 D:\\Downloads\n"
         "  -r, --recursive     accepted for other scanners' users: folders are\n"
         "                      always scanned with all their sub-folders\n"
         "                        vkt-scan -r /srv\n"
         "  -h, --help          this text\n"
         "                        vkt-scan --help\n"
         "  -V, --version       the program's version and the library a run would use\n"
         "                        vkt-scan -V\n"
         "\n"
         "The summary counts files (processes apart): scanned, found, removed,\n"
         "moved (with --move), skipped (links, pipes, devices, placeholders and\n"
         "folders a walk left out, and PATHs --exclude left out, each said on\n"
         "standard error) and errors (what could not be checked), and with\n"
         "--processes the processes killed.\n"
         "Exit codes: 1 something was found; otherwise 2 when something could not\n"
         "be checked as asked (a bad option, an unusable library, a PATH, file or\n"
         "folder that could not be read); otherwise 0.\n";
}

// The fixed text printed for --version.
std::string VersionText() { return "vkt-scan 1.2\n"; }

// Copies every row of kOptions in table order, with a zero short name where there is none.
std::vector<OptionName> OptionNames() {
  std::vector<OptionName> names;
  for (const Option& option : kOptions) names.push_back({option.long_name, option.short_name});
  return names;
}

}  // namespace cli
