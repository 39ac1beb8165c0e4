#include "os/win32/Win32Clock.h"

#include <windows.h>

namespace os {

SystemTime Win32Clock::NowUtc() {
  SYSTEMTIME now{};
  GetSystemTime(&now);
  return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

}  // namespace os
