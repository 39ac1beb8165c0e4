#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "fakes/FakeOs.h"

namespace {

namespace fs = std::filesystem;
using Listing = std::map<std::string, std::uint32_t>;

class PosixFiles : public ::testing::Test {
 public:
  fakes::FakeSystem system;
  os::PosixFileSystem& files = system.files;
  std::string folder = system.FolderText();

  void Make(const std::string& name, const std::string& bytes = "MZ") {
    std::ofstream(system.Folder() / name, std::ios::binary) << bytes;
  }
  void MakeReadOnly(const std::string& name) {
    Make(name);
    fs::permissions(system.Folder() / name, fs::perms::owner_read | fs::perms::group_read);
  }
  std::string Bytes(const std::string& name) {
    std::ifstream in(system.Folder() / name, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
  }
  Listing List(const std::string& in) {
    Listing listing;
    auto entries = files.List(in);
    if (!entries) return listing;
    os::FolderEntry entry;
    while ((*entries)->Next(entry)) {
      EXPECT_EQ(entry.short_name, "") << entry.name;
      const std::uint32_t kind = entry.attributes | (entry.reparse_tag == os::kReparseTagSymlink ? 1u << 31 : 0);
      EXPECT_TRUE(listing.emplace(entry.name, kind).second) << "twice: " << entry.name;
    }
    return listing;
  }
};

TEST_F(PosixFiles, ListingGivesEveryEntryWithItsKind) {
  Make("a.exe");
  MakeReadOnly("ro.exe");
  fs::create_directory(system.Folder() / "x.exe");
  fs::create_symlink(system.Folder() / "a.exe", system.Folder() / "link.exe");
  fs::create_directory_symlink(system.Folder() / "x.exe", system.Folder() / "dirlink");
  fs::create_directory(system.Folder() / "empty");
  ASSERT_EQ(::mkfifo((folder + "pipe.exe").c_str(), 0644), 0);

  // Read-only is not looked up: nothing the walk decides needs it, and
  // Remove checks it itself. A link is a symbolic-link reparse point,
  // whatever it leads to.
  const std::uint32_t dir = os::kAttributeDirectory, link = os::kAttributeReparsePoint | 1u << 31;
  EXPECT_EQ(List(folder), (Listing{{".", dir},
                                   {"..", dir},
                                   {"a.exe", 0},
                                   {"ro.exe", 0},
                                   {"x.exe", dir},
                                   {"empty", dir},
                                   {"link.exe", link},
                                   {"dirlink", link},
                                   {"pipe.exe", os::kAttributeDevice}}));
  EXPECT_EQ(List(folder + "empty/"), (Listing{{".", dir}, {"..", dir}}));
  EXPECT_EQ(files.List(folder + "missing/").reason(), "No such file or directory");
  EXPECT_EQ(files.List(folder + "a.exe/").reason(), "Not a directory");
}

// Every kind of name a scanned folder may hold, opened as a check opens
// it: never waiting, never following a final link, regular files only.
TEST_F(PosixFiles, OpenSharedOpensRegularFilesOnlyAndNeverWaits) {
  Make("a.exe", "0123456789");
  fs::create_directory(system.Folder() / "x.exe");
  ASSERT_EQ(::mkfifo((folder + "pipe.exe").c_str(), 0644), 0);
  fs::create_symlink(system.Folder() / "a.exe", system.Folder() / "link.exe");
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"x.exe", "Is a directory"},
      {"missing.exe", "No such file or directory"},
      {"pipe.exe", "not a regular file"},
      {"link.exe", "a symbolic link, not a regular file"},
      {"a.exe/", "Is a directory"},
  };
  for (const auto& [name, reason] : refused) EXPECT_EQ(files.OpenShared(folder + name).reason(), reason) << name;

  auto file = files.OpenShared(folder + "a.exe");
  ASSERT_TRUE(file) << file.reason();
  char buffer[8] = {};
  EXPECT_EQ(*(*file)->ReadAt(7, buffer, 8), 3);
  EXPECT_EQ(std::string(buffer, 3), "789");
  EXPECT_EQ(*(*file)->ReadAt(0xFFFFFFFFu, buffer, 8), 0);  // past the end is allowed
  EXPECT_EQ(*(*file)->ReadAt(2, buffer, 0), 0);
  EXPECT_EQ(*(*file)->ReadAt(2, buffer, 2), 2);
  EXPECT_EQ(std::string(buffer, 2), "23");
}

// A file is deleted through what was opened, and only while its name in
// the folder it was opened in still names it.
TEST_F(PosixFiles, RemoveDeletesTheFileThatWasOpenedAndNothingElse) {
  struct Case {
    const char* name;
    std::function<void(PosixFiles&)> between;  // what happens between the check and the deletion
    std::string reason;                         // empty: deleted
    std::map<std::string, std::string> left;    // name -> bytes after the deletion
  };
  const std::vector<Case> cases = {
      {"nothing", [](PosixFiles&) {}, "", {{"keep.exe", "KEEP"}}},
      {"read-only", [](PosixFiles& t) { fs::permissions(t.system.Folder() / "a.exe", fs::perms::owner_read); },
       "Permission denied", {{"a.exe", "EVIL"}, {"keep.exe", "KEEP"}}},
      {"name replaced", [](PosixFiles& t) { fs::rename(t.system.Folder() / "keep.exe", t.system.Folder() / "a.exe"); },
       "the name no longer names the file that was checked", {{"a.exe", "KEEP"}}},
      {"name gone", [](PosixFiles& t) { fs::remove(t.system.Folder() / "a.exe"); }, "No such file or directory",
       {{"keep.exe", "KEEP"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator(system.Folder())) fs::remove_all(entry.path());
    Make("a.exe", "EVIL");
    Make("keep.exe", "KEEP");
    auto file = files.OpenShared(folder + "a.exe");
    ASSERT_TRUE(file) << file.reason();
    c.between(*this);
    EXPECT_EQ((*file)->Remove().reason(), c.reason);
    std::map<std::string, std::string> left;
    for (const auto& entry : fs::directory_iterator(system.Folder()))
      left[entry.path().filename().string()] = Bytes(entry.path().filename().string());
    EXPECT_EQ(left, c.left);
  }
}

// A move into quarantine renames the very file that was checked, under
// the rule of Remove (what arrived is put back when it is another file),
// and never over a file at the target.
TEST_F(PosixFiles, MoveIntoRenamesTheFileThatWasOpenedAndNothingElse) {
  struct Case {
    const char* name;
    std::function<void(PosixFiles&)> between;  // what happens between the check and the move
    std::string reason;                         // empty: moved
    std::map<std::string, std::string> left;    // name -> bytes after the move
  };
  const std::vector<Case> cases = {
      {"nothing", [](PosixFiles&) {}, "", {{"keep.exe", "KEEP"}, {"held", "EVIL"}}},
      {"read-only", [](PosixFiles& t) { fs::permissions(t.system.Folder() / "a.exe", fs::perms::owner_read); }, "",
       {{"keep.exe", "KEEP"}, {"held", "EVIL"}}},
      {"name replaced", [](PosixFiles& t) { fs::rename(t.system.Folder() / "keep.exe", t.system.Folder() / "a.exe"); },
       "the name no longer names the file that was checked", {{"a.exe", "KEEP"}}},
      {"target taken", [](PosixFiles& t) { t.Make("held", "MINE"); }, "File exists",
       {{"a.exe", "EVIL"}, {"keep.exe", "KEEP"}, {"held", "MINE"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator(system.Folder())) fs::remove_all(entry.path());
    Make("a.exe", "EVIL");
    Make("keep.exe", "KEEP");
    auto file = files.OpenShared(folder + "a.exe");
    ASSERT_TRUE(file) << file.reason();
    c.between(*this);
    auto into = files.OpenOwnFolder(folder, false);
    ASSERT_TRUE(into) << into.reason();
    const os::Result<os::Renamed> moved = (*file)->MoveInto(**into, "held");
    EXPECT_EQ(moved.reason(), c.reason);
    if (moved) {
      EXPECT_EQ(*moved, os::Renamed::kDone);
    }
    std::map<std::string, std::string> left;
    for (const auto& entry : fs::directory_iterator(system.Folder()))
      left[entry.path().filename().string()] = Bytes(entry.path().filename().string());
    EXPECT_EQ(left, c.left);
  }
}

// The folder a file was listed in may be swapped for another (a rename or
// a link) before the deletion: the deletion stays in the folder the file
// was opened in, and the other folder's file of the same name is kept.
TEST_F(PosixFiles, RemoveStaysInTheFolderTheFileWasOpenedIn) {
  fs::create_directory(system.Folder() / "hit");
  fs::create_directory(system.Folder() / "other");
  Make("hit/a.exe", "EVIL");
  Make("other/a.exe", "KEEP");
  auto listing = files.List(folder + "hit/");
  ASSERT_TRUE(listing) << listing.reason();
  os::FolderEntry entry;
  while ((*listing)->Next(entry) && entry.name != "a.exe") {
  }
  ASSERT_EQ(entry.name, "a.exe");
  auto file = (*listing)->Open(entry);
  ASSERT_TRUE(file) << file.reason();
  fs::rename(system.Folder() / "hit", system.Folder() / "moved");
  fs::create_directory_symlink(system.Folder() / "other", system.Folder() / "hit");
  EXPECT_TRUE((*file)->Remove().ok());
  EXPECT_EQ(Bytes("other/a.exe"), "KEEP");
  EXPECT_FALSE(fs::exists(system.Folder() / "moved" / "a.exe"));
}

}  // namespace
