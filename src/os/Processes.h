#pragma once
// The running processes, as a snapshot lists them, and their termination.
#include <cstdint>
#include <string>
#include <vector>

namespace os {

struct ProcessEntry {
  std::string exe_file;     // image file name as the snapshot gives it
  std::uint32_t id = 0;
  bool operator==(const ProcessEntry&) const = default;
};

// What a request to terminate a process came to.
enum class Termination {
  kTerminated,  // it ran under the expected image name and has ended
  kRefused,     // it still runs under that name but could not be ended
  kNotRunning,  // no process of that id runs under that name (any more)
};

class Processes {
 public:
  virtual ~Processes() = default;
  // Every entry of a new snapshot, in snapshot order, the first one
  // included; false when no snapshot could be taken or read.
  virtual bool Snapshot(std::vector<ProcessEntry>& entries) = 0;
  // Opens process `id` with all access (the handle inheritable or not) and
  // terminates it with exit code 0, but only while its image file name is
  // still `image_name`, compared byte for byte as a snapshot lists it: an id
  // taken from an older snapshot may name another program by now.
  // kTerminated only once the process has ended, so that a new snapshot no
  // longer lists it.
  virtual Termination Terminate(std::uint32_t id, const std::string& image_name,
                                bool inheritable_handle) = 0;
};

}  // namespace os
