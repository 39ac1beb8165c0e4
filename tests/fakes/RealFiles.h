#pragma once
// Whole files on the real disk, for the tests that run the real scanner.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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

}  // namespace fakes
