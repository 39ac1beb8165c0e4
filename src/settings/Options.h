#pragma once
// The settings record and Option.ini.
//
// The fields are atomic because the scan thread reads ScanFileType and Found
// while the options dialog may write them on the GUI thread; each is one
// 16-bit value, so a reader sees the old or the new value, never a mix.
#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "os/IniFile.h"

namespace settings {

using Field = std::atomic<std::int16_t>;

struct Options {
  Field ScanFileType{0};
  Field ScanOver{0};
  Field Found{0};
  Field AutoRun{0};
  Field SpyMem{0};
  Field SpyWebPage{0};
  Field TimeScan{0};
  Field ScanWeek{0};
  Field ScanDate{0};
  Field ScanTime1{0};
  Field ScanTime2{0};
  Field AutoUpdate{0};
  Field Sound{0};
  Field Log{0};
  Field Tips{0};
};

// One key of Option.ini: where a field is stored and its default text.
struct OptionKey {
  Field Options::*field;
  const char* section;
  const char* key;
  const char* fallback;
};
extern const OptionKey kOptionKeys[15];

// An error that the class library's default handler would show: the text is
// the message box's text.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Converts a signed decimal text as the class library does; throws Error
// "'<text>' is not a valid integer value".
int StrToInt(const std::string& text);

// Reads every key in order; on a bad value throws Error at that key, the
// earlier fields already loaded.
void LoadOptions(Options& options, os::IniFiles& ini, const std::string& path);
// Writes every field in order; throws Error "Unable to write to <path>" at
// the first failed write.
void SaveOptions(const Options& options, os::IniFiles& ini, const std::string& path);

}  // namespace settings
