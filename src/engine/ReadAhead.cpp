#include "engine/ReadAhead.h"

#include <algorithm>
#include <utility>

namespace engine {
namespace {

// A folder listed and a file opened and read from the cache take a few
// microseconds each; waiting for a disk, a tenth of a millisecond or more.
constexpr std::chrono::microseconds kCachedFile(20);
constexpr int kSlowInARow = 4;
constexpr int kCachedInARow = 16;

}  // namespace

bool SlowFile(std::chrono::steady_clock::duration took) { return took > 4 * kCachedFile; }

class ReadAhead::Reader : public FolderVisitor {
 public:
  explicit Reader(ReadAhead& owner) : owner_(owner) {
    for (const Window& range : owner_.setup_.ranges)
      buffer_.resize(std::max(buffer_.size(), static_cast<std::size_t>(range.length)));
  }

  // Files opened since the last call.
  long Take() { return std::exchange(opened_, 0); }

  bool KeepWalking() override { return owner_.MayGoOn(); }
  FileSelection SelectionFor(const std::string&) override { return owner_.setup_.selection(); }
  void VisitFile(const std::string&, const os::FolderEntry& entry, os::FolderListing& folder) override {
    ++owner_.visited_;
    if (!MayOpen(entry) || (entry.attributes & os::kAttributeDirectory)) return;
    // A file that cannot be opened or read here is the scan's to report
    // when it comes to it; reading ahead only spares it the wait.
    os::Result<std::unique_ptr<os::File>> file = folder.Open(entry);
    if (!file) return;
    for (const Window& range : owner_.setup_.ranges)
      if (!(*file)->ReadAt(range.offset, buffer_.data(), range.length)) break;
    ++opened_;
  }

 private:
  ReadAhead& owner_;
  long opened_ = 0;
  std::vector<unsigned char> buffer_;
};

ReadAhead::ReadAhead(Setup setup, const std::vector<std::string>& roots) : setup_(std::move(setup)) {
  for (auto root = roots.rbegin(); root != roots.rend(); ++root) folders_.push_back(RootFolder(*root));
  try {
    for (int i = 0; i < setup_.threads; ++i) threads_.emplace_back([this] { Work(); });
  } catch (...) {
    // No thread may be left running on an object that was never made.
    Stop();
    for (std::thread& thread : threads_) thread.join();
    throw;
  }
}

ReadAhead::~ReadAhead() {
  Stop();
  for (std::thread& thread : threads_) thread.join();
}

void ReadAhead::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
  }
  changed_.notify_all();
}

void ReadAhead::Reached(long files, bool slow) {
  reached_ = files;
  // One slow file may be the scan's thread waiting for a processor on a busy
  // machine; several in a row are the disk.
  slow_in_a_row_ = slow ? slow_in_a_row_ + 1 : 0;
  if (slow_in_a_row_ >= kSlowInARow && resting_) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      resting_ = false;
      cached_in_a_row_ = 0;
    }
    changed_.notify_all();
    return;
  }
  // Only a reader that waits needs waking, and only once the scan has
  // closed half the distance: woken for every file, the readers would cost
  // the scan more than they spare it. The lock orders the wake-up after a
  // reader's last look at the count.
  if (waiting_ > 0 && !resting_ && visited_ - files < setup_.ahead / 2) {
    std::lock_guard<std::mutex> lock(mutex_);
    changed_.notify_all();
  }
}

bool ReadAhead::MayGoOn() {
  if (stopped_) return false;
  if (!resting_ && visited_ - reached_ < setup_.ahead) return true;
  std::unique_lock<std::mutex> lock(mutex_);
  ++waiting_;
  changed_.wait(lock, [this] { return stopped_ || (!resting_ && visited_ - reached_ < setup_.ahead / 2); });
  --waiting_;
  return !stopped_;
}

void ReadAhead::Measured(long opened, std::chrono::steady_clock::duration took) {
  // One folder may come from the cache on a cold disk too, with a
  // neighbour that was read; many in a row do not. And only folders in
  // front of the scan tell whether reading ahead spares it anything: those
  // behind it were just read by the scan itself.
  if (took >= (opened + 1) * kCachedFile) {
    cached_in_a_row_ = 0;
  } else if (++cached_in_a_row_ >= kCachedInARow && visited_ > reached_) {
    resting_ = true;
  }
}

void ReadAhead::Work() {
  setup_.files.BeginRealFolderView();
  try {
    Reader reader(*this);
    std::vector<PendingFolder> subfolders;
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
      // Done when nothing waits and no folder being listed may add more.
      changed_.wait(lock, [this] { return stopped_ || !folders_.empty() || listing_ == 0; });
      if (stopped_ || folders_.empty()) break;
      PendingFolder folder = std::move(folders_.back());
      folders_.pop_back();
      ++listing_;
      lock.unlock();
      subfolders.clear();
      const auto start = std::chrono::steady_clock::now();
      const bool went_on = WalkOneFolder(setup_.files, folder, reader, subfolders);
      Measured(reader.Take(), std::chrono::steady_clock::now() - start);
      lock.lock();
      --listing_;
      if (!went_on) break;
      for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it) folders_.push_back(std::move(*it));
      changed_.notify_all();
    }
    changed_.notify_all();
  } catch (...) {
    // Out of memory: the scan goes on without reading ahead, and does its
    // own reads as ever.
  }
  setup_.files.EndRealFolderView();
}

}  // namespace engine
