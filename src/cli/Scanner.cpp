#include "cli/Scanner.h"

#include <condition_variable>
#include <deque>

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
  void Push(std::vector<std::string> batch) {
    std::unique_lock<std::mutex> lock(mutex_);
    not_full_.wait(lock, [this] { return batches_.size() < kQueuedBatches; });
    batches_.push_back(std::move(batch));
    lock.unlock();
    not_empty_.notify_one();
  }
  // False once the queue is closed and empty.
  bool Pop(std::vector<std::string>& batch) {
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
  std::deque<std::vector<std::string>> batches_;
  bool closed_ = false;
};

class Scanner::Walker : public engine::FolderVisitor {
 public:
  explicit Walker(Scanner& scanner) : scanner_(scanner) {}

  bool KeepWalking() override { return true; }
  engine::FileSelection SelectionFor(const std::string& folder) override {
    scanner_.SetCurrentFolder(folder);
    return scanner_.setup_.all_files ? engine::FileSelection::kEveryFile : engine::FileSelection::kProgramFiles;
  }
  void VisitFile(const std::string& path, const os::FolderEntry& entry) override {
    // A link is checked where it really lies, not through its name here.
    if (!engine::MayOpen(entry) || scanner_.setup_.exclude.Excludes(path)) return;
    scanner_.Dispatch(path);
  }
  bool EntersFolder(const std::string& folder) override { return !scanner_.setup_.exclude.Excludes(folder); }
  void FolderUnreadable(const std::string& folder, const std::string& reason) override {
    ++scanner_.errors_;
    scanner_.setup_.console.Error(folder, reason);
  }

 private:
  Scanner& scanner_;
};

Scanner::Scanner(const ScanSetup& setup) : setup_(setup), signatures_(setup.library) {
  if (setup_.jobs <= 1) return;
  queue_ = std::make_unique<BatchQueue>();
  batch_.reserve(kBatchSize);
  for (int i = 0; i < setup_.jobs; ++i) workers_.emplace_back([this] { WorkerLoop(); });
}

Scanner::~Scanner() { Finish(); }

void Scanner::ScanFolder(const std::string& folder) {
  Walker walker(*this);
  engine::WalkFolderTree(setup_.files, folder, walker);
}

void Scanner::ScanFile(const std::string& path) {
  if (setup_.exclude.Excludes(path)) return;
  Dispatch(path);
}

void Scanner::Dispatch(std::string path) {
  if (!queue_) {
    Check(path);
    return;
  }
  batch_.push_back(std::move(path));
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
  std::vector<std::string> batch;
  while (queue_->Pop(batch))
    for (const std::string& path : batch) Check(path);
}

void Scanner::Check(const std::string& path) {
  os::FileSystem& files = setup_.files;
  std::string lines;
  long long found = 0, removed = 0;
  bool removal_failed = false;
  std::string removal_reason;
  bool settled = false;  // with --remove, the first finding decides the file's fate
  std::string unreadable;
  const bool readable = signatures_.CheckFile(files, path, [&](int number) {
    if (settled) return;
    FileFinding finding = MakeFileFinding(path, setup_.library, number);
    if (setup_.remove) {
      settled = true;
      if (files.Remove(path)) {
        finding.action = Action::kRemoved;
        ++removed;
      } else {
        finding.action = Action::kFailed;
        finding.reason = removal_reason = files.LastFailure();
        removal_failed = true;
      }
    }
    ++found;
    lines += setup_.format.File(finding);
  }, &unreadable);
  ++files_;
  if (found) {
    found_ += found;
    removed_ += removed;
    setup_.console.Out(lines);
    if (removal_failed) {
      ++errors_;
      setup_.console.Error(path, "not removed: " + removal_reason);
    }
  } else if (!readable) {
    // Opened after a finding, a file may be gone because it was removed;
    // before any, it was unreadable or vanished since the listing.
    ++errors_;
    setup_.console.Error(path, unreadable);
  }
}

Counts Scanner::CountsSoFar() const {
  Counts counts;
  counts.files = files_.load();
  counts.found = found_.load();
  counts.removed = removed_.load();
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
