/*
 * Binds the probe to the Win32 file system and settings files. HoldExclusively keeps a single
 * handle, opened with share mode 0, in `held` until Release or the next hold. Search returns the
 * names FindFirstFileW finds, converted from UTF-16, with their attributes unchanged.
 */
#include <windows.h>

#include "Probe.h"
#include "os/win32/Win32FileSystem.h"
#include "os/win32/Win32IniFile.h"
#include "os/win32/WideText.h"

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

std::vector<std::pair<std::string, std::uint32_t>> Search(const std::string& folder_and_pattern) {
  std::vector<std::pair<std::string, std::uint32_t>> found;
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW(os::win32::ToWide(folder_and_pattern).c_str(), &data);
  // A pattern that matches nothing, or a missing folder, gives an empty list with no handle to
  // close.
  if (search == INVALID_HANDLE_VALUE) return found;
  do {
    found.emplace_back(os::win32::FromWide(data.cFileName), data.dwFileAttributes);
  } while (FindNextFileW(search, &data));
  FindClose(search);
  return found;
}

}  // namespace

Platform& ThisPlatform() {
  static os::Win32FileSystem files;
  static os::Win32IniFiles ini;
  static Platform platform{files, ini, HoldExclusively, Release, Search};
  return platform;
}

}  // namespace probe
