#include <dirent.h>
#include <sys/stat.h>

#include "Probe.h"
#include "engine/SearchPattern.h"
#include "os/posix/PosixFileSystem.h"
#include "os/posix/PosixIniFile.h"

namespace probe {
namespace {

// What FindFirstFile would give on this system: long names matched as the
// Windows search matches them, the folder and read-only bits from the mode.
std::vector<std::pair<std::string, std::uint32_t>> Search(const std::string& folder_and_pattern) {
  const std::size_t cut = folder_and_pattern.rfind('/');
  const std::string folder = folder_and_pattern.substr(0, cut + 1);
  const engine::SearchPattern pattern(folder_and_pattern.substr(cut + 1));
  std::vector<std::pair<std::string, std::uint32_t>> found;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return found;
  while (dirent* item = ::readdir(dir)) {
    if (!pattern.Matches(item->d_name)) continue;
    struct stat info;
    std::uint32_t attributes = 0;
    if (::fstatat(::dirfd(dir), item->d_name, &info, 0) == 0) {
      if (S_ISDIR(info.st_mode)) attributes |= os::kAttributeDirectory;
      if ((info.st_mode & S_IWUSR) == 0) attributes |= os::kAttributeReadOnly;
    }
    found.emplace_back(item->d_name, attributes);
  }
  ::closedir(dir);
  return found;
}

}  // namespace

Platform& ThisPlatform() {
  static os::PosixFileSystem files;
  static os::PosixIniFiles ini;
  static Platform platform{files, ini, [](const std::string&) { return false; }, [] {}, Search};
  return platform;
}

}  // namespace probe
