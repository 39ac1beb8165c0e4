#include "Probe.h"
#include "os/posix/PosixFileSystem.h"
#include "os/posix/PosixIniFile.h"

namespace probe {

Platform& ThisPlatform() {
  static os::PosixFileSystem files;
  static os::PosixIniFiles ini;
  static Platform platform{files, ini, [](const std::string&) { return false; }, [] {}};
  return platform;
}

}  // namespace probe
