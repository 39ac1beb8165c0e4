#pragma once
// TScanThread: walks one file, one folder tree or the ticked drives, checks
// every file and reports hits to the main window.
//
// How it works: the GUI thread fills the ScanState, constructs the thread
// (suspended) and starts it. The thread reaches the main window by three
// synchronous window messages (SendFormMessage), during which it waits, so
// the ScanState's fields need no lock; and by the ScanProgress record, which
// it writes after every file without waiting: at most every 100 ms it posts
// WM_SCAN_PROGRESS so that the GUI thread shows the latest figures. Pause
// and stop are flags the thread polls between files; the pause wait is a
// condition variable. Where the file system allows it, a ReadAhead follows
// the thread's walk a few folders in front of it, told each folder the
// thread comes to, so that on a cold disk the next files are cached when
// the thread reaches them; what the thread checks and shows, and in what
// order, stays its own.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/FolderWalk.h"
#include "engine/HackerLibrary.h"
#include "engine/ReadAhead.h"
#include "engine/SignatureCheck.h"
#include "forms/ScanState.h"
#include "os/FileSystem.h"
#include "os/Mutex.h"
#include "settings/Options.h"
#include "ui/Application.h"

namespace forms {

inline constexpr unsigned WM_HACKER_FOUND = 1124;  // WM_USER + 100
inline constexpr unsigned WM_KILL_FAILED = 1125;   // WM_USER + 101
inline constexpr unsigned WM_SCAN_OVER = 1126;     // WM_USER + 102
// Posted, never sent: the ScanProgress record holds something new.
inline constexpr unsigned WM_SCAN_PROGRESS = 1127;  // WM_USER + 103

class TScanThread : private engine::FolderVisitor {
 public:
  // What the thread works on; all of it belongs to the main window.
  struct Context {
    ScanState& state;
    const engine::HackerLibrary& library;
    const settings::Options& options;
    os::FileSystem& files;
    ui::Application& app;
    ui::Form& main_form;
  };

  // Created suspended.
  explicit TScanThread(Context context);
  // Requests a stop and waits for the thread (pumping the GUI thread's
  // hand-overs meanwhile).
  ~TScanThread() override;

  void Start();
  // Sets StopRequested, clears PauseRequested and wakes a paused thread.
  void Terminate();
  void Pause();
  void Continue();
  bool Finished() const { return finished_; }
  // True while the thread waits in a pause.
  bool Held() const { return held_; }

 private:
  void Execute();
  void Walk();
  // Walks `folder` (ending in the separator) and every folder below it.
  void ScanFolderTree(const std::string& folder);
  // Reads ahead of a walk of `roots`, where the file system allows it.
  std::unique_ptr<engine::ReadAhead> StartReadAhead(const std::vector<std::string>& roots);
  // Counts and shows `path`, then checks it when `open` gives it.
  void ScanFile(const std::string& path, const std::function<os::Result<std::unique_ptr<os::File>>()>& open);
  // The match callback: counts the hit, deletes under auto kill, reports.
  // False once the file is deleted: later entries do not see it.
  bool ReportHit(int entry_index, os::File& file);
  // Writes the figures to the progress record; posts WM_SCAN_PROGRESS when
  // kProgressInterval has passed since the last one (or at once with `now`).
  void PublishProgress(bool now);

  bool PauseRequested();

  // The walk's questions.
  bool KeepWalking() override;
  void Reaching(const std::string& folder) override;
  engine::FileSelection SelectionFor(const std::string& folder) override;
  void VisitFile(const std::string& path, const os::FolderEntry& entry, os::FolderListing& folder) override;

  Context context_;
  const engine::Signatures signatures_;
  const engine::ReadPlan read_plan_;
  std::atomic<bool> stop_requested_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> held_{false};
  os::Mutex pause_mutex_;
  os::CondVar pause_changed_;
  bool pause_requested_ GUARDED_BY(pause_mutex_) = false;
  std::chrono::steady_clock::time_point last_post_{};  // scan thread only
  engine::ReadAhead* read_ahead_ = nullptr;              // scan thread only
  std::thread thread_;
};

}  // namespace forms
