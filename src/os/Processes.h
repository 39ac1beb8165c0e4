#pragma once
// The running processes, as a snapshot lists them, and their termination.
#include <chrono>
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
  kOutlived,    // it was told to end but still ran when the wait was over
  kNotRunning,  // no process of that id runs under that name (any more)
};

struct TerminateResult {
  Termination outcome = Termination::kNotRunning;
  // Empty for kTerminated; else why the process was not ended, for the
  // user (the system's own words where the system refused).
  std::string reason;
  bool operator==(const TerminateResult&) const = default;
};

// How long a terminated process is given to end. Termination completes
// asynchronously, and until it has, a new snapshot may still list it.
inline constexpr std::chrono::milliseconds kEndWait{5000};
// The reasons of the outcomes that have no system reason of their own.
inline constexpr char kOutlivedReason[] = "still running after it was terminated";
inline constexpr char kNotRunningReason[] = "no longer running under that name";

class Processes {
 public:
  virtual ~Processes() = default;
  // Every entry of a new snapshot, in snapshot order, the first one
  // included; false when no snapshot could be taken or read.
  virtual bool Snapshot(std::vector<ProcessEntry>& entries) = 0;
  // Opens process `id` with all access (the handle inheritable or not) and
  // terminates it with exit code 0, but only while its image file name is
  // still `image_name`, compared byte for byte as a snapshot lists it: an id
  // taken from an older snapshot may name another program by now. Then
  // waits at most `end_wait` for it to end: kTerminated only once it has,
  // so that a new snapshot no longer lists it; kOutlived when it still runs.
  virtual TerminateResult Terminate(std::uint32_t id, const std::string& image_name,
                                    bool inheritable_handle, std::chrono::milliseconds end_wait) = 0;
};

}  // namespace os
