#include "forms/ScanState.h"

namespace forms {

bool ScanProgress::Publish(std::int32_t files, std::int32_t hits, const std::string& path, bool may_post) {
  std::lock_guard lock(mutex_);
  figures_.files = files;
  figures_.hits = hits;
  figures_.path.assign(path);
  if (!may_post || posted_) return false;
  posted_ = true;
  return true;
}

std::optional<ScanFigures> ScanProgress::Take() {
  std::lock_guard lock(mutex_);
  posted_ = false;
  if (finished_) return std::nullopt;
  return figures_;
}

void ScanProgress::Finish() {
  std::lock_guard lock(mutex_);
  finished_ = true;
}

void ScanProgress::Reset() {
  std::lock_guard lock(mutex_);
  figures_ = {};
  posted_ = false;
  finished_ = false;
}

}  // namespace forms
