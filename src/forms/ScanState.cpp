/*
 * Keeps the scan thread's latest figures under one mutex: Publish overwrites them and claims the
 * single posting slot, Take frees that slot and returns a copy unless Finish was called, and Reset
 * clears everything.
 */
#include "forms/ScanState.h"

namespace forms {

bool ScanProgress::Publish(std::int32_t files, std::int32_t hits, const std::string& path, bool may_post) {
  os::MutexLock lock(mutex_);
  figures_.files = files;
  figures_.hits = hits;
  figures_.path.assign(path);
  if (!may_post || posted_) return false;
  posted_ = true;
  return true;
}

std::optional<ScanFigures> ScanProgress::Take() {
  os::MutexLock lock(mutex_);
  posted_ = false;
  if (finished_) return std::nullopt;
  return figures_;
}

void ScanProgress::Finish() {
  os::MutexLock lock(mutex_);
  finished_ = true;
}

void ScanProgress::Reset() {
  os::MutexLock lock(mutex_);
  figures_ = {};
  posted_ = false;
  finished_ = false;
}

}  // namespace forms
