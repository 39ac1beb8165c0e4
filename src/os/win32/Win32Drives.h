#pragma once
// The drives as the system lists them, their types and volume labels.
#include "os/Drives.h"

namespace os {

class Win32Drives : public Drives {
 public:
  std::vector<std::string> LogicalDriveRoots() override;
  int Type(const std::string& root) override;
  std::string VolumeLabel(const std::string& root) override;
};

}  // namespace os
