#include "os/win32/Win32Processes.h"

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <string_view>

#include "os/win32/WideText.h"

namespace os {

namespace {

// The access of older systems' PROCESS_ALL_ACCESS: newer headers widen the
// constant, and older systems refuse the wider mask.
constexpr DWORD kProcessAllAccess = 0x1F0FFF;
// The longest path an image can have.
constexpr DWORD kLongestPath = 32768;

// Whether the process still runs with `image_name` as the file-name part
// of its image path, converted to the code page a snapshot gives szExeFile
// in; false when the name cannot be read. (A handle without the right to
// wait on it fails the wait and is asked for its name alone.)
bool RunsAs(HANDLE process, const std::string& image_name) {
  if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0) return false;  // it has ended
  std::wstring path(kLongestPath, L'\0');
  DWORD size = kLongestPath;
  if (!QueryFullProcessImageNameW(process, 0, path.data(), &size)) return false;
  std::wstring_view name(path.data(), size);
  name.remove_prefix(name.find_last_of(L'\\') + 1);
  if (name.empty()) return false;
  const int length = WideCharToMultiByte(CP_ACP, 0, name.data(), static_cast<int>(name.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, 0, name.data(), static_cast<int>(name.size()), narrow.data(), length,
                      nullptr, nullptr);
  return narrow == image_name;
}

// Open with all access was refused, for the reason the last error holds:
// tells a process that runs under the expected name but is protected from
// one that is gone or renamed. A process that cannot even be queried is
// taken to be the one its snapshot listed.
TerminateResult RefusedOrGone(std::uint32_t id, const std::string& image_name) {
  const bool no_such_id = GetLastError() == ERROR_INVALID_PARAMETER;
  const TerminateResult refused{Termination::kRefused, win32::LastErrorText()};
  const TerminateResult not_running{Termination::kNotRunning, kNotRunningReason};
  if (no_such_id) return not_running;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
  if (!process) return GetLastError() == ERROR_INVALID_PARAMETER ? not_running : refused;
  const bool same = RunsAs(process, image_name);
  CloseHandle(process);
  return same ? refused : not_running;
}

// Whether a process told to terminate ended within `end_wait`.
TerminateResult AwaitEnd(HANDLE process, std::chrono::milliseconds end_wait) {
  // INFINITE would never give up.
  const long long wait = std::clamp<long long>(end_wait.count(), 0, INFINITE - 1);
  switch (WaitForSingleObject(process, static_cast<DWORD>(wait))) {
    case WAIT_OBJECT_0:
      return {Termination::kTerminated, {}};
    case WAIT_TIMEOUT:
      return {Termination::kOutlived, kOutlivedReason};
    default:
      return {Termination::kOutlived, win32::LastErrorText()};
  }
}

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

TerminateResult Win32Processes::Terminate(std::uint32_t id, const std::string& image_name,
                                          bool inheritable_handle, std::chrono::milliseconds end_wait) {
  HANDLE process = OpenProcess(kProcessAllAccess, inheritable_handle ? TRUE : FALSE, id);
  if (!process) return RefusedOrGone(id, image_name);
  TerminateResult result{Termination::kNotRunning, kNotRunningReason};
  if (RunsAs(process, image_name)) {
    if (TerminateProcess(process, 0)) {
      result = AwaitEnd(process, end_wait);
    } else {
      const TerminateResult refused{Termination::kRefused, win32::LastErrorText()};
      // An ended process is not refused, it is gone.
      if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0) result = refused;
    }
  }
  CloseHandle(process);
  return result;
}

}  // namespace os
