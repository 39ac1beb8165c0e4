/*
 * Loads the library file into HackerLibrary's fixed 384-byte record and decodes entries from it.
 * LoadHackerLibraryFile reads the file in record-sized chunks and passes each through
 * TextModeFiller, stopping once the record is full, the file ends or an end-of-text byte appears;
 * FillImage runs the same filler over bytes already in memory. Bytes the data does not reach keep
 * their earlier values, so a short file leaves the rest of a new library zero. The accessors then
 * decode the count and each entry's fields from the offsets in layout, little-endian.
 */
#include "engine/HackerLibrary.h"

#include <cstring>
#include <string_view>

namespace engine {
namespace {

using namespace layout;

constexpr unsigned char kCarriageReturn = 0x0D;
constexpr unsigned char kEndOfText = 0x1A;

// Fills the image from successive pieces of the file as the C runtime's
// text mode hands them over: carriage returns vanish wherever they stand,
// the first end-of-text byte ends everything.
class TextModeFiller {
 public:
  explicit TextModeFiller(std::array<unsigned char, kRecordSize>& image) : image_(image) {}

  // False once the record is full or the data has ended.
  bool Take(const unsigned char* bytes, std::size_t count) {
    // done_ is checked per byte, so once it is set, later chunks write nothing.
    for (std::size_t i = 0; i < count && !done_; ++i) {
      if (bytes[i] == kCarriageReturn) continue;
      if (bytes[i] == kEndOfText) {
        done_ = true;
        break;
      }
      image_[filled_++] = bytes[i];
      // A full record makes Take return false, which ends the loader's reading loop.
      if (filled_ == image_.size()) done_ = true;
    }
    return !done_;
  }

 private:
  std::array<unsigned char, kRecordSize>& image_;
  std::size_t filled_ = 0;
  bool done_ = false;
};

// The text runs to the first NUL inside the slot, or spans the whole width when there is none; for
// width 15 with a NUL at byte 5, five characters.
std::string SlotText(const std::array<unsigned char, kRecordSize>& image, int offset, int width) {
  const char* start = reinterpret_cast<const char*>(image.data() + offset);
  const void* nul = std::memchr(start, 0, static_cast<std::size_t>(width));
  std::size_t length = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - start)
                           : static_cast<std::size_t>(width);
  return std::string(start, length);
}

}  // namespace

std::int16_t HackerLibrary::StoredCount() const {
  // The two bytes are little-endian and the cast gives a sign: 0xFF 0xFF reads as -1, which
  // EntryCount treats as 0.
  return static_cast<std::int16_t>(image_[kCountOffset] | (image_[kCountOffset + 1] << 8));
}

int HackerLibrary::EntryCount() const {
  int stored = StoredCount();
  if (stored <= 0) return 0;
  // The fourth entry's fields would run past the record; only three fit.
  return stored > kMaxHackerEntries ? kMaxHackerEntries : stored;
}

HackerEntry HackerLibrary::Entry(int i) const {
  HackerEntry entry;
  // An index outside 1..3 yields the default entry: empty strings and zero numbers.
  if (i < 1 || i > kMaxHackerEntries) return entry;
  entry.Name = SlotText(image_, NameOffset(i), kNameSlot);
  entry.ProcessName = SlotText(image_, ProcessNameOffset(i), kProcessSlot);
  entry.Signature = SlotText(image_, SignatureOffset(i), kSignatureSlot);
  const int length = ReadLengthOffset(i);
  entry.ReadLength = static_cast<std::int16_t>(image_[length] | (image_[length + 1] << 8));
  const int offset = FileOffsetOffset(i);
  entry.FileOffset = static_cast<std::uint32_t>(image_[offset]) |
                     (static_cast<std::uint32_t>(image_[offset + 1]) << 8) |
                     (static_cast<std::uint32_t>(image_[offset + 2]) << 16) |
                     (static_cast<std::uint32_t>(image_[offset + 3]) << 24);
  return entry;
}

bool LoadHackerLibrary(HackerLibrary& library, os::FileSystem& files, const std::string& folder) {
  return LoadHackerLibraryFile(library, files, folder + "VKT.dat").ok();
}

os::Status LoadHackerLibraryFile(HackerLibrary& library, os::FileSystem& files, const std::string& path) {
  os::Result<std::unique_ptr<os::File>> file = files.OpenShared(path);
  if (!file) return file.status();
  TextModeFiller filler(library.MutableImage());
  unsigned char chunk[kRecordSize];
  for (std::uint64_t at = 0;; at += sizeof chunk) {
    const os::Result<int> got = (*file)->ReadAt(at, chunk, static_cast<int>(sizeof chunk));
    // A failed read returns its status, and the image keeps whatever was filled before it.
    if (!got) return got.status();
    if (*got <= 0 || !filler.Take(chunk, static_cast<std::size_t>(*got))) break;
  }
  return os::Status::Done();
}

void FillImage(HackerLibrary& library, const std::string& file_bytes) {
  TextModeFiller filler(library.MutableImage());
  filler.Take(reinterpret_cast<const unsigned char*>(file_bytes.data()), file_bytes.size());
}

}  // namespace engine
