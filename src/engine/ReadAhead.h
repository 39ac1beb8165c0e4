#pragma once
// Reading ahead of a scan that checks one file after another, so that on a
// cold disk the file it reaches next is already in the system's cache.
//
// How it works: a few threads follow the scan's own walk. They keep the
// folders still to come in the walk's order (each folder's sub-folders
// right after it, as the walk takes them, depth first), starting at the
// folder the scan is in: each time the scan comes to a folder (Entering),
// what lies before it in that order is dropped, and a reader busy there
// has its folder's sub-folders dropped too, since the scan has passed all
// of them. Each reader takes the first folder of that order that no reader
// has taken, if it is at most `ahead` folders in front of the scan's,
// lists it with the scan's selection and, for each selected file, opens it
// as the scan would, reads the ranges the scan reads and closes it at
// once, so nothing is held open that could stop a deletion or another
// program. So the readers work on the very folders the scan comes to next,
// the nearest first, never behind it, and a paused scan stops them within
// `ahead` folders; Stop (or the object's end) stops them at the next file.
//
// Where the folders they read in front of the scan come from the cache, a
// reader's work only doubles the scan's, so they rest until the scan finds
// its own files slow to come. Whether a folder came from the cache is
// measured against the same machine's cache: a reader reads the first file
// of each folder twice, and the second time it surely comes from the cache.
// What they read, or fail to, changes nothing the scan shows: the scan
// lists, opens and reads every folder and file itself.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/FolderWalk.h"
#include "engine/ReadPlan.h"
#include "os/FileSystem.h"

namespace engine {

class ReadAhead {
 public:
  struct Setup {
    os::FileSystem& files;
    std::vector<Window> ranges;  // the scan's ReadPlan
    // Asked for each folder, as the scan asks its own.
    std::function<FileSelection()> selection;
    int threads = 8;
    // How far in front of the scan's folder the readers may be, in folders
    // of the walk's order: far enough that a scan held up now and then (by
    // its hits, by a busy processor) does not catch up with them, on a
    // cold disk, when it runs on.
    int ahead = 1024;
  };

  // Starts reading ahead of a walk of `roots` (each ending in the
  // separator), in their order; only below roots where the file system
  // allows it (FileSystem::ReadAheadThreads).
  ReadAhead(Setup setup, const std::vector<std::string>& roots);
  // Stops and waits for the threads.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The scan comes to `folder` (ending in the separator), as its walk
  // names it.
  void Entering(const std::string& folder);
  // The scan has opened and read one of its files, which took `took`.
  void Checked(std::chrono::steady_clock::duration took);
  void Stop();
  // Whether the readers rest, the files coming from the cache.
  bool Resting() const { return resting_; }

 private:
  struct Node;
  using Order = std::list<std::shared_ptr<Node>>;
  class Reader;

  void Work();
  // The first folder a reader may take, taken; null when none is.
  std::shared_ptr<Node> Take(bool& in_front);
  // Adds `node` to the order before `at`.
  void Add(Order::iterator at, std::shared_ptr<Node> node);
  // Drops what lies before the scan's folder, or the nearest folder above
  // it that the readers know of; the number of folders dropped.
  int Follow();
  // Starts the order again at the root the scan is under.
  void Seed();
  void Wake(int readers);
  // After a folder a reader read in front of the scan that came from the
  // cache or not.
  void Measured(bool cached);

  Setup setup_;
  const char separator_;
  std::vector<std::string> roots_;
  std::vector<bool> read_roots_;
  std::atomic<bool> stopped_{false};
  std::atomic<bool> resting_{false};
  // What a file opened and read from the cache takes, by the readers'
  // latest measure; zero before the first.
  std::atomic<std::int64_t> cached_file_ns_{0};
  int slow_in_a_row_ = 0;  // the scan's thread only

  std::mutex mutex_;
  std::condition_variable changed_;
  // All guarded by mutex_.
  Order order_;  // from the scan's folder (or the nearest above it) on
  std::unordered_map<std::string_view, Node*> by_path_;  // the folders of order_
  std::string scan_folder_;  // where the scan is, empty before it began
  bool found_ = false;       // scan_folder_ itself heads order_
  std::size_t root_ = 0;     // the root the scan is under, as far as known
  int rest_score_ = 0;       // from the folders read in front of the scan
  int waiting_ = 0;          // readers with nothing to take

  std::vector<std::thread> threads_;
};

}  // namespace engine
