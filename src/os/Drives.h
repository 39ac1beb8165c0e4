#pragma once
// The computer's drives.
#include <string>
#include <vector>

namespace os {

// GetDriveType's values.
enum DriveType : int {
  kDriveUnknown = 0,
  kDriveNoRootDir = 1,
  kDriveRemovable = 2,
  kDriveFixed = 3,
  kDriveRemote = 4,
  kDriveCdRom = 5,
  kDriveRamDisk = 6,
};

class Drives {
 public:
  virtual ~Drives() = default;
  // Drive roots such as "C:\", in the order the system lists them.
  virtual std::vector<std::string> LogicalDriveRoots() = 0;
  virtual int Type(const std::string& root) = 0;
  // The volume label; empty when it cannot be read.
  virtual std::string VolumeLabel(const std::string& root) = 0;
};

}  // namespace os
