#include <gtest/gtest.h>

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
    while (entries->Next(entry)) {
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
                                   {"dirlink", link}}));
  EXPECT_EQ(List(folder + "empty/"), (Listing{{".", dir}, {"..", dir}}));
  EXPECT_EQ(files.List(folder + "missing/"), nullptr);
  EXPECT_EQ(files.LastFailure(), "No such file or directory");
  EXPECT_EQ(files.List(folder + "a.exe/"), nullptr);
  EXPECT_EQ(files.LastFailure(), "Not a directory");
}

TEST_F(PosixFiles, RemoveRefusesWhatDeleteFileRefuses) {
  Make("a.exe");
  MakeReadOnly("ro.exe");
  fs::create_directory(system.Folder() / "x.exe");
  fs::create_symlink(system.Folder() / "a.exe", system.Folder() / "link.exe");

  EXPECT_FALSE(files.Remove(folder + "ro.exe"));  // even for root
  EXPECT_TRUE(fs::exists(system.Folder() / "ro.exe"));
  EXPECT_FALSE(files.Remove(folder + "x.exe"));
  EXPECT_TRUE(fs::is_directory(system.Folder() / "x.exe"));
  EXPECT_FALSE(files.Remove(folder + "missing.exe"));
  EXPECT_TRUE(files.Remove(folder + "link.exe"));
  EXPECT_TRUE(fs::exists(system.Folder() / "a.exe"));
  EXPECT_TRUE(files.Remove(folder + "a.exe"));
  EXPECT_FALSE(fs::exists(system.Folder() / "a.exe"));
}

TEST_F(PosixFiles, OpenSharedReadsFilesOnly) {
  Make("a.exe", "0123456789");
  fs::create_directory(system.Folder() / "x.exe");
  EXPECT_EQ(files.OpenShared(folder + "x.exe"), nullptr);
  EXPECT_EQ(files.LastFailure(), "Is a directory");
  EXPECT_EQ(files.OpenShared(folder + "missing.exe"), nullptr);
  EXPECT_EQ(files.LastFailure(), "No such file or directory");

  auto file = files.OpenShared(folder + "a.exe");
  ASSERT_NE(file, nullptr);
  char buffer[8] = {};
  ASSERT_TRUE(file->Seek(7));
  EXPECT_EQ(file->Read(buffer, 8), 3);
  EXPECT_EQ(std::string(buffer, 3), "789");
  ASSERT_TRUE(file->Seek(0xFFFFFFFFu));  // past the end is allowed
  EXPECT_EQ(file->Read(buffer, 8), 0);
  ASSERT_TRUE(file->Seek(2));
  EXPECT_EQ(file->Read(buffer, 0), 0);
  EXPECT_EQ(file->Read(buffer, 2), 2);
  EXPECT_EQ(std::string(buffer, 2), "23");
}

TEST_F(PosixFiles, AppendAddsBytesUntranslated) {
  EXPECT_TRUE(files.Append(folder + "scan.log", "one\r\n"));
  EXPECT_TRUE(files.Append(folder + "scan.log", std::string("two\n\0\x1a", 6)));
  EXPECT_EQ(Bytes("scan.log"), std::string("one\r\ntwo\n\0\x1a", 11));

  fs::create_directory(system.Folder() / "dir");
  EXPECT_FALSE(files.Append(folder + "dir", "x"));
  MakeReadOnly("ro.log");
  EXPECT_FALSE(files.Append(folder + "ro.log", "x"));
  EXPECT_EQ(Bytes("ro.log"), "MZ");
  EXPECT_FALSE(files.Append(folder + "missing/scan.log", "x"));
}

}  // namespace
