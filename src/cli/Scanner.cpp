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
      : scanner_(scanner),
        root_(root),
        shown_root_(shown_root),
        selection_(scanner.setup_.all_files ? engine::FileSelection::kEveryFile
                                            : engine::FileSelection::kProgramFiles) {}

  bool KeepWalking() override { return true; }
  engine::FileSelection SelectionFor(const std::string& folder) override {
    scanner_.SetCurrentFolder(Shown(folder));
    folder_ = folder;
    folder_known_ = false;
    // Every entry comes to VisitFile, to count what is left out.
    return engine::FileSelection::kEveryEntry;
  }
  void VisitFile(const std::string& path, const os::FolderEntry& entry, os::FolderListing& folder) override {
    if (!folder_known_) {
      folder_known_ = true;
      if (LeavesOut(folder.Id())) {
        ++scanner_.skipped_;
        left_out_ = folder_;
      }
    }
    if (!left_out_.empty() && folder_ == left_out_) return;
    if (entry.attributes & os::kAttributeDirectory) {
      // The walk enters a folder (one named like a program too) by itself;
      // a link to one, where the listing tells it, is left out.
      if (entry.name != "." && entry.name != ".." && !engine::WalksInto(entry)) ++scanner_.skipped_;
      return;
    }
    if (!engine::Selects(selection_, entry)) return;
    // A link is checked where it really lies, not through its name here; a
    // pipe or device has no bytes to check; a placeholder's bytes are
    // elsewhere.
    if (!engine::MayOpen(entry)) {
      ++scanner_.skipped_;
      return;
    }
    std::string shown = Shown(path);
    if (scanner_.setup_.exclude.Excludes(shown)) return;
    if (scanner_.queue_)
      scanner_.Dispatch({path, std::move(shown)});
    else
      scanner_.Check(path, shown, folder.Open(entry));
  }
  bool EntersFolder(const std::string& folder) override {
    // Below a folder that was left out: already counted.
    if (!left_out_.empty() && folder.compare(0, left_out_.size(), left_out_) == 0) return false;
    if (scanner_.setup_.exclude.Excludes(Shown(folder))) {
      ++scanner_.skipped_;
      return false;
    }
    return true;
  }
  // What the quarantine holds would be found, and moved again.
  bool WalksListed(const std::string& folder, const os::FolderId& id) override {
    return !scanner_.setup_.quarantine || !scanner_.setup_.quarantine->Holds(folder, id);
  }
  void FolderUnreadable(const std::string& folder, const std::string& reason) override {
    scanner_.ReportError(Shown(folder), reason);
  }

 private:
  // Every path the walk builds starts with the root it was given.
  std::string Shown(const std::string& path) const { return shown_root_ + path.substr(root_.size()); }

  // Whether the folder just listed, `id`, is to be left out; the first is
  // the root, which never is.
  bool LeavesOut(const os::FolderId& id) {
    if (!id.known) return false;
    if (!root_known_) {
      root_known_ = true;
      root_volume_ = id.volume;
      return false;
    }
    if (scanner_.setup_.one_file_system && id.volume != root_volume_) return true;
    for (const os::FolderId& system : scanner_.setup_.never_entered)
      if (system == id) return true;
    return false;
  }

  Scanner& scanner_;
  const std::string& root_;
  const std::string& shown_root_;
  const engine::FileSelection selection_;
  std::string folder_;         // being listed
  bool folder_known_ = false;  // its identity has been looked at
  std::string left_out_;       // the last folder left out, files and sub-folders
  bool root_known_ = false;
  std::uint64_t root_volume_ = 0;
};

Scanner::Scanner(const ScanSetup& setup) : setup_(setup) {
  for (const TaggedLibrary& tagged : setup_.libraries)
    libraries_.push_back({tagged, engine::Signatures(*tagged.library)});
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
  std::vector<engine::Window> windows;
  for (const Library& library : libraries_) {
    const std::vector<engine::Window> more = library.signatures.Windows();
    windows.insert(windows.end(), more.begin(), more.end());
  }
  Check(shown, shown, ReadStream(in, std::move(windows)));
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
    ReportError(shown, opened.reason());
    return;
  }
  Check(path, shown, **opened);
}

void Scanner::Check(const std::string& path, const std::string& shown, os::File& file) {
  std::string lines;
  long long findings = 0;
  bool removed = false, moved = false, settled = false;
  std::string move_warning;
  os::Status checked = os::Status::Done();
  for (const Library& library : libraries_) {
    checked = library.signatures.Check(file, [&](int number, os::File& opened) {
      FileFinding finding = MakeFileFinding(shown, *library.tagged.library, number);
      finding.library = library.tagged.path;
      finding.library_name = library.tagged.name;
      ++findings;
      if (setup_.quarantine) {
        moved = MoveAway(finding, path, opened, library.tagged.file, move_warning);
      } else if (setup_.remove) {
        // The file's fate is settled at its first finding; it is removed
        // through the very file that was read, whatever its name names by
        // now. A failure is told once, as the finding's second line.
        const os::Status removal = opened.Remove();
        if (removal) {
          finding.action = Action::kRemoved;
          removed = true;
        } else {
          finding.action = Action::kFailed;
          finding.reason = removal.reason();
        }
      } else {
        lines += setup_.format.File(finding);
        return true;
      }
      lines += setup_.format.File(finding);
      settled = true;
      return false;
    });
    if (!checked || settled) break;
  }
  ++files_;
  if (findings) {
    ++found_;
    findings_ += findings;
    if (removed) ++removed_;
    if (moved) ++moved_;
    setup_.console.Out(lines);
    // Held, but its manifest line or its read-only mode failed: the
    // quarantine would not list or protect it, which the user must hear.
    if (!move_warning.empty()) ReportError(shown, move_warning);
  }
  if (!checked) ReportError(shown, checked.reason());
}

void Scanner::ReportError(const std::string& shown, const std::string& reason) {
  ++errors_;
  setup_.console.Error(shown, reason);
  setup_.console.Out(setup_.format.Error(shown, reason));
}

// The file's fate is settled at its first finding, as with a removal; a
// failure is told on the finding's own line, and the file stays.
bool Scanner::MoveAway(FileFinding& finding, const std::string& path, os::File& file, const std::string& library,
                       std::string& warning) {
  const Taken taken = setup_.quarantine->Take(file, path, finding.entry, finding.number, library);
  if (!taken.status) {
    finding.action = Action::kFailed;
    finding.reason = taken.status.reason();
    return false;
  }
  finding.action = Action::kMoved;
  finding.moved_to = setup_.quarantine_shown + taken.id;
  warning = taken.warning;
  return true;
}

Counts Scanner::CountsSoFar() const {
  Counts counts;
  counts.files = files_.load();
  counts.found = found_.load();
  counts.findings = findings_.load();
  counts.removed = removed_.load();
  counts.moved = moved_.load();
  counts.skipped = skipped_.load();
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
