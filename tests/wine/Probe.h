#pragma once
// The probe runs the same cases through either system's file and settings
// services and prints what it sees, so that the answers of the Windows
// functions (under Wine) and of our own POSIX code can be compared line by
// line. Only the binding to one system differs between the two builds.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "os/FileSystem.h"
#include "os/IniFile.h"

namespace probe {

struct Platform {
  os::FileSystem& files;
  os::IniFiles& ini;
  // Opens a file without sharing and keeps it so until the next call; false
  // where the system has no such lock.
  bool (*hold_exclusively)(const std::string& path);
  void (*release)();
  // The system's directory search for a folder and a pattern: each entry's
  // name and attributes, as FindFirstFile gives them on Windows.
  std::vector<std::pair<std::string, std::uint32_t>> (*search)(const std::string& folder_and_pattern);
};

Platform& ThisPlatform();

}  // namespace probe
