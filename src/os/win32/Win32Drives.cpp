#include "os/win32/Win32Drives.h"

#include <windows.h>

#include <cstring>

namespace os {

std::vector<std::string> Win32Drives::LogicalDriveRoots() {
  // 128 bytes hold 26 roots; a system that lists more (mounted network
  // paths do not, but letters may someday) tells us the size it needs.
  std::vector<char> buffer(128);
  DWORD length = 0;
  for (;;) {
    length = GetLogicalDriveStringsA(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length == 0) return {};
    if (length < buffer.size()) break;
    buffer.assign(length + 1, '\0');
  }
  std::vector<std::string> roots;
  for (const char* root = buffer.data(); *root; root += std::strlen(root) + 1) {
    roots.emplace_back(root);
  }
  return roots;
}

int Win32Drives::Type(const std::string& root) {
  return static_cast<int>(GetDriveTypeA(root.c_str()));
}

std::string Win32Drives::VolumeLabel(const std::string& root) {
  char label[12] = {};
  char file_system[10] = {};
  DWORD serial = 0, longest_component = 0, flags = 0;
  if (!GetVolumeInformationA(root.c_str(), label, sizeof label, &serial, &longest_component, &flags,
                             file_system, sizeof file_system)) {
    // A label longer than the buffer or a disconnected drive: show none
    // rather than whatever the call left behind.
    return {};
  }
  label[sizeof label - 1] = '\0';
  return label;
}

}  // namespace os
