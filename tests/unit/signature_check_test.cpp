/*
 * Tests signature matching of library entries against a file's bytes: an entry gives a text, a
 * read length and an offset, and it matches when the bytes read at that offset equal the text.
 * Helpers turn Sig rows into a fake library and collect the 1-based entry numbers that CheckFile
 * reports through its callback. The table test checks those against EntryMatches asked entry by
 * entry. Later tests cover Signatures::Check on an already open file, whose handler can end the
 * remaining entries, as well as read failures, offsets above 2 GiB and how many opens a check
 * makes.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/SignatureCheck.h"
#include "fakes/FakeOs.h"
#include "fakes/LibraryRecord.h"

namespace {

using engine::HackerLibrary;

// read_length is an int so rows can give negative and over-long lengths before Library narrows it
// to 16 bits.
struct Sig {
  std::string signature;
  int read_length;
  std::uint32_t offset;
};

// Entries with a signature only; the stored count is their number unless
// given.
HackerLibrary Library(const std::vector<Sig>& entries,
                      std::optional<std::int16_t> count = std::nullopt) {
  std::vector<fakes::LibraryEntry> full;
  for (const Sig& e : entries)
    full.push_back({"", "", e.signature, static_cast<std::int16_t>(e.read_length), e.offset});
  return fakes::Library(full, count);
}

// `at` bytes of filler, then `bytes`.
std::string At(std::uint32_t at, const std::string& bytes) { return std::string(at, '.') + bytes; }

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Gives entry numbers in the order CheckFile reports them; its status is dropped, so a failed
// check shows here only as no hits.
std::vector<int> Matches(const HackerLibrary& library, os::FileSystem& files, const std::string& path) {
  std::vector<int> hits;
  (void)engine::CheckFile(library, files, path, [&](int i) { hits.push_back(i); });
  return hits;
}

struct MatchCase {
  const char* what;
  std::vector<Sig> entries;
  std::string file;
  std::vector<int> hits;
};

TEST(SignatureCheck, MatchesTextsAtTheOffset) {
  using namespace std::string_literals;
  // Read length 4 also takes the byte after ABC, which must be NUL, while length 3 reads only the
  // text, so ABCD matches abc_open but not abc_nul.
  const Sig abc_nul{"ABC", 4, 100};
  const Sig abc_open{"ABC", 3, 100};
  const std::vector<MatchCase> cases = {
      {"NUL-terminated match", {abc_nul}, At(100, "ABC\0zz"s), {1}},
      {"NUL-terminated needs the NUL", {abc_nul}, At(100, "ABCD"), {}},
      {"letter case matters", {abc_nul}, At(100, "abc\0"s), {}},
      {"open-ended match", {abc_open}, At(100, "ABCD"), {1}},
      {"open-ended at the very end", {abc_open}, At(100, "ABC"), {1}},
      {"file ends inside the signature", {abc_open}, At(100, "AB"), {}},
      {"offset past the end", {abc_open}, At(50, ""), {}},
      {"empty signature never matches", {{"", 0, 100}, {"", 4, 0}}, At(50, ""), {}},
      {"8-byte signature", {{"ABCDEFGH", 8, 3}}, At(3, "ABCDEFGHIJ"), {1}},
      {"9-byte read is cut to 8", {{"ABCDEFGH", 9, 3}}, At(3, "ABCDEFGHIJ"), {1}},
      {"negative read reads nothing", {{"ABC", -1, 0}}, "ABC", {}},
      {"signature longer than 8 never matches", {{"ABCDEFGHI", 8, 0}}, "ABCDEFGHI", {}},
      {"read shorter than the signature", {{"ABC", 2, 0}}, "ABC", {}},
      {"zero read length", {{"ABC", 0, 0}}, "ABC", {}},
      {"entries tested in order", {{"MZ", 2, 0}, {"XX", 2, 0}, {"PE", 2, 4}}, "MZ..PE", {1, 3}},
      {"two equal entries both match", {abc_open, abc_open}, At(100, "ABC"), {1, 2}},
      {"byte after the text does not count", {{"AB", 8, 0}}, "AB\0CDEFGH"s, {1}},
      {"high bytes compared exactly", {{"\xE9\xFF", 2, 1}}, ".\xE9\xFF", {1}},
  };
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(c.what);
    fakes::FakeSystem system;
    const std::string path = system.FolderText() + "a.exe";
    WriteFile(path, c.file);
    HackerLibrary library = Library(c.entries);
    EXPECT_EQ(Matches(library, system.files, path), c.hits);
    // The one-open check gives what testing each entry on its own gives.
    std::vector<int> one_by_one;
    // Entry numbers run from 1 to EntryCount inclusive, the same numbers the callback receives.
    for (int i = 1; i <= library.EntryCount(); ++i)
      if (engine::EntryMatches(library, system.files, path, i)) one_by_one.push_back(i);
    EXPECT_EQ(one_by_one, c.hits);
  }
}

TEST(SignatureCheck, FolderOrMissingFileMatchesNothing) {
  fakes::FakeSystem system;
  // Entry 2 would match a file starting with A; neither the folder named A nor the missing path
  // yields a hit.
  HackerLibrary library = Library({{"", 0, 0}, {"A", 1, 0}});
  std::filesystem::create_directory(system.Folder() / "A");
  for (const std::string name : {"A", "missing.exe"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Matches(library, system.files, system.FolderText() + name), std::vector<int>{});
    EXPECT_FALSE(engine::EntryMatches(library, system.files, system.FolderText() + name, 2));
  }
}

TEST(SignatureCheck, NoEntriesWithZeroOrNegativeCount) {
  fakes::FakeSystem system;
  const std::string path = system.FolderText() + "a.exe";
  WriteFile(path, "ABC");
  // -32768 is the lowest 16-bit count; with a count of zero or below no entry is tried, though one
  // is stored.
  for (int count : {0, -1, -32768}) {
    SCOPED_TRACE(count);
    HackerLibrary library = Library({{"ABC", 3, 0}}, count);
    EXPECT_EQ(Matches(library, system.files, path), std::vector<int>{});
  }
}

TEST(SignatureCheck, OffsetAbove2GiBIsUnsigned) {
  fakes::FakeSystem system;
  const std::string path = system.FolderText() + "sparse.exe";
  const std::uint32_t far = 0x80000010u;
  {
    std::ofstream out(path, std::ios::binary);
    // 0x80000010 is above 2^31, and seeking past the end before writing leaves a gap that reads
    // back as zero bytes.
    out.seekp(far);
    out << "FAR";
  }
  // Entry 2 starts one byte earlier and reads a zero byte then FA, so only entry 1 matches.
  HackerLibrary library = Library({{"FAR", 3, far}, {"FAR", 3, far - 1}});
  EXPECT_EQ(Matches(library, system.files, path), (std::vector<int>{1}));
}

// What the handler does to the file decides what the later entries see: a
// file deleted through it matches no later entry, even where the system
// still lets it be read until it is closed.
TEST(SignatureCheck, LaterEntriesSeeWhatTheHandlerDid) {
  fakes::FakeSystem system;
  const std::string path = system.FolderText() + "a.exe";
  const Sig same{"EVIL", 4, 0};
  // The handler returns true to go on to the next entry; three identical entries show where the
  // check stopped.
  const engine::Signatures three(Library({same, same, same}));
  struct Case {
    const char* name;
    bool read_only;
    bool remove;
    std::vector<int> hits;
    std::vector<std::string> removals;
    bool left;
  };
  const std::vector<Case> cases = {
      {"found only", false, false, {1, 2, 3}, {}, true},
      {"deleted at the first", false, true, {1}, {""}, false},
      {"deletion refused each time", true, true, {1, 2, 3},
       {"Permission denied", "Permission denied", "Permission denied"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(path, "EVIL");
    ::chmod(path.c_str(), c.read_only ? 0444 : 0644);
    auto file = system.files.OpenShared(path);
    ASSERT_TRUE(file) << file.reason();
    std::vector<int> hits;
    std::vector<std::string> removals;
    const os::Status checked = three.Check(**file, [&](int i, os::File& opened) {
      hits.push_back(i);
      if (!c.remove) return true;
      const os::Status removed = opened.Remove();
      removals.push_back(removed.reason());
      // A successful Remove has an empty reason and returns false, which ends the check at entry
      // 1; a refused one returns true, so every entry is still tried.
      return !removed.ok();
    });
    EXPECT_TRUE(checked.ok());
    EXPECT_EQ(hits, c.hits);
    EXPECT_EQ(removals, c.removals);
    EXPECT_EQ(::access(path.c_str(), F_OK) == 0, c.left);
    ::chmod(path.c_str(), 0644);
  }
}

// A file whose bytes cannot be read is not a clean file.
TEST(SignatureCheck, AReadFailureIsReportedWithItsReason) {
  class Unreadable : public os::File {
   public:
    os::Result<int> ReadAt(std::uint64_t, void*, int) override { return os::Result<int>::Failed("Illegal seek"); }
    os::Status Remove() override { return os::Status::Failed("no"); }
  } file;
  int hits = 0;
  const os::Status checked = engine::Signatures(Library({{"EVIL", 4, 0}})).Check(file, [&](int, os::File&) {
    ++hits;
    return true;
  });
  // The read failure becomes the check's status with ReadAt's reason unchanged, and the handler is
  // never called.
  EXPECT_FALSE(checked.ok());
  EXPECT_EQ(checked.reason(), "Illegal seek");
  EXPECT_EQ(hits, 0);
}

// Counts opens, so that the check's one-open-per-file promise is held.
class CountingFiles : public os::PosixFileSystem {
 public:
  int opens = 0;
  os::Result<std::unique_ptr<os::File>> OpenShared(const std::string& path) override {
    ++opens;
    return os::PosixFileSystem::OpenShared(path);
  }
};

TEST(SignatureCheck, OpensOnceAndNotAtAllWithoutUsableEntries) {
  fakes::FakeSystem system;
  const std::string path = system.FolderText() + "a.exe";
  WriteFile(path, "MZ....");
  CountingFiles files;
  // None of the three entries matches, yet all three are tried on a single open.
  EXPECT_TRUE(engine::CheckFile(Library({{"AA", 2, 0}, {"BB", 2, 0}, {"CC", 2, 0}}), files, path, [](int) {}).ok());
  EXPECT_EQ(files.opens, 1);
  files.opens = 0;
  EXPECT_TRUE(engine::CheckFile(Library({{"MZ", 2, 0}, {"BB", 2, 0}, {"MZ", 2, 0}}), files, path, [](int) {}).ok());
  EXPECT_EQ(files.opens, 1);
  files.opens = 0;
  // With only empty signatures no entry can match, so the file is never opened and the check still
  // succeeds.
  EXPECT_TRUE(engine::CheckFile(Library({{"", 0, 0}, {"", 2, 0}}), files, path, [](int) {}).ok());
  EXPECT_EQ(files.opens, 0);
}

}  // namespace
