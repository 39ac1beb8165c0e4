#pragma once
// The running processes through the tool-help snapshot, and termination.
#include "os/Processes.h"

namespace os {

class Win32Processes : public Processes {
 public:
  bool Snapshot(std::vector<ProcessEntry>& entries) override;
  bool Terminate(std::uint32_t id, bool inheritable_handle) override;
};

}  // namespace os
