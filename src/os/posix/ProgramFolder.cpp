#include "os/ProgramFolder.h"

#include <unistd.h>

#include <climits>

namespace os {

// /proc/self/exe is the file the kernel started, links resolved. Without it
// (no /proc on a rescue system) the folder is unknown: the current folder is
// no stand-in, since there the disk being scanned may lie.
std::string ProgramFolder() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0 || path[0] != '/') return {};
  const std::string full(path, static_cast<std::size_t>(length));
  return full.substr(0, full.rfind('/') + 1);
}

std::string InstalledDataFolder() {
  std::string folder = ProgramFolder();
  if (folder.empty()) return {};
  // /usr/bin/ -> /usr/share/vekturon/; a program in / has no parent to go to.
  folder.pop_back();
  const std::size_t cut = folder.rfind('/');
  if (cut == std::string::npos) return {};
  return folder.substr(0, cut + 1) + "share/vekturon/";
}

}  // namespace os
