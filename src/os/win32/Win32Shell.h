#pragma once
// Opening documents and addresses, and the alert sound.
#include "os/Shell.h"

namespace os {

class Win32Shell : public Shell {
 public:
  void Open(const std::string& file_or_address) override;
  void PlaySoundFile(const std::string& path) override;
};

}  // namespace os
