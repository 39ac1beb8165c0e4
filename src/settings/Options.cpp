/*
 * Maps each Options field to its INI section, key and default text, and loads or saves every field
 * through that one table, in its order. Loading parses each read text with StrToInt, which throws
 * Error at the first bad value, and keeps only the low 16 bits. Saving writes each field's decimal
 * text and throws at the first failed write.
 */
#include "settings/Options.h"

#include <cstdint>
#include <memory>

namespace settings {

// The entry count must match the size declared in the header; each default text is passed to
// ReadString as its fallback.
const OptionKey kOptionKeys[15] = {
    {&Options::ScanFileType, "Scan", "ScanFileType", "1"},
    {&Options::ScanOver, "Scan", "ScanOver", "1"},
    {&Options::Found, "Scan", "Found", "2"},
    {&Options::AutoRun, "Scan", "AutoRun", "1"},
    {&Options::SpyMem, "Scan", "SpyMem", "1"},
    {&Options::SpyWebPage, "Scan", "SpyWebPage", "0"},
    // Section "Time", key "Scan": not the section "Scan".
    {&Options::TimeScan, "Time", "Scan", "0"},
    {&Options::ScanWeek, "Time", "ScanWeek", "1"},
    {&Options::ScanDate, "Time", "ScanDate", "1"},
    {&Options::ScanTime1, "Time", "ScanTime1", "1"},
    {&Options::ScanTime2, "Time", "ScanTime2", "0"},
    {&Options::AutoUpdate, "Other", "AutoUpdate", "2"},
    {&Options::Sound, "Other", "Sound", "1"},
    {&Options::Log, "Other", "Log", "0"},
    {&Options::Tips, "Other", "Tips", "0"},
};

int StrToInt(const std::string& text) {
  // Leading blanks and one sign are allowed, then decimal digits to the end;
  // nothing else, and nothing outside the 32-bit range.
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  // `negative` is set only for '-'; a '+' is just skipped.
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  const std::size_t first_digit = i;
  std::int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') break;
    magnitude = magnitude * 10 + (text[i] - '0');
    // Stopping once past 2147483648 keeps the 64-bit sum from overflowing on long runs of digits,
    // and i then stops short of the end, so the text is refused. 2147483648 itself is kept so that
    // "-2147483648" gives INT32_MIN.
    if (magnitude > 2147483648LL) break;
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  // Examples: "" and " -" have no digits, "12a" stops early, and "2147483648" is above INT32_MAX.
  if (i != text.size() || i == first_digit || value > INT32_MAX || value < INT32_MIN)
    throw Error("'" + text + "' is not a valid integer value");
  return static_cast<int>(value);
}

void LoadOptions(Options& options, os::IniFiles& ini, const std::string& path) {
  std::unique_ptr<os::IniFile> file = ini.Open(path);
  for (const OptionKey& key : kOptionKeys) {
    const int value = StrToInt(file->ReadString(key.section, key.key, key.fallback));
    // Only the low 16 bits fit the field: 65537 becomes 1.
    (options.*key.field).store(static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF)));
  }
}

void SaveOptions(const Options& options, os::IniFiles& ini, const std::string& path) {
  std::unique_ptr<os::IniFile> file = ini.Open(path);
  for (const OptionKey& key : kOptionKeys) {
    // A field loaded from 65535 holds -1 and is saved as "-1", which loads back to the same field.
    if (!file->WriteString(key.section, key.key, std::to_string((options.*key.field).load())))
      throw Error("Unable to write to " + path);
  }
}

}  // namespace settings
