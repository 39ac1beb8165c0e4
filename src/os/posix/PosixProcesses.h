#pragma once
// The running processes of a Linux system from /proc, listed the way a
// Windows process snapshot lists them, and terminated with SIGKILL.
#include "os/Processes.h"

namespace os {

class PosixProcesses : public Processes {
 public:
  // A stand-in idle entry ("[System Process]", id 0) first, then every
  // live process in ascending id order under the file name of its image.
  // Zombies are left out: a terminated process is gone from a snapshot.
  bool Snapshot(std::vector<ProcessEntry>& entries) override;
  // SIGKILL through a pidfd, after the image name was checked in /proc;
  // kTerminated once the process has died, so that the next snapshot no
  // longer lists it. Never signals id 0 (that would be our own group).
  // Needs Linux 5.3 or later.
  TerminateResult Terminate(std::uint32_t id, const std::string& image_name, bool inheritable_handle,
                            std::chrono::milliseconds end_wait) override;
};

}  // namespace os
