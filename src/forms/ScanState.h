#pragma once
// What the current scan walks, the file being checked, the two counters and
// the verdict of the latest hit: shared by the main window and the scan
// thread. The GUI thread writes the targets before the thread starts and
// reads the progress fields only while the thread waits for one of its
// synchronous messages, so no lock guards it.
#include <array>
#include <cstdint>
#include <string>

namespace forms {

// 1 one file, 2 one folder tree, 3 the ticked drives; 0 before any scan.
using ScanKind = std::int16_t;
inline constexpr ScanKind kScanFile = 1;
inline constexpr ScanKind kScanFolder = 2;
inline constexpr ScanKind kScanDrives = 3;

inline constexpr int kDriveSlots = 20;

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
};

}  // namespace forms
