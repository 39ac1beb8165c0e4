#include "os/ProgramFolder.h"

#include <unistd.h>

#include <climits>

namespace os {

std::string ProgramFolder() {
  char path[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "./";
  std::string full(path, static_cast<std::size_t>(length));
  return full.substr(0, full.rfind('/') + 1);
}

}  // namespace os
