/*
 * Reads the current UTC or local time from Windows and copies its fields, down to whole seconds,
 * into SystemTime.
 */
#include "os/win32/Win32Clock.h"

#include <windows.h>

namespace os {

namespace {
SystemTime From(const SYSTEMTIME& now) {
  return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}
}  // namespace

SystemTime Win32Clock::NowUtc() {
  SYSTEMTIME now{};
  GetSystemTime(&now);
  return From(now);
}

SystemTime Win32Clock::NowLocal() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return From(now);
}

}  // namespace os
