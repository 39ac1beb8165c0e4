/*
 * Builds the 384-byte library record byte by byte and checks that the engine reads it back two
 * ways: from a file in the fake system's folder, and through FillImage from memory. The two
 * resulting images must match. Each ImageCase pairs one file image with the count it stores, the
 * number of entries the library exposes and the fields expected for each entry. Further tests show
 * that carriage returns are dropped and pull later bytes into the record, and that an end-of-file
 * byte stops filling without clearing what is already there. They also show that a missing file,
 * or a folder in its place, leaves the library as a fresh one.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/HackerLibrary.h"
#include "fakes/FakeOs.h"

namespace {

using engine::HackerEntry;
using engine::HackerLibrary;

// The expected fields of one entry; read_length is written as 16 bits and offset as 32 bits, both
// little-endian.
struct EntryFields {
  std::string name, process, signature;
  int read_length;
  std::uint32_t offset;
};

// Overwrites text.size() bytes in place, so the record keeps its length and no NUL is added after
// the text.
void Put(std::string& record, int at, const std::string& text) { record.replace(at, text.size(), text); }
// Low byte first: 0x1234 puts 0x34 at `at` and 0x12 at at+1, and a negative value keeps its two
// low bytes, so -1 writes FF FF.
void Put16(std::string& record, int at, int value) {
  record[at] = static_cast<char>(value & 0xFF);
  record[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}
void Put32(std::string& record, int at, std::uint32_t value) {
  for (int b = 0; b < 4; ++b) record[at + b] = static_cast<char>((value >> (8 * b)) & 0xFF);
}

// A 384-byte record laid out by hand at the offsets of the file format.
std::string Record(int count, const std::vector<EntryFields>& entries) {
  // Unwritten bytes stay zero, which ends each text slot at its first NUL.
  std::string record(384, '\0');
  // The count goes in as written and need not match the number of entries given.
  Put16(record, 76, count);
  // Entries are 1-based. Names start at 103, 128 and 153 for entries 1 to 3, processes at 253, 268
  // and 283, and signatures at 313, 328 and 343. ReadLength sits at 360, 362 and 364, and
  // FileOffset at 372, 376 and 380, so entry 3's offset ends at byte 383. Slot 0 of each field is
  // never written.
  for (int i = 1; i <= static_cast<int>(entries.size()); ++i) {
    const EntryFields& e = entries[i - 1];
    Put(record, 78 + 25 * i, e.name);
    Put(record, 238 + 15 * i, e.process);
    Put(record, 298 + 15 * i, e.signature);
    Put16(record, 358 + 2 * i, e.read_length);
    Put32(record, 368 + 4 * i, e.offset);
  }
  return record;
}

// 0x41000102 has nonzero bytes at both ends, so reading it back checks that all four bytes are
// taken in order.
const std::vector<EntryFields> kThree = {
    {"Ghost Door", "ghostd.exe", "GHD2", 5, 0x400},
    {"NightGate", "ngate.exe", "NGSVR!", 6, 0x1234},
    {"Spider Six", "spider6.exe", "SPD6", 4, 0x41000102},
};

// SCOPED_TRACE tags every failure below with the entry number.
void ExpectEntry(const HackerLibrary& library, int i, const EntryFields& e) {
  SCOPED_TRACE("entry " + std::to_string(i));
  HackerEntry entry = library.Entry(i);
  EXPECT_EQ(entry.Name, e.name);
  EXPECT_EQ(entry.ProcessName, e.process);
  EXPECT_EQ(entry.Signature, e.signature);
  EXPECT_EQ(entry.ReadLength, e.read_length);
  EXPECT_EQ(entry.FileOffset, e.offset);
}

struct ImageCase {
  const char* what;
  std::string file;
  // The raw 16-bit count as stored, whereas entry_count is the number of entries the library
  // reads.
  int stored_count;
  int entry_count;
  std::vector<EntryFields> entries;  // expected, for 1..entry_count
};

std::vector<ImageCase> ImageCases() {
  const std::string full = Record(3, kThree);
  std::vector<ImageCase> cases;
  cases.push_back({"exact record", full, 3, 3, kThree});
  cases.push_back({"trailing bytes ignored", full + std::string(500, '\x7f'), 3, 3, kThree});
  cases.push_back({"empty file", "", 0, 0, {}});
  // The 100 bytes still hold the count at 76 and 77 but stop before entry 1's name at 103, so
  // three entries exist with every field empty or zero.
  cases.push_back({"100 bytes: count only", full.substr(0, 100), 3, 3,
                   {{"", "", "", 0, 0}, {"", "", "", 0, 0}, {"", "", "", 0, 0}}});
  {
    // A carriage return inside the unused head vanishes: everything after it
    // moves up by one and the file's byte 384 completes the record.
    std::string file = full.substr(0, 10) + "\r" + full.substr(10);
    cases.push_back({"CR at offset 10", file, 3, 3, kThree});
  }
  {
    std::string file = full;
    // Offset 200 lies between the end of the name slots (178) and the first process slot (253), so
    // the names survive and everything after stays zero.
    file[200] = '\x1a';
    cases.push_back({"EOF byte at offset 200", file, 3, 3,
                     {{"Ghost Door", "", "", 0, 0}, {"NightGate", "", "", 0, 0}, {"Spider Six", "", "", 0, 0}}});
  }
  {
    // Every CR goes, alone or before an LF; the LF is data and stays.
    std::vector<EntryFields> lf = kThree;
    // 0x0A makes byte 360 an LF, so the CR inserted before it forms a CR LF pair.
    lf[0].read_length = 0x0A;
    std::string file = Record(3, lf);
    // The inserts run from the highest offset down; inserting at 0 first would move byte 360 and
    // the CR would no longer sit before the LF.
    file.insert(360, "\r");    // just before entry 1's ReadLength byte 0x0A
    file.insert(103, "\r\r");  // before entry 1's name
    file.insert(0, "\r\r\r");
    cases.push_back({"CRs everywhere", file, 3, 3, lf});
  }
  {
    std::string head_garbage = full;
    // These loops and Puts fill only bytes no entry reads: the head before the count, name slot 0,
    // the name area past entry 3 (178 to 252), ReadLength slot 0 at 358, and 366 to 371 before
    // entry 1's offset.
    for (int i = 0; i < 76; ++i) head_garbage[i] = static_cast<char>(0xA0 + i);
    for (int i = 178; i < 253; ++i) head_garbage[i] = 'x';
    Put(head_garbage, 78, std::string(25, 'y'));   // name slot 0
    Put(head_garbage, 358, "zz");
    Put(head_garbage, 366, "qqqqqq");
    cases.push_back({"unused bytes ignored", head_garbage, 3, 3, kThree});
  }
  cases.push_back({"count 0", Record(0, kThree), 0, 0, {}});
  // -1 is stored as FF FF and read back as a signed count; a count below one gives no entries.
  cases.push_back({"negative count", Record(-1, kThree), -1, 0, {}});
  // -32768 is written as 00 80, the lowest signed 16-bit count.
  cases.push_back({"count -32768", Record(-32768, kThree), -32768, 0, {}});
  // A count above three is kept as stored, but only three entries are read.
  cases.push_back({"count 4 uses three", Record(4, kThree), 4, 3, kThree});
  cases.push_back({"count 32767 uses three", Record(32767, kThree), 32767, 3, kThree});
  cases.push_back({"count 2", Record(2, kThree), 2, 2, kThree});
  {
    // Full slots: the text runs to the slot's end, not into the next slot.
    std::vector<EntryFields> full_slots = {
        {std::string(25, 'N'), std::string(15, 'P'), std::string(15, 'S'), 8, 1}};
    // The 25 N's fill bytes 103 to 127. "next" then lands at 128, 268 and 328, the starts of entry
    // 2's name, process and signature slots, right after entry 1's full ones.
    std::string file = Record(1, full_slots);
    Put(file, 128, "next");
    Put(file, 268, "next");
    Put(file, 328, "next");
    cases.push_back({"slots without NUL", file, 1, 1, full_slots});
  }
  {
    // ReadLength -5 is written as FB FF and expected back as -5, so it is read as signed 16 bits;
    // the offsets test the top bit of the unsigned 32-bit field.
    std::vector<EntryFields> odd = {{"a", "b", "c", -5, 0xFFFFFFFFu}, {"", "", "", 32767, 0x80000000u}};
    cases.push_back({"extreme numbers", Record(2, odd), 2, 2, odd});
  }
  return cases;
}

TEST(HackerLibrary, LoadsImagesOfTheFileFormat) {
  for (const ImageCase& c : ImageCases()) {
    SCOPED_TRACE(c.what);
    fakes::FakeSystem system;
    // The temporary ofstream is flushed and closed at the end of this statement, before the load
    // opens the file.
    std::ofstream(system.Folder() / "VKT.dat", std::ios::binary) << c.file;
    HackerLibrary library;
    ASSERT_TRUE(engine::LoadHackerLibrary(library, system.files, system.FolderText()));
    EXPECT_EQ(library.StoredCount(), c.stored_count);
    EXPECT_EQ(library.EntryCount(), c.entry_count);
    for (int i = 1; i <= c.entry_count; ++i) ExpectEntry(library, i, c.entries[i - 1]);

    HackerLibrary from_memory;
    // FillImage on the same bytes must produce the same image as loading the file.
    engine::FillImage(from_memory, c.file);
    EXPECT_EQ(from_memory.Image(), library.Image());
  }
}

TEST(HackerLibrary, CarriageReturnPullsTheByteAfterTheRecordIn) {
  std::string file = Record(3, kThree);
  // Here the CR replaces a byte rather than being inserted. With it dropped, file byte 11 becomes
  // image byte 10, and the appended 0x5a becomes image byte 383.
  file[10] = '\r';
  file += '\x5a';
  HackerLibrary library;
  engine::FillImage(library, file);
  EXPECT_EQ(library.Image()[383], 0x5a);
  EXPECT_EQ(library.Image()[9], 0);
  // The count's low byte now comes from file offset 77.
  EXPECT_EQ(library.StoredCount(), 0);
  EXPECT_EQ(library.EntryCount(), 0);
}

TEST(HackerLibrary, EndOfTextLeavesTheRestAsItWas) {
  HackerLibrary library;
  engine::FillImage(library, std::string(384, 'A'));
  // The literal is split after \x1a because a hex escape would swallow the following C's. Reading
  // stops at 0x1a, so only bytes 0 and 1 change, and the A's from the first fill stay.
  engine::FillImage(library, std::string("BB\x1a" "CC\r\n", 7));
  EXPECT_EQ(library.Image()[0], 'B');
  EXPECT_EQ(library.Image()[1], 'B');
  EXPECT_EQ(library.Image()[2], 'A');
  EXPECT_EQ(library.Image()[383], 'A');
}

TEST(HackerLibrary, ReadsThroughManyChunksOfCarriageReturns) {
  // More dropped bytes than one read brings in: the loader must keep reading.
  fakes::FakeSystem system;
  // 5000 CRs ahead of the record, all of which must be skipped before its first byte.
  const std::string file = std::string(5000, '\r') + Record(3, kThree);
  std::ofstream(system.Folder() / "VKT.dat", std::ios::binary) << file;
  HackerLibrary library;
  ASSERT_TRUE(engine::LoadHackerLibrary(library, system.files, system.FolderText()));
  EXPECT_EQ(library.EntryCount(), 3);
  for (int i = 1; i <= 3; ++i) ExpectEntry(library, i, kThree[i - 1]);
}

TEST(HackerLibrary, MissingOrFolderFileFailsAndLeavesTheEmptyLibrary) {
  fakes::FakeSystem system;
  HackerLibrary library;
  EXPECT_FALSE(engine::LoadHackerLibrary(library, system.files, system.FolderText()));
  // A directory named VKT.dat must fail like a missing file.
  std::filesystem::create_directory(system.Folder() / "VKT.dat");
  EXPECT_FALSE(engine::LoadHackerLibrary(library, system.files, system.FolderText()));
  // After both failed loads the image still equals a default-constructed library's.
  EXPECT_EQ(library.Image(), HackerLibrary().Image());
  EXPECT_EQ(library.EntryCount(), 0);
}

}  // namespace
