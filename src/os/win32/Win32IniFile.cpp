#include "os/win32/Win32IniFile.h"

#include <windows.h>

#include "os/win32/WideText.h"

namespace os {
namespace {

// The class library reads values into a buffer of this size.
constexpr DWORD kValueBuffer = 2048;

// The wide profile calls take the file's path as it is, also outside the
// system code page. Sections, keys and values are the program's own texts,
// in the system code page as the file stores them: the system converts the
// file's bytes to wide text with that code page, and they go back through
// the same one, so their bytes come out unchanged.
class Win32IniFile : public IniFile {
 public:
  explicit Win32IniFile(const std::string& path) : path_(win32::ToWide(path)) {}

  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& fallback) override {
    wchar_t buffer[kValueBuffer];
    const DWORD length = GetPrivateProfileStringW(win32::FromCodePage(section).c_str(),
                                                  win32::FromCodePage(key).c_str(),
                                                  win32::FromCodePage(fallback).c_str(), buffer,
                                                  kValueBuffer, path_.c_str());
    return win32::ToCodePage(std::wstring(buffer, length));
  }

  bool WriteString(const std::string& section, const std::string& key,
                   const std::string& value) override {
    return WritePrivateProfileStringW(win32::FromCodePage(section).c_str(), win32::FromCodePage(key).c_str(),
                                      win32::FromCodePage(value).c_str(), path_.c_str()) != 0;
  }

 private:
  std::wstring path_;
};

}  // namespace

std::unique_ptr<IniFile> Win32IniFiles::Open(const std::string& path) {
  return std::make_unique<Win32IniFile>(path);
}

}  // namespace os
