#include "os/win32/Win32IniFile.h"

#include <windows.h>

namespace os {
namespace {

// The class library reads values into a buffer of this size.
constexpr DWORD kValueBuffer = 2048;

class Win32IniFile : public IniFile {
 public:
  explicit Win32IniFile(std::string path) : path_(std::move(path)) {}

  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& fallback) override {
    char buffer[kValueBuffer];
    DWORD length = GetPrivateProfileStringA(section.c_str(), key.c_str(), fallback.c_str(), buffer,
                                            kValueBuffer, path_.c_str());
    return std::string(buffer, length);
  }

  bool WriteString(const std::string& section, const std::string& key,
                   const std::string& value) override {
    return WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), path_.c_str()) != 0;
  }

 private:
  std::string path_;
};

}  // namespace

std::unique_ptr<IniFile> Win32IniFiles::Open(const std::string& path) {
  return std::make_unique<Win32IniFile>(path);
}

}  // namespace os
