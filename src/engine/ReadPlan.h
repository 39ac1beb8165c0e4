#pragma once
// How a scan reads the windows its entries compare: planned once per scan,
// so that a file is read with as few calls as the windows allow, however
// many libraries and entries ask for bytes of it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "os/FileSystem.h"

namespace engine {

// One byte range of a file that some entry compares.
struct Window {
  std::uint64_t offset;
  int length;
  bool operator==(const Window&) const = default;
};

// `windows` sorted by offset and joined where they overlap or lie at most
// `gap` bytes apart, as long as a joined range stays within `longest` bytes
// (a single window longer than that stays whole). Empty windows are dropped.
std::vector<Window> JoinWindows(std::vector<Window> windows, std::uint64_t gap, std::uint64_t longest);

// The ranges a scan reads from each file. Reading a few kilobytes costs no
// more than a call per window, so close windows are read together.
class ReadPlan {
 public:
  static constexpr std::uint64_t kJoinGap = 4096;
  static constexpr std::uint64_t kLongestRange = 64 * 1024;

  ReadPlan() = default;
  explicit ReadPlan(std::vector<Window> windows);

  const std::vector<Window>& Ranges() const { return ranges_; }
  // The index of the range that holds all of [offset, offset + count), or
  // -1 when none does.
  int Find(std::uint64_t offset, int count) const;
  // Where range i starts in a buffer holding all ranges, one after another.
  std::size_t Start(int i) const { return starts_[static_cast<std::size_t>(i)]; }
  std::size_t BufferSize() const { return buffer_size_; }

 private:
  std::vector<Window> ranges_;
  std::vector<std::size_t> starts_;
  std::size_t buffer_size_ = 0;
};

// An open file read as a plan says: a range is read the first time a read
// falls inside it and served from memory after, so entries are still tested
// one at a time, in their order, and a read that fails fails at the entry
// that asked for it. Everything else goes to the file itself, which is the
// one that is deleted or moved.
class PlannedFile : public os::File {
 public:
  PlannedFile(const ReadPlan& plan, os::File& file);

  os::Result<int> ReadAt(std::uint64_t offset, void* buffer, int count) override;
  os::Status Remove() override { return file_.Remove(); }
  os::Result<os::FileFacts> Facts() override { return file_.Facts(); }
  os::Result<os::FileIdentity> Identity() override { return file_.Identity(); }
  os::Result<os::Renamed> MoveInto(os::OwnFolder& folder, const std::string& name) override {
    return file_.MoveInto(folder, name);
  }
  os::Status MakeInert() override { return file_.MakeInert(); }
  os::Result<std::uint64_t> NextData(std::uint64_t offset) override { return file_.NextData(offset); }

 private:
  const ReadPlan& plan_;
  os::File& file_;
  std::unique_ptr<unsigned char[]> buffer_;
  // For each range: how many of its bytes the file held, or -1 before it
  // was read.
  std::vector<int> held_;
  // Where the file was seen to end: a range starting there or later is not
  // read at all.
  std::uint64_t end_ = UINT64_MAX;
};

}  // namespace engine
