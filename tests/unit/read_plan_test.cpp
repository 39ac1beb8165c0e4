/*
 * Checks that a ReadPlan joins requested windows into a few ranges. It also checks that a
 * PlannedFile serves reads of those windows from the ranges. Windows merge when the space between
 * them is at most kJoinGap and the merged range stays within a length limit; empty windows drop
 * out. RecordingFile sits under a PlannedFile, logs each ReadAt it receives and can fail a band of
 * offsets. The tests compare the logged reads with the expected ones: one read per range, direct
 * reads for offsets outside the plan, a retry with only the window when a range read fails, and no
 * reads past an end already seen.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/ReadPlan.h"

namespace {

using engine::ReadPlan;
using engine::Window;

using Reads = std::vector<std::pair<std::uint64_t, int>>;

// A file in memory that records every read it is asked for; reads touching
// [bad_from, bad_to) fail, as a locked region or a bad sector does.
class RecordingFile : public os::File {
 public:
  explicit RecordingFile(std::string bytes) : bytes_(std::move(bytes)) {}
  // Both bounds at zero make the failing band empty, so no read fails.
  std::uint64_t bad_from = 0, bad_to = 0;
  Reads reads;

  // Every call is logged before its outcome is decided, so failed reads appear in reads too. A
  // read at or past the end gives 0 bytes, and one crossing the end gives only what remains.
  os::Result<int> ReadAt(std::uint64_t offset, void* buffer, int count) override {
    reads.emplace_back(offset, count);
    if (offset < bad_to && offset + static_cast<std::uint64_t>(count) > bad_from)
      return os::Result<int>::Failed("locked");
    if (offset >= bytes_.size()) return 0;
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), bytes_.size() - offset);
    std::memcpy(buffer, bytes_.data() + offset, n);
    return static_cast<int>(n);
  }
  os::Status Remove() override { return os::Status::Failed("not here"); }

 private:
  std::string bytes_;
};

std::string Bytes(std::size_t size) {
  std::string bytes(size, '\0');
  // The contents depend on position, so the expected bytes are taken with substr at the same
  // offset.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  return bytes;
}

// What a read through the plan gives: the bytes, or "failed".
std::string Read(os::File& file, std::uint64_t offset, int count) {
  std::string buffer(static_cast<std::size_t>(count), '\0');
  const os::Result<int> read = file.ReadAt(offset, buffer.data(), count);
  if (!read) return "failed";
  // Trimming to the returned count makes a short read equal a clipped substr, and a zero read
  // equal an empty string.
  buffer.resize(static_cast<std::size_t>(*read));
  return buffer;
}

TEST(ReadPlan, JoinsWindowsThatLieCloseTogether) {
  const std::uint64_t gap = ReadPlan::kJoinGap, longest = ReadPlan::kLongestRange;
  struct Case {
    const char* what;
    std::vector<Window> windows;
    std::vector<Window> ranges;
  };
  // In the first case the windows span 64 to 4007, so the range is 3943 bytes long. The zero and
  // negative lengths vanish, and the last case shows ranges come out sorted by offset.
  const std::vector<Case> cases = {
      {"unsorted and overlapping", {{4000, 7}, {64, 8}, {1000, 4}, {66, 8}}, {{64, 3943}}},
      {"a gap of exactly the limit joins", {{0, 8}, {8 + gap, 8}}, {{0, static_cast<int>(16 + gap)}}},
      {"one byte more does not", {{0, 8}, {9 + gap, 8}}, {{0, 8}, {9 + gap, 8}}},
      {"empty windows are dropped", {{10, 0}, {20, -1}, {5000000, 8}}, {{5000000, 8}}},
      {"far offsets stay apart", {{3000000000u, 8}, {64, 8}}, {{64, 8}, {3000000000u, 8}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ReadPlan(c.windows).Ranges(), c.ranges);
  }
  // No range grows past the longest, though a window may overlap two.
  const std::vector<Window> dense = {{0, 8}, {4000, 8}, {8000, 8}, {longest - 8, 8}};
  // With a limit of 4008, the windows at 0 and 4000 fill it exactly; the one at 8000 would make it
  // longer, so it starts a new range.
  EXPECT_EQ(engine::JoinWindows(dense, gap, 4008), (std::vector<Window>{{0, 4008}, {8000, 8}, {longest - 8, 8}}));
  // The window at 4004 would stretch the range to 4012, so it begins its own range while
  // overlapping the first.
  EXPECT_EQ(engine::JoinWindows({{0, 8}, {4000, 8}, {4004, 8}}, gap, 4008), (std::vector<Window>{{0, 4008}, {4004, 8}}));
  // A stream keeps only what touches.
  EXPECT_EQ(engine::JoinWindows({{0, 8}, {8, 8}, {17, 8}}, 0, UINT64_MAX), (std::vector<Window>{{0, 16}, {17, 8}}));
}

TEST(ReadPlan, EachRangeIsReadOnceAndGivesTheFileBytes) {
  const std::string bytes = Bytes(100000);
  std::vector<Window> windows;
  for (int i = 0; i < 350; ++i) windows.push_back({static_cast<std::uint64_t>(i * 200), 8});
  windows.push_back({96000, 8});
  windows.push_back({99996, 8});  // cut short by the end
  const ReadPlan plan(windows);

  RecordingFile file(bytes);
  engine::PlannedFile planned(plan, file);
  for (int pass = 0; pass < 2; ++pass)
    for (const Window& window : windows)
      ASSERT_EQ(Read(planned, window.offset, window.length),
                bytes.substr(window.offset, static_cast<std::size_t>(window.length)));
  // The range from 0 ends at 65408 because adding the window at 65600 would pass the longest
  // range. The rest give 65600 to 69808. The last range is asked for in full, 96000 plus 4004,
  // though the file stops at 100000. Two passes still give one read per range.
  EXPECT_EQ(file.reads, (Reads{{0, 65408}, {65600, 4208}, {96000, 4004}}));
  // What the plan does not cover goes to the file.
  EXPECT_EQ(Read(planned, 80000, 8), bytes.substr(80000, 8));
  EXPECT_EQ(file.reads.back(), (std::pair<std::uint64_t, int>{80000, 8}));
}

TEST(ReadPlan, NothingIsReadPastWhereTheFileWasSeenToEnd) {
  const std::string bytes = Bytes(500);
  const ReadPlan plan({{100, 8}, {10000, 8}, {20000, 8}});
  RecordingFile file(bytes);
  engine::PlannedFile planned(plan, file);
  // The file holds 500 bytes, so this range read returns nothing and marks the end. The range at
  // 20000 is then answered empty without a read.
  EXPECT_EQ(Read(planned, 10000, 8), "");
  EXPECT_EQ(Read(planned, 20000, 8), "");
  EXPECT_EQ(Read(planned, 100, 8), bytes.substr(100, 8));
  EXPECT_EQ(file.reads, (Reads{{10000, 8}, {100, 8}}));
}

TEST(ReadPlan, OnlyTheWindowsOwnBytesCanFailItsRead) {
  const std::string bytes = Bytes(8000);
  const ReadPlan plan({{64, 8}, {1000, 8}, {4000, 8}});
  RecordingFile file(bytes);
  file.bad_from = 2000;
  file.bad_to = 2100;
  engine::PlannedFile planned(plan, file);
  EXPECT_EQ(Read(planned, 64, 8), bytes.substr(64, 8));
  EXPECT_EQ(Read(planned, 4000, 8), bytes.substr(4000, 8));
  // The single range 64 to 4008 covers the bad band. Each window read first tries the whole range,
  // fails, and retries with only its own 8 bytes; the failure is not remembered, so the range is
  // tried again.
  EXPECT_EQ(file.reads, (Reads{{64, 3944}, {64, 8}, {64, 3944}, {4000, 8}}));

  RecordingFile bad(bytes);
  bad.bad_from = 4004;
  bad.bad_to = 4005;
  engine::PlannedFile planned_bad(plan, bad);
  EXPECT_EQ(Read(planned_bad, 1000, 8), bytes.substr(1000, 8));
  // Here the bad byte lies inside this window itself, so even the retry fails.
  EXPECT_EQ(Read(planned_bad, 4000, 8), "failed");
}

}  // namespace
