// Feeds arbitrary VKT.dat files to the loader, through reads of arbitrary
// sizes, and checks every entry of the result against the same file as the
// scanned program.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/HackerLibrary.h"
#include "engine/SignatureCheck.h"

namespace {

// One file in memory whose reads return pieces of the sizes given.
class MemoryFiles : public os::FileSystem {
 public:
  MemoryFiles(std::string bytes, std::vector<int> pieces) : bytes_(std::move(bytes)), pieces_(std::move(pieces)) {}
  char Separator() const override { return '/'; }
  std::unique_ptr<os::File> OpenShared(const std::string&) override {
    return std::make_unique<MemoryFile>(bytes_, pieces_);
  }
  std::unique_ptr<os::FolderListing> List(const std::string&) override { return nullptr; }
  bool Remove(const std::string&) override { return false; }
  bool Append(const std::string&, const std::string&) override { return false; }
  std::string LastFailure() const override { return "in memory"; }

 private:
  class MemoryFile : public os::File {
   public:
    MemoryFile(const std::string& bytes, const std::vector<int>& pieces) : bytes_(bytes), pieces_(pieces) {}
    bool Seek(std::uint32_t offset) override {
      position_ = offset;
      return true;
    }
    int Read(void* buffer, int count) override {
      if (count < 0 || count > 4096) std::abort();  // no caller asks for more
      if (position_ >= bytes_.size()) return 0;
      int piece = pieces_.empty() ? count : pieces_[next_++ % pieces_.size()];
      std::size_t n = std::min<std::size_t>({static_cast<std::size_t>(count), static_cast<std::size_t>(piece),
                                             bytes_.size() - position_});
      std::memcpy(buffer, bytes_.data() + position_, n);
      position_ += n;
      return static_cast<int>(n);
    }

   private:
    const std::string& bytes_;
    const std::vector<int>& pieces_;
    std::size_t position_ = 0;
    std::size_t next_ = 0;
  };

  std::string bytes_;
  std::vector<int> pieces_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  std::vector<int> pieces;
  const int piece_count = provider.ConsumeIntegralInRange(0, 4);
  for (int i = 0; i < piece_count; ++i) pieces.push_back(provider.ConsumeIntegralInRange(1, 600));
  const std::string file = provider.ConsumeRemainingBytesAsString();

  engine::HackerLibrary from_memory;
  engine::FillImage(from_memory, file);

  MemoryFiles files(file, pieces);
  engine::HackerLibrary loaded;
  if (!engine::LoadHackerLibrary(loaded, files, "")) std::abort();
  if (loaded.Image() != from_memory.Image()) std::abort();

  const int count = loaded.EntryCount();
  if (count < 0 || count > engine::kMaxHackerEntries) std::abort();
  if (loaded.StoredCount() > 0 && count == 0) std::abort();
  std::vector<int> hits;
  engine::CheckFile(loaded, files, "x", [&](int i) { hits.push_back(i); });
  std::vector<int> one_by_one;
  for (int i = 1; i <= count; ++i) {
    engine::HackerEntry entry = loaded.Entry(i);
    if (entry.Name.size() > 25 || entry.ProcessName.size() > 15 || entry.Signature.size() > 15) std::abort();
    if (engine::EntryMatches(loaded, files, "x", i)) {
      one_by_one.push_back(i);
      if (entry.Signature.empty() || entry.Signature.size() > engine::kSignatureBufferSize) std::abort();
    }
  }
  if (hits != one_by_one) std::abort();
  return 0;
}
