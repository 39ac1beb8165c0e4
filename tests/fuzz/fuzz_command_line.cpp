// vkt-scan's arguments, hostile names among them, through the parser and the
// two ways names are written: the parse gives a sound request or a one-line
// error, a printed name is one line that printing again leaves alone, and a
// JSON string gives the exact name back.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/Formats.h"
#include "os/win32/Wtf8.h"

namespace {

// Whole arguments the parser knows, so that the fuzzer meets them often.
const char* const kWords[] = {"--library", "--exclude", "--jobs",  "--all-files", "--remove",    "--explain",
                              "--json",    "--no-summary", "--processes", "--kill", "--help",   "--version",
                              "-h",        "--",        "-",       "",            "--jobs=",     "--library=",
                              "--remove=", "1",         "256",     "257",         "-1",          "/x",
                              "--log",     "-l",        "--file-list", "-f",      "--null",      "-q",
                              "-V",        "-j",        "-j2",     "--one-file-system", "--file-list=-", "-f-"};

// A failed check names its line, which the stack of an inlined abort may not.
#define Check(condition)                                           \
  do {                                                             \
    if (!(condition)) {                                            \
      std::fprintf(stderr, "check failed at line %d\n", __LINE__); \
      std::abort();                                                \
    }                                                              \
  } while (0)

bool Contains(const std::vector<std::string>& args, const std::string& text) {
  for (const std::string& arg : args)
    if (arg.size() >= text.size() && arg.compare(arg.size() - text.size(), text.size(), text) == 0) return true;
  return false;
}

void AppendUtf8(std::string& text, std::uint32_t code) {
  std::u16string units;
  if (code >= 0x10000) {
    units = {static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)),
             static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF))};
  } else {
    units = {static_cast<char16_t>(code)};
  }
  text += os::win32::Utf16ToWtf8(units.data(), units.size());
}

// Whether `text` is valid UTF-8 without a control character (C0, DEL, C1),
// nor, with `no_separators`, U+2028 or U+2029, which some readers take for
// line breaks.
bool OneLine(const std::string& text, bool no_separators) {
  std::u16string units;
  if (!os::win32::Wtf8ToUtf16(text, units)) return false;
  for (std::size_t k = 0; k < units.size(); ++k) {
    const char16_t u = units[k];
    if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || (no_separators && (u == 0x2028 || u == 0x2029))) return false;
    if (u >= 0xDC00 && u < 0xE000) return false;  // a low surrogate on its own
    if (u >= 0xD800 && u < 0xDC00 && !(++k < units.size() && units[k] >= 0xDC00 && units[k] < 0xE000)) return false;
  }
  return true;
}

// A JSON string literal read as a reader reads it (an escaped high and low
// surrogate join into one character), then turned back into a name:
// \uDC80..\uDCFF as the byte (surrogateescape) when `bytes`, every
// other character as WTF-8. Aborts on anything a JSON Lines reader could
// trip on: a raw control character or line separator, a bad escape.
std::string ReadJson(const std::string& json, bool bytes) {
  Check(json.size() >= 2 && json.front() == '"' && json.back() == '"');
  Check(OneLine(json, true));
  std::string name;
  for (std::size_t i = 1; i + 1 < json.size();) {
    const char c = json[i];
    Check(c != '"');
    if (c != '\\') {
      name.push_back(c);
      ++i;
      continue;
    }
    Check(i + 2 < json.size());
    const char kind = json[i + 1];
    if (kind == '"' || kind == '\\') {
      name.push_back(kind);
      i += 2;
      continue;
    }
    Check(kind == 'u' && i + 6 < json.size());
    const auto hex = [&](std::size_t at) {
      std::uint32_t value = 0;
      for (std::size_t k = at; k < at + 4; ++k) {
        const char d = json[k];
        Check((d >= '0' && d <= '9') || (d >= 'A' && d <= 'F'));
        value = value * 16 + static_cast<std::uint32_t>(d <= '9' ? d - '0' : d - 'A' + 10);
      }
      return value;
    };
    std::uint32_t code = hex(i + 2);
    i += 6;
    if (code >= 0xD800 && code < 0xDC00 && i + 6 < json.size() && json[i] == '\\' && json[i + 1] == 'u') {
      const std::uint32_t low = hex(i + 2);
      if (low >= 0xDC00 && low < 0xE000) {
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        i += 6;
      }
    }
    if (bytes && code >= 0xDC80 && code <= 0xDCFF) {
      name.push_back(static_cast<char>(code - 0xDC00));
    } else {
      Check(!bytes || code < 0xD800 || code >= 0xE000);
      AppendUtf8(name, code);
    }
  }
  return name;
}

void CheckName(const std::string& name) {
  const std::string shown = cli::PrintableName(name);
  Check(cli::PrintableName(shown) == shown);
  Check(OneLine(shown, false));
  Check(shown.size() <= 4 * name.size());
  const std::string tail = cli::PrintableTail(name, name.size() % 23);
  Check(tail.size() <= name.size() % 23 && shown.compare(shown.size() - tail.size(), tail.size(), tail) == 0);

  Check(ReadJson(cli::JsonString(name, cli::NameEncoding::kBytes), true) == name);
  // Windows names are WTF-8, the only texts the converter takes.
  std::u16string units;
  if (os::win32::Wtf8ToUtf16(name, units))
    Check(ReadJson(cli::JsonString(name, cli::NameEncoding::kWtf8), false) == name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  std::vector<std::string> args;
  std::size_t bytes = 0;
  while (provider.remaining_bytes() > 0 && args.size() < 16) {
    if (provider.ConsumeBool()) {
      args.push_back(provider.PickValueInArray(kWords));
    } else {
      args.push_back(provider.ConsumeRandomLengthString(64));
      CheckName(args.back());
    }
    bytes += args.back().size();
  }

  const cli::ParsedCommandLine parsed = cli::ParseCommandLine(args);
  using Action = cli::ParsedCommandLine::Action;
  if (parsed.action == Action::kError) {
    Check(!parsed.error.empty() && cli::PrintableName(parsed.error) == parsed.error);
    Check(parsed.error.size() <= 100 + 4 * bytes);
    return 0;
  }
  if (parsed.action != Action::kScan) return 0;
  const cli::ScanRequest& request = parsed.request;
  Check(request.paths.size() + request.excludes.size() + request.libraries.size() + request.file_lists.size() <=
        args.size());
  Check(!request.paths.empty() || !request.file_lists.empty() || request.processes);
  Check(!request.kill || request.processes);
  Check(!request.null_separated || !request.file_lists.empty());
  Check(request.jobs >= 0 && request.jobs <= 256);
  for (const std::string& path : request.paths) Check(!path.empty() && Contains(args, path));
  for (const std::string& glob : request.excludes) Check(!glob.empty() && Contains(args, glob));
  for (const std::string& library : request.libraries) Check(!library.empty() && Contains(args, library));
  for (const std::string& list : request.file_lists) Check(!list.empty() && Contains(args, list));
  Check(request.log.empty() || Contains(args, request.log));
  // Standard input serves one purpose.
  int stdin_uses = 0;
  for (const std::string& list : request.file_lists) stdin_uses += list == cli::kStandardInput;
  for (const std::string& path : request.paths)
    if (path == cli::kStandardInput) {
      ++stdin_uses;
      break;
    }
  Check(stdin_uses <= 1);
  return 0;
}
