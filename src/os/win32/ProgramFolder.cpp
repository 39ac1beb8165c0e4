#include "os/ProgramFolder.h"

#include <windows.h>

#include <string>

#include "os/win32/WideText.h"

namespace os {

std::string ProgramFolder() {
  // The wide call: the folder may hold names the system code page lacks, and
  // every data file's path is built from it. The buffer grows until the whole
  // name fits (a long-path folder can exceed MAX_PATH).
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  const std::string full = win32::FromWide(path);
  return full.substr(0, full.rfind('\\') + 1);
}

// The Windows program keeps its data files beside itself.
std::string InstalledDataFolder() { return {}; }

}  // namespace os
