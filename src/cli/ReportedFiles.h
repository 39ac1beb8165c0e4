#pragma once
// The files a watch has reported and left where they are, so that a scan of
// its trees again (after the system lost count of changes) does not report
// each old finding anew: a file is the same while its identity, size, last
// write and last change agree. The memory is bounded (about 110 bytes a
// file); past the bound the oldest are forgotten, and at worst reported
// again.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <unordered_set>

#include "os/FileSystem.h"

namespace cli {

class ReportedFiles {
 public:
  explicit ReportedFiles(std::size_t bound = 100000) : bound_(bound) {}

  struct Key {
    std::uint64_t volume, number, size;
    std::int64_t modified_ns, changed_ns;
    bool operator==(const Key&) const = default;
  };
  // `file`'s key; none where the system does not tell which file it is.
  static std::optional<Key> KeyOf(os::File& file);

  bool Holds(const Key& key) const;
  void Remember(const Key& key);

 private:
  const std::size_t bound_;
  mutable std::mutex mutex_;  // the scan's workers report at once
  struct Hash {
    std::size_t operator()(const Key& key) const;
  };
  std::unordered_set<Key, Hash> keys_;
  std::deque<Key> order_;  // oldest first
};

}  // namespace cli
