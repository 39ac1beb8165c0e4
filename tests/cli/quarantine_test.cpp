// --move, --quarantined and --restore over real trees: files taken into a
// quarantine folder and put back with their bytes, mode and time, across
// volumes by a checked copy, and never lost when a step fails.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Quarantine.h"
#include "cli/Run.h"
#include "engine/Sha256.h"
#include "fakes/LibraryRecord.h"
#include "fakes/QuarantineRun.h"
#include "fakes/RealFiles.h"
#include "os/posix/PosixFileSystem.h"
#include "os/posix/PosixProcesses.h"

namespace {

namespace fs = std::filesystem;

// Both strings match the library's one entry, but their bytes differ after the shared signature,
// so their SHA-256 digests differ and each gets its own name in quarantine.
const std::string kOne = "MZ TROJ one", kTwo = "MZ TROJ two";  // "TROJ" at offset 3
// The first 16 hex digits of their SHA-256 name them in quarantine.
const std::string kOneId = "2231a954df4dbc4f", kTwoId = "0f7513a36b5071d5";

using fakes::Read;

// Holds only the two facts a restore must bring back: the permission bits and the modification
// time in nanoseconds.
struct Stat {
  mode_t mode = 0;
  std::int64_t mtime_ns = 0;
};
// Uses lstat, so a link is reported as itself and not followed. The mask 07777 drops the file-type
// bits and leaves, for example, 0750. The time is seconds times 1e9 plus nanoseconds: 1000000000 s
// and 123456789 ns give 1000000000123456789. If lstat fails, EXPECT marks the test failed but does
// not stop it, and zeroes come back.
Stat StatOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return {static_cast<mode_t>(info.st_mode & 07777), info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec};
}

// The real system with faults to order: a rename that meets another volume
// (as EXDEV gives it), a copy whose writes fail.
class FaultyFileSystem : public os::PosixFileSystem {
 public:
  // When set, files reached through OpenShared or through any folder from OpenFolder refuse to be
  // renamed. This forces the copy path.
  bool other_volume = false;
  // When set, each file created in an opened own folder takes a few bytes of a write and then
  // reports a full disk.
  bool copy_fails = false;

  // A failed open is passed back unchanged. Only a successful open is wrapped, and only when
  // other_volume is set.
  os::Result<std::unique_ptr<os::File>> OpenShared(const std::string& path) override {
    os::Result<std::unique_ptr<os::File>> file = PosixFileSystem::OpenShared(path);
    if (!file || !other_volume) return file;
    return std::unique_ptr<os::File>(std::make_unique<FarFile>(std::move(*file)));
  }
  // Wrapping the folder too means files found while walking a tree also refuse to rename, not just
  // files opened by path.
  os::Result<std::shared_ptr<os::Folder>> OpenFolder(const std::string& folder) override {
    os::Result<std::shared_ptr<os::Folder>> opened = PosixFileSystem::OpenFolder(folder);
    if (!opened || !other_volume) return opened;
    return std::shared_ptr<os::Folder>(std::make_shared<FarFolder>(std::move(*opened)));
  }
  // Only files created in the folder are affected. Opening, renaming, discarding and appending
  // lines still reach the real folder.
  os::Result<std::unique_ptr<os::OwnFolder>> OpenOwnFolder(const std::string& path, bool create) override {
    os::Result<std::unique_ptr<os::OwnFolder>> folder = PosixFileSystem::OpenOwnFolder(path, create);
    if (!folder || !copy_fails) return folder;
    return std::unique_ptr<os::OwnFolder>(std::make_unique<FullFolder>(std::move(*folder)));
  }

 private:
  // Forwards every call to the real file except MoveInto. MoveInto answers kOtherVolume without
  // touching anything, as a rename across volumes would.
  class FarFile : public os::File {
   public:
    explicit FarFile(std::unique_ptr<os::File> file) : file_(std::move(file)) {}
    os::Result<int> ReadAt(std::uint64_t offset, void* buffer, int count) override {
      return file_->ReadAt(offset, buffer, count);
    }
    os::Status Remove() override { return file_->Remove(); }
    os::Result<os::FileFacts> Facts() override { return file_->Facts(); }
    os::Result<os::FileIdentity> Identity() override { return file_->Identity(); }
    os::Result<os::Renamed> MoveInto(os::OwnFolder&, const std::string&) override { return os::Renamed::kOtherVolume; }

   private:
    std::unique_ptr<os::File> file_;
  };
  // A folder whose files are FarFiles, and its sub-folders likewise.
  class FarFolder : public os::Folder {
   public:
    explicit FarFolder(std::shared_ptr<os::Folder> folder) : folder_(std::move(folder)) {}
    // Entries opened from this listing come back as FarFiles, so a scan that opens files through a
    // listing also meets the refused rename.
    os::Result<std::unique_ptr<os::FolderListing>> List() override {
      os::Result<std::unique_ptr<os::FolderListing>> listing = folder_->List();
      if (!listing) return listing;
      return std::unique_ptr<os::FolderListing>(std::make_unique<FarListing>(std::move(*listing)));
    }
    os::Result<std::shared_ptr<os::Folder>> OpenFolder(const std::string& name) override {
      os::Result<std::shared_ptr<os::Folder>> opened = folder_->OpenFolder(name);
      if (!opened) return opened;
      return std::shared_ptr<os::Folder>(std::make_shared<FarFolder>(std::move(*opened)));
    }
    os::Result<std::unique_ptr<os::File>> OpenFile(const std::string& name) override {
      os::Result<std::unique_ptr<os::File>> file = folder_->OpenFile(name);
      if (!file) return file;
      return std::unique_ptr<os::File>(std::make_unique<FarFile>(std::move(*file)));
    }
    // Lookups and identities pass through unchanged, so the folder still reports the real folder's
    // ids. Only moving a file behaves differently.
    os::Result<os::FolderEntry> Lookup(const std::string& name) override { return folder_->Lookup(name); }
    os::Result<os::FolderId> Id() override { return folder_->Id(); }
    os::Result<std::string> ExactId() override { return folder_->ExactId(); }

   private:
    std::shared_ptr<os::Folder> folder_;
  };
  // Next passes entries through as they are. Only the files opened from an entry are wrapped.
  class FarListing : public os::FolderListing {
   public:
    explicit FarListing(std::unique_ptr<os::FolderListing> listing) : listing_(std::move(listing)) {}
    bool Next(os::FolderEntry& entry) override { return listing_->Next(entry); }
    os::Result<std::unique_ptr<os::File>> Open(const os::FolderEntry& entry) override {
      os::Result<std::unique_ptr<os::File>> file = listing_->Open(entry);
      if (!file) return file;
      return std::unique_ptr<os::File>(std::make_unique<FarFile>(std::move(*file)));
    }
    os::FolderId Id() const override { return listing_->Id(); }

   private:
    std::unique_ptr<os::FolderListing> listing_;
  };
  // Takes a few bytes, then the disk is full.
  class FullDisk : public os::NewFile {
   public:
    explicit FullDisk(std::unique_ptr<os::NewFile> file) : file_(std::move(file)) {}
    // Whatever the count, at most the first 4 bytes reach the real file and the call fails. For
    // the 11-byte kOne, a 4-byte file is left behind, which the code under test must discard
    // itself. The real write's result is ignored on purpose, so the failure reason is always the
    // one below.
    os::Status Write(const void* bytes, std::size_t count) override {
      (void)file_->Write(bytes, std::min<std::size_t>(count, 4));
      return os::Status::Failed("No space left on device");
    }
    // Everything but Write forwards, so the failure shows up only while the bytes are being
    // copied.
    os::Status Skip(std::uint64_t count) override { return file_->Skip(count); }
    os::Status SetOwner(const os::FileOwner& owner) override { return file_->SetOwner(owner); }
    os::Status SetFacts(const os::FileFacts& facts) override { return file_->SetFacts(facts); }
    os::Status Finish() override { return file_->Finish(); }

   private:
    std::unique_ptr<os::NewFile> file_;
  };
  // The quarantine folder on a disk that is full.
  class FullFolder : public os::OwnFolder {
   public:
    explicit FullFolder(std::unique_ptr<os::OwnFolder> folder) : folder_(std::move(folder)) {}
    const std::string& Path() const override { return folder_->Path(); }
    std::string Identity() const override { return folder_->Identity(); }
    os::Result<std::vector<std::string>> Names() override { return folder_->Names(); }
    // Only a failed create is returned as it is; each new file is wrapped in FullDisk. Rename,
    // Discard and AppendLine stay real, so a partial file can still be discarded.
    os::Result<std::unique_ptr<os::NewFile>> Create(const std::string& name) override {
      os::Result<std::unique_ptr<os::NewFile>> file = folder_->Create(name);
      if (!file) return file;
      return std::unique_ptr<os::NewFile>(std::make_unique<FullDisk>(std::move(*file)));
    }
    os::Result<std::unique_ptr<os::File>> Open(const std::string& name) override { return folder_->Open(name); }
    os::Status Rename(const std::string& from, const std::string& to, bool replace) override {
      return folder_->Rename(from, to, replace);
    }
    os::Status Discard(const std::string& name) override { return folder_->Discard(name); }
    os::Status AppendLine(const std::string& name, const std::string& line) override {
      return folder_->AppendLine(name, line);
    }
    os::Result<std::unique_ptr<os::FolderLock>> Lock() override { return folder_->Lock(); }

   private:
    std::unique_ptr<os::OwnFolder> folder_;
  };
};

// Each test gets a fresh base folder with tree/sub and a library file VKT.dat holding one entry,
// "Trojan A", whose pattern TROJ both kOne and kTwo contain.
class QuarantineTest : public ::testing::Test {
 protected:
  QuarantineTest() {
    base_ = fakes::FreshFolder("vkt-quarantine");
    fs::create_directories(base_ / "tree" / "sub");
    // The library sits in the base folder, where runs are started; records later name this file as
    // their library.
    std::ofstream(base_ / "VKT.dat", std::ios::binary) << fakes::LibraryRecord({{"Trojan A", "ta.exe", "TROJ", 4, 3}});
  }
  ~QuarantineTest() override {
    // The tmpfs is detached before remove_all. Otherwise remove_all would empty the mount but
    // leave it mounted after the test. MNT_DETACH lets the unmount succeed even while the mount is
    // still busy.
    if (mounted_) ::umount2(mounted_->c_str(), MNT_DETACH);
    fs::remove_all(base_);
  }

  // A file with a mode and a modification time of its own.
  void Plant(const fs::path& path, const std::string& bytes, mode_t mode, std::int64_t mtime_s) {
    // The first timespec is the access time and the second the modification time. The modification
    // time gets 123456789 ns, so nanosecond precision is checked on the way back: mtime_s
    // 1000000000 becomes 1000000000123456789. chmod runs after the write, so the mode is exactly
    // the one asked for, not one cut down by the umask. On failure, ASSERT returns from this
    // helper only.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    const struct timespec times[2] = {{mtime_s, 0}, {mtime_s, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  }

  using Run = fakes::QuarantineRun;
  // A run in the base folder, so that paths are shown as given.
  Run Vkt(std::vector<std::string> args, os::FileSystem* files = nullptr) {
    return fakes::RunQuarantineCommand(base_, std::move(args), files, {});
  }

  // Reads manifest.jsonl line by line. A line that does not parse fails the test, but its default
  // record is still pushed, so the count stays one per line. An empty manifest gives an empty
  // vector.
  std::vector<cli::QuarantineRecord> Manifest(const fs::path& folder) {
    std::vector<cli::QuarantineRecord> records;
    std::istringstream lines(Read(folder / "manifest.jsonl"));
    for (std::string line; std::getline(lines, line);) {
      cli::QuarantineRecord record;
      EXPECT_TRUE(cli::ParseManifestLine(line, cli::NameEncoding::kBytes, record)) << line;
      records.push_back(record);
    }
    return records;
  }

  // Where the test may mount one (root, and a kernel that lets it).
  bool MountTmpfs(const fs::path& at) {
    fs::create_directories(at);
    if (::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=1m") != 0) return false;
    mounted_ = at;
    return true;
  }

  fs::path base_;
  std::optional<fs::path> mounted_;
};

// Each input is hashed in pieces of 1, 63, 64 and 65536 bytes, so the result must not depend on
// where the pieces meet the 64-byte block. The empty input adds nothing at all and must still give
// its digest.
TEST(Sha256Test, KnownDigestsInAnyPieces) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& [bytes, digest] : cases) {
    for (std::size_t piece : {std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{65536}}) {
      engine::Sha256 hash;
      // The last piece is what remains. For 1000000 bytes in pieces of 65536, 15 full pieces cover
      // 983040 bytes and a last piece of 16960 follows.
      for (std::size_t at = 0; at < bytes.size(); at += piece)
        hash.Add(bytes.data() + at, std::min(piece, bytes.size() - at));
      EXPECT_EQ(hash.HexDigest(), digest) << bytes.size() << " bytes in pieces of " << piece;
    }
  }
}

// Names a file may have (line breaks, quotes, bytes that are not UTF-8)
// come back from the manifest exactly.
TEST(ManifestTest, ARecordComesBackFromItsLineWhateverItsNames) {
  // The names are 8, 21, 10 and 12 bytes long. The conditions below choose, by those lengths,
  // which records also carry an owner or a folder.
  for (const std::string& name : {std::string("/t/a.exe"), std::string("/t/new\nline \"q\" \\.exe"),
                                  std::string("/t/\xff\xfe\x80.exe"), std::string("/t/\xc3\xa9\xe2\x80\xa8.exe")}) {
    // The entry name also holds a byte that is not UTF-8, so escaping is checked beyond the path.
    // The id carries a "-2" suffix.
    cli::QuarantineRecord record{"0123456789abcdef-2", name, 11, std::string(64, 'a'), 0750, -5, "Trojan \x8e",
                                 2, "/lib/VKT.dat", "2026-01-02T03:04:05Z"};
    // Every other record also has its owner and folder, each kind once.
    if (name.size() % 2) record.owner = {true, 65534, 100, {}};
    // The comma makes both assignments depend on the one condition. Only the 21-byte name has odd
    // length, so only that record gets a folder and a folder id.
    if (name.size() % 2) record.folder = name.substr(0, 3), record.folder_id = "2049:77";
    // The 21- and 12-byte names are multiples of three, so their records end up with the owner
    // that carries a SID string.
    if (name.size() % 3 == 0) record.owner = {true, 0, 0, "S-1-5-21-1-2-3-1001"};
    const std::string line = cli::ManifestLine(record, cli::NameEncoding::kBytes);
    // The written line holds exactly one line break, at its end. A break inside a name must
    // therefore come out escaped.
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    cli::QuarantineRecord back;
    // The trailing break is cut off before parsing, as getline does when the manifest is read.
    ASSERT_TRUE(cli::ParseManifestLine(line.substr(0, line.size() - 1), cli::NameEncoding::kBytes, back)) << line;
    EXPECT_EQ(back, record) << line;
  }
  // One record is reused across every failed parse below and the final good one.
  cli::QuarantineRecord record;
  const std::string sha = std::string(64, 'a');
  const std::string fields = "\"path\": \"/a\", \"size\": 1, \"sha256\": \"" + sha + "\", \"modified_ns\": 1";
  // Besides the noted cases, these are refused: an empty line, an object without fields, an id
  // holding "../", text after the object, a "-0" suffix and a two-digit digest.
  for (const std::string& bad : {
           std::string(), std::string("{}"),
           "{\"id\": \"../x\", " + fields + "}",
           "{\"id\": \"0123456789abcdef\", " + fields + "} x",
           "{\"id\": \"0123456789ABCDEF\", " + fields + "}",          // not an id the program gives
           "{\"id\": \"0123456789abcdef-0\", " + fields + "}",
           std::string("{\"id\": \"0123456789abcdef\", \"path\": \"/a\", \"size\": 1, \"sha256\": \"00\", \"modified_ns\": 1}"),
           "{\"id\": \"0123456789abcdef\", \"id\": \"0123456789abcdee\", " + fields + "}",  // a key twice
           "{\"id\": \"0123456789abcdef\", \"uid\": 0, " + fields + "}",   // a uid without its gid
           "{\"id\": \"0123456789abcdef\", \"folder\": \"/\", " + fields + "}",  // a folder without its id
       })
    EXPECT_FALSE(cli::ParseManifestLine(bad, cli::NameEncoding::kBytes, record)) << bad;
  // A suffix of more than one digit is accepted, while "-0" above is not.
  EXPECT_TRUE(cli::ParseManifestLine("{\"id\": \"0123456789abcdef-12\", " + fields + "}", cli::NameEncoding::kBytes, record));
}

// A record longer than a line may be is never written, and a line that
// long is passed over without being held whole; the records after it read.
TEST_F(QuarantineTest, RecordsAreBoundedInLength) {
  Plant(base_ / "tree" / "one.exe", kOne, 0644, 1000000000);
  os::PosixFileSystem files;
  // The third argument lets Open create q, since it does not exist yet.
  auto quarantine = cli::Quarantine::Open(files, (base_ / "q").string(), true);
  ASSERT_TRUE(quarantine) << quarantine.reason();
  auto file = files.OpenShared((base_ / "tree" / "one.exe").string());
  ASSERT_TRUE(file);
  // The path alone is longer than kMaxRecordBytes, so its record could not fit. Take refuses
  // before anything moves, and the original stays in place.
  const cli::Taken taken = (*quarantine)->Take(**file, "/" + std::string(cli::kMaxRecordBytes, 'p'), "Trojan A", 1, "");
  EXPECT_EQ(taken.status.reason(), "its path is too long to record");
  EXPECT_EQ(Read(base_ / "tree" / "one.exe"), kOne);

  // The same open file is taken again under its real path. This shows the refused Take left it
  // usable.
  const cli::Taken held = (*quarantine)->Take(**file, (base_ / "tree" / "one.exe").string(), "Trojan A", 1, "");
  ASSERT_TRUE(held.status.ok()) << held.status.reason();
  const std::string record = Read(base_ / "q" / "manifest.jsonl");
  {
    // The manifest is rewritten with an overlong junk line first and the real record second.
    std::ofstream manifest(base_ / "q" / "manifest.jsonl", std::ios::binary | std::ios::trunc);
    manifest << std::string(cli::kMaxRecordBytes + 10, 'x') << "\n" << record;
  }
  std::vector<int> bad;
  const auto records = (*quarantine)->Records(bad);
  ASSERT_TRUE(records) << records.reason();
  EXPECT_EQ(bad, std::vector<int>{1});
  ASSERT_EQ(records->size(), 1u);
  EXPECT_EQ((*records)[0].id, held.id);
  // Forgetting keeps the long line as it is.
  ASSERT_TRUE((*quarantine)->Forget({held.id}).ok());
  // Forget rewrites the manifest without the held record, but keeps the unreadable line byte for
  // byte, with its line break.
  EXPECT_EQ(Read(base_ / "q" / "manifest.jsonl"), std::string(cli::kMaxRecordBytes + 10, 'x') + "\n");
}

TEST_F(QuarantineTest, MovedFilesAreListedAndRestoredAsTheyWere) {
  Plant(base_ / "tree" / "one.exe", kOne, 0750, 1000000000);
  Plant(base_ / "tree" / "sub" / "two.exe", kTwo, 0604, 1100000000);
  Plant(base_ / "tree" / "clean.exe", "MZ clean", 0644, 1200000000);

  // Exit code 1 means something was found. Paths print as given on the command line (tree/...),
  // while the manifest stores absolute paths. Only the text before "Time: " is compared, since the
  // time varies.
  const Run moved = Vkt({"--move", "q", "tree"});
  EXPECT_EQ(moved.code, 1);
  EXPECT_EQ(moved.err, "");
  const std::string head = moved.out.substr(0, moved.out.find("Time: "));
  EXPECT_EQ(head, "tree/one.exe: Trojan A FOUND\n"
                  "tree/one.exe: Moved to q/" + kOneId + ".\n"
                  "tree/sub/two.exe: Trojan A FOUND\n"
                  "tree/sub/two.exe: Moved to q/" + kTwoId + ".\n"
                  "\nScanned files: 3\nFound: 2\nRemoved: 0\nMoved: 2\nSkipped: 0\nErrors: 0\n");
  EXPECT_FALSE(fs::exists(base_ / "tree" / "one.exe"));
  EXPECT_FALSE(fs::exists(base_ / "tree" / "sub" / "two.exe"));
  EXPECT_EQ(Read(base_ / "q" / kOneId), kOne);
  // Held files are read-only for their owner whatever the original mode (0750 and 0604 here). The
  // original mode is kept in the manifest instead.
  EXPECT_EQ(StatOf(base_ / "q" / kOneId).mode, 0400u);
  EXPECT_EQ(StatOf(base_ / "q" / kTwoId).mode, 0400u);

  const std::vector<cli::QuarantineRecord> records = Manifest(base_ / "q");
  ASSERT_EQ(records.size(), 2u);
  engine::Sha256 hash;
  hash.Add(kOne.data(), kOne.size());
  EXPECT_EQ(records[0].id, kOneId);
  EXPECT_EQ(records[0].path, (base_ / "tree" / "one.exe").string());
  EXPECT_EQ(records[0].size, kOne.size());
  EXPECT_EQ(records[0].sha256, hash.HexDigest());
  EXPECT_EQ(records[0].mode, 0750u);
  // 1000000000 s from Plant plus its 123456789 ns.
  EXPECT_EQ(records[0].modified_ns, 1000000000123456789LL);
  EXPECT_EQ(records[0].entry, "Trojan A");
  EXPECT_EQ(records[0].number, 1);
  EXPECT_EQ(records[0].library, (base_ / "VKT.dat").string());
  EXPECT_EQ(records[1].path, (base_ / "tree" / "sub" / "two.exe").string());

  const Run listed = Vkt({"--quarantined", "q"});
  EXPECT_EQ(listed.code, 0);
  // One line per record, in manifest order: id, time moved, original path, then the entry name.
  EXPECT_EQ(listed.out, kOneId + " " + records[0].moved + " " + records[0].path + ": Trojan A\n" + kTwoId + " " +
                            records[1].moved + " " + records[1].path + ": Trojan A\n");
  // The moved time is UTC to the second.
  EXPECT_TRUE(std::regex_match(records[0].moved, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));

  // One by its ID, then the rest.
  const Run first = Vkt({"--restore", "q", kTwoId});
  EXPECT_EQ(first.code, 0);
  EXPECT_EQ(first.out, records[1].path + ": Restored from q/" + kTwoId + ".\n");
  EXPECT_EQ(Manifest(base_ / "q").size(), 1u);
  // Without an ID, every remaining record is restored.
  const Run rest = Vkt({"--restore", "q"});
  EXPECT_EQ(rest.code, 0);
  EXPECT_EQ(rest.out, records[0].path + ": Restored from q/" + kOneId + ".\n");
  EXPECT_EQ(rest.err, "");

  EXPECT_EQ(Read(base_ / "tree" / "one.exe"), kOne);
  EXPECT_EQ(Read(base_ / "tree" / "sub" / "two.exe"), kTwo);
  EXPECT_EQ(StatOf(base_ / "tree" / "one.exe").mode, 0750u);
  EXPECT_EQ(StatOf(base_ / "tree" / "one.exe").mtime_ns, 1000000000123456789LL);
  EXPECT_EQ(StatOf(base_ / "tree" / "sub" / "two.exe").mode, 0604u);
  EXPECT_EQ(StatOf(base_ / "tree" / "sub" / "two.exe").mtime_ns, 1100000000123456789LL);
  // Once everything is restored, the manifest is kept but empty, and it is the folder's only
  // entry.
  EXPECT_EQ(Read(base_ / "q" / "manifest.jsonl"), "");
  EXPECT_EQ(Vkt({"--quarantined", "q"}).out, "");
  EXPECT_EQ(std::distance(fs::directory_iterator(base_ / "q"), fs::directory_iterator()), 1);  // the manifest
}

TEST_F(QuarantineTest, JsonSaysMovedAndWhere) {
  Plant(base_ / "tree" / "one.exe", kOne, 0644, 1000000000);
  // The finding's line carries action "moved" and where the file went, relative like the scanned
  // path. Comparison stops at "seconds", which varies.
  const Run run = Vkt({"--json", "--move", "q", "tree"});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.out.substr(0, run.out.find("\"seconds\"")),
            "{\"path\": \"tree/one.exe\", \"entry\": \"Trojan A\", \"number\": 1, \"offset\": 3, \"bytes\": "
            "\"54524F4A\", \"action\": \"moved\", \"to\": \"q/" + kOneId + "\"}\n"
            "{\"summary\": {\"files\": 1, \"found\": 1, \"findings\": 1, \"removed\": 0, \"moved\": 1, "
            "\"killed\": 0, \"skipped\": 0, \"errors\": 0, ");
}

// Across volumes a file is copied, put on the disk, read back and only
// then deleted; restored the same way.
TEST_F(QuarantineTest, AcrossVolumesFilesAreCopiedCheckedAndRestored) {
  // Two cases are run. The first is the real file system with renames refused. The second, only
  // where a tmpfs can be mounted, is a real second volume, with no file system passed.
  FaultyFileSystem far;
  far.other_volume = true;
  struct Case {
    std::string name;
    os::FileSystem* files;
    fs::path folder;
  };
  std::vector<Case> cases = {{"rename refused", &far, base_ / "q"}};
  if (MountTmpfs(base_ / "tmpfs")) cases.push_back({"tmpfs", nullptr, base_ / "tmpfs" / "q"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Planting again in every case puts the file back with its mode and time, whatever the
    // previous case left.
    Plant(base_ / "tree" / "one.exe", kOne, 0710, 1000000000);
    // --no-summary leaves only the finding and the move on stdout. The folder is passed as an
    // absolute path, so it prints that way.
    const Run moved = Vkt({"--no-summary", "--move", c.folder.string(), "tree"}, c.files);
    EXPECT_EQ(moved.out, "tree/one.exe: Trojan A FOUND\ntree/one.exe: Moved to " + c.folder.string() + "/" + kOneId + ".\n");
    EXPECT_EQ(moved.err, "");
    EXPECT_FALSE(fs::exists(base_ / "tree" / "one.exe"));
    EXPECT_EQ(Read(c.folder / kOneId), kOne);
    EXPECT_EQ(StatOf(c.folder / kOneId).mode, 0400u);
    EXPECT_EQ(Manifest(c.folder).size(), 1u);

    const Run restored = Vkt({"--restore", c.folder.string()}, c.files);
    EXPECT_EQ(restored.code, 0);
    EXPECT_EQ(restored.out, (base_ / "tree" / "one.exe").string() + ": Restored from " + c.folder.string() + "/" +
                                kOneId + ".\n");
    EXPECT_EQ(Read(base_ / "tree" / "one.exe"), kOne);
    // Copying back kept the mode 0710 and the time to the nanosecond, as a rename would.
    EXPECT_EQ(StatOf(base_ / "tree" / "one.exe").mode, 0710u);
    EXPECT_EQ(StatOf(base_ / "tree" / "one.exe").mtime_ns, 1000000000123456789LL);
    EXPECT_FALSE(fs::exists(c.folder / kOneId));
    EXPECT_EQ(Manifest(c.folder).size(), 0u);
  }
}

// A copy that cannot be made whole leaves the original where it was, and
// nothing half-written in the folder.
TEST_F(QuarantineTest, AFailedCopyKeepsTheOriginal) {
  // Renames are refused, so a copy is needed, and every write to the quarantine folder fails.
  FaultyFileSystem far;
  far.other_volume = true;
  far.copy_fails = true;
  Plant(base_ / "tree" / "one.exe", kOne, 0644, 1000000000);
  const Run run = Vkt({"--move", "q", "tree"}, &far);
  EXPECT_EQ(run.code, 1);
  // A move that fails is reported on the finding's line, but it is not counted under Errors. The
  // exit code stays 1, for the finding.
  EXPECT_EQ(run.out.substr(0, run.out.find("Time: ")),
            "tree/one.exe: Trojan A FOUND\ntree/one.exe: Not moved (No space left on device).\n"
            "\nScanned files: 1\nFound: 1\nRemoved: 0\nMoved: 0\nSkipped: 0\nErrors: 0\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Read(base_ / "tree" / "one.exe"), kOne);
  // The folder stays empty: the partial copy is gone and no manifest line was written.
  EXPECT_EQ(std::distance(fs::directory_iterator(base_ / "q"), fs::directory_iterator()), 0);
}

// A file that stands at the original path now is never replaced; the held
// file and its record stay for a later try.
TEST_F(QuarantineTest, ARestoreIsRefusedWhereAFileStandsNow) {
  Plant(base_ / "tree" / "one.exe", kOne, 0644, 1000000000);
  ASSERT_EQ(Vkt({"--no-summary", "--move", "q", "tree"}).code, 1);
  // A new file now takes the original path.
  std::ofstream(base_ / "tree" / "one.exe", std::ios::binary) << "new";
  const std::string path = (base_ / "tree" / "one.exe").string();

  const Run run = Vkt({"--restore", "q"});
  // A refused restore ends the run with code 2. The reason goes to stdout, on the file's line.
  EXPECT_EQ(run.code, 2);
  EXPECT_EQ(run.out, path + ": Not restored (a file stands at " + path + ").\n");
  EXPECT_EQ(Read(base_ / "tree" / "one.exe"), "new");
  EXPECT_EQ(Read(base_ / "q" / kOneId), kOne);
  EXPECT_EQ(Manifest(base_ / "q").size(), 1u);

  // An ID that no record holds is a run error: it goes to stderr with code 2.
  const Run unknown = Vkt({"--restore", "q", "0000000000000000"});
  EXPECT_EQ(unknown.code, 2);
  EXPECT_EQ(unknown.err, "vkt-scan: 0000000000000000: not held in q\n");
}

// The quarantine folder is never scanned, even inside a scanned tree: what
// it holds would be found and moved again. Named through a link it is not
// used at all: the link's owner could point it anywhere.
TEST_F(QuarantineTest, TheQuarantineFolderIsNeverScanned) {
  Plant(base_ / "tree" / "q" / "held.exe", kTwo, 0644, 1000000000);
  Plant(base_ / "tree" / "one.exe", kOne, 0644, 1000000000);
  // The quarantine folder already exists, holding held.exe, which matches the library.
  ASSERT_EQ(::chmod((base_ / "tree" / "q").c_str(), 0700), 0);
  // The folder is also named directly, both as a folder with a trailing slash and by one of its
  // files, and --all-files is given. Still only one.exe is scanned, as Scanned files: 1 shows.
  const Run run = Vkt({"--all-files", "--move", "tree/q", "tree", "tree/q/", "tree/q/held.exe"});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.out.substr(0, run.out.find("Time: ")),
            "tree/one.exe: Trojan A FOUND\ntree/one.exe: Moved to tree/q/" + kOneId +
                ".\n\nScanned files: 1\nFound: 1\nRemoved: 0\nMoved: 1\nSkipped: 0\nErrors: 0\n");
  EXPECT_EQ(Read(base_ / "tree" / "q" / "held.exe"), kTwo);

  fs::create_directory_symlink(base_ / "tree" / "q", base_ / "link");
  Plant(base_ / "tree" / "one.exe", kOne, 0644, 1000000000);
  // The link points at a folder that works above, yet the run stops with code 2 before scanning,
  // and one.exe is not moved.
  const Run linked = Vkt({"--move", "link", "tree"});
  EXPECT_EQ(linked.code, 2);
  EXPECT_EQ(linked.out, "");
  EXPECT_EQ(linked.err,
            "vkt-scan: link: cannot be used as the quarantine folder: not a real folder (a link or a file stands there)\n");
  EXPECT_EQ(Read(base_ / "tree" / "one.exe"), kOne);
}

TEST_F(QuarantineTest, UsageErrorsTouchNothing) {
  Plant(base_ / "tree" / "one.exe", kOne, 0644, 1000000000);
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--move", "q", "--remove", "tree"}, "options --move and --remove exclude each other"},
      {{"--move", "", "tree"}, "option --move needs a folder"},
      {{"--move"}, "option --move needs a value"},
      {{"--quarantined", "q", "tree"}, "option --quarantined takes no ID"},
      {{"--restore", "q", "--move", "r"}, "option --restore scans nothing"},
      {{"--restore", "q", "--quarantined", "q"}, "options --quarantined and --restore are given once, alone"},
      {{"--move", "q", "--move-limit", "4T", "tree"}, "option --move-limit needs a size in bytes (suffixes K, M, G), not '4T'"},
      {{"--move", "q", "--move-limit", "0", "tree"}, "option --move-limit needs a size in bytes (suffixes K, M, G), not '0'"},
      {{"--move", "q", "--move-limit", "99999999999G", "tree"},
       "option --move-limit needs a size in bytes (suffixes K, M, G), not '99999999999G'"},
      {{"--move-limit", "1M", "tree"}, "option --move-limit needs --move"},
      {{"--restore-to", "back", "tree"}, "option --restore-to needs --restore"},
      {{"--restore", "q", "--restore-to", ""}, "option --restore-to needs a folder"},
  };
  // Each usage error ends with code 2, prints nothing on stdout, and adds the usage line after the
  // error.
  for (const auto& [args, error] : cases) {
    const Run run = Vkt(args);
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "vkt-scan: " + error + "\nusage: vkt-scan [OPTIONS] PATH...\n");
  }
  EXPECT_EQ(Read(base_ / "tree" / "one.exe"), kOne);
  // No usage error created the quarantine folder.
  EXPECT_FALSE(fs::exists(base_ / "q"));

  // A folder that cannot be made ends the run before any file is touched.
  const Run bad = Vkt({"--move", "missing/q", "tree"});
  EXPECT_EQ(bad.code, 2);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, "vkt-scan: missing/q: cannot be used as the quarantine folder: No such file or directory\n");
  // Listing a folder that does not exist is also an error with code 2; it does not return an empty
  // list.
  EXPECT_EQ(Vkt({"--quarantined", "missing"}).code, 2);
  EXPECT_EQ(Read(base_ / "tree" / "one.exe"), kOne);
}

}  // namespace
