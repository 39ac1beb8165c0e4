#pragma once
// How findings, errors, the summary and the log's lines are written: plain
// lines (optionally with why each file matched) or JSON Lines. Each call
// gives whole lines.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/Finding.h"

namespace cli {

class Formatter {
 public:
  virtual ~Formatter() = default;
  virtual std::string File(const FileFinding& finding) const = 0;
  virtual std::string Process(const ProcessFinding& finding) const = 0;
  // For standard output, beside the error line on standard error, about a
  // file or folder that could not be checked (`path` as shown; empty when
  // the error is about no file): JSON has a line, text nothing.
  virtual std::string Error(const std::string& path, const std::string& reason) const = 0;
  virtual std::string Summary(const Counts& counts, double seconds) const = 0;
  // The log's first line of a run: the time (UtcTime) and the arguments.
  virtual std::string LogStart(const std::string& time, const std::vector<std::string>& args) const = 0;
  // For the log only: a line of standard error that standard output has no
  // line for (a library's warning, why the run could not start), `text`
  // without the program's name. Empty in text, where the log takes
  // standard error's own line.
  virtual std::string LogNote(bool warning, const std::string& text) const = 0;
};

std::unique_ptr<Formatter> MakeFormatter(const ScanRequest& request);

// `time` as ISO 8601 in UTC to the second: "2003-05-17T14:03:09Z".
std::string UtcTime(std::chrono::system_clock::time_point time);

// The same to the millisecond: "2003-05-17T14:03:09.123Z".
std::string UtcTimeMillis(std::chrono::system_clock::time_point time);

// The arguments as one line after "vkt-scan": each name escaped as
// PrintableName does, and put in double quotes (with \" for a quote) when it
// holds a blank or a quote or is empty.
std::string CommandText(const std::vector<std::string>& args);

// The last name of a path: after its last '/' or `separator`.
std::string FileNameOf(const std::string& path, char separator);

// Upper-case hex digits, two per byte, nothing between them.
std::string Hex(const std::string& bytes);

// How the bytes of a name map to the characters of a JSON string. Either
// way valid UTF-8 stays as it is, and every distinct name gives a distinct
// string from which the exact name is got back.
enum class NameEncoding {
  // Bytes, as Linux names and the library's code-page texts are: each byte
  // outside valid UTF-8 (encoded surrogates included) is \uDCxx, xx its
  // value, the convention of Python's surrogateescape.
  kBytes,
  // WTF-8, as the Windows build holds names: a lone surrogate is its own
  // \uD800..\uDFFF escape. A text that is not WTF-8 (never a name the
  // system gives) is written as kBytes writes it.
  kWtf8,
};

// How this build holds the names the system gives (files, processes).
#ifdef _WIN32
inline constexpr NameEncoding kSystemNames = NameEncoding::kWtf8;
#else
inline constexpr NameEncoding kSystemNames = NameEncoding::kBytes;
#endif

// A JSON string literal of `text`. Control characters (C0, DEL, C1) and
// the line and paragraph separators are escaped too, so a JSON line is one
// line whatever a reader takes for a line break.
std::string JsonString(const std::string& text, NameEncoding encoding);

// A name as it is written in text output and on standard error: each
// control character (U+0000-U+001F, U+007F, U+0080-U+009F) as \xHH of its
// code point, each format character that reorders or hides text (U+061C,
// U+200B-U+200F, U+2028-U+202E, U+2060-U+2064, U+2066-U+2069, U+FEFF) and
// each byte that is not part of valid UTF-8 as \xHH of each of its bytes;
// nothing else changes. So a name never breaks, rewrites or reorders a line
// of the terminal. Applying it twice changes nothing more.
std::string PrintableName(const std::string& name);

// The end of PrintableName(name) that fits in `width` bytes, cut only
// between characters and escapes.
std::string PrintableTail(const std::string& name, std::size_t width);

}  // namespace cli
