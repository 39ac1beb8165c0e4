#include "os/win32/Win32FileSystem.h"

#include <windows.h>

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

class Win32Search : public DirectorySearch {
 public:
  Win32Search(HANDLE handle, const WIN32_FIND_DATAA& first) : handle_(handle), data_(first) {}
  ~Win32Search() override { FindClose(handle_); }
  Win32Search(const Win32Search&) = delete;
  Win32Search& operator=(const Win32Search&) = delete;

  bool Next(FoundEntry& entry) override {
    if (!pending_ && !FindNextFileA(handle_, &data_)) return false;
    pending_ = false;
    entry.name = data_.cFileName;
    entry.attributes = data_.dwFileAttributes;
    return true;
  }

 private:
  HANDLE handle_;
  WIN32_FIND_DATAA data_;
  bool pending_ = true;  // the entry FindFirstFile returned
};

}  // namespace

std::unique_ptr<File> Win32FileSystem::OpenShared(const std::string& path) {
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<Win32File>(handle);
}

std::unique_ptr<DirectorySearch> Win32FileSystem::Search(const std::string& folder_and_pattern) {
  WIN32_FIND_DATAA data;
  HANDLE handle = FindFirstFileA(folder_and_pattern.c_str(), &data);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<Win32Search>(handle, data);
}

bool Win32FileSystem::Remove(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

bool Win32FileSystem::Append(const std::string& path, const std::string& bytes) {
  HANDLE handle = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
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

}  // namespace os
