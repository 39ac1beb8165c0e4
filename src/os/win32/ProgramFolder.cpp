#include "os/ProgramFolder.h"

#include <windows.h>

#include <vector>

namespace os {

std::string ProgramFolder() {
  std::vector<char> path(MAX_PATH);
  for (;;) {
    DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      std::string full(path.data(), length);
      return full.substr(0, full.rfind('\\') + 1);
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace os
