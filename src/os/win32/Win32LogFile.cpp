// The log of vkt-scan --log on Windows: opened once, never through a
// reparse point, and only when it is the admin's own.
#include <windows.h>

#include "os/win32/Win32FileSystem.h"
#include "os/win32/Win32Security.h"
#include "os/win32/WideText.h"

namespace os {
namespace {

using win32::LastError;

class Win32LogFile : public LogFile {
 public:
  explicit Win32LogFile(HANDLE handle) : handle_(handle) {}
  ~Win32LogFile() override { CloseHandle(handle_); }
  Win32LogFile(const Win32LogFile&) = delete;
  Win32LogFile& operator=(const Win32LogFile&) = delete;

  bool Append(const std::string& bytes) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      DWORD wrote = 0;
      if (!WriteFile(handle_, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &wrote, nullptr) ||
          wrote == 0)
        return false;
      done += wrote;
    }
    return true;
  }

 private:
  HANDLE handle_;
};

}  // namespace

Result<std::unique_ptr<LogFile>> Win32FileSystem::OpenLog(const std::string& path) {
  std::wstring system_path;
  if (!win32::ToSystemPath(path, system_path)) return Status::Failed("not a valid name");
  // FILE_FLAG_OPEN_REPARSE_POINT: a link or junction put in the log's place
  // is opened itself, and refused below, rather than followed.
  HANDLE handle = CreateFileW(system_path.c_str(), FILE_APPEND_DATA | READ_CONTROL | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  auto log = std::make_unique<Win32LogFile>(handle);
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return LastError();
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return Status::Failed("a link, not a regular file");
  if (GetFileType(handle) != FILE_TYPE_DISK || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return Status::Failed("not a regular file");
  if (info.nNumberOfLinks != 1) return Status::Failed("a file with other names (hard links)");
  if (!win32::OwnedByTheAdmins(handle)) return Status::Failed("owned by another user");
  return std::unique_ptr<LogFile>(std::move(log));
}

}  // namespace os
