#pragma once
// The running processes through the tool-help snapshot, and termination.
#include "os/Processes.h"

namespace os {

class Win32Processes : public Processes {
 public:
  bool Snapshot(std::vector<ProcessEntry>& entries) override;
  // The image name is read from the same handle that terminates, so the id
  // cannot be handed to another process between the check and the kill.
  TerminateResult Terminate(std::uint32_t id, const std::string& image_name, bool inheritable_handle,
                            std::chrono::milliseconds end_wait) override;
};

}  // namespace os
