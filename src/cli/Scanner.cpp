#include "cli/Scanner.h"

#include <algorithm>
#include <condition_variable>

#include "cli/StreamFile.h"
#include "engine/FolderWalk.h"
#include "engine/SignatureCheck.h"

namespace cli {
namespace {

// Few enough that the workers start early, many enough that the stack's
// lock is taken once per batch rather than once per file.
constexpr std::size_t kBatchSize = 32;
// Files named by the user waiting for a worker, in batches; the calling
// thread waits beyond it rather than hold every name of a long list.
constexpr std::size_t kQueuedBatches = 64;
constexpr int kDeviceJobs = 32;

}  // namespace

int DefaultJobs(int cores) { return std::max(kDeviceJobs, cores); }

// What the workers take: a folder of a walk to list, or files named by the
// user. Last in, first out: a folder's sub-folders are taken before its
// siblings, so the walk goes deep before wide and what waits stays short.
class WorkStack {
 public:
  struct Task {
    engine::PendingFolder folder;
    Scanner::Root* root = nullptr;  // set for a folder
    std::vector<Scanner::Target> files;
  };

  // From the calling thread: waits while too many batches of files wait.
  void PushFiles(std::vector<Scanner::Target> batch) {
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [this] { return file_batches_ < kQueuedBatches; });
    ++file_batches_;
    tasks_.push_back({{}, nullptr, std::move(batch)});
    lock.unlock();
    work_.notify_one();
  }
  // Never waits: a worker that waited for room would wait for itself. The
  // first of `folders` is taken first.
  void PushFolders(std::vector<engine::PendingFolder>& folders, Scanner::Root* root) {
    if (folders.empty()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (auto it = folders.rbegin(); it != folders.rend(); ++it) tasks_.push_back({std::move(*it), root, {}});
    }
    if (folders.size() == 1)
      work_.notify_one();
    else
      work_.notify_all();
  }
  // Waits for a task; false once closed with nothing left. Each task taken
  // is followed by Done.
  bool Pop(Task& task) {
    std::unique_lock<std::mutex> lock(mutex_);
    work_.wait(lock, [this] { return closed_ || !tasks_.empty(); });
    if (tasks_.empty()) return false;
    task = std::move(tasks_.back());
    tasks_.pop_back();
    ++running_;
    const bool files = task.root == nullptr;
    if (files) --file_batches_;
    lock.unlock();
    if (files) room_.notify_one();
    return true;
  }
  void Done() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (--running_ == 0 && tasks_.empty()) idle_.notify_all();
  }
  // Until nothing waits and nothing runs: a running folder may still push.
  void WaitIdle() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return running_ == 0 && tasks_.empty(); });
  }
  void Close() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
    }
    work_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable work_, room_, idle_;
  std::vector<Task> tasks_;
  std::size_t file_batches_ = 0;
  std::size_t running_ = 0;
  bool closed_ = false;
};

class Scanner::Walker : public engine::FolderVisitor {
 public:
  Walker(Scanner& scanner, Root& root)
      : scanner_(scanner),
        root_(root),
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
  void FolderUnreadable(const std::string& folder, const os::Status& why) override {
    scanner_.ReportFailure(Shown(folder), why);
  }

 private:
  // Every path the walk builds starts with the root it was given.
  std::string Shown(const std::string& path) const { return root_.shown + path.substr(root_.path.size()); }

  // Whether the folder just listed, `id`, is to be left out; the first is
  // the root, which never is.
  bool LeavesOut(const os::FolderId& id) {
    if (!id.known) return false;
    if (!root_.listed) {
      root_.listed = true;
      root_.volume = id.volume;
      return false;
    }
    if (scanner_.setup_.one_file_system && id.volume != root_.volume) return true;
    for (const os::FolderId& system : scanner_.setup_.never_entered)
      if (system == id) return true;
    return false;
  }

  Scanner& scanner_;
  Root& root_;
  const engine::FileSelection selection_;
  std::string folder_;         // being listed
  bool folder_known_ = false;  // its identity has been looked at
  std::string left_out_;       // the last folder left out, files and sub-folders
};

Scanner::Scanner(const ScanSetup& setup) : setup_(setup) {
  for (const TaggedLibrary& tagged : setup_.libraries)
    libraries_.push_back({tagged, engine::Signatures(*tagged.library)});
  read_plan_ = engine::ReadPlan(Windows());
  if (setup_.jobs <= 1) return;
  work_ = std::make_unique<WorkStack>();
  batch_.reserve(kBatchSize);
  for (int i = 0; i < setup_.jobs; ++i) workers_.emplace_back([this] { WorkerLoop(); });
}

Scanner::~Scanner() { Finish(); }

void Scanner::ScanFolder(const std::string& folder, const std::string& shown, std::shared_ptr<os::Folder> opened) {
  roots_.push_back({folder, shown});
  if (!work_) {
    Walker walker(*this, roots_.back());
    engine::WalkFolderTree(setup_.files, folder, walker, std::move(opened));
    roots_.clear();
    return;
  }
  std::vector<engine::PendingFolder> root{engine::RootFolder(folder, std::move(opened))};
  work_->PushFolders(root, &roots_.back());
}

void Scanner::ScanFile(const std::string& path, const std::string& shown) {
  if (setup_.exclude.Excludes(shown)) return;
  if (setup_.quarantine && setup_.quarantine->Holds(path.substr(0, path.find_last_of("/\\") + 1), {})) return;
  Dispatch({path, shown});
}

std::vector<engine::Window> Scanner::Windows() const {
  std::vector<engine::Window> windows;
  for (const Library& library : libraries_) {
    const std::vector<engine::Window> more = library.signatures.Windows();
    windows.insert(windows.end(), more.begin(), more.end());
  }
  return windows;
}

void Scanner::ScanStream(std::istream& in, const std::string& shown) {
  Check(shown, shown, ReadStream(in, read_plan_.Ranges()));
}

void Scanner::Dispatch(Target target) {
  if (!work_) {
    Check(target);
    return;
  }
  batch_.push_back(std::move(target));
  if (batch_.size() == kBatchSize) {
    work_->PushFiles(std::move(batch_));
    batch_.clear();
    batch_.reserve(kBatchSize);
  }
}

void Scanner::Finish() {
  if (!work_) return;
  if (!batch_.empty()) work_->PushFiles(std::move(batch_));
  batch_.clear();
  work_->WaitIdle();
  work_->Close();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
  work_.reset();
  roots_.clear();
}

void Scanner::WorkerLoop() {
  const RealFolderView real_view(setup_.files);
  WorkStack::Task task;
  std::vector<engine::PendingFolder> subfolders;
  while (work_->Pop(task)) {
    if (task.root) {
      Walker walker(*this, *task.root);
      subfolders.clear();
      engine::WalkOneFolder(setup_.files, task.folder, walker, subfolders);
      work_->PushFolders(subfolders, task.root);
    } else {
      for (const Target& target : task.files) Check(target);
    }
    work_->Done();
  }
}

void Scanner::Check(const Target& target) {
  Check(target.path, target.shown, setup_.files.OpenShared(target.path));
}

void Scanner::Check(const std::string& path, const std::string& shown,
                    os::Result<std::unique_ptr<os::File>> opened) {
  if (!opened) {
    if (setup_.gone_is_no_error && opened.gone()) return;
    ++files_;
    ReportError(shown, opened.reason());
    return;
  }
  // However many libraries ask for bytes of the file, it is read once, as
  // planned for all of them.
  engine::PlannedFile planned(read_plan_, **opened);
  Check(path, shown, planned);
}

void Scanner::Check(const std::string& path, const std::string& shown, os::File& file) {
  std::optional<ReportedFiles::Key> key;
  if (setup_.reported) {
    key = ReportedFiles::KeyOf(file);
    if (key && setup_.reported->Holds(*key)) return;
  }
  std::string lines;
  long long findings = 0;
  bool removed = false, moved = false, settled = false;
  // Whether a scan may meet the file again as it is: not when it is gone by
  // now, nor when its remedy failed, which is tried again when it is seen.
  bool stays = true;
  std::string move_warning;
  os::Status checked = os::Status::Done();
  for (const Library& library : libraries_) {
    checked = library.signatures.Check(file, [&](int number, os::File& opened) {
      FileFinding finding = MakeFileFinding(shown, *library.tagged.library, number);
      if (finding.bytes.size() > library.tagged.library->Entry(number).Signature.size()) {
        const os::Result<os::FileFacts> facts = opened.Facts();
        finding.nul_past_end = facts && facts->size < finding.offset + finding.bytes.size();
      }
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
      stays = finding.action == Action::kMoved && finding.copy;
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
    if (key && stays) setup_.reported->Remember(*key);
  }
  if (!checked) ReportFailure(shown, checked);
}

void Scanner::ReportError(const std::string& shown, const std::string& reason) {
  ++errors_;
  setup_.console.Error(shown, reason);
  setup_.console.Out(setup_.format.Error(shown, reason));
}

void Scanner::ReportFailure(const std::string& shown, const os::Status& why) {
  if (setup_.gone_is_no_error && why.gone()) return;
  ReportError(shown, why.reason());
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
  finding.copy = taken.copy;
  finding.other_names = taken.other_names;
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
