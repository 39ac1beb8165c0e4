#include "forms/Cscanthread.h"

#include <algorithm>
#include <system_error>

#include "engine/SignatureCheck.h"

namespace forms {

namespace {

constexpr std::int16_t kScanFileTypeProgramsOnly = 1;
constexpr std::int16_t kFoundAutoKill = 2;

// Ten refreshes a second read as continuous; each one costs the GUI thread a
// repaint, which under Wine is several milliseconds.
constexpr std::chrono::milliseconds kProgressInterval(100);

}  // namespace

TScanThread::TScanThread(Context context)
    : context_(context), signatures_(context.library), read_plan_(signatures_.Windows()) {}

TScanThread::~TScanThread() {
  Terminate();
  if (!thread_.joinable()) return;
  // The thread may be waiting in a hand-over to this (the GUI) thread, so
  // joining without pumping could wait forever.
  context_.app.PumpSentUntil([this] { return Finished(); });
  thread_.join();
}

void TScanThread::Start() {
  if (thread_.joinable() || finished_) return;
  thread_ = std::thread([this] { Execute(); });
}

void TScanThread::Terminate() {
  stop_requested_ = true;
  {
    os::MutexLock lock(pause_mutex_);
    pause_requested_ = false;
  }
  pause_changed_.NotifyAll();
}

void TScanThread::Pause() {
  os::MutexLock lock(pause_mutex_);
  pause_requested_ = true;
}

void TScanThread::Continue() {
  {
    os::MutexLock lock(pause_mutex_);
    pause_requested_ = false;
  }
  pause_changed_.NotifyAll();
}

bool TScanThread::PauseRequested() {
  os::MutexLock lock(pause_mutex_);
  return pause_requested_;
}

bool TScanThread::KeepWalking() {
  if (PauseRequested()) {
    // A paused scan's panels stand still on the file it stopped after.
    PublishProgress(true);
    os::MutexLock lock(pause_mutex_);
    held_ = true;
    while (pause_requested_) pause_changed_.Wait(pause_mutex_);
    held_ = false;
  }
  return !stop_requested_;
}

void TScanThread::Execute() {
  ScanState& state = context_.state;
  // The walk sees the disk as it is: on 64-bit Windows the shipped 32-bit
  // program would otherwise be shown SysWOW64 in place of System32, the most
  // common hiding place, and never scan the real one. Only this thread is
  // switched: the dialogs and everything else keep the system's usual view.
  context_.files.BeginRealFolderView();
  const bool began = state.Kind != kScanFile || !stop_requested_;
  try {
    if (began) Walk();
  } catch (...) {
    // Nothing may escape a thread's body; a walk that failed this badly (out
    // of memory) still ends as a scan, with what it reached.
  }
  context_.files.EndRealFolderView();
  // Nothing of a file scan stopped before it began has been shown, so there
  // is nothing to close with a summary either.
  if (began) {
    state.Progress.Finish();
    try {
      context_.app.SendFormMessage(context_.main_form, WM_SCAN_OVER, 0, 0);
    } catch (...) {
      // The handler's own errors are the GUI thread's to show.
    }
  }
  // The end is itself handed over: a GUI thread that pumps until Finished()
  // then sees it at once instead of waiting for a hand-over that never comes.
  try {
    context_.app.Synchronize([this] { finished_ = true; });
  } catch (...) {
    finished_ = true;
  }
}

void TScanThread::Walk() {
  ScanState& state = context_.state;
  const char separator = context_.files.Separator();
  std::vector<std::string> roots;
  switch (state.Kind) {
    case kScanFile:
      ScanFile(state.TargetFile, [this] { return context_.files.OpenShared(context_.state.TargetFile); });
      return;
    case kScanFolder:
      roots.push_back(state.FolderPath + separator);
      break;
    case kScanDrives:
      for (int slot = 1; slot <= kDriveSlots; ++slot)
        if (!state.DriveRoots[slot].empty()) roots.push_back(state.DriveRoots[slot] + separator);
      break;
    default:
      return;
  }
  const std::unique_ptr<engine::ReadAhead> read_ahead = StartReadAhead(roots);
  read_ahead_ = read_ahead.get();
  try {
    for (const std::string& root : roots) ScanFolderTree(root);
  } catch (...) {
    read_ahead_ = nullptr;
    throw;
  }
  read_ahead_ = nullptr;
}

std::unique_ptr<engine::ReadAhead> TScanThread::StartReadAhead(const std::vector<std::string>& roots) {
  // As many as the roots that allow most ask for; the others are not read
  // ahead at all.
  int threads = 0;
  for (const std::string& root : roots) threads = std::max(threads, context_.files.ReadAheadThreads(root));
  if (threads <= 0 || signatures_.Empty()) return nullptr;
  engine::ReadAhead::Setup setup{context_.files, read_plan_.Ranges(), [this] { return SelectionFor({}); },
                                 threads};
  try {
    return std::make_unique<engine::ReadAhead>(std::move(setup), roots);
  } catch (const std::system_error&) {
    // No threads to be had: the scan is the same without them, only slower
    // on a cold disk.
    return nullptr;
  }
}

void TScanThread::ScanFolderTree(const std::string& folder) {
  engine::WalkFolderTree(context_.files, folder, *this);
}

void TScanThread::Reaching(const std::string& folder) {
  if (read_ahead_) read_ahead_->Entering(folder);
}

engine::FileSelection TScanThread::SelectionFor(const std::string&) {
  return context_.options.ScanFileType.load() == kScanFileTypeProgramsOnly ? engine::FileSelection::kProgramFiles
                                                                          : engine::FileSelection::kEveryEntry;
}

void TScanThread::VisitFile(const std::string& path, const os::FolderEntry& entry, os::FolderListing& folder) {
  if (!engine::MayOpen(entry)) {
    ScanFile(path, nullptr);
    return;
  }
  ScanFile(path, [&] { return folder.Open(entry); });
}

void TScanThread::ScanFile(const std::string& path,
                           const std::function<os::Result<std::unique_ptr<os::File>>()>& open) {
  ScanState& state = context_.state;
  ++state.FilesScanned;
  state.CurrentFile = path;
  PublishProgress(false);
  if (!open || signatures_.Empty()) return;
  // Only the file's own opening and reading tell whether the disk kept the
  // thread waiting, not the hand-overs of its hits.
  auto waited = -std::chrono::steady_clock::now().time_since_epoch();
  // A file that cannot be opened or read matches nothing; the summary's
  // count is its only trace.
  if (os::Result<std::unique_ptr<os::File>> file = open()) {
    engine::PlannedFile planned(read_plan_, **file);
    (void)signatures_.Check(planned, [&](int i, os::File& opened) {
      waited += std::chrono::steady_clock::now().time_since_epoch();
      const bool goes_on = ReportHit(i, opened);
      waited -= std::chrono::steady_clock::now().time_since_epoch();
      return goes_on;
    });
  }
  waited += std::chrono::steady_clock::now().time_since_epoch();
  if (read_ahead_) read_ahead_->Checked(waited);
}

void TScanThread::PublishProgress(bool now) {
  ScanState& state = context_.state;
  const auto time = std::chrono::steady_clock::now();
  const bool due = now || time - last_post_ >= kProgressInterval;
  if (state.Progress.Publish(state.FilesScanned, state.HitsFound, state.CurrentFile, due)) {
    last_post_ = time;
    context_.app.PostFormMessage(context_.main_form, WM_SCAN_PROGRESS);
  }
}

bool TScanThread::ReportHit(int entry_index, os::File& file) {
  ScanState& state = context_.state;
  ++state.HitsFound;
  unsigned message = WM_HACKER_FOUND;
  bool deleted = false;
  if (context_.options.Found.load() == kFoundAutoKill) {
    // Through the open file: its name may lead elsewhere by now.
    deleted = file.Remove().ok();
    if (deleted) {
      state.Verdict = "Killed";
    } else {
      state.Verdict = "Failed";
      message = WM_KILL_FAILED;
    }
  } else {
    // "Prompt me" asks nothing: it reports like "Ignore".
    state.Verdict = "Found";
  }
  // The handler shows the new count with the row, while this thread waits.
  context_.app.SendFormMessage(context_.main_form, message, 0, entry_index);
  return !deleted;
}

}  // namespace forms
