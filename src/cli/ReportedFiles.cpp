#include "cli/ReportedFiles.h"

namespace cli {

std::optional<ReportedFiles::Key> ReportedFiles::KeyOf(os::File& file) {
  const os::Result<os::FileFacts> facts = file.Facts();
  if (!facts || (facts->volume == 0 && facts->number == 0)) return std::nullopt;
  return Key{facts->volume, facts->number, facts->size, facts->modified_ns, facts->changed_ns};
}

bool ReportedFiles::Holds(const Key& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return keys_.count(key) != 0;
}

void ReportedFiles::Remember(const Key& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!keys_.insert(key).second) return;
  order_.push_back(key);
  if (order_.size() <= bound_) return;
  keys_.erase(order_.front());
  order_.pop_front();
}

}  // namespace cli
