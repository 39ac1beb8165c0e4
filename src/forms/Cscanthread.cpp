#include "forms/Cscanthread.h"

#include "engine/SignatureCheck.h"

namespace forms {

namespace {

constexpr int kFilesPanel = 0;
constexpr int kFoundPanel = 1;
constexpr int kPathPanel = 2;

constexpr std::int16_t kScanFileTypeProgramsOnly = 1;
constexpr std::int16_t kFoundAutoKill = 2;

}  // namespace

TScanThread::TScanThread(Context context) : context_(context) {}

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
    std::lock_guard lock(pause_mutex_);
    pause_requested_ = false;
  }
  pause_changed_.notify_all();
}

void TScanThread::Pause() {
  std::lock_guard lock(pause_mutex_);
  pause_requested_ = true;
}

void TScanThread::Continue() {
  {
    std::lock_guard lock(pause_mutex_);
    pause_requested_ = false;
  }
  pause_changed_.notify_all();
}

bool TScanThread::CheckPauseAndStop() {
  std::unique_lock lock(pause_mutex_);
  pause_changed_.wait(lock, [this] { return !pause_requested_; });
  return stop_requested_;
}

void TScanThread::Execute() {
  ScanState& state = context_.state;
  const char separator = context_.files.Separator();
  bool began = true;
  try {
    switch (state.Kind) {
      case kScanFile:
        began = !stop_requested_;
        if (began) ScanFile(state.TargetFile);
        break;
      case kScanFolder:
        ScanFolderTree(state.FolderPath + separator);
        break;
      case kScanDrives:
        for (int slot = 1; slot <= kDriveSlots; ++slot) {
          if (state.DriveRoots[slot].empty()) continue;
          ScanFolderTree(state.DriveRoots[slot] + separator);
        }
        break;
      default:
        break;
    }
    // Nothing of a file scan stopped before it began has been shown, so
    // there is nothing to close with a summary either.
    if (began) {
      context_.app.SendFormMessage(context_.main_form, WM_SCAN_OVER, 0, 0);
    }
  } catch (...) {
    // Nothing may escape a thread's body; a scan that failed this badly
    // (out of memory) simply ends.
  }
  // The end is itself handed over: a GUI thread that pumps until Finished()
  // then sees it at once instead of waiting for a hand-over that never comes.
  try {
    context_.app.Synchronize([this] { finished_ = true; });
  } catch (...) {
    finished_ = true;
  }
}

void TScanThread::ScanFolderTree(const std::string& folder) {
  os::FileSystem& files = context_.files;
  const char* pattern =
      context_.options.ScanFileType.load() == kScanFileTypeProgramsOnly ? "*.exe" : "*.*";
  os::FoundEntry entry;
  if (auto search = files.Search(folder + pattern)) {
    while (search->Next(entry)) {
      if (CheckPauseAndStop()) return;
      ScanFile(folder + entry.name);
    }
  }
  if (auto search = files.Search(folder + "*.*")) {
    while (search->Next(entry)) {
      if (CheckPauseAndStop()) return;
      if (!(entry.attributes & os::kAttributeDirectory)) continue;
      if (entry.name == "." || entry.name == "..") continue;
      // Junctions and symbolic links to folders can lead back up the tree
      // (a user profile's legacy links, a drive that maps the root); what
      // they lead to is walked where it really lies.
      if (entry.attributes & os::kAttributeReparsePoint) continue;
      ScanFolderTree(folder + entry.name + files.Separator());
    }
  }
}

void TScanThread::ScanFile(const std::string& path) {
  ScanState& state = context_.state;
  ++state.FilesScanned;
  state.CurrentFile = path;
  // Both panels in one hand-over: one round trip to the GUI thread per file
  // instead of two, the count still set before the path.
  std::string files_text = "Files : " + std::to_string(state.FilesScanned);
  std::string path_text = "Path : " + path;
  ui::StatusBar& status = context_.status;
  context_.app.Synchronize([&] {
    status.SetPanelText(kFilesPanel, std::move(files_text));
    status.SetPanelText(kPathPanel, std::move(path_text));
  });
  engine::CheckFile(context_.library, context_.files, state.CurrentFile,
                    [this](int i) { ReportHit(i); });
}

void TScanThread::ReportHit(int entry_index) {
  ScanState& state = context_.state;
  ++state.HitsFound;
  std::string found_text = "Found : " + std::to_string(state.HitsFound);
  ui::StatusBar& status = context_.status;
  context_.app.Synchronize([&] { status.SetPanelText(kFoundPanel, std::move(found_text)); });

  unsigned message = WM_HACKER_FOUND;
  if (context_.options.Found.load() == kFoundAutoKill) {
    if (context_.files.Remove(state.CurrentFile)) {
      state.Verdict = "Killed";
    } else {
      state.Verdict = "Failed";
      message = WM_KILL_FAILED;
    }
  } else {
    // "Prompt me" asks nothing: it reports like "Ignore".
    state.Verdict = "Found";
  }
  context_.app.SendFormMessage(context_.main_form, message, 0, entry_index);
}

}  // namespace forms
