#include "ui/win32/Text.h"

#include <cwchar>

#include "os/win32/WideText.h"

namespace ui::win32 {

std::wstring Widen(const std::string& text) {
  std::wstring wide;
  // Lone surrogates in a name come through as the file system gave them.
  if (os::win32::ToWide(text, wide)) return wide;
  return os::win32::FromCodePage(text);
}

std::string Narrow(const std::wstring& text) {
  std::string narrow;
  if (os::win32::ToCodePage(text, narrow)) return narrow;
  return os::win32::FromWide(text);
}

std::string PathFrom(const wchar_t* path) { return os::win32::FromWide(path, std::wcslen(path)); }

}  // namespace ui::win32
