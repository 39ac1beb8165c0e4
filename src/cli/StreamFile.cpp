#include "cli/StreamFile.h"

#include <algorithm>
#include <cstring>

namespace cli {
namespace {

// One run of bytes kept from the stream.
struct Kept {
  std::uint64_t offset;
  std::uint64_t end;    // where the windows end; the stream may end before
  std::string bytes;    // what the stream held from `offset` on
};

class StreamFile : public os::File {
 public:
  explicit StreamFile(std::vector<Kept> kept) : kept_(std::move(kept)) {}

  os::Result<int> ReadAt(std::uint64_t offset, void* buffer, int count) override {
    for (const Kept& run : kept_) {
      if (offset < run.offset || offset >= run.end) continue;
      const std::uint64_t from = offset - run.offset;
      if (from >= run.bytes.size()) return 0;
      const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), run.bytes.size() - from);
      std::memcpy(buffer, run.bytes.data() + from, n);
      return static_cast<int>(n);
    }
    // Only the kept windows are ever asked for; a read elsewhere must not
    // pass for the end of the stream.
    return os::Result<int>::Failed("not kept from the stream");
  }

  os::Status Remove() override { return os::Status::Failed("standard input cannot be deleted"); }
  // A stream is no file that could be taken anywhere.
  os::Result<os::FileFacts> Facts() override { return os::Status::Failed("standard input cannot be moved"); }
  os::Result<os::FileIdentity> Identity() override { return os::Status::Failed("standard input cannot be moved"); }

 private:
  std::vector<Kept> kept_;
};

// The runs to keep: windows that overlap or touch are kept as one.
std::vector<Kept> Runs(std::vector<engine::Window> windows) {
  std::vector<Kept> kept;
  for (const engine::Window& run : engine::JoinWindows(std::move(windows), 0, UINT64_MAX))
    kept.push_back({run.offset, run.offset + static_cast<std::uint64_t>(run.length), {}});
  return kept;
}

}  // namespace

os::Result<std::unique_ptr<os::File>> ReadStream(std::istream& in, std::vector<engine::Window> windows) {
  std::vector<Kept> kept = Runs(std::move(windows));
  std::uint64_t at = 0;
  char chunk[64 * 1024];
  for (Kept& run : kept) {
    // Bytes before the run are read and dropped, a chunk at a time.
    while (at < run.end && in) {
      const std::uint64_t wanted = std::min<std::uint64_t>(sizeof chunk, run.end - at);
      in.read(chunk, static_cast<std::streamsize>(wanted));
      const std::uint64_t got = static_cast<std::uint64_t>(in.gcount());
      if (at + got > run.offset) {
        const std::uint64_t skip = at < run.offset ? run.offset - at : 0;
        run.bytes.append(chunk + skip, static_cast<std::size_t>(got - skip));
      }
      at += got;
    }
  }
  if (in.bad()) return os::Result<std::unique_ptr<os::File>>::Failed("standard input could not be read");
  return std::unique_ptr<os::File>(std::make_unique<StreamFile>(std::move(kept)));
}

}  // namespace cli
