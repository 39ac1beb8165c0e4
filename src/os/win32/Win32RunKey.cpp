#include "os/win32/Win32RunKey.h"

#include <windows.h>

#include "os/win32/WideText.h"

namespace os {

namespace {

constexpr wchar_t kRunKey[] = L"SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\RUN";

// Full access, as a program that both writes and deletes the value asks for;
// a user without rights on the machine's key gets nothing. The key is never
// created: a system without it is not one to start programs from it.
class OpenRunKey {
 public:
  OpenRunKey() {
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_ALL_ACCESS, &key_) != ERROR_SUCCESS) key_ = nullptr;
  }
  ~OpenRunKey() {
    if (key_) RegCloseKey(key_);
  }
  OpenRunKey(const OpenRunKey&) = delete;
  OpenRunKey& operator=(const OpenRunKey&) = delete;
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

}  // namespace

// The value's name is the program's own text (system code page); its data is
// a path in the program folder, UTF-8 like every path, which the wide call
// stores as it is even where the code page could not hold it.
bool Win32RunKey::SetValue(const std::string& name, const std::string& data) {
  std::wstring wide_data;
  if (!win32::ToWide(data, wide_data)) return false;
  OpenRunKey key;
  if (!key.get()) return false;
  // The stored size counts the terminating NUL, as REG_SZ readers expect.
  return RegSetValueExW(key.get(), win32::FromCodePage(name).c_str(), 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(wide_data.c_str()),
                        static_cast<DWORD>((wide_data.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool Win32RunKey::DeleteValue(const std::string& name) {
  OpenRunKey key;
  if (!key.get()) return false;
  return RegDeleteValueW(key.get(), win32::FromCodePage(name).c_str()) == ERROR_SUCCESS;
}

}  // namespace os
