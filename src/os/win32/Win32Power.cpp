/*
 * Windows power control: the NT family is told by the version info's platform id, the shutdown
 * privilege is enabled on the process token, and the session is ended through ExitWindowsEx with
 * its flags, reason 0 and its result ignored. ExitWindowsEx shuts down or restarts only with that
 * privilege enabled, so EnableShutdownPrivilege comes before EndSession.
 */
#include "os/win32/Win32Power.h"

#include <windows.h>

namespace os {

bool Win32Power::IsWindowsNT() {
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;  // 148 bytes
  static_assert(sizeof(OSVERSIONINFOA) == 148);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!GetVersionExA(&version)) return false;
#pragma GCC diagnostic pop
  return version.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

bool Win32Power::EnableShutdownPrivilege() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
    return false;
  }
  TOKEN_PRIVILEGES privileges{};
  LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &privileges.Privileges[0].Luid);
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  // AdjustTokenPrivileges succeeds also when the privilege is not held;
  // only the last error says whether it was really enabled.
  AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
  const bool enabled = GetLastError() == ERROR_SUCCESS;
  CloseHandle(token);
  return enabled;
}

void Win32Power::EndSession(unsigned flags) { ExitWindowsEx(flags, 0); }

}  // namespace os
