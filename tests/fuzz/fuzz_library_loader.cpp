// Feeds arbitrary VKT.dat files to the loader and checks every entry of the
// result against the same file as the scanned program.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/HackerLibrary.h"
#include "engine/SignatureCheck.h"

namespace {

// One file in memory.
class MemoryFiles : public os::FileSystem {
 public:
  // MemoryFiles keeps the only copy of the input bytes. Each MemoryFile it hands out reads them
  // through a reference, so MemoryFiles must outlive every file it opens.
  explicit MemoryFiles(std::string bytes) : bytes_(std::move(bytes)) {}
  char Separator() const override { return '/'; }
  // The path is ignored. The loader's library file and the scanned file "x" therefore both read
  // the same fuzz input.
  os::Result<std::unique_ptr<os::File>> OpenShared(const std::string&) override {
    return std::unique_ptr<os::File>(std::make_unique<MemoryFile>(bytes_));
  }
  os::Result<std::unique_ptr<os::FolderListing>> List(const std::string&) override {
    return os::Result<std::unique_ptr<os::FolderListing>>::Failed("in memory");
  }
  os::Result<std::shared_ptr<os::Folder>> OpenFolder(const std::string&) override {
    return os::Result<std::shared_ptr<os::Folder>>::Failed("in memory");
  }
  os::Result<std::string> ExactId(const std::string&) override { return os::Result<std::string>::Failed("in memory"); }
  bool Append(const std::string&, const std::string&) override { return false; }

 private:
  class MemoryFile : public os::File {
   public:
    explicit MemoryFile(const std::string& bytes) : bytes_(bytes) {}
    os::Result<int> ReadAt(std::uint64_t offset, void* buffer, int count) override {
      // Any count outside 0..4096 ends the run at once, so a larger request shows up as a fuzz
      // failure instead of a quietly shortened read.
      if (count < 0 || count > 4096) std::abort();  // no caller asks for more
      // An offset at or past the end reads 0 bytes, which the caller sees as end of file.
      if (offset >= bytes_.size()) return 0;
      // n is the smaller of the count and the bytes left. For example, a 10-byte input read at
      // offset 7 with count 8 copies 3 bytes.
      const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), bytes_.size() - offset);
      std::memcpy(buffer, bytes_.data() + offset, n);
      return static_cast<int>(n);
    }
    os::Status Remove() override { return os::Status::Failed("in memory"); }

   private:
    const std::string& bytes_;
  };

  std::string bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string file(reinterpret_cast<const char*>(data), size);

  engine::HackerLibrary from_memory;
  engine::FillImage(from_memory, file);

  MemoryFiles files(file);
  engine::HackerLibrary loaded;
  // Loading from memory with an empty path must succeed for every input.
  if (!engine::LoadHackerLibrary(loaded, files, "")) std::abort();
  if (loaded.Image() != from_memory.Image()) std::abort();

  const int count = loaded.EntryCount();
  if (count < 0 || count > engine::kMaxHackerEntries) std::abort();
  // An image that stores any entries must expose at least one.
  if (loaded.StoredCount() > 0 && count == 0) std::abort();
  std::vector<int> hits;
  (void)engine::CheckFile(loaded, files, "x", [&](int i) { hits.push_back(i); });
  std::vector<int> one_by_one;
  // Entries are numbered from 1 to count.
  for (int i = 1; i <= count; ++i) {
    engine::HackerEntry entry = loaded.Entry(i);
    if (entry.Name.size() > 25 || entry.ProcessName.size() > 15 || entry.Signature.size() > 15) std::abort();
    if (engine::EntryMatches(loaded, files, "x", i)) {
      one_by_one.push_back(i);
      // Any entry that matches must have a non-empty signature that fits the signature buffer.
      if (entry.Signature.empty() || entry.Signature.size() > engine::kSignatureBufferSize) std::abort();
    }
  }
  // The whole-file check and the entry-by-entry checks must find the same entries in the same
  // ascending order.
  if (hits != one_by_one) std::abort();
  return 0;
}
