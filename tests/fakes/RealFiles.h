#pragma once
// Whole files on the real disk, for the tests that run the real scanner.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace fakes {

inline std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Makes the folders above it as needed.
inline void Write(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// An empty folder of the test's own below the system's temporary folder,
// named by `prefix`, the process and a count, so that tests running at
// once never share one.
inline std::filesystem::path FreshFolder(const std::string& prefix) {
  static int serial = 0;
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       (prefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

}  // namespace fakes
