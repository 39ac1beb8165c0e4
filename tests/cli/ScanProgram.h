#pragma once
// The vkt-scan that the tests of the real program start: the one named by
// the environment variable VKT_SCAN_PROGRAM (ctest runs those tests a second
// time against the program unpacked from the Debian package), else the
// build's own.
#include <cstdlib>
#include <string>

namespace fakes {

inline std::string ScanProgram() {
  const char* given = std::getenv("VKT_SCAN_PROGRAM");
  return given && *given ? given : VKT_SCAN_PROGRAM;
}

}  // namespace fakes
