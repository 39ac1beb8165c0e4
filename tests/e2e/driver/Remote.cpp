/*
 * Opens the process that owns a window, commits a read-write block of the given size there, and
 * releases both in the destructor. Callers write a structure with Put, pass At(offset) in a
 * message so the owner fills it, then read it back with Get; every copy is checked against the
 * block's size.
 */
#include "Remote.h"

#include <vector>

#include "Protocol.h"

namespace driver {

Remote::Remote(HWND owner, std::size_t size) : size_(size) {
  DWORD pid = 0;
  GetWindowThreadProcessId(owner, &pid);
  if (pid == 0) throw Failure("window has no process");
  process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE | PROCESS_QUERY_INFORMATION,
                         FALSE, pid);
  if (!process_) throw Failure("cannot open the window's process");
  base_ = VirtualAllocEx(process_, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (!base_) {
    // The destructor does not run when the constructor throws, so the handle is closed here before
    // throwing.
    CloseHandle(process_);
    throw Failure("cannot allocate memory in the window's process");
  }
}

Remote::~Remote() {
  VirtualFreeEx(process_, base_, 0, MEM_RELEASE);
  CloseHandle(process_);
}

void Remote::Put(std::size_t offset, const void* data, std::size_t size) {
  if (offset + size > size_) throw Failure("remote block overrun");
  SIZE_T done = 0;
  // A copy shorter than asked counts as a failure.
  if (!WriteProcessMemory(process_, static_cast<char*>(base_) + offset, data, size, &done) || done != size)
    throw Failure("cannot write the window's process memory");
}

void Remote::Get(std::size_t offset, void* data, std::size_t size) const {
  if (offset + size > size_) throw Failure("remote block overrun");
  SIZE_T done = 0;
  if (!ReadProcessMemory(process_, static_cast<char*>(base_) + offset, data, size, &done) || done != size)
    throw Failure("cannot read the window's process memory");
}

std::wstring Remote::GetText(std::size_t offset, std::size_t chars) const {
  // One extra zeroed character ends the text after at most chars characters when the block holds
  // no NUL.
  std::vector<wchar_t> buf(chars + 1, L'\0');
  Get(offset, buf.data(), chars * sizeof(wchar_t));
  return std::wstring(buf.data());
}

std::wstring Remote::ReadTextAt(std::uintptr_t address, std::size_t chars) const {
  std::wstring out;
  wchar_t c = 0;
  // Reading one character at a time stops quietly at a NUL or at unreadable memory, and returns
  // what was read so far.
  for (std::size_t i = 0; i < chars; ++i) {
    SIZE_T done = 0;
    if (!ReadProcessMemory(process_, reinterpret_cast<void*>(address + i * sizeof c), &c, sizeof c, &done) ||
        c == 0)
      break;
    out += c;
  }
  return out;
}

void Remote::Zero() {
  std::vector<char> zeros(size_, 0);
  Put(0, zeros.data(), zeros.size());
}

}  // namespace driver
