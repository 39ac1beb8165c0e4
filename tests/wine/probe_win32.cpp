#include <windows.h>

#include "Probe.h"
#include "os/win32/Win32FileSystem.h"
#include "os/win32/Win32IniFile.h"

namespace probe {
namespace {

HANDLE held = INVALID_HANDLE_VALUE;

void Release() {
  if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
  held = INVALID_HANDLE_VALUE;
}

bool HoldExclusively(const std::string& path) {
  Release();
  held = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  return held != INVALID_HANDLE_VALUE;
}

}  // namespace

Platform& ThisPlatform() {
  static os::Win32FileSystem files;
  static os::Win32IniFiles ini;
  static Platform platform{files, ini, HoldExclusively, Release};
  return platform;
}

}  // namespace probe
