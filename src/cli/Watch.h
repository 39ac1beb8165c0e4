#pragma once
// vkt-scan --watch: the PATHs scanned as usual, then every file that
// arrives in their trees checked as the scan would check it, until the
// watch is stopped or its time is up.
//
// Each folder is watched before it is listed, so a file that arrives while
// the first scan runs is either listed or reported (or both: it is then
// checked twice, and reported once). Where the system watches one folder
// at a time (Linux), a new folder is watched and then scanned, since files
// may land in it before its watch exists; where it watches whole trees
// (Windows), a new folder is scanned all the same, as it may have been
// moved in whole with its files. When the system lost count of changes,
// every tree is scanned again; a file reported before and unchanged since
// is not reported again. Once a second each tree's PATH is looked at
// again: when it no longer names the folder being watched, that is said,
// and a folder that stands there later is watched and scanned whole.
#include <memory>
#include <string>
#include <vector>

#include "cli/Formats.h"
#include "cli/Scanner.h"
#include "os/FolderWatch.h"

namespace cli {

// A PATH of the watch, resolved.
struct WatchPath {
  std::string path;   // full; a folder ends in the separator
  std::string shown;  // as the user wrote it, likewise
  bool folder = false;
  std::string error;  // why it cannot be scanned; then the rest is unset
};

struct WatchEnd {
  Counts counts;
  // The system's limit of watched folders was reached: said, and the run
  // fails whatever was found.
  bool limit_reached = false;
};

// Scans and watches `paths` with a scanner made from `setup`, until `watch`
// is stopped or `for_ms` (0: no limit) has passed.
WatchEnd WatchPaths(const ScanSetup& setup, const std::vector<WatchPath>& paths, os::FolderWatch& watch,
                    long long for_ms);

// `format`, whose JSON findings also tell when they were found ("time",
// UTC to the millisecond): a watch's findings come at any hour.
std::unique_ptr<Formatter> WithFindingTimes(std::unique_ptr<Formatter> format);

// What is said when the system's limit of watched folders is reached.
std::string WatchLimitMessage(long long limit, long long watched);

}  // namespace cli
