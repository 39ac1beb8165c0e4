#pragma once
// What the current scan walks, the file being checked, the two counters and
// the verdict of the latest hit: shared by the main window and the scan
// thread. The GUI thread writes the targets before the thread starts and
// reads the progress fields only while the thread waits for one of its
// synchronous messages, so no lock guards them. What the status bar shows
// while the scan runs comes from the separate ScanProgress record.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "os/Mutex.h"

namespace forms {

// 1 one file, 2 one folder tree, 3 the ticked drives; 0 before any scan.
using ScanKind = std::int16_t;
inline constexpr ScanKind kScanFile = 1;
inline constexpr ScanKind kScanFolder = 2;
inline constexpr ScanKind kScanDrives = 3;

inline constexpr int kDriveSlots = 20;

// The scan's figures as the status bar shows them.
struct ScanFigures {
  std::int32_t files = 0;
  std::int32_t hits = 0;
  std::string path;
};

// The scan thread's latest figures, for the GUI thread to show on its own
// clock: the thread writes them after every file and hit without waiting for
// anyone, and tells the GUI thread at most one message at a time that there
// is something new.
class ScanProgress {
 public:
  // Scan thread: the latest figures. With `may_post`, true when no message
  // is on its way to the GUI thread, so the caller is to post one.
  bool Publish(std::int32_t files, std::int32_t hits, const std::string& path, bool may_post);
  // GUI thread, on that message: the latest figures, or nothing once the
  // scan is over (the scan-over handler shows the final ones).
  std::optional<ScanFigures> Take();
  // Scan thread, before its scan-over message: nothing more is to be shown.
  void Finish();
  // GUI thread, before the scan thread starts.
  void Reset();

 private:
  os::Mutex mutex_;
  ScanFigures figures_ GUARDED_BY(mutex_);
  bool posted_ GUARDED_BY(mutex_) = false;
  bool finished_ GUARDED_BY(mutex_) = false;
};

struct ScanState {
  ScanKind Kind = 0;
  std::string TargetFile;
  std::string FolderPath;
  std::array<std::string, kDriveSlots + 1> DriveRoots;  // slots 1..20; [0] unused
  std::int16_t TickedDriveCount = 0;
  std::string CurrentFile;
  std::int32_t FilesScanned = 0;
  std::int32_t HitsFound = 0;
  std::string Verdict;
  ScanProgress Progress;
};

}  // namespace forms
