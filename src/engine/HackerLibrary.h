#pragma once
// The hacker library: the 384-byte image of VKT.dat.
#include <array>
#include <cstdint>
#include <string>

#include "os/FileSystem.h"

namespace engine {

inline constexpr int kRecordSize = 384;
inline constexpr int kMaxHackerEntries = 3;

// Where the record keeps the count and each field of entry i (1..3); slot 0
// of every array belongs to no entry.
namespace layout {
inline constexpr int kCountOffset = 76;
inline constexpr int kNameSlot = 25;
inline constexpr int kProcessSlot = 15;
inline constexpr int kSignatureSlot = 15;
constexpr int NameOffset(int i) { return 78 + kNameSlot * i; }
constexpr int ProcessNameOffset(int i) { return 238 + kProcessSlot * i; }
constexpr int SignatureOffset(int i) { return 298 + kSignatureSlot * i; }
constexpr int ReadLengthOffset(int i) { return 358 + 2 * i; }
constexpr int FileOffsetOffset(int i) { return 368 + 4 * i; }
}  // namespace layout

struct HackerEntry {
  std::string Name;
  std::string ProcessName;
  std::string Signature;
  std::int16_t ReadLength = 0;
  std::uint32_t FileOffset = 0;
};

class HackerLibrary {
 public:
  // Every byte zero: the empty library.
  HackerLibrary() { image_.fill(0); }
  // The stored count (may be 0, negative or above 3).
  std::int16_t StoredCount() const;
  // How many entries may be used: the stored count limited to 0..3.
  int EntryCount() const;
  // Entry i, 1 <= i <= EntryCount().
  HackerEntry Entry(int i) const;
  const std::array<unsigned char, kRecordSize>& Image() const { return image_; }
  std::array<unsigned char, kRecordSize>& MutableImage() { return image_; }

 private:
  std::array<unsigned char, kRecordSize> image_;
};

// Reads folder + "VKT.dat" as the C runtime's text mode would (every 0x0D
// dropped, the first 0x1A ends the data) into the image; false when the
// file cannot be opened (the image is then left as it was).
bool LoadHackerLibrary(HackerLibrary& library, os::FileSystem& files, const std::string& folder);

// The same reading of a library file given by its whole path; fails with
// the system's reason.
os::Status LoadHackerLibraryFile(HackerLibrary& library, os::FileSystem& files, const std::string& path);

// The same text-mode reading over bytes already in memory.
void FillImage(HackerLibrary& library, const std::string& file_bytes);

}  // namespace engine
