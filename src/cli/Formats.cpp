/*
 * Turns findings, errors, counts and log headers into output text, and escapes names for the
 * screen and for JSON. MakeFormatter picks TextFormatter or JsonFormatter from the request; both
 * return whole lines ending in '\n' and write nothing themselves. Name escaping rests on
 * CharacterAt, which decodes one UTF-8 character at a time and rejects overlong forms, values
 * above U+10FFFF and, unless asked, encoded surrogates. PrintableName, PrintableTail and
 * JsonString each walk a name with it and replace what it refuses byte by byte.
 */
#include "cli/Formats.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace cli {
namespace {

// Three decimals, fixed: 1.5 seconds gives "1.500".
std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  return text;
}

// " (B.dat)" after a finding's first line when more than one library is used.
std::string LibraryTag(const std::string& name) { return name.empty() ? "" : " (" + PrintableName(name) + ")"; }

// Which optional lines the text summary adds; the JSON summary always carries every count.
struct SummaryLines {
  bool moved;   // --move
  bool killed;  // --processes
};

class TextFormatter : public Formatter {
 public:
  TextFormatter(bool explain, bool remove, SummaryLines lines) : explain_(explain), remove_(remove), lines_(lines) {}

  // The first line always names the entry; the explain, remove and move lines follow in that
  // order, each repeating the printable path so every line stands alone.
  std::string File(const FileFinding& f) const override {
    const std::string path = PrintableName(f.path);
    std::string lines = path + ": " + PrintableName(f.entry) + " FOUND" + LibraryTag(f.library_name) + "\n";
    if (explain_) {
      lines += "  entry " + std::to_string(f.number) + ", offset " + std::to_string(f.offset) + ", bytes ";
      // With nul_past_end the last byte is the NUL read past the end, so it is left out of the hex
      // and named apart: bytes 41 42 00 give "4142 + 00 past the end of the file".
      lines += f.nul_past_end ? Hex(f.bytes.substr(0, f.bytes.size() - 1)) + " + 00 past the end of the file\n"
                              : Hex(f.bytes) + "\n";
    }
    if (remove_) {
      lines += path;
      lines += f.action == Action::kRemoved ? ": Removed.\n" : ": Not removed (" + PrintableName(f.reason) + ").\n";
    }
    // Under --move every finding gets a move line: kMoved says where (and, for a copy, how many
    // other names share the bytes), any other action says why not.
    if (lines_.moved) {
      lines += path;
      if (f.action != Action::kMoved)
        lines += ": Not moved (" + PrintableName(f.reason) + ").\n";
      else if (f.copy)
        lines += ": Moved to " + PrintableName(f.moved_to) + " (a copy; " + std::to_string(f.other_names) +
                 " other names still hold these bytes).\n";
      else
        lines += ": Moved to " + PrintableName(f.moved_to) + ".\n";
    }
    return lines;
  }

  std::string Process(const ProcessFinding& f) const override {
    const std::string who = std::to_string(f.id) + " " + PrintableName(f.image);
    std::string lines = who + ": " + PrintableName(f.entry) + " FOUND" + LibraryTag(f.library_name) + "\n";
    // Only kRemoved and kFailed add a second line; a plain kFound gives one line.
    if (f.action == Action::kRemoved) lines += who + ": Killed.\n";
    if (f.action == Action::kFailed) lines += who + ": Not killed (" + PrintableName(f.reason) + ").\n";
    return lines;
  }

  // Text has no standard-output line for an error; the line on standard error is its only record.
  std::string Error(const std::string&, const std::string&) const override { return {}; }

  // Starts with a blank line to set the summary apart from the findings; Moved and Killed appear
  // only when SummaryLines asks for them.
  std::string Summary(const Counts& c, double seconds) const override {
    std::string text = "\nScanned files: " + std::to_string(c.files) + "\nFound: " + std::to_string(c.found) +
                       "\nRemoved: " + std::to_string(c.removed) + "\n";
    if (lines_.moved) text += "Moved: " + std::to_string(c.moved) + "\n";
    if (lines_.killed) text += "Killed: " + std::to_string(c.killed) + "\n";
    return text + "Skipped: " + std::to_string(c.skipped) + "\nErrors: " + std::to_string(c.errors) +
           "\nTime: " + Seconds(seconds) + " s\n";
  }

  std::string LogStart(const std::string& time, const std::vector<std::string>& args) const override {
    return "vkt-scan started " + time + ": " + CommandText(args) + "\n";
  }

  std::string LogNote(bool, const std::string&) const override { return {}; }
  std::string NotStarted(const std::string&, const std::string&) const override { return {}; }

 private:
  bool explain_;
  bool remove_;
  SummaryLines lines_;
};

// `done` names what kRemoved means to the caller: "removed" for files, "killed" for processes. The
// return after the switch covers a value outside the listed enumerators.
const char* ActionName(Action action, const char* done) {
  switch (action) {
    case Action::kFound:
      return "found";
    case Action::kRemoved:
      return done;
    case Action::kFailed:
      return "failed";
    case Action::kMoved:
      return "moved";
  }
  return "found";
}

// Each method gives one JSON object on one line; system names go through JsonString with
// kSystemNames, entry names with kBytes.
class JsonFormatter : public Formatter {
 public:
  std::string File(const FileFinding& f) const override {
    std::string line = "{\"path\": " + JsonString(f.path, kSystemNames) + ", \"entry\": " + Entry(f.entry) +
                       ", \"number\": " + std::to_string(f.number) + Library(f.library) +
                       ", \"offset\": " + std::to_string(f.offset) + ", \"bytes\": \"" + Hex(f.bytes) +
                       "\", \"action\": \"" + ActionName(f.action, "removed") + "\"";
    // "reason" appears only with kFailed and "to" and the copy details only with kMoved, so a
    // reader tells the action from the keys present.
    if (f.action == Action::kFailed) line += ", \"reason\": " + JsonString(f.reason, kSystemNames);
    if (f.action == Action::kMoved) line += ", \"to\": " + JsonString(f.moved_to, kSystemNames);
    if (f.action == Action::kMoved && f.copy)
      line += ", \"copy\": true, \"other_names\": " + std::to_string(f.other_names);
    return line + "}\n";
  }

  std::string Process(const ProcessFinding& f) const override {
    return "{\"pid\": " + std::to_string(f.id) + ", \"image\": " + JsonString(f.image, kSystemNames) +
           ", \"entry\": " + Entry(f.entry) + ", \"number\": " + std::to_string(f.number) + Library(f.library) +
           ", \"action\": \"" + ActionName(f.action, "killed") + "\"" +
           (f.action == Action::kFailed ? ", \"reason\": " + JsonString(f.reason, kSystemNames) : "") + "}\n";
  }

  // With an empty path the object holds only "error", as {"error": "..."}.
  std::string Error(const std::string& path, const std::string& reason) const override {
    const std::string where = path.empty() ? "" : "\"path\": " + JsonString(path, kSystemNames) + ", ";
    return "{" + where + "\"error\": " + JsonString(reason, kSystemNames) + "}\n";
  }

  std::string Summary(const Counts& c, double seconds) const override {
    return "{\"summary\": {\"files\": " + std::to_string(c.files) + ", \"found\": " + std::to_string(c.found) +
           ", \"findings\": " + std::to_string(c.findings) + ", \"removed\": " + std::to_string(c.removed) +
           ", \"moved\": " + std::to_string(c.moved) + ", \"killed\": " + std::to_string(c.killed) +
           ", \"skipped\": " + std::to_string(c.skipped) + ", \"errors\": " + std::to_string(c.errors) +
           ", \"seconds\": " + Seconds(seconds) + "}}\n";
  }

  std::string LogStart(const std::string& time, const std::vector<std::string>& args) const override {
    std::string command = "[\"vkt-scan\"";
    for (const std::string& arg : args) command += ", " + JsonString(arg, kSystemNames);
    // `time` is placed between quotes unescaped, so it is expected in UtcTime's form of digits,
    // '-', ':', 'T' and 'Z'.
    return "{\"start\": {\"time\": \"" + time + "\", \"command\": " + command + "]}}\n";
  }

  // `warning` picks the key: {"warning": ...} or {"error": ...}.
  std::string LogNote(bool warning, const std::string& text) const override {
    return std::string("{\"") + (warning ? "warning" : "error") + "\": " + JsonString(text, kSystemNames) + "}\n";
  }

  std::string NotStarted(const std::string& text, const std::string& path) const override {
    const std::string where = path.empty() ? "" : ", \"path\": " + JsonString(path, kSystemNames);
    return "{\"error\": " + JsonString(text, kSystemNames) + where + "}\n";
  }

 private:
  // Entry names are the library's code-page bytes on every system.
  static std::string Entry(const std::string& name) { return JsonString(name, NameEncoding::kBytes); }
  // Empty when only one library is used, so such lines carry no "library" key.
  static std::string Library(const std::string& path) {
    return path.empty() ? "" : ", \"library\": " + JsonString(path, kSystemNames);
  }
};

// U+D800 to U+DFFF, high and low halves together.
bool IsSurrogate(std::uint32_t code) { return code >= 0xD800 && code < 0xE000; }

// A character of a name: its code point and its length in bytes; length 0
// when no well-formed UTF-8 sequence (overlong forms refused) starts there.
// With `surrogates`, an encoded surrogate is a character too.
struct Character {
  std::uint32_t code = 0;
  std::size_t length = 0;
};

// Decodes the character starting at byte i, which must be below text.size(). Example: C3 A9 has a
// lead in C2..DF, so length 2 and code 0x03, then (0x03 << 6) | 0x29 = 0xE9.
Character CharacterAt(const std::string& text, std::size_t i, bool surrogates) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  // low and high bound only the second byte; narrowing them per lead refuses overlong forms (after
  // E0 at least A0, after F0 at least 90), values above U+10FFFF (after F4 at most 8F) and,
  // without surrogates, ED followed by A0..BF.
  unsigned char low = 0x80, high = 0xBF;
  std::uint32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED && !surrogates) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    // C0, C1, F5..FF and a lone continuation byte 80..BF never start a valid sequence.
    return {};
  }
  // A sequence cut off by the end of the text counts as invalid instead of being read past it.
  if (text.size() - i < length) return {};
  if (byte(i + 1) < low || byte(i + 1) > high) return {};
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return {};
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  return {code, length};
}

// Whether `text` is WTF-8: UTF-8 with lone surrogates, a high one never
// right before a low one (a pair has only its four-byte form).
bool IsWtf8(const std::string& text) {
  // A high surrogate right before a low one is refused: ED A0 80 ED B0 80 (U+D800, U+DC00) is not
  // WTF-8, since that pair has a four-byte form.
  bool after_high = false;
  for (std::size_t i = 0; i < text.size();) {
    const Character c = CharacterAt(text, i, true);
    if (c.length == 0 || (after_high && c.code >= 0xDC00 && c.code < 0xE000)) return false;
    after_high = c.code >= 0xD800 && c.code < 0xDC00;
    i += c.length;
  }
  return true;
}

// The C0 controls, DEL and the C1 range.
bool IsControl(std::uint32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

// The format characters that reorder the text around them or hide it (the
// bidirectional marks, embeddings, overrides and isolates, zero-width
// characters, the line and paragraph separators): "gpj.exe" printed as
// "exe.jpg" would tell the admin a false name.
bool ReordersOrHides(std::uint32_t code) {
  return code == 0x061C || (code >= 0x200B && code <= 0x200F) || (code >= 0x2028 && code <= 0x202E) ||
         (code >= 0x2060 && code <= 0x2064) || (code >= 0x2066 && code <= 0x2069) || code == 0xFEFF;
}

// "\xHH" or "\uHHHH".
std::string Escape(char kind, std::uint32_t value) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text{'\\', kind};
  for (int shift = kind == 'x' ? 4 : 12; shift >= 0; shift -= 4) text.push_back(kDigits[(value >> shift) & 15]);
  return text;
}

// Each piece of PrintableName(name) in order: a character as it stands, or
// the escape that takes its place.
template <class Piece>
void ForEachPrintable(const std::string& name, Piece piece) {
  for (std::size_t i = 0; i < name.size();) {
    const Character c = CharacterAt(name, i, false);
    // A byte that starts no valid character is escaped alone and the walk moves one byte on, so
    // the next byte gets its own chance to start a character.
    if (c.length == 0) {
      piece(Escape('x', static_cast<unsigned char>(name[i])));
      ++i;
      continue;
    }
    // A control is one escape of its code point, so U+0085 (bytes C2 85) becomes "\x85"; a
    // reordering character is escaped byte by byte, U+202E becoming "\xE2\x80\xAE". Escapes hold
    // only a backslash, 'x' and hex digits, which is why a second pass changes nothing.
    if (IsControl(c.code)) {
      piece(Escape('x', c.code));
    } else if (ReordersOrHides(c.code)) {
      for (std::size_t b = i; b < i + c.length; ++b) piece(Escape('x', static_cast<unsigned char>(name[b])));
    } else {
      piece(name.substr(i, c.length));
    }
    i += c.length;
  }
}

}  // namespace

// JSON takes no options; text gets --explain, --remove and which summary lines apply, Moved
// whenever a quarantine folder is set.
std::unique_ptr<Formatter> MakeFormatter(const ScanRequest& request) {
  if (request.format == OutputFormat::kJsonLines) return std::make_unique<JsonFormatter>();
  return std::make_unique<TextFormatter>(request.explain, request.remove,
                                         SummaryLines{!request.move_to.empty(), request.processes});
}

// Splits at whole days: year_month_day gives the date and hh_mm_ss the time since that day's
// midnight, both in UTC as system_clock counts.
std::string UtcTime(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto seconds = floor<std::chrono::seconds>(time);
  const auto day = floor<days>(seconds);
  const year_month_day date{day};
  const hh_mm_ss clock{seconds - day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return text;
}

std::string UtcTimeMillis(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  std::string text = UtcTime(time);
  // Always 0 to 999, since time minus its floor to the second lies in [0, 1 s); the fraction is
  // inserted before the final 'Z'.
  const auto millis = duration_cast<milliseconds>(time - floor<seconds>(time)).count();
  char fraction[8];
  std::snprintf(fraction, sizeof fraction, ".%03d", static_cast<int>(millis));
  text.insert(text.size() - 1, fraction);
  return text;
}

// Escapes first, then quotes: an argument a "b becomes "a \"b" and an empty one "", while
// arguments without blanks or quotes stay bare.
std::string CommandText(const std::vector<std::string>& args) {
  std::string text = "vkt-scan";
  for (const std::string& arg : args) {
    std::string shown = PrintableName(arg);
    if (shown.empty() || shown.find_first_of(" \"'") != std::string::npos) {
      std::string quoted = "\"";
      for (char c : shown) {
        if (c == '"') quoted.push_back('\\');
        quoted.push_back(c);
      }
      shown = quoted + "\"";
    }
    text += " " + shown;
  }
  return text;
}

std::string FileNameOf(const std::string& path, char separator) {
  // Either '/' or `separator` counts, whichever comes last: "dir\sub/file" with '\\' gives "file";
  // with neither the whole path comes back.
  const std::size_t cut = path.find_last_of(std::string{'/', separator});
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// High nibble first: byte 0x0A gives "0A".
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char b : bytes) {
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 15]);
  }
  return hex;
}

std::string JsonString(const std::string& text, NameEncoding encoding) {
  // Escaping surrogates only in whole WTF-8 texts keeps a high one from
  // meeting a \uDCxx of a stray byte, which JSON readers would join.
  const bool surrogates = encoding == NameEncoding::kWtf8 && IsWtf8(text);
  std::string json = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const Character c = CharacterAt(text, i, surrogates);
    if (c.length == 0) {
      json += Escape('u', 0xDC00u + static_cast<unsigned char>(text[i]));
      ++i;
      continue;
    }
    if (c.code == '"' || c.code == '\\') {
      json.push_back('\\');
      json.push_back(static_cast<char>(c.code));
    } else if (IsControl(c.code) || IsSurrogate(c.code) || c.code == 0x2028 || c.code == 0x2029) {
      json += Escape('u', c.code);
    } else {
      json.append(text, i, c.length);
    }
    i += c.length;
  }
  return json + "\"";
}

std::string PrintableName(const std::string& name) {
  std::string printable;
  printable.reserve(name.size());
  ForEachPrintable(name, [&](const std::string& piece) { printable += piece; });
  return printable;
}

// Collects every piece, then takes them from the end while they fit: for "ab\ncd" the pieces are
// a, b, \x0A, c, d; with width 6, d, c and \x0A fit (6 bytes) and b would make 7, giving "\x0Acd".
// An escape is never split, so a piece too wide ends the tail there.
std::string PrintableTail(const std::string& name, std::size_t width) {
  std::vector<std::string> pieces;
  ForEachPrintable(name, [&](const std::string& piece) { pieces.push_back(piece); });
  std::size_t size = 0, first = pieces.size();
  while (first > 0 && size + pieces[first - 1].size() <= width) size += pieces[--first].size();
  std::string tail;
  tail.reserve(size);
  for (std::size_t k = first; k < pieces.size(); ++k) tail += pieces[k];
  return tail;
}

}  // namespace cli
