#pragma once
// TScanThread: walks one file, one folder tree or the ticked drives, checks
// every file and reports hits to the main window.
//
// How it works: the GUI thread fills the ScanState, constructs the thread
// (suspended) and starts it. The thread reaches the main window only by
// three synchronous window messages (SendFormMessage) and synchronous status
// hand-overs (Synchronize), during which it waits; so the ScanState needs no
// lock. Pause and stop are flags the thread polls between files; the pause
// wait is a condition variable.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "engine/HackerLibrary.h"
#include "forms/ScanState.h"
#include "os/FileSystem.h"
#include "settings/Options.h"
#include "ui/Application.h"

namespace forms {

inline constexpr unsigned WM_HACKER_FOUND = 1124;  // WM_USER + 100
inline constexpr unsigned WM_KILL_FAILED = 1125;   // WM_USER + 101
inline constexpr unsigned WM_SCAN_OVER = 1126;     // WM_USER + 102

class TScanThread {
 public:
  // What the thread works on; all of it belongs to the main window.
  struct Context {
    ScanState& state;
    const engine::HackerLibrary& library;
    const settings::Options& options;
    os::FileSystem& files;
    ui::Application& app;
    ui::Form& main_form;
    ui::StatusBar& status;
  };

  // Created suspended.
  explicit TScanThread(Context context);
  // Requests a stop and waits for the thread (pumping the GUI thread's
  // hand-overs meanwhile).
  ~TScanThread();

  void Start();
  // Sets StopRequested, clears PauseRequested and wakes a paused thread.
  void Terminate();
  void Pause();
  void Continue();
  bool Finished() const { return finished_; }

 private:
  void Execute();
  // Walks `folder` (ending in the separator) and every folder below it.
  void ScanFolderTree(const std::string& folder);
  // Counts, shows and checks one file of a files pass (or the file of a
  // one-file scan).
  void ScanFile(const std::string& path);
  // The match callback: counts the hit, deletes under auto kill, reports.
  void ReportHit(int entry_index);
  // Holds the thread while PauseRequested is set; true when a stop is
  // requested (checked after the wait).
  bool CheckPauseAndStop();

  Context context_;
  std::atomic<bool> stop_requested_{false};
  std::atomic<bool> finished_{false};
  std::mutex pause_mutex_;
  std::condition_variable pause_changed_;
  bool pause_requested_ = false;  // guarded by pause_mutex_
  std::thread thread_;
};

}  // namespace forms
