#pragma once
// A settings file of sections and keys, as the Windows profile functions
// read and write it. Texts are 8-bit, in the system's code page.
#include <memory>
#include <string>

namespace os {

class IniFile {
 public:
  virtual ~IniFile() = default;
  // The value with surrounding blanks (and one pair of enclosing quotes)
  // removed, at most 2047 characters; `fallback` when the file, the section
  // or the key is missing. Sections and keys match without regard to case.
  virtual std::string ReadString(const std::string& section, const std::string& key,
                                 const std::string& fallback) = 0;
  // Stores the value at once, creating file, section or key as needed and
  // leaving the rest of the file as it was; false when it cannot be written.
  virtual bool WriteString(const std::string& section, const std::string& key,
                           const std::string& value) = 0;
};

class IniFiles {
 public:
  virtual ~IniFiles() = default;
  // Binds an accessor to one file path; opening creates nothing.
  virtual std::unique_ptr<IniFile> Open(const std::string& path) = 0;
};

}  // namespace os
