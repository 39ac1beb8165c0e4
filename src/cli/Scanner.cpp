#include "cli/Scanner.h"

#include <condition_variable>
#include <deque>

#include "cli/StreamFile.h"
#include "engine/FolderWalk.h"
#include "engine/SignatureCheck.h"

namespace cli {
namespace {

// Few enough that the workers start early, many enough that the queue's
// lock is taken once per batch rather than once per file.
constexpr std::size_t kBatchSize = 32;
constexpr std::size_t kQueuedBatches = 64;

}  // namespace

class BatchQueue {
 public:
  void Push(std::vector<Scanner::Target> batch) {
    std::unique_lock<std::mutex> lock(mutex_);
    not_full_.wait(lock, [this] { return batches_.size() < kQueuedBatches; });
    batches_.push_back(std::move(batch));
    lock.unlock();
    not_empty_.notify_one();
  }
  // False once the queue is closed and empty.
  bool Pop(std::vector<Scanner::Target>& batch) {
    std::unique_lock<std::mutex> lock(mutex_);
    not_empty_.wait(lock, [this] { return closed_ || !batches_.empty(); });
    if (batches_.empty()) return false;
    batch = std::move(batches_.front());
    batches_.pop_front();
    lock.unlock();
    not_full_.notify_one();
    return true;
  }
  void Close() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
    }
    not_empty_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable not_empty_, not_full_;
  std::deque<std::vector<Scanner::Target>> batches_;
  bool closed_ = false;
};

class Scanner::Walker : public engine::FolderVisitor {
 public:
  Walker(Scanner& scanner, const std::string& root, const std::string& shown_root)
      : scanner_(scanner), root_(root), shown_root_(shown_root) {}

  bool KeepWalking() override { return true; }
  engine::FileSelection SelectionFor(const std::string& folder) override {
    scanner_.SetCurrentFolder(Shown(folder));
    return scanner_.setup_.all_files ? engine::FileSelection::kEveryFile : engine::FileSelection::kProgramFiles;
  }
  void VisitFile(const std::string& path, const os::FolderEntry& entry, os::FolderListing& folder) override {
    // A link is checked where it really lies, not through its name here; a
    // pipe or device has no bytes to check; a folder named like a program
    // is walked as the folder it is.
    if (!engine::MayOpen(entry) || (entry.attributes & os::kAttributeDirectory)) return;
    std::string shown = Shown(path);
    if (scanner_.setup_.exclude.Excludes(shown)) return;
    if (scanner_.queue_)
      scanner_.Dispatch({path, std::move(shown)});
    else
      scanner_.Check(path, shown, folder.Open(entry));
  }
  bool EntersFolder(const std::string& folder) override { return !scanner_.setup_.exclude.Excludes(Shown(folder)); }
  // What the quarantine holds would be found, and moved again.
  bool WalksListed(const std::string& folder, const os::FolderId& id) override {
    return !scanner_.setup_.quarantine || !scanner_.setup_.quarantine->Holds(folder, id);
  }
  void FolderUnreadable(const std::string& folder, const std::string& reason) override {
    ++scanner_.errors_;
    scanner_.setup_.console.Error(Shown(folder), reason);
  }

 private:
  // Every path the walk builds starts with the root it was given.
  std::string Shown(const std::string& path) const { return shown_root_ + path.substr(root_.size()); }

  Scanner& scanner_;
  const std::string& root_;
  const std::string& shown_root_;
};

Scanner::Scanner(const ScanSetup& setup) : setup_(setup), signatures_(setup.library) {
  if (setup_.jobs <= 1) return;
  queue_ = std::make_unique<BatchQueue>();
  batch_.reserve(kBatchSize);
  for (int i = 0; i < setup_.jobs; ++i) workers_.emplace_back([this] { WorkerLoop(); });
}

Scanner::~Scanner() { Finish(); }

void Scanner::ScanFolder(const std::string& folder, const std::string& shown) {
  Walker walker(*this, folder, shown);
  engine::WalkFolderTree(setup_.files, folder, walker);
}

void Scanner::ScanFile(const std::string& path, const std::string& shown) {
  if (setup_.exclude.Excludes(shown)) return;
  if (setup_.quarantine && setup_.quarantine->Holds(path.substr(0, path.find_last_of("/\\") + 1), {})) return;
  Dispatch({path, shown});
}

void Scanner::ScanStream(std::istream& in, const std::string& shown) {
  Check(shown, shown, ReadStream(in, signatures_.Windows()));
}

void Scanner::Dispatch(Target target) {
  if (!queue_) {
    Check(target);
    return;
  }
  batch_.push_back(std::move(target));
  if (batch_.size() == kBatchSize) {
    queue_->Push(std::move(batch_));
    batch_.clear();
    batch_.reserve(kBatchSize);
  }
}

void Scanner::Finish() {
  if (!queue_) return;
  if (!batch_.empty()) queue_->Push(std::move(batch_));
  batch_.clear();
  queue_->Close();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
  queue_.reset();
}

void Scanner::WorkerLoop() {
  const RealFolderView real_view(setup_.files);
  std::vector<Target> batch;
  while (queue_->Pop(batch))
    for (const Target& target : batch) Check(target);
}

void Scanner::Check(const Target& target) {
  Check(target.path, target.shown, setup_.files.OpenShared(target.path));
}

void Scanner::Check(const std::string& path, const std::string& shown,
                    os::Result<std::unique_ptr<os::File>> opened) {
  if (!opened) {
    ++files_;
    ++errors_;
    setup_.console.Error(shown, opened.reason());
    return;
  }
  Check(path, shown, **opened);
}

void Scanner::Check(const std::string& path, const std::string& shown, os::File& file) {
  std::string lines;
  long long found = 0, removed = 0;
  std::string removal_failure, move_warning;
  const os::Status checked = signatures_.Check(file, [&](int number, os::File& opened) {
    FileFinding finding = MakeFileFinding(shown, setup_.library, number);
    ++found;
    if (setup_.quarantine) {
      MoveAway(finding, path, opened, move_warning);
      lines += setup_.format.File(finding);
      return false;
    }
    if (!setup_.remove) {
      lines += setup_.format.File(finding);
      return true;
    }
    // The file's fate is settled at its first finding; it is removed
    // through the very file that was read, whatever its name names by now.
    const os::Status removal = opened.Remove();
    if (removal) {
      finding.action = Action::kRemoved;
      ++removed;
    } else {
      finding.action = Action::kFailed;
      finding.reason = removal_failure = removal.reason();
    }
    lines += setup_.format.File(finding);
    return false;
  });
  ++files_;
  if (found) {
    found_ += found;
    removed_ += removed;
    setup_.console.Out(lines);
    if (!removal_failure.empty()) {
      ++errors_;
      setup_.console.Error(shown, "not removed: " + removal_failure);
    }
    if (!move_warning.empty()) {
      ++errors_;
      setup_.console.Error(shown, move_warning);
    }
  }
  if (!checked) {
    ++errors_;
    setup_.console.Error(shown, checked.reason());
  }
}

// The file's fate is settled at its first finding, as with a removal; a
// failure is told on the finding's own line, and the file stays.
void Scanner::MoveAway(FileFinding& finding, const std::string& path, os::File& file, std::string& warning) {
  const Taken taken = setup_.quarantine->Take(file, path, finding.entry, finding.number, setup_.library_path);
  if (!taken.status) {
    finding.action = Action::kFailed;
    finding.reason = taken.status.reason();
    ++errors_;
    return;
  }
  finding.action = Action::kMoved;
  finding.moved_to = setup_.quarantine_shown + taken.id;
  warning = taken.warning;
  ++moved_;
}

Counts Scanner::CountsSoFar() const {
  Counts counts;
  counts.files = files_.load();
  counts.found = found_.load();
  counts.removed = removed_.load();
  counts.moved = moved_.load();
  counts.errors = errors_.load();
  return counts;
}

void Scanner::SetCurrentFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(folder_mutex_);
  current_folder_ = folder;
}

std::string Scanner::CurrentFolder() const {
  std::lock_guard<std::mutex> lock(folder_mutex_);
  return current_folder_;
}

}  // namespace cli
