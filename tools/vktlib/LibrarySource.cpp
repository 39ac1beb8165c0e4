/*
 * Turns a line-based "field = value" text into SourceEntry records, packs those into the
 * fixed-size VKT.dat record, and writes an engine::HackerLibrary back out as the same kind of
 * text. ParseSource checks only the syntax and the numbers, and BuildImage then enforces every
 * size and range limit of the record layout. After placing all the bytes, BuildImage scans the
 * finished image for bytes that a text-mode read would alter. EscapeValue and Unescape are inverse
 * encodings, so FormatSource output parses back to the same entries.
 */
#include "vktlib/LibrarySource.h"

#include "engine/SignatureCheck.h"

#include <cstdio>
#include <sstream>

namespace vktlib {
namespace {

using namespace engine::layout;

constexpr int kMaxSignature = engine::kSignatureBufferSize;  // the check never reads more
// 2^31, so an accepted offset lies in 0..2147483647 and fits a signed 32-bit value even though
// four unsigned bytes are written.
constexpr std::int64_t kOffsetLimit = std::int64_t{1} << 31;

std::string Trim(const std::string& text) {
  // The carriage return is in the set so that lines ending in CRLF, which getline leaves with a
  // trailing '\r', still parse.
  const char* blanks = " \t\r";
  std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  std::size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

std::string Hex2(unsigned char byte) {
  char buffer[8];
  // For example, byte 13 gives "0x0D"; the buffer has room for the four characters plus the NUL.
  std::snprintf(buffer, sizeof buffer, "0x%02X", byte);
  return buffer;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string LineError(int line, const std::string& what) {
  return "line " + std::to_string(line) + ": " + what;
}

std::string Unescape(const std::string& raw, int line) {
  std::string value = raw;
  // Quotes are stripped only when both ends have one, so a value beginning with a lone '"' keeps
  // it as an ordinary character.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    value = value.substr(1, value.size() - 2);
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\') {
      out += value[i];
      continue;
    }
    if (i + 1 >= value.size()) throw LibraryError(LineError(line, "a lone \\ ends the value"));
    char kind = value[++i];
    if (kind == '\\' || kind == '"') {
      out += kind;
    } else if (kind == 'x') {
      int high = i + 1 < value.size() ? HexDigit(value[i + 1]) : -1;
      int low = i + 2 < value.size() ? HexDigit(value[i + 2]) : -1;
      if (high < 0 || low < 0)
        throw LibraryError(LineError(line, "\\x needs two hexadecimal digits"));
      // For example, "\x4A" becomes 4*16+10 = 74; the loop's own ++i then steps past the second
      // digit after i += 2.
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      throw LibraryError(LineError(line, std::string("unknown escape \\") + kind));
    }
  }
  return out;
}

std::int64_t ParseNumber(const std::string& field, const std::string& text, int line) {
  std::string digits = text;
  bool negative = !digits.empty() && digits[0] == '-';
  if (negative) digits.erase(0, 1);
  int base = 10;
  // The size check needs at least one digit after the prefix, so a bare "0x" stays base 10 and
  // fails on 'x'.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits.erase(0, 2);
  }
  const std::string bad = LineError(line, field + " \"" + text + "\" is not a number");
  if (digits.empty()) throw LibraryError(bad);
  std::int64_t value = 0;
  for (char c : digits) {
    int digit = HexDigit(c);
    if (digit < 0 || digit >= base) throw LibraryError(bad);
    value = value * base + digit;
    // The check runs after every digit, so the value never grows past 0xFFFFFFFF and cannot
    // overflow int64. A leading '-' is accepted here and only rejected by BuildImage's range
    // checks.
    if (value > 0xFFFFFFFFLL) throw LibraryError(LineError(line, field + " " + text + " is too large"));
  }
  return negative ? -value : value;
}

std::string Label(int i, const SourceEntry& entry) {
  return "entry " + std::to_string(i) + " \"" + EscapeValue(entry.Name) + "\"";
}

void CheckText(int i, const SourceEntry& entry, const char* field, const std::string& text,
               std::size_t most) {
  if (text.empty()) throw LibraryError(Label(i, entry) + ": " + field + " is empty");
  if (text.find('\0') != std::string::npos)
    throw LibraryError(Label(i, entry) + ": " + field + " holds a NUL byte, which would end it");
  // most is the slot size minus one for name and process, so the zero-filled image always leaves a
  // terminating NUL after the text.
  if (text.size() > most)
    throw LibraryError(Label(i, entry) + ": " + field + " \"" + EscapeValue(text) + "\" is " +
                       std::to_string(text.size()) + " bytes; at most " + std::to_string(most) +
                       " fit");
}

void Put(std::string& image, int at, const std::string& text) {
  image.replace(static_cast<std::size_t>(at), text.size(), text);
}

void PutNumber(std::string& image, int at, std::uint32_t value, int bytes) {
  // Writes the value little-endian, low byte first; for example, 0x0102 in two bytes stores 0x02
  // then 0x01. Bits above the given byte count are dropped.
  for (int b = 0; b < bytes; ++b) image[static_cast<std::size_t>(at + b)] = static_cast<char>((value >> (8 * b)) & 0xFF);
}

// Which field of which entry owns a record offset, for the messages about
// bytes that the text-mode reader would not hand over as written.
struct Place {
  int entry = 0;
  const char* field = nullptr;
  int start = 0;
};

// Checks each entry's five fields in turn. Offsets outside every slot, such as the count field,
// give the default Place with entry 0.
Place Locate(int at) {
  for (int i = 1; i <= engine::kMaxHackerEntries; ++i) {
    if (at >= NameOffset(i) && at < NameOffset(i) + kNameSlot) return {i, "name", NameOffset(i)};
    if (at >= ProcessNameOffset(i) && at < ProcessNameOffset(i) + kProcessSlot)
      return {i, "process", ProcessNameOffset(i)};
    if (at >= SignatureOffset(i) && at < SignatureOffset(i) + kSignatureSlot)
      return {i, "signature", SignatureOffset(i)};
    if (at >= ReadLengthOffset(i) && at < ReadLengthOffset(i) + 2) return {i, "read", ReadLengthOffset(i)};
    if (at >= FileOffsetOffset(i) && at < FileOffsetOffset(i) + 4) return {i, "offset", FileOffsetOffset(i)};
  }
  return {};
}

}  // namespace

std::vector<SourceEntry> ParseSource(const std::string& text) {
  std::vector<SourceEntry> entries;
  // Reset by each "name" line, so a duplicate field is detected only within one entry.
  std::vector<std::string> seen;  // fields given in the current entry
  std::istringstream lines(text);
  std::string raw;
  int line = 0;
  while (std::getline(lines, raw)) {
    ++line;
    std::string content = Trim(raw);
    // Only whole lines count as comments; a '#' after a value is part of that value.
    if (content.empty() || content[0] == '#' || content[0] == ';') continue;
    // Only the first '=' splits the line, so a value may itself contain '='.
    std::size_t equals = content.find('=');
    if (equals == std::string::npos)
      throw LibraryError(LineError(line, "expected field = value, found \"" + content + "\""));
    std::string field = Trim(content.substr(0, equals));
    std::string value = Trim(content.substr(equals + 1));
    if (field == "name") {
      entries.push_back(SourceEntry{});
      entries.back().Name = Unescape(value, line);
      entries.back().Line = line;
      seen.assign(1, field);
      continue;
    }
    if (field != "process" && field != "signature" && field != "read" && field != "offset")
      throw LibraryError(LineError(line, "unknown field \"" + field + "\""));
    if (entries.empty())
      throw LibraryError(LineError(line, field + " comes before the first name"));
    for (const std::string& given : seen)
      if (given == field)
        throw LibraryError(LineError(line, field + " given twice in entry " +
                                               std::to_string(entries.size())));
    seen.push_back(field);
    SourceEntry& entry = entries.back();
    if (field == "process") entry.ProcessName = Unescape(value, line);
    if (field == "signature") entry.Signature = Unescape(value, line);
    if (field == "read") entry.ReadLength = ParseNumber(field, value, line);
    if (field == "offset") entry.FileOffset = ParseNumber(field, value, line);
  }
  return entries;
}

std::string BuildImage(const std::vector<SourceEntry>& entries) {
  const int count = static_cast<int>(entries.size());
  if (count > engine::kMaxHackerEntries)
    throw LibraryError(Label(engine::kMaxHackerEntries + 1, entries[engine::kMaxHackerEntries]) +
                       ": VKT.dat holds at most " + std::to_string(engine::kMaxHackerEntries) +
                       " entries");
  // The image starts as all zero bytes, so unused slots, unused entries and the ends of short
  // strings read as NUL.
  std::string image(engine::kRecordSize, '\0');
  PutNumber(image, kCountOffset, static_cast<std::uint32_t>(count), 2);
  for (int i = 1; i <= count; ++i) {
    const SourceEntry& entry = entries[static_cast<std::size_t>(i - 1)];
    CheckText(i, entry, "name", entry.Name, kNameSlot - 1);
    CheckText(i, entry, "process", entry.ProcessName, kProcessSlot - 1);
    CheckText(i, entry, "signature", entry.Signature, kMaxSignature);
    // When read is not given, it equals the signature length, so it always passes the
    // shorter-than-signature check below.
    const std::int64_t read = entry.ReadLength.value_or(static_cast<std::int64_t>(entry.Signature.size()));
    if (read < 0 || read > kMaxSignature)
      throw LibraryError(Label(i, entry) + ": read " + std::to_string(read) +
                         " is outside 0 to 8, the bytes the check can read");
    if (read < static_cast<std::int64_t>(entry.Signature.size()))
      throw LibraryError(Label(i, entry) + ": read " + std::to_string(read) +
                         " is shorter than the signature (" + std::to_string(entry.Signature.size()) +
                         " bytes), so the entry could never match");
    if (entry.FileOffset < 0 || entry.FileOffset >= kOffsetLimit)
      throw LibraryError(Label(i, entry) + ": offset " + std::to_string(entry.FileOffset) +
                         " is outside 0 to 2147483647");
    // Every check for this entry runs before any of its bytes are written.
    Put(image, NameOffset(i), entry.Name);
    Put(image, ProcessNameOffset(i), entry.ProcessName);
    Put(image, SignatureOffset(i), entry.Signature);
    PutNumber(image, ReadLengthOffset(i), static_cast<std::uint32_t>(read), 2);
    PutNumber(image, FileOffsetOffset(i), static_cast<std::uint32_t>(entry.FileOffset), 4);
  }
  // The program reads VKT.dat in text mode: a carriage return would vanish
  // and shift every later byte, an end-of-text byte would cut the record.
  for (int at = 0; at < engine::kRecordSize; ++at) {
    const unsigned char byte = static_cast<unsigned char>(image[static_cast<std::size_t>(at)]);
    if (byte != 0x0D && byte != 0x1A) continue;
    const Place place = Locate(at);
    const SourceEntry& entry = entries[static_cast<std::size_t>(place.entry - 1)];
    const std::string why = byte == 0x0D ? "which is dropped when VKT.dat is read"
                                         : "which ends VKT.dat when it is read";
    std::string what(place.field);
    if (what == "read" || what == "offset") {
      // The value reported is the one given in the source. For a defaulted read it shows 0 rather
      // than the signature length that was actually stored.
      const std::int64_t value = what == "read" ? entry.ReadLength.value_or(0) : entry.FileOffset;
      // Appended piece by piece: g++ 12 at -O3 mistakes " " + to_string(...)
      // appended to this short string for an overlapping copy (-Wrestrict).
      what += ' ';
      what += std::to_string(value);
      what += " holds the byte ";
      what += Hex2(byte);
    } else {
      // The position is 1-based within the field; for example, a name "AB" followed by byte 0x0D
      // reports position 3.
      what += " holds the byte " + Hex2(byte) + " at position " + std::to_string(at - place.start + 1);
    }
    throw LibraryError(Label(place.entry, entry) + ": " + what + ", " + why);
  }
  return image;
}

std::string EscapeValue(const std::string& text) {
  std::string out;
  for (char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte >= 0x7F) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02X", byte);
      out += buffer;
    } else {
      out += c;
    }
  }
  // Quoting keeps edge spaces from being trimmed away and makes an empty value visible as "".
  // Unescape removes these quotes again.
  if (out.empty() || out.front() == ' ' || out.back() == ' ')
    out = "\"" + out + "\"";
  return out;
}

std::string FormatSource(const engine::HackerLibrary& library) {
  std::ostringstream out;
  const int stored = library.StoredCount();
  const int count = library.EntryCount();
  // The header begins with '#', so ParseSource skips it when the text is read back.
  out << "# VKT.dat: " << count << (count == 1 ? " entry" : " entries");
  if (stored != count) out << " (the record says " << stored << ")";
  out << "\n";
  for (int i = 1; i <= count; ++i) {
    // Entries run up to EntryCount, not StoredCount, so a stored count that differs only changes
    // the note on the header line.
    const engine::HackerEntry entry = library.Entry(i);
    // read and offset are written in decimal, so ParseNumber always reads them back in base 10.
    out << "\nname      = " << EscapeValue(entry.Name) << "\n"
        << "process   = " << EscapeValue(entry.ProcessName) << "\n"
        << "signature = " << EscapeValue(entry.Signature) << "\n"
        << "read      = " << entry.ReadLength << "\n"
        << "offset    = " << entry.FileOffset << "\n";
  }
  return out.str();
}

}  // namespace vktlib
