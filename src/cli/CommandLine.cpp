#include "cli/CommandLine.h"

#include <charconv>

#include "cli/Formats.h"

namespace cli {
namespace {

constexpr int kMaxJobs = 256;

bool ParseJobs(const std::string& text, int& jobs) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [stop, failure] = std::from_chars(text.data(), end, value);
  if (failure != std::errc() || stop != end || value < 1 || value > kMaxJobs) return false;
  jobs = value;
  return true;
}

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
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      // Almost always a variable that was never set: taken as the current
      // folder or the root, it would scan (and with --remove, clean) far
      // more than was meant.
      if (arg.empty()) return Failure("argument " + std::to_string(i + 1) + " is an empty PATH");
      request.paths.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    // "--name=value" and "--name value" are both taken for options with a value.
    std::string name = arg;
    std::string value;
    bool has_value = false;
    if (const std::size_t equals = arg.find('='); arg.rfind("--", 0) == 0 && equals != std::string::npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
      has_value = true;
    }
    const bool takes_value = name == "--library" || name == "--exclude" || name == "--jobs" || name == "--move" ||
                             name == "--quarantined" || name == "--restore";
    if (takes_value && !has_value) {
      if (i + 1 == args.size()) return Failure("option " + PrintableName(name) + " needs a value");
      value = args[++i];
      has_value = true;
    }
    if (has_value && !takes_value) return Failure("option " + PrintableName(name) + " takes no value");

    if (name == "--help" || name == "-h") {
      parsed.action = ParsedCommandLine::Action::kHelp;
      return parsed;
    }
    if (name == "--version") {
      parsed.action = ParsedCommandLine::Action::kVersion;
      return parsed;
    }
    if (name == "--library") {
      if (value.empty()) return Failure("option --library needs a file name");
      request.library = value;
    } else if (name == "--exclude") {
      if (value.empty()) return Failure("option --exclude needs a pattern");
      request.excludes.push_back(value);
    } else if (name == "--jobs") {
      if (!ParseJobs(value, request.jobs))
        return Failure("option --jobs needs a number from 1 to " + std::to_string(kMaxJobs) + ", not '" +
                       PrintableName(value) + "'");
    } else if (name == "--move" || name == "--quarantined" || name == "--restore") {
      if (value.empty()) return Failure("option " + name + " needs a folder");
      if (name == "--move") {
        request.move_to = value;
      } else {
        if (parsed.action != ParsedCommandLine::Action::kScan)
          return Failure("options --quarantined and --restore are given once, alone");
        parsed.action = name == "--restore" ? ParsedCommandLine::Action::kRestore
                                            : ParsedCommandLine::Action::kQuarantined;
        parsed.quarantine = value;
      }
    } else if (name == "--all-files") {
      request.all_files = true;
    } else if (name == "--remove") {
      request.remove = true;
    } else if (name == "--explain") {
      request.explain = true;
    } else if (name == "--json") {
      request.format = OutputFormat::kJsonLines;
    } else if (name == "--no-summary") {
      request.summary = false;
    } else if (name == "--processes") {
      request.processes = true;
    } else if (name == "--kill") {
      request.kill = true;
    } else {
      return Failure("unknown option " + PrintableName(name));
    }
  }
  if (request.kill && !request.processes) return Failure("option --kill needs --processes");
  if (request.remove && !request.move_to.empty()) return Failure("options --move and --remove exclude each other");
  if (parsed.action != ParsedCommandLine::Action::kScan) {
    const bool listing = parsed.action == ParsedCommandLine::Action::kQuarantined;
    if (request.remove || !request.move_to.empty() || request.processes || !request.excludes.empty() ||
        request.all_files || request.explain || request.jobs)
      return Failure(std::string("option ") + (listing ? "--quarantined" : "--restore") + " scans nothing");
    if (listing && !request.paths.empty()) return Failure("option --quarantined takes no ID");
    return parsed;
  }
  if (request.paths.empty() && !request.processes) return Failure("no PATH to scan");
  return parsed;
}

std::string UsageLine() { return "usage: vkt-scan [OPTIONS] PATH..."; }

std::string HelpText() {
  return UsageLine() +
         "\n"
         "       vkt-scan --quarantined DIR\n"
         "       vkt-scan --restore DIR [ID...]\n"
         "Checks files against the hacker library and prints one line per finding.\n"
         "Folders are walked depth first: a folder's files, then its sub-folders;\n"
         "links are not followed. A file named as a PATH is always checked.\n"
         "\n"
         "  --library FILE   the hacker library (default: VKT.dat beside the program)\n"
         "  --all-files      check every file, not only program files (*.exe)\n"
         "  --exclude GLOB   skip files and folders that match (repeatable); a GLOB\n"
         "                   without a separator matches names, with one whole paths;\n"
         "                   '*' is any run of characters, '?' any one\n"
         "  --remove         delete each matching file at its first finding\n"
         "  --move DIR       move each matching file into the quarantine folder DIR\n"
         "                   instead (created when missing, never scanned): named by\n"
         "                   an ID, without extension, read-only; DIR/manifest.jsonl\n"
         "                   records where it was and why\n"
         "  --quarantined DIR  list what DIR holds: ID, time, original path, entry\n"
         "  --restore DIR [ID...]  put the files back where they were (all when no\n"
         "                   ID), with their mode and time; a file that stands there\n"
         "                   now is never replaced\n"
         "  --explain        show the entry, offset and bytes that matched\n"
         "  --json           JSON Lines: one object per finding, then the summary\n"
         "  --no-summary     leave out the summary\n"
         "  --processes      also check the running processes' image names\n"
         "  --kill           end the matching processes (with --processes)\n"
         "  --jobs N         check files on N threads (default: 32, which keeps a disk\n"
         "                   busy; one per core where there are more)\n"
         "  --help           this text\n"
         "  --version        the program's version\n"
         "\n"
         "Exit codes: 0 nothing found, 1 something found, 2 the scan could not be\n"
         "done as asked (bad option, bad library, a PATH that does not exist).\n";
}

std::string VersionText() { return "vkt-scan 1.2\n"; }

}  // namespace cli
