#pragma once
// The running processes, as a snapshot lists them, and their termination.
#include <cstdint>
#include <string>
#include <vector>

namespace os {

struct ProcessEntry {
  std::string exe_file;     // image file name as the snapshot gives it
  std::uint32_t id = 0;
};

class Processes {
 public:
  virtual ~Processes() = default;
  // Every entry of a new snapshot, in snapshot order, the first one
  // included; false when no snapshot could be taken or read.
  virtual bool Snapshot(std::vector<ProcessEntry>& entries) = 0;
  // Opens the process with all access (the handle inheritable or not) and
  // terminates it with exit code 0; false when either step fails.
  virtual bool Terminate(std::uint32_t id, bool inheritable_handle) = 0;
};

}  // namespace os
