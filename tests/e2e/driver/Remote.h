#pragma once
// A block of memory inside the process that owns a window. Common controls
// take pointers in their messages (list-view items, tree items, status
// texts), and those pointers must be valid in the control's own process;
// the system copies only the classic messages (WM_GETTEXT, CB_GETLBTEXT...)
// across processes.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace driver {

class Remote {
 public:
  Remote(HWND owner, std::size_t size);
  ~Remote();
  Remote(const Remote&) = delete;
  Remote& operator=(const Remote&) = delete;

  // The address of byte `offset` of the block, as the owner sees it.
  LPARAM At(std::size_t offset = 0) const {
    return reinterpret_cast<LPARAM>(static_cast<char*>(base_) + offset);
  }
  void Put(std::size_t offset, const void* data, std::size_t size);
  void Get(std::size_t offset, void* data, std::size_t size) const;
  template <class T> void Put(std::size_t offset, const T& value) { Put(offset, &value, sizeof value); }
  template <class T> T Get(std::size_t offset) const {
    T value{};
    Get(offset, &value, sizeof value);
    return value;
  }
  // A NUL-ended UTF-16 text at `offset`, at most `chars` characters.
  std::wstring GetText(std::size_t offset, std::size_t chars) const;
  // Reads a NUL-ended UTF-16 text at any address of the owner process.
  std::wstring ReadTextAt(std::uintptr_t address, std::size_t chars) const;
  void Zero();

 private:
  HANDLE process_ = nullptr;
  void* base_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace driver
