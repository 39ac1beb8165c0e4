/*
 * Remembers file keys in a set guarded by a mutex, with a queue beside it in insertion order. Once
 * the count passes the bound, the oldest key is evicted first.
 */
#include "cli/ReportedFiles.h"

#include <functional>

namespace cli {

std::optional<ReportedFiles::Key> ReportedFiles::KeyOf(os::File& file) {
  const os::Result<os::FileFacts> facts = file.Facts();
  // A volume and number that are both zero count as no identity, so such a file is never
  // remembered.
  if (!facts || (facts->volume == 0 && facts->number == 0)) return std::nullopt;
  return Key{facts->volume, facts->number, facts->size, facts->modified_ns, facts->changed_ns};
}

std::size_t ReportedFiles::Hash::operator()(const Key& key) const {
  std::size_t hash = 0;
  for (const std::uint64_t part :
       {key.volume, key.number, key.size, static_cast<std::uint64_t>(key.modified_ns),
        static_cast<std::uint64_t>(key.changed_ns)})
    hash = hash * 1000003 ^ std::hash<std::uint64_t>{}(part);
  return hash;
}

bool ReportedFiles::Holds(const Key& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return keys_.count(key) != 0;
}

void ReportedFiles::Remember(const Key& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Remembering a key twice does not re-queue it, so its age still counts from its first
  // insertion.
  if (!keys_.insert(key).second) return;
  order_.push_back(key);
  if (order_.size() <= bound_) return;
  keys_.erase(order_.front());
  order_.pop_front();
}

}  // namespace cli
