#include "engine/ReadAhead.h"

#include <algorithm>
#include <utility>

namespace engine {
namespace {

using Clock = std::chrono::steady_clock;

// A file came from the cache when reading it took at most this many times
// what reading it again takes (a preempted reader may take longer by
// chance); a folder did when most of its files did.
constexpr int kCachedFactor = 3;
// A folder from the cache brings the readers this much nearer to rest, one
// from the disk this much further; they rest at kRestAt. Chance delays
// (a reader waiting for a processor) make a cached folder look slow now and
// then, which must not keep them from rest; a cold disk makes nearly every
// folder slow.
constexpr int kCachedStep = 1;
constexpr int kSlowStep = 2;
constexpr int kRestAt = 16;
// One slow file may be the scan's thread waiting for a processor on a busy
// machine; several in a row are the disk.
constexpr int kSlowFactor = 4;
constexpr int kSlowInARow = 4;

std::int64_t Nanoseconds(Clock::duration took) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(took).count();
}

}  // namespace

struct ReadAhead::Node {
  PendingFolder folder;
  bool read = true;  // below a root that is read ahead
  bool taken = false;
  bool in_order = false;
  Order::iterator at;
};

class ReadAhead::Reader : public FolderVisitor {
 public:
  explicit Reader(ReadAhead& owner) : owner_(owner) {
    for (const Window& range : owner_.setup_.ranges)
      buffer_.resize(std::max(buffer_.size(), static_cast<std::size_t>(range.length)));
  }

  // A folder begins.
  void Begin() { opened_ = cached_ = 0; }
  // Whether the folder's files came from the cache; false too when it had
  // none to tell.
  bool Opened() const { return opened_ > 0; }
  bool Cached() const { return 2 * cached_ > opened_; }

  bool KeepWalking() override { return !owner_.stopped_; }
  FileSelection SelectionFor(const std::string&) override { return owner_.setup_.selection(); }
  void VisitFile(const std::string&, const os::FolderEntry& entry, os::FolderListing& folder) override {
    if (!MayOpen(entry) || (entry.attributes & os::kAttributeDirectory)) return;
    const Clock::time_point start = Clock::now();
    if (!Read(entry, folder)) return;
    const Clock::time_point read = Clock::now();
    if (opened_++ == 0) {
      // Read again, it surely comes from the cache: the measure of a cached
      // file on this machine, at this moment, whatever the system.
      Read(entry, folder);
      again_ = std::max<Clock::duration>(Clock::now() - read, std::chrono::nanoseconds(1));
      owner_.cached_file_ns_.store(Nanoseconds(again_), std::memory_order_relaxed);
    }
    if (read - start <= kCachedFactor * again_) ++cached_;
  }

 private:
  // A file that cannot be opened or read here is the scan's to report when
  // it comes to it; reading ahead only spares it the wait.
  bool Read(const os::FolderEntry& entry, os::FolderListing& folder) {
    os::Result<std::unique_ptr<os::File>> file = folder.Open(entry);
    if (!file) return false;
    for (const Window& range : owner_.setup_.ranges)
      if (!(*file)->ReadAt(range.offset, buffer_.data(), range.length)) break;
    return true;
  }

  ReadAhead& owner_;
  int opened_ = 0;
  int cached_ = 0;
  Clock::duration again_{};
  std::vector<unsigned char> buffer_;
};

ReadAhead::ReadAhead(Setup setup, const std::vector<std::string>& roots)
    : setup_(std::move(setup)), separator_(setup_.files.Separator()), roots_(roots) {
  for (const std::string& root : roots_) read_roots_.push_back(setup_.files.ReadAheadThreads(root) > 0);
  Seed();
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

void ReadAhead::Entering(const std::string& folder) {
  int dropped = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    scan_folder_.assign(folder);
    // Resting readers follow only when woken: the scan's own walk should
    // cost no more than it did without them.
    if (resting_) return;
    dropped = Follow();
    if (waiting_ == 0) return;
  }
  Wake(dropped);
}

void ReadAhead::Checked(Clock::duration took) {
  const std::int64_t cached = cached_file_ns_.load(std::memory_order_relaxed);
  slow_in_a_row_ = cached > 0 && Nanoseconds(took) > kSlowFactor * cached ? slow_in_a_row_ + 1 : 0;
  if (slow_in_a_row_ < kSlowInARow || !resting_) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    resting_ = false;
    rest_score_ = 0;
    Follow();
  }
  changed_.notify_all();
}

void ReadAhead::Wake(int readers) {
  if (readers >= setup_.threads) {
    changed_.notify_all();
  } else {
    for (int i = 0; i < readers; ++i) changed_.notify_one();
  }
}

std::shared_ptr<ReadAhead::Node> ReadAhead::Take(bool& in_front) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopped_) {
    if (!resting_) {
      int distance = 0;
      for (const std::shared_ptr<Node>& node : order_) {
        if (distance > setup_.ahead) break;
        if (node->read && !node->taken) {
          node->taken = true;
          // The scan may be reading the folder it is in already.
          in_front = distance > 0;
          return node;
        }
        ++distance;
      }
    }
    ++waiting_;
    changed_.wait(lock);
    --waiting_;
  }
  return nullptr;
}

void ReadAhead::Add(Order::iterator at, std::shared_ptr<Node> node) {
  Node& added = *node;
  added.at = order_.insert(at, std::move(node));
  added.in_order = true;
  by_path_.emplace(added.folder.folder, &added);
}

int ReadAhead::Follow() {
  if (scan_folder_.empty()) return 0;
  std::string_view path = scan_folder_;
  for (;;) {
    const auto known = by_path_.find(path);
    if (known != by_path_.end()) {
      found_ = path.size() == scan_folder_.size();
      // Behind the scan: what lies before its folder in the walk's order,
      // the folders above it included, whose sub-folders are known by now.
      int dropped = 0;
      const Order::iterator here = known->second->at;
      while (order_.begin() != here) {
        Node& passed = *order_.front();
        passed.in_order = false;
        const auto entry = by_path_.find(passed.folder.folder);
        if (entry != by_path_.end() && entry->second == &passed) by_path_.erase(entry);
        order_.pop_front();
        ++dropped;
      }
      return dropped;
    }
    // The folder above, where the readers have not listed this one (yet):
    // it came after they listed the folder above, or they are behind.
    if (path.size() < 2) break;
    const std::size_t cut = path.find_last_of(separator_, path.size() - 2);
    if (cut == std::string_view::npos) break;
    path = path.substr(0, cut + 1);
  }
  // Nothing on the way to the scan's folder is known: after a rest, the
  // readers take the walk up again from the scan's root, each folder above
  // the scan's from the cache.
  Seed();
  return setup_.threads;
}

void ReadAhead::Seed() {
  found_ = false;
  for (const std::shared_ptr<Node>& node : order_) node->in_order = false;
  order_.clear();
  by_path_.clear();
  // The roots before the scan's are behind it; before it began, none is.
  std::size_t root = root_;
  if (!scan_folder_.empty())
    while (root < roots_.size() && scan_folder_.compare(0, roots_[root].size(), roots_[root]) != 0) ++root;
  if (root >= roots_.size()) return;
  root_ = root;
  for (; root < roots_.size(); ++root) {
    auto node = std::make_shared<Node>();
    node->folder = RootFolder(roots_[root]);
    node->read = read_roots_[root];
    Add(order_.end(), std::move(node));
  }
}

void ReadAhead::Measured(bool cached) {
  rest_score_ = std::max(0, rest_score_ + (cached ? kCachedStep : -kSlowStep));
  if (rest_score_ >= kRestAt) resting_ = true;
}

void ReadAhead::Work() {
  setup_.files.BeginRealFolderView();
  try {
    Reader reader(*this);
    std::vector<PendingFolder> subfolders;
    bool in_front = false;
    while (std::shared_ptr<Node> node = Take(in_front)) {
      subfolders.clear();
      reader.Begin();
      if (!WalkOneFolder(setup_.files, node->folder, reader, subfolders)) break;
      int added = 0;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // A folder the scan has passed meanwhile: so has it all below.
        if (node->in_order) {
          const Order::iterator next = std::next(node->at);
          for (PendingFolder& subfolder : subfolders) {
            auto child = std::make_shared<Node>();
            child->folder = std::move(subfolder);
            child->read = node->read;
            Add(next, std::move(child));
            ++added;
          }
          if (!found_) added += Follow();
        }
        if (in_front && reader.Opened()) Measured(reader.Cached());
        if (waiting_ == 0) added = 0;
      }
      Wake(added);
    }
  } catch (...) {
    // Out of memory: the scan goes on without this reader, and does its own
    // reads as ever.
  }
  setup_.files.EndRealFolderView();
}

}  // namespace engine
