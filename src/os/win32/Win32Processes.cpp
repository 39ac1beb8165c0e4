#include "os/win32/Win32Processes.h"

#include <windows.h>
#include <tlhelp32.h>

namespace os {

namespace {

// The access of older systems' PROCESS_ALL_ACCESS: newer headers widen the
// constant, and older systems refuse the wider mask.
constexpr DWORD kProcessAllAccess = 0x1F0FFF;

}  // namespace

bool Win32Processes::Snapshot(std::vector<ProcessEntry>& entries) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  entries.clear();
  // The record's size differs between 32 and 64 bits (296 and 304 bytes);
  // a wrong size makes every call fail, so it must be the compiler's.
  PROCESSENTRY32 record{};
  record.dwSize = sizeof record;
  if (!Process32First(snapshot, &record)) {
    CloseHandle(snapshot);
    return false;
  }
  do {
    record.szExeFile[sizeof record.szExeFile - 1] = '\0';
    entries.push_back({record.szExeFile, static_cast<std::uint32_t>(record.th32ProcessID)});
    record.dwSize = sizeof record;
  } while (Process32Next(snapshot, &record));
  CloseHandle(snapshot);
  return true;
}

bool Win32Processes::Terminate(std::uint32_t id, bool inheritable_handle) {
  HANDLE process = OpenProcess(kProcessAllAccess, inheritable_handle ? TRUE : FALSE, id);
  if (!process) return false;
  const bool terminated = TerminateProcess(process, 0) != 0;
  CloseHandle(process);
  return terminated;
}

}  // namespace os
