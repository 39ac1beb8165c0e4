#pragma once
// Settings files read and written as the Windows profile functions do it,
// for the native build. The text handling is kept apart from the file
// handling so that it can be exercised on bytes alone.
#include <string>

#include "os/IniFile.h"

namespace os {

namespace profile {

// The longest value a read returns, as the class library's 2048-byte buffer
// allows.
inline constexpr std::size_t kMaxValueLength = 2047;

// The value of `key` in `section` of a file's contents, as
// GetPrivateProfileString gives it: blanks trimmed, one pair of enclosing
// quotes removed, cut at kMaxValueLength; `fallback` (without its trailing
// blanks) when the section or the key is missing.
std::string Read(const std::string& contents, const std::string& section, const std::string& key,
                 const std::string& fallback);

// The contents after storing `value` under `section` and `key`: the key's
// line replaced in place, a new key put after the section's last line, or a
// new section added at the end; every other byte stays as it was. New lines
// end in CR LF.
std::string Write(const std::string& contents, const std::string& section, const std::string& key,
                  const std::string& value);

}  // namespace profile

class PosixIniFiles : public IniFiles {
 public:
  std::unique_ptr<IniFile> Open(const std::string& path) override;
};

}  // namespace os
