#pragma once
// Reading ahead of a scan that checks one file after another, so that on a
// cold disk the file it reaches next is already in the system's cache.
//
// How it works: a few threads walk the same trees with the same selection
// as the scan, each listing one folder at a time, the next folders in walk
// order first (WalkOneFolder, last in first out). For each selected file
// they open it as the scan would, read the ranges the scan reads and
// close it at once, so they hold nothing open that could stop a deletion or
// another program. They stay at most `ahead` files in front of the count the
// scan gives with Reached, so a paused scan stops them within that many
// files; Stop (or the object's end) stops them at the next file. Where the
// files they read in front of the scan were in the cache already, reading
// ahead would only double the scan's work, so they rest until the scan
// finds a file slow to come. What they read, or fail to, changes nothing
// the scan shows: the scan opens and reads every file itself.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/FolderWalk.h"
#include "engine/ReadPlan.h"
#include "os/FileSystem.h"

namespace engine {

// Whether a file that took `took` to open and check kept its scan waiting.
bool SlowFile(std::chrono::steady_clock::duration took);

class ReadAhead {
 public:
  struct Setup {
    os::FileSystem& files;
    std::vector<Window> ranges;  // the scan's ReadPlan
    // Asked for each folder, as the scan asks its own.
    std::function<FileSelection()> selection;
    int threads = 8;
    long ahead = 1024;
  };

  // Starts reading ahead of a walk of `roots` (each ending in the
  // separator), in their order.
  ReadAhead(Setup setup, const std::vector<std::string>& roots);
  // Stops and waits for the threads.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The scan has come to its `files`th selected file; `slow`: that one kept
  // it waiting (for the device, most likely).
  void Reached(long files, bool slow);
  void Stop();

 private:
  class Reader;
  void Work();
  // Waits while too far ahead; false once stopped.
  bool MayGoOn();
  // After a folder that took `took` to list, with `opened` files opened and
  // read.
  void Measured(long opened, std::chrono::steady_clock::duration took);

  Setup setup_;
  std::atomic<long> visited_{0};
  std::atomic<long> reached_{0};
  std::atomic<int> waiting_{0};
  std::atomic<bool> stopped_{false};
  std::atomic<bool> resting_{false};
  int slow_in_a_row_ = 0;                // the scan's thread only
  std::atomic<int> cached_in_a_row_{0};  // folders
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<PendingFolder> folders_;  // guarded by mutex_; the next one last
  int listing_ = 0;                     // guarded by mutex_: folders being listed
  std::vector<std::thread> threads_;
};

}  // namespace engine
