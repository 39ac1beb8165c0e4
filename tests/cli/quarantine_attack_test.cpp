// --move, --remove and --restore run by root over folders a user with no
// rights writes: every file, link and folder that user plants is an attack
// on the admin, and none may make the admin change, create or give away a
// file the user could not.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Quarantine.h"
#include "cli/Run.h"
#include "engine/Sha256.h"
#include "fakes/Attacker.h"
#include "fakes/LibraryRecord.h"
#include "fakes/QuarantineRun.h"
#include "fakes/RealFiles.h"
#include "os/posix/PosixFileSystem.h"
#include "os/posix/PosixProcesses.h"

namespace {

namespace fs = std::filesystem;
using fakes::AsNobody;
using fakes::kNobody;
using fakes::Read;

const std::string kEvil = "MZ TROJ evil";  // "TROJ" at offset 3 matches the library
const std::string kEvilId = [] {
  engine::Sha256 hash;
  hash.Add(kEvil.data(), kEvil.size());
  return hash.HexDigest().substr(0, 16);
}();

struct stat StatOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info;
}

// As nobody: writes a file of nobody's own.
bool PlantAsNobody(const fs::path& path, const std::string& bytes, mode_t mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode);
  if (fd < 0) return false;
  const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  return ::fchmod(fd, mode) == 0 && ::close(fd) == 0 && written;
}

class AttackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fakes::CanActAsAnotherUser()) GTEST_SKIP() << "needs root, to let the user nobody plant files";
    base_ = fakes::FreshFolder("vkt-attack");
    fs::permissions(base_, fs::perms(0755));
    fakes::Write(base_ / "VKT.dat", fakes::LibraryRecord({{"Trojan A", "ta.exe", "TROJ", 4, 3}}));
    // The user's own folder, inside a tree root scans.
    fs::create_directories(Home());
    fakes::GiveToNobody(Home());
    // A root-only folder the user must never reach through the admin.
    fs::create_directories(Secret());
    fs::permissions(Secret(), fs::perms(0700));
    fakes::Write(Secret() / "shadow", "root:secret\n");
    fs::permissions(Secret() / "shadow", fs::perms(0640));
  }
  void TearDown() override {
    if (!base_.empty()) fs::remove_all(base_);
  }

  fs::path Home() const { return base_ / "tree" / "home"; }
  fs::path Secret() const { return base_ / "secret"; }
  fs::path Held() const { return base_ / "q"; }

  using Run = fakes::QuarantineRun;
  // A run in the base folder, so that paths are shown as given.
  Run Vkt(std::vector<std::string> args, os::FileSystem* files = nullptr) {
    return fakes::RunQuarantineCommand(base_, std::move(args), files, {"--no-summary"});
  }

  void PlantEvil(const fs::path& path, mode_t mode = 0755) {
    ASSERT_TRUE(AsNobody([&] { return PlantAsNobody(path, kEvil, mode); }));
  }

  std::vector<cli::QuarantineRecord> Manifest() {
    std::vector<cli::QuarantineRecord> records;
    std::istringstream lines(Read(Held() / cli::kManifestName));
    for (std::string line; std::getline(lines, line);) {
      cli::QuarantineRecord record;
      EXPECT_TRUE(cli::ParseManifestLine(line, cli::NameEncoding::kBytes, record)) << line;
      records.push_back(record);
    }
    return records;
  }

  fs::path base_;
};

// A user's setuid program comes back the user's, never root's; the held
// file is root's, read-only and never runnable.
TEST_F(AttackTest, ASetuidFileComesBackItsOwnersAcrossVolumes) {
  fakes::SmallVolume volume(base_ / "vol", "4m");
  if (!volume.Mounted()) GTEST_SKIP() << "cannot mount a small volume here";
  const fs::path held = volume.Path() / "q";
  PlantEvil(Home() / "su.exe", 04755);

  const Run moved = Vkt({"--move", held.string(), "tree"});
  EXPECT_EQ(moved.out, "tree/home/su.exe: Trojan A FOUND\ntree/home/su.exe: Moved to " + held.string() + "/" +
                           kEvilId + ".\n");
  const struct stat in_quarantine = StatOf(held / kEvilId);
  EXPECT_EQ(in_quarantine.st_uid, 0u);
  EXPECT_EQ(in_quarantine.st_mode & 07777, 0400u);

  const Run restored = Vkt({"--restore", held.string()});
  EXPECT_EQ(restored.code, 0) << restored.out;
  const struct stat back = StatOf(Home() / "su.exe");
  EXPECT_EQ(back.st_uid, kNobody);
  EXPECT_EQ(back.st_gid, fakes::kNoGroup);
  EXPECT_EQ(back.st_mode & 07777, 04755u);
  EXPECT_EQ(Read(Home() / "su.exe"), kEvil);
}

// After the move the user swaps the file's folder for a link to a
// root-only folder: the restore refuses, and writes nothing there.
TEST_F(AttackTest, ARestoreFollowsNoLinkInTheRecordedFolders) {
  fs::create_directories(Home() / "sub");
  fakes::GiveToNobody(Home() / "sub");
  PlantEvil(Home() / "sub" / "job.exe");
  ASSERT_EQ(Vkt({"--move", "q", "tree"}).code, 1);

  ASSERT_TRUE(AsNobody([&] {
    return ::rename((Home() / "sub").c_str(), (Home() / "old").c_str()) == 0 &&
           ::symlink(Secret().c_str(), (Home() / "sub").c_str()) == 0;
  }));
  const Run restored = Vkt({"--restore", "q"});
  EXPECT_EQ(restored.code, 2);
  EXPECT_EQ(restored.out, (Home() / "sub" / "job.exe").string() +
                              ": Not restored (its folder is gone (sub is not a real folder (a link or a file)); "
                              "name a folder with --restore-to).\n");
  EXPECT_FALSE(fs::exists(Secret() / "job.exe"));
  EXPECT_EQ(Read(Held() / kEvilId), kEvil);
  EXPECT_EQ(Manifest().size(), 1u);

  // The admin may name where it goes.
  fs::create_directories(base_ / "back");
  const Run named = Vkt({"--restore", "q", "--restore-to", "back"});
  EXPECT_EQ(named.code, 0) << named.out;
  EXPECT_EQ(Read(base_ / "back" / "job.exe"), kEvil);
  EXPECT_EQ(StatOf(base_ / "back" / "job.exe").st_uid, kNobody);
}

// A folder the admin does not own alone is not trusted with what a scan
// takes; nothing is moved.
TEST_F(AttackTest, AQuarantineFolderIsUsedOnlyWhenItIsTheAdminsAlone) {
  PlantEvil(Home() / "a.exe");
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> make;
    std::string reason;
  } cases[] = {
      {"nobody's", [](const fs::path& q) { fs::create_directory(q); fakes::GiveToNobody(q); },
       "owned by user 65534, neither the running user nor root"},
      {"writable by all", [](const fs::path& q) { fs::create_directory(q); fs::permissions(q, fs::perms(0777)); },
       "writable by users other than its owner"},
      {"a link", [this](const fs::path& q) { fs::create_directory_symlink(Secret(), q); },
       "not a real folder (a link or a file stands there)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path q = base_ / ("q-" + std::to_string(&c - cases));
    c.make(q);
    const Run run = Vkt({"--move", q.filename().string(), "tree"});
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "vkt-scan: " + q.filename().string() + ": cannot be used as the quarantine folder: " +
                           c.reason + "\n");
    EXPECT_EQ(Read(Home() / "a.exe"), kEvil);
    EXPECT_EQ(Vkt({"--quarantined", q.filename().string()}).code, 2);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(Secret()), fs::directory_iterator()), 1);
}

// A manifest is believed only as far as it records what the program held:
// each forged record is refused with its reason, and nothing is written
// where it points.
TEST_F(AttackTest, ForgedRecordsRestoreNothing) {
  PlantEvil(Home() / "a.exe", 0644);
  ASSERT_EQ(Vkt({"--move", "q", "tree"}).code, 1);
  const std::vector<cli::QuarantineRecord> records = Manifest();
  ASSERT_EQ(records.size(), 1u);
  const cli::QuarantineRecord good = records[0];
  ASSERT_EQ(::symlink((Secret() / "shadow").c_str(), (Held() / "0123456789abcdef").c_str()), 0);
  fakes::Write(base_ / "two", kEvil);
  ASSERT_EQ(::link((base_ / "two").c_str(), (Held() / "0123456789abcde0").c_str()), 0);

  struct Case {
    std::string name;
    std::function<void(cli::QuarantineRecord&)> forge;
    std::string reason;
  } cases[] = {
      {"relative path", [](auto& r) { r.path = "job.exe"; }, "its path is not a full path"},
      {"dot dot", [this](auto& r) { r.path = Home().string() + "/../../secret/x"; },
       "its path is not plain (a '.' or '..' part)"},
      {"empty part", [this](auto& r) { r.path = Home().string() + "//x"; }, "its path is not plain (an empty part)"},
      {"a link held", [](auto& r) { r.id = "0123456789abcdef"; }, "the held file cannot be opened: a link, not a regular file"},
      {"other names", [](auto& r) { r.id = "0123456789abcde0"; }, "the held file has other names"},
      {"bytes not those held", [](auto& r) { r.sha256 = std::string(64, '0'); },
       "the held file's bytes are not those recorded"},
      {"another folder", [this](auto& r) { r.folder = Secret().string() + "/"; },
       "its folder is not the one it was found in; name a folder with --restore-to"},
      {"no owner", [](auto& r) { r.owner = {}; },
       "recorded without its owner and folder; name a folder with --restore-to"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cli::QuarantineRecord forged = good;
    forged.mode = 06777;
    c.forge(forged);
    {
      std::ofstream manifest(Held() / cli::kManifestName, std::ios::binary | std::ios::trunc);
      manifest << cli::ManifestLine(forged, cli::NameEncoding::kBytes);
    }
    const Run run = Vkt({"--restore", "q"});
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.out, forged.path + ": Not restored (" + c.reason + ").\n");
    EXPECT_FALSE(fs::exists(Home() / "a.exe"));
    EXPECT_EQ(std::distance(fs::directory_iterator(Secret()), fs::directory_iterator()), 1);
    EXPECT_EQ(StatOf(Secret() / "shadow").st_mode & 07777, 0640u);
  }
  // An id that names the manifest, or a path, is no record at all.
  for (const char* id : {"manifest.jsonl", "../secret/shadow", "0123456789ABCDEF"}) {
    cli::QuarantineRecord forged = good;
    forged.id = id;
    std::ofstream(Held() / cli::kManifestName, std::ios::binary | std::ios::trunc)
        << cli::ManifestLine(forged, cli::NameEncoding::kBytes);
    const Run run = Vkt({"--restore", "q"});
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.err, "vkt-scan: q: line 1 of the manifest is not a record; left as it is\n");
  }
}

// Swaps at the os seam, at the worst moment: just before the rename or
// unlink, the user's file is renamed away and a link to a root file put in
// its place.
class SwappingFileSystem : public os::PosixFileSystem {
 public:
  explicit SwappingFileSystem(fs::path victim) : victim_(std::move(victim)) {}
  // A walk reaches every file through the folders it opens.
  os::Result<std::shared_ptr<os::Folder>> OpenFolder(const std::string& folder) override {
    os::Result<std::shared_ptr<os::Folder>> opened = PosixFileSystem::OpenFolder(folder);
    if (!opened) return opened;
    return std::shared_ptr<os::Folder>(std::make_shared<Folder>(std::move(*opened), folder, victim_));
  }

 private:
  class Swapped : public os::File {
   public:
    Swapped(std::unique_ptr<os::File> file, fs::path path, fs::path victim)
        : file_(std::move(file)), path_(std::move(path)), victim_(std::move(victim)) {}
    os::Result<int> ReadAt(std::uint64_t offset, void* buffer, int count) override {
      return file_->ReadAt(offset, buffer, count);
    }
    os::Result<os::FileFacts> Facts() override { return file_->Facts(); }
    os::Result<os::FileIdentity> Identity() override { return file_->Identity(); }
    os::Status MakeInert() override { return file_->MakeInert(); }
    os::Status Remove() override {
      Swap();
      return file_->Remove();
    }
    os::Result<os::Renamed> MoveInto(os::OwnFolder& folder, const std::string& name) override {
      Swap();
      return file_->MoveInto(folder, name);
    }

   private:
    void Swap() {
      const fs::path aside = path_.parent_path() / "aside";
      const bool swapped = AsNobody([&] {
        return ::rename(path_.c_str(), aside.c_str()) == 0 && ::symlink(victim_.c_str(), path_.c_str()) == 0;
      });
      EXPECT_TRUE(swapped);
    }
    std::unique_ptr<os::File> file_;
    fs::path path_, victim_;
  };
  class Listing : public os::FolderListing {
   public:
    Listing(std::unique_ptr<os::FolderListing> listing, std::string folder, fs::path victim)
        : listing_(std::move(listing)), folder_(std::move(folder)), victim_(std::move(victim)) {}
    bool Next(os::FolderEntry& entry) override { return listing_->Next(entry); }
    os::Result<std::unique_ptr<os::File>> Open(const os::FolderEntry& entry) override {
      os::Result<std::unique_ptr<os::File>> file = listing_->Open(entry);
      if (!file) return file;
      return std::unique_ptr<os::File>(std::make_unique<Swapped>(std::move(*file), fs::path(folder_) / entry.name, victim_));
    }
    os::FolderId Id() const override { return listing_->Id(); }

   private:
    std::unique_ptr<os::FolderListing> listing_;
    std::string folder_;
    fs::path victim_;
  };
  class Folder : public os::Folder {
   public:
    Folder(std::shared_ptr<os::Folder> folder, std::string path, fs::path victim)
        : folder_(std::move(folder)), path_(std::move(path)), victim_(std::move(victim)) {}
    os::Result<std::unique_ptr<os::FolderListing>> List() override {
      os::Result<std::unique_ptr<os::FolderListing>> listing = folder_->List();
      if (!listing) return listing;
      return std::unique_ptr<os::FolderListing>(std::make_unique<Listing>(std::move(*listing), path_, victim_));
    }
    os::Result<std::shared_ptr<os::Folder>> OpenFolder(const std::string& name) override {
      os::Result<std::shared_ptr<os::Folder>> opened = folder_->OpenFolder(name);
      if (!opened) return opened;
      return std::shared_ptr<os::Folder>(std::make_shared<Folder>(std::move(*opened), path_ + name + "/", victim_));
    }
    os::Result<std::unique_ptr<os::File>> OpenFile(const std::string& name) override { return folder_->OpenFile(name); }
    os::Result<os::FolderEntry> Lookup(const std::string& name) override { return folder_->Lookup(name); }
    os::Result<os::FolderId> Id() override { return folder_->Id(); }
    os::Result<std::string> ExactId() override { return folder_->ExactId(); }

   private:
    std::shared_ptr<os::Folder> folder_;
    std::string path_;  // ends in the separator
    fs::path victim_;
  };
  fs::path victim_;
};

TEST_F(AttackTest, ALinkSwappedInBeforeTheMoveOrRemovalIsPutBack) {
  for (const std::string& action : {std::string("--move"), std::string("--remove")}) {
    SCOPED_TRACE(action);
    PlantEvil(Home() / "a.exe", 0644);
    SwappingFileSystem swapping(Secret() / "shadow");
    std::vector<std::string> args = {action};
    if (action == "--move") args.push_back("q");
    args.push_back("tree");
    const Run run = Vkt(args, &swapping);
    const std::string verb = action == "--move" ? "moved" : "removed";
    EXPECT_EQ(run.out, "tree/home/a.exe: Trojan A FOUND\ntree/home/a.exe: Not " + verb +
                           " (the name no longer names the file that was checked).\n");
    // The link is back at the name, the root file untouched, the user's
    // file kept aside, nothing held.
    EXPECT_TRUE(fs::is_symlink(Home() / "a.exe"));
    EXPECT_EQ(Read(Home() / "aside"), kEvil);
    EXPECT_EQ(StatOf(Secret() / "shadow").st_mode & 07777, 0640u);
    EXPECT_EQ(StatOf(Secret() / "shadow").st_uid, 0u);
    EXPECT_EQ(Read(Secret() / "shadow"), "root:secret\n");
    if (action == "--move") {
      EXPECT_EQ(std::distance(fs::directory_iterator(Held()), fs::directory_iterator()), 0);
    }
    fs::remove(Home() / "a.exe");
    fs::remove(Home() / "aside");
  }
}

// The real race: the user exchanges the file and a link to a root file in
// a loop while root scans. Whatever the scan says is true: a file said to be
// moved is held as the checked bytes, a file said to be removed is gone,
// and the root file never changes.
TEST_F(AttackTest, ARenameExchangeLoopNeverWins) {
  PlantEvil(Home() / "a.exe", 0644);
  ASSERT_TRUE(AsNobody([&] { return ::symlink((Secret() / "shadow").c_str(), (Home() / "b.exe").c_str()) == 0; }));
  const std::string a = (Home() / "a.exe").string(), b = (Home() / "b.exe").string();
  int moved = 0, refused = 0;
  {
    fakes::NobodyLoop swap([&] { ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE); });
    for (int scan = 0; scan < 150; ++scan) {
      const bool removing = scan % 2 == 1;
      const Run run = removing ? Vkt({"--remove", "tree"}) : Vkt({"--move", "q", "tree"});
      const bool done = run.out.find(removing ? ": Removed." : ": Moved to ") != std::string::npos;
      moved += done;
      refused += run.out.find("Not ") != std::string::npos;
      if (done && !removing) {
        // Held as the checked bytes, a regular file of root's.
        for (const auto& entry : fs::directory_iterator(Held())) {
          if (entry.path().filename() == cli::kManifestName) continue;
          EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(entry.path()))) << entry.path();
          EXPECT_EQ(Read(entry.path()), kEvil);
          fs::remove(entry.path());
        }
      }
      if (done) {
        // Gone from the user's folder, under either name: plant it again.
        for (const fs::path& name : {Home() / "a.exe", Home() / "b.exe"})
          EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(name)) && Read(name) == kEvil) << run.out;
        const fs::path free = fs::is_symlink(Home() / "a.exe") ? Home() / "b.exe" : Home() / "a.exe";
        PlantEvil(free, 0644);
      }
      ASSERT_EQ(Read(Secret() / "shadow"), "root:secret\n");
      ASSERT_EQ(StatOf(Secret() / "shadow").st_mode & 07777, 0640u);
    }
  }
  RecordProperty("done", moved);
  RecordProperty("refused", refused);
}

// The folder the run opened is the one used, whatever its name names later.
TEST_F(AttackTest, TheQuarantineFolderIsUsedAsOpenedNotByName) {
  // The parent of the quarantine folder is the user's.
  const fs::path parent = base_ / "shared";
  fs::create_directory(parent);
  fakes::GiveToNobody(parent);
  fs::create_directory(parent / "q", base_);
  fs::permissions(parent / "q", fs::perms(0700));
  PlantEvil(Home() / "a.exe", 0644);

  os::PosixFileSystem files;
  os::Result<std::unique_ptr<cli::Quarantine>> quarantine = cli::Quarantine::Open(files, (parent / "q").string(), false);
  ASSERT_TRUE(quarantine.ok()) << quarantine.reason();
  ASSERT_TRUE(AsNobody([&] {
    return ::rename((parent / "q").c_str(), (parent / "old").c_str()) == 0 &&
           ::symlink(Secret().c_str(), (parent / "q").c_str()) == 0;
  }));
  os::Result<std::unique_ptr<os::File>> file = files.OpenShared((Home() / "a.exe").string());
  ASSERT_TRUE(file.ok());
  const cli::Taken taken = (*quarantine)->Take(**file, (Home() / "a.exe").string(), "Trojan A", 1, "VKT.dat");
  ASSERT_TRUE(taken.status.ok()) << taken.status.reason();
  EXPECT_EQ(taken.warning, "");
  EXPECT_EQ(Read(parent / "old" / kEvilId), kEvil);
  EXPECT_TRUE(fs::exists(parent / "old" / cli::kManifestName));
  EXPECT_EQ(std::distance(fs::directory_iterator(Secret()), fs::directory_iterator()), 1);
}

// A restore forgets its records under the folder's lock, re-reading the
// manifest there: a record another run appended meanwhile stays.
TEST_F(AttackTest, ForgettingKeepsRecordsAppendedMeanwhile) {
  PlantEvil(Home() / "a.exe", 0644);
  ASSERT_EQ(Vkt({"--move", "q", "tree"}).code, 1);
  os::PosixFileSystem files;
  auto restoring = cli::Quarantine::Open(files, Held().string(), false);
  ASSERT_TRUE(restoring.ok());
  std::vector<int> bad;
  const auto records = (*restoring)->Records(bad);
  ASSERT_TRUE(records.ok());
  ASSERT_EQ(records->size(), 1u);

  // Another run moves a file in between the read and the forgetting.
  ASSERT_TRUE(AsNobody([&] { return PlantAsNobody(Home() / "b.exe", "MZ TROJ other", 0644); }));
  ASSERT_EQ(Vkt({"--move", "q", "tree"}).code, 1);
  ASSERT_EQ(Manifest().size(), 2u);

  ASSERT_TRUE((*restoring)->Restore((*records)[0]).ok());
  ASSERT_TRUE((*restoring)->Forget({(*records)[0].id}).ok());
  const std::vector<cli::QuarantineRecord> left = Manifest();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].path, (Home() / "b.exe").string());
}

// A line a full disk cut short is cut off before the next record, which
// stays readable.
TEST_F(AttackTest, AnUnfinishedLineNeverHidesTheNextRecord) {
  fs::create_directory(Held());
  fs::permissions(Held(), fs::perms(0700));
  fakes::Write(Held() / cli::kManifestName, "{\"id\": \"00000000000000");
  PlantEvil(Home() / "a.exe", 0644);
  const Run run = Vkt({"--move", "q", "tree"});
  EXPECT_EQ(run.err, "");
  const std::vector<cli::QuarantineRecord> records = Manifest();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].id, kEvilId);
}

TEST_F(AttackTest, AFullDiskLeavesOnlyWholeLines) {
  fakes::SmallVolume volume(base_ / "vol", "64k");
  if (!volume.Mounted()) GTEST_SKIP() << "cannot mount a small volume here";
  const fs::path held = volume.Path() / "q";
  PlantEvil(Home() / "a.exe", 0644);
  ASSERT_EQ(Vkt({"--move", held.string(), "tree"}).code, 1);
  // Fill the volume to its last bytes: the next record cannot be written whole.
  {
    std::ofstream filler(volume.Path() / "filler", std::ios::binary);
    const std::string block(512, 'x');
    while (filler.write(block.data(), block.size())) filler.flush();
  }
  for (int i = 0; i < 4; ++i) {
    std::ofstream(volume.Path() / ("f" + std::to_string(i)), std::ios::binary) << std::string(1, 'x');
  }
  ASSERT_TRUE(AsNobody([&] { return PlantAsNobody(Home() / "b.exe", "MZ TROJ " + std::string(3000, 'b'), 0644); }));
  const Run full = Vkt({"--move", held.string(), "tree"});
  EXPECT_EQ(full.code, 1);
  // Room again: the next record is whole, and every line reads.
  fs::remove(volume.Path() / "filler");
  ASSERT_TRUE(AsNobody([&] { return PlantAsNobody(Home() / "c.exe", "MZ TROJ c", 0644); }));
  ASSERT_EQ(Vkt({"--move", held.string(), "tree"}).code, 1);
  const std::string manifest = Read(held / cli::kManifestName);
  ASSERT_FALSE(manifest.empty());
  EXPECT_EQ(manifest.back(), '\n');
  std::istringstream lines(manifest);
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    cli::QuarantineRecord record;
    EXPECT_TRUE(cli::ParseManifestLine(line, cli::NameEncoding::kBytes, record)) << line;
  }
  EXPECT_GE(count, 2);
  const Run listed = Vkt({"--quarantined", held.string()});
  EXPECT_EQ(listed.code, 0);
  EXPECT_EQ(listed.err, "");
}

// A file with another name the user keeps is held as a copy of the checked
// bytes, and the finding says so; what the user does to the other name
// later changes nothing held.
TEST_F(AttackTest, AFileWithOtherNamesIsHeldAsACopy) {
  PlantEvil(Home() / "a.exe", 0755);
  ASSERT_TRUE(AsNobody([&] { return ::link((Home() / "a.exe").c_str(), (Home() / "keep").c_str()) == 0; }));
  const Run run = Vkt({"--move", "q", "tree/home/a.exe"});
  EXPECT_EQ(run.out, "tree/home/a.exe: Trojan A FOUND\ntree/home/a.exe: Moved to q/" + kEvilId +
                         " (a copy; 1 other names still hold these bytes).\n");
  EXPECT_FALSE(fs::exists(Home() / "a.exe"));
  const struct stat held = StatOf(Held() / kEvilId);
  EXPECT_EQ(held.st_nlink, 1u);
  EXPECT_EQ(held.st_uid, 0u);
  EXPECT_EQ(held.st_mode & 07777, 0400u);
  EXPECT_NE(held.st_ino, StatOf(Home() / "keep").st_ino);
  ASSERT_TRUE(AsNobody([&] { return std::ofstream(Home() / "keep", std::ios::trunc) << "changed", true; }));
  EXPECT_EQ(Read(Held() / kEvilId), kEvil);

  fs::remove(Held() / kEvilId);
  fs::remove(Held() / cli::kManifestName);
  PlantEvil(Home() / "b.exe", 0755);
  ASSERT_TRUE(AsNobody([&] { return ::link((Home() / "b.exe").c_str(), (Home() / "keep2").c_str()) == 0; }));
  const Run json = Vkt({"--json", "--move", "q", "tree/home/b.exe"});
  EXPECT_NE(json.out.find(", \"to\": \"q/" + kEvilId + "\", \"copy\": true, \"other_names\": 1}"), std::string::npos)
      << json.out;
}

// Large files stay where they are, unread; identical copies get their own
// names one after another, each in one step, and a later run goes on after
// them.
TEST_F(AttackTest, MovesEndInBoundedTime) {
  PlantEvil(Home() / "big.exe", 0644);
  ASSERT_TRUE(AsNobody([&] { return ::truncate((Home() / "big.exe").c_str(), 4096) == 0; }));
  const Run big = Vkt({"--move", "q", "--move-limit", "2K", "tree"});
  EXPECT_EQ(big.code, 1);
  EXPECT_EQ(big.out, "tree/home/big.exe: Trojan A FOUND\ntree/home/big.exe: Not moved (larger than the move limit of 2K).\n");
  EXPECT_TRUE(fs::exists(Home() / "big.exe"));
  fs::remove(Home() / "big.exe");

  for (int i = 0; i < 40; ++i) PlantEvil(Home() / ("c" + std::to_string(i) + ".exe"), 0644);
  ASSERT_EQ(Vkt({"--move", "q", "tree"}).code, 1);
  PlantEvil(Home() / "later.exe", 0644);
  const Run later = Vkt({"--move", "q", "tree"});
  EXPECT_EQ(later.out, "tree/home/later.exe: Trojan A FOUND\ntree/home/later.exe: Moved to q/" + kEvilId + "-41.\n");
  std::set<std::string> ids;
  for (const cli::QuarantineRecord& record : Manifest()) ids.insert(record.id);
  EXPECT_EQ(ids.size(), 41u);
  EXPECT_EQ(ids.count(kEvilId), 1u);
  EXPECT_EQ(ids.count(kEvilId + "-40"), 1u);
}

// A sparse file crosses volumes sparse, and its copy is checked whole.
TEST_F(AttackTest, ASparseFileStaysSparseAcrossVolumes) {
  fakes::SmallVolume volume(base_ / "vol", "8m");
  if (!volume.Mounted()) GTEST_SKIP() << "cannot mount a small volume here";
  PlantEvil(Home() / "sparse.exe", 0644);
  // Far larger than the volume: only a sparse copy fits.
  ASSERT_TRUE(AsNobody([&] { return ::truncate((Home() / "sparse.exe").c_str(), 64 << 20) == 0; }));
  const fs::path held = volume.Path() / "q";
  const Run run = Vkt({"--move", held.string(), "tree"});
  ASSERT_EQ(run.out.find("tree/home/sparse.exe: Moved to " + held.string() + "/"), run.out.find('\n') + 1) << run.out;
  EXPECT_FALSE(fs::exists(Home() / "sparse.exe"));
  const std::string id = run.out.substr(run.out.rfind('/') + 1, 16);
  const struct stat copy = StatOf(held / id);
  EXPECT_EQ(copy.st_size, 64 << 20);
  EXPECT_LT(copy.st_blocks * 512, 1 << 20);
}

TEST(RestorePath, OnlyPlainFullPathsAreRestoredTo) {
  struct Case {
    std::string path;
    bool windows;
    std::string problem;
  } cases[] = {
      {"/srv/a.exe", false, ""},
      {"/a", false, ""},
      {"a.exe", false, "its path is not a full path"},
      {"/srv/../etc/x", false, "its path is not plain (a '.' or '..' part)"},
      {"/srv/./x", false, "its path is not plain (a '.' or '..' part)"},
      {"/srv//x", false, "its path is not plain (an empty part)"},
      {"/srv/x/", false, "its path is not plain (an empty part)"},
      {"C:\\Users\\a.exe", true, ""},
      {"\\\\?\\C:\\a.exe", true, "its path is not a drive-letter path (a device or network path)"},
      {"\\\\.\\C:\\a.exe", true, "its path is not a drive-letter path (a device or network path)"},
      {"\\\\host\\share\\a.exe", true, "its path is not a drive-letter path (a device or network path)"},
      {"C:\\dir\\NUL", true, "its path names a device"},
      {"C:\\dir\\com1.txt", true, "its path names a device"},
      {"C:\\dir\\CON .exe", true, "its path names a device"},
      {"C:\\dir\\LPT\xC2\xB9", true, "its path names a device"},
      {"C:\\dir\\COM10", true, ""},
      {"C:\\dir\\file:stream", true, "its path is not plain (a stream or a wildcard)"},
      {"C:\\a\\b\\..\\..\\x", true, "its path is not plain (a '.' or '..' part)"},
      {"C:\\dir.\\x", true, "its path has a part that ends in a dot or blank"},
      {"C:\\dir\\x ", true, "its path has a part that ends in a dot or blank"},
      {"C:relative", true, "its path is not a full drive-letter path"},
      {"x.exe", true, "its path is not a full drive-letter path"},
      {"C:\\a/b", true, "its path is not plain (a '/' in it)"},
  };
  for (const Case& c : cases) EXPECT_EQ(cli::RestorePathProblem(c.path, c.windows), c.problem) << c.path;

  // Found under the long-path forms, recorded as a user writes them.
  EXPECT_EQ(cli::RecordedPath("\\\\?\\C:\\a\\x.exe", true), "C:\\a\\x.exe");
  EXPECT_EQ(cli::RecordedPath("\\\\?\\UNC\\host\\share\\x.exe", true), "\\\\host\\share\\x.exe");
  EXPECT_EQ(cli::RecordedPath("\\\\?\\Volume{1}\\x.exe", true), "\\\\?\\Volume{1}\\x.exe");
  EXPECT_EQ(cli::RecordedPath("/srv/\\\\?\\C:\\x", false), "/srv/\\\\?\\C:\\x");
}

}  // namespace
