/*
 * Turns the windows a scan compares into fewer, larger reads and serves those reads from memory.
 * JoinWindows sorts and merges the windows, and ReadPlan lays the merged ranges out back to back
 * in one buffer. PlannedFile::ReadAt reads a range the first time a request falls inside it, keeps
 * how many bytes came back and where the file was seen to end, and sends any request that no range
 * holds straight to the wrapped file.
 */
#include "engine/ReadPlan.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace engine {

std::vector<Window> JoinWindows(std::vector<Window> windows, std::uint64_t gap, std::uint64_t longest) {
  // Capped at INT_MAX because a joined range's length goes into Window's int field.
  longest = std::min<std::uint64_t>(longest, INT_MAX);
  // Sorted by start, each window begins at or after the last range's start, so only ranges.back()
  // can take it. With gap 4096, windows {0,8}, {100,8} and {5000,8} give {0,108} and {5000,8},
  // since 5000 lies past 108 + 4096.
  std::sort(windows.begin(), windows.end(), [](const Window& a, const Window& b) { return a.offset < b.offset; });
  std::vector<Window> ranges;
  std::uint64_t end = 0;  // of ranges.back()
  for (const Window& window : windows) {
    if (window.length <= 0) continue;
    const std::uint64_t window_end = window.offset + static_cast<std::uint64_t>(window.length);
    if (!ranges.empty() && window.offset <= end + gap) {
      const std::uint64_t joined_end = std::max(end, window_end);
      // A join that would pass `longest` starts a new range instead; a lone window longer than
      // that is still pushed whole.
      if (joined_end - ranges.back().offset <= longest) {
        end = joined_end;
        ranges.back().length = static_cast<int>(end - ranges.back().offset);
        continue;
      }
    }
    ranges.push_back(window);
    end = window_end;
  }
  return ranges;
}

ReadPlan::ReadPlan(std::vector<Window> windows)
    : ranges_(JoinWindows(std::move(windows), kJoinGap, kLongestRange)) {
  for (const Window& range : ranges_) {
    // Running sum of lengths: ranges of 108 and 8 bytes start at 0 and 108 in a 116-byte buffer.
    starts_.push_back(buffer_size_);
    buffer_size_ += static_cast<std::size_t>(range.length);
  }
}

int ReadPlan::Find(std::uint64_t offset, int count) const {
  // The last range starting at or before `offset`: a window lies in the
  // range it joined, which no later range starts before.
  const auto after = std::upper_bound(ranges_.begin(), ranges_.end(), offset,
                                      [](std::uint64_t at, const Window& range) { return at < range.offset; });
  if (after == ranges_.begin()) return -1;
  const Window& range = *std::prev(after);
  // The range must hold the whole request; a span crossing its end is read from the file directly.
  if (offset + static_cast<std::uint64_t>(count) > range.offset + static_cast<std::uint64_t>(range.length))
    return -1;
  return static_cast<int>(std::prev(after) - ranges_.begin());
}

PlannedFile::PlannedFile(const ReadPlan& plan, os::File& file)
    : plan_(plan),
      file_(file),
      buffer_(std::make_unique_for_overwrite<unsigned char[]>(plan.BufferSize())),
      held_(plan.Ranges().size(), -1) {}

os::Result<int> PlannedFile::ReadAt(std::uint64_t offset, void* buffer, int count) {
  const int i = count > 0 ? plan_.Find(offset, count) : -1;
  if (i < 0) return file_.ReadAt(offset, buffer, count);
  const Window& range = plan_.Ranges()[static_cast<std::size_t>(i)];
  unsigned char* bytes = buffer_.get() + plan_.Start(i);
  int& held = held_[static_cast<std::size_t>(i)];
  if (held < 0) {
    // The file ended before this range, so it is marked empty without a call and reads inside it
    // return 0.
    if (range.offset >= end_) {
      held = 0;
    } else {
      const os::Result<int> read = file_.ReadAt(range.offset, bytes, range.length);
      // Bytes the window does not need may be the ones that cannot be read
      // (a locked region, a bad sector): the window alone decides.
      if (!read) return file_.ReadAt(offset, buffer, count);
      held = *read;
      // A short read shows where the file ends: a range {0,108} that yields 50 bytes sets end_ to
      // 50, so later ranges starting at 50 or beyond are never read.
      if (held < range.length) end_ = std::min(end_, range.offset + static_cast<std::uint64_t>(held));
    }
  }
  const std::uint64_t from = offset - range.offset;
  if (from >= static_cast<std::uint64_t>(held)) return 0;
  // Only held bytes are copied: with 50 held, a 16-byte read at 40 gets 10.
  const int n = std::min(count, held - static_cast<int>(from));
  std::memcpy(buffer, bytes + from, static_cast<std::size_t>(n));
  return n;
}

}  // namespace engine
