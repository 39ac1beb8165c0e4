#pragma once
// Ending the Windows session: reboot and shut down.
namespace os {

inline constexpr unsigned kExitReboot = 2;              // EWX_REBOOT
inline constexpr unsigned kExitShutdownPowerOff = 9;    // EWX_SHUTDOWN | EWX_POWEROFF

class Power {
 public:
  virtual ~Power() = default;
  // GetVersionEx's dwPlatformId is VER_PLATFORM_WIN32_NT.
  virtual bool IsWindowsNT() = 0;
  // Opens the process token, enables "SeShutdownPrivilege" and returns
  // whether GetLastError was 0 afterwards.
  virtual bool EnableShutdownPrivilege() = 0;
  // ExitWindowsEx(flags, 0); the result is not examined.
  virtual void EndSession(unsigned flags) = 0;
};

}  // namespace os
