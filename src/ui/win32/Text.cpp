#include "ui/win32/Text.h"

#include <windows.h>

namespace ui::win32 {

namespace {

std::wstring Convert(UINT code_page, DWORD flags, const std::string& text) {
  int length = MultiByteToWideChar(code_page, flags, text.data(), static_cast<int>(text.size()),
                                   nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(code_page, flags, text.data(), static_cast<int>(text.size()), wide.data(),
                      length);
  return wide;
}

}  // namespace

std::wstring Widen(const std::string& text) {
  if (text.empty()) return {};
  std::wstring wide = Convert(CP_UTF8, MB_ERR_INVALID_CHARS, text);
  if (!wide.empty()) return wide;
  return Convert(CP_ACP, 0, text);
}

std::string Narrow(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  BOOL lossy = FALSE;
  int length = WideCharToMultiByte(CP_ACP, 0, text.data(), size, nullptr, 0, nullptr, &lossy);
  UINT code_page = CP_ACP;
  if (length <= 0 || lossy) {
    code_page = CP_UTF8;
    length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
  }
  std::string narrow(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(code_page, 0, text.data(), size, narrow.data(), length, nullptr,
                      code_page == CP_ACP ? &lossy : nullptr);
  return narrow;
}

}  // namespace ui::win32
