#pragma once
// Changes in folders as the system tells them, for vkt-scan --watch: a file
// that was written and closed or moved in, a folder that appeared, or that
// the system lost count (its queue overflowed) and everything must be
// looked at again. The wait blocks in the system, so a watch that sees
// nothing costs no processor time.
#include <memory>
#include <string>
#include <vector>

namespace os {

struct FolderChange {
  enum class Kind {
    kFile,      // written and closed, or moved in: `path` is the file's
    kFolder,    // created or moved in: `path` is the folder's, with its separator
    kOverflow,  // changes were lost: every watched tree is to be looked at again
    kLocked,    // a file that stayed locked by its writer past the bound; never readable
    kLost,      // the watch of the added folder `path` ended by itself (it was deleted, moved or
                // cannot be read any more): nothing more comes from it
  };
  Kind kind = Kind::kFile;
  std::string path;  // full, as the folder was added plus the names below it
};

// How adding a folder went.
struct WatchAdded {
  enum class Kind {
    kDone,
    kGone,    // the folder is no longer there (or is no folder): nothing to watch
    kLimit,   // the system's limit of watched folders is reached
    kFailed,  // any other failure, with `reason`
  };
  Kind kind = Kind::kDone;
  std::string reason;
  long long limit = 0;  // for kLimit: the limit in force, when known (else 0)
};

class FolderWatch {
 public:
  virtual ~FolderWatch() = default;
  // Whether adding a folder watches the whole tree below it (Windows); else
  // each folder is added by itself (Linux).
  virtual bool WatchesTrees() const = 0;
  // Starts watching `folder` (full, ending in the separator). Adding a
  // folder that is already watched is harmless.
  virtual WatchAdded Add(const std::string& folder) = 0;
  // Stops watching `folder` (as it was added) and every folder added below
  // it; adding it again watches it anew.
  virtual void Remove(const std::string& folder) = 0;
  // Waits until changes come (appended to `changes`, in the order they
  // happened), Stop is called, or `timeout_ms` passes (-1: no limit).
  // False once stopped.
  virtual bool Wait(std::vector<FolderChange>& changes, int timeout_ms) = 0;
  // Ends the wait, now or the next one; from any thread.
  virtual void Stop() = 0;
  // From now on an interrupt (Ctrl+C, SIGINT, SIGTERM, a closed console)
  // calls Stop instead of ending the program.
  virtual void StopOnInterrupt() = 0;
};

// This system's watch; null with `reason` set when it cannot be had.
std::unique_ptr<FolderWatch> MakeFolderWatch(std::string& reason);

}  // namespace os
