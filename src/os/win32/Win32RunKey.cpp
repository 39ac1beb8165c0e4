#include "os/win32/Win32RunKey.h"

#include <windows.h>

namespace os {

namespace {

constexpr char kRunKey[] = "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\RUN";

// Full access, as a program that both writes and deletes the value asks for;
// a user without rights on the machine's key gets nothing. The key is never
// created: a system without it is not one to start programs from it.
class OpenRunKey {
 public:
  OpenRunKey() {
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_ALL_ACCESS, &key_) != ERROR_SUCCESS)
      key_ = nullptr;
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

bool Win32RunKey::SetValue(const std::string& name, const std::string& data) {
  OpenRunKey key;
  if (!key.get()) return false;
  // The stored size counts the terminating NUL, as REG_SZ readers expect.
  return RegSetValueExA(key.get(), name.c_str(), 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(data.c_str()),
                        static_cast<DWORD>(data.size() + 1)) == ERROR_SUCCESS;
}

bool Win32RunKey::DeleteValue(const std::string& name) {
  OpenRunKey key;
  if (!key.get()) return false;
  return RegDeleteValueA(key.get(), name.c_str()) == ERROR_SUCCESS;
}

}  // namespace os
