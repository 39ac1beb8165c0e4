#include "os/win32/Win32FileSystem.h"

#include <windows.h>

#include <cwchar>

#include "os/win32/WideText.h"

namespace os {
namespace {

class Win32File : public File {
 public:
  explicit Win32File(HANDLE handle) : handle_(handle) {}
  ~Win32File() override { CloseHandle(handle_); }
  Win32File(const Win32File&) = delete;
  Win32File& operator=(const Win32File&) = delete;

  bool Seek(std::uint32_t offset) override {
    // The offset is unsigned: passing a zero high part keeps positions of
    // 2 GiB and more from being taken as negative distances.
    LONG high = 0;
    DWORD low = SetFilePointer(handle_, static_cast<LONG>(offset), &high, FILE_BEGIN);
    return !(low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR);
  }
  int Read(void* buffer, int count) override {
    if (count <= 0) return 0;
    DWORD got = 0;
    if (!ReadFile(handle_, buffer, static_cast<DWORD>(count), &got, nullptr)) return 0;
    return static_cast<int>(got);
  }

 private:
  HANDLE handle_;
};

class Win32Listing : public FolderListing {
 public:
  // `handle` is INVALID_HANDLE_VALUE for a folder without entries.
  Win32Listing(HANDLE handle, const WIN32_FIND_DATAW& first) : handle_(handle), data_(first) {}
  ~Win32Listing() override {
    if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
  }
  Win32Listing(const Win32Listing&) = delete;
  Win32Listing& operator=(const Win32Listing&) = delete;

  bool Next(FolderEntry& entry) override {
    if (handle_ == INVALID_HANDLE_VALUE) return false;
    if (!pending_ && !FindNextFileW(handle_, &data_)) return false;
    pending_ = false;
    entry.name = win32::FromWide(data_.cFileName, wcsnlen(data_.cFileName, MAX_PATH));
    entry.short_name = win32::FromWide(data_.cAlternateFileName, wcsnlen(data_.cAlternateFileName, 14));
    entry.attributes = data_.dwFileAttributes;
    entry.reparse_tag = (data_.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? data_.dwReserved0 : 0;
    return true;
  }

 private:
  HANDLE handle_;
  WIN32_FIND_DATAW data_;
  bool pending_ = true;  // the entry FindFirstFileEx returned
};

// The failure of a call whose path could not be converted, as the system
// would report a name it cannot take.
void SetBadNameError() { SetLastError(ERROR_NO_UNICODE_TRANSLATION); }

}  // namespace

std::unique_ptr<File> Win32FileSystem::OpenShared(const std::string& path) {
  std::wstring system_path;
  if (!win32::ToSystemPath(path, system_path)) {
    SetBadNameError();
    return nullptr;
  }
  HANDLE handle = CreateFileW(system_path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<Win32File>(handle);
}

std::unique_ptr<FolderListing> Win32FileSystem::List(const std::string& folder) {
  std::wstring pattern;
  if (!win32::ToSystemPath(folder, pattern)) {
    SetBadNameError();
    return nullptr;
  }
  pattern += L'*';
  // The standard level brings each entry's short name, which the program
  // files' pattern also matches, as the system's own search does.
  WIN32_FIND_DATAW data;
  HANDLE handle = FindFirstFileExW(pattern.c_str(), FindExInfoStandard, &data, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
  if (handle == INVALID_HANDLE_VALUE) {
    // A drive's root folder has no "." and "..": an empty one has nothing.
    if (GetLastError() != ERROR_FILE_NOT_FOUND) return nullptr;
  }
  return std::make_unique<Win32Listing>(handle, data);
}

bool Win32FileSystem::Remove(const std::string& path) {
  std::wstring system_path;
  if (!win32::ToSystemPath(path, system_path)) {
    SetBadNameError();
    return false;
  }
  return DeleteFileW(system_path.c_str()) != 0;
}

bool Win32FileSystem::Append(const std::string& path, const std::string& bytes) {
  std::wstring system_path;
  if (!win32::ToSystemPath(path, system_path)) {
    SetBadNameError();
    return false;
  }
  HANDLE handle = CreateFileW(system_path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  std::size_t done = 0;
  while (ok && done < bytes.size()) {
    DWORD wrote = 0;
    ok = WriteFile(handle, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &wrote, nullptr) &&
         wrote > 0;
    done += wrote;
  }
  return CloseHandle(handle) && ok;
}

std::string Win32FileSystem::LastFailure() const { return win32::LastErrorText(); }

#if defined(_WIN64)
// A 64-bit program sees System32 as it is.
void Win32FileSystem::BeginRealFolderView() {}
void Win32FileSystem::EndRealFolderView() {}
#else
namespace {

using DisableCall = BOOL(WINAPI*)(PVOID* old_value);
using RevertCall = BOOL(WINAPI*)(PVOID old_value);
thread_local PVOID redirection_state = nullptr;
thread_local bool redirection_off = false;

// Looked up at run time: the calls exist only where WOW64 does, and a static
// import would keep the program from loading on 32-bit Windows.
template <typename Call>
Call Kernel32Call(const char* name) {
  HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  return kernel32 ? reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(kernel32, name))) : nullptr;
}

}  // namespace

void Win32FileSystem::BeginRealFolderView() {
  static const DisableCall disable = Kernel32Call<DisableCall>("Wow64DisableWow64FsRedirection");
  if (disable && !redirection_off) redirection_off = disable(&redirection_state) != 0;
}

void Win32FileSystem::EndRealFolderView() {
  static const RevertCall revert = Kernel32Call<RevertCall>("Wow64RevertWow64FsRedirection");
  if (revert && redirection_off) revert(redirection_state);
  redirection_off = false;
}
#endif

}  // namespace os
