// The walk's decisions from a listing's attributes and reparse tags: which
// entries are opened, which folders entered, on a file system in memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/FolderWalk.h"
#include "fakes/MemoryFileSystem.h"

namespace {

constexpr std::uint32_t kDir = os::kAttributeDirectory;
constexpr std::uint32_t kReparse = os::kAttributeReparsePoint;
constexpr std::uint32_t kCloudTag = 0x9000001A;  // a cloud-files placeholder: not a name surrogate
constexpr std::uint32_t kDedupTag = 0x80000013;  // data deduplication: not a name surrogate

struct Decision {
  const char* what;
  std::string name;
  std::uint32_t attributes;
  std::uint32_t tag;
  bool may_open, walks_into;
};

TEST(FolderWalkDecisions, ReparsePointsAndPlaceholders) {
  const std::vector<Decision> table = {
      {"plain file", "a.exe", 0, 0, true, false},
      {"read-only hidden system file", "a.exe", 0x07, 0, true, false},
      {"plain folder", "sub", kDir, 0, false, true},
      {"dot entries", ".", kDir, 0, false, false},
      {"", "..", kDir, 0, false, false},
      {"junction or mount point", "j", kDir | kReparse, os::kReparseTagMountPoint, false, false},
      {"symbolic link to a folder", "l", kDir | kReparse, os::kReparseTagSymlink, false, false},
      {"symbolic link to a file", "l.exe", kReparse, os::kReparseTagSymlink, false, false},
      {"cloud-synced folder", "OneDrive", kDir | kReparse, kCloudTag, false, true},
      {"deduplicated file", "d.exe", kReparse, kDedupTag, true, false},
      {"offline file", "o.exe", os::kAttributeOffline, 0, false, false},
      {"recall on open", "r.exe", os::kAttributeRecallOnOpen, 0, false, false},
      {"cloud file fetched on access", "c.exe", kReparse | os::kAttributeRecallOnDataAccess, kCloudTag, false,
       false},
      // The tag is read only where the attributes mark a reparse point.
      {"stale tag without the attribute", "s", kDir, os::kReparseTagMountPoint, false, true},
  };
  for (const Decision& d : table) {
    SCOPED_TRACE(d.what + std::string(" ") + d.name);
    const os::FolderEntry entry{d.name, "", d.attributes, d.tag};
    if (!(d.attributes & kDir)) {
      EXPECT_EQ(engine::MayOpen(entry), d.may_open);
    }
    EXPECT_EQ(engine::WalksInto(entry), d.walks_into);
  }
}

TEST(FolderWalkDecisions, ProgramFilesMatchLongOrShortName) {
  struct Case {
    std::string name, short_name;
    bool program;
  };
  const std::vector<Case> cases = {
      {"a.exe", "", true},          {"SETUP.EXE", "", true},         {"Mixed.ExE", "", true},
      {"a.b.exe", "AB~1.EXE", true}, {"a.exex", "A~1.EXE", true},     {"a.exe~", "A~2.EXE", true},
      {"a.exex", "", false},        {"noext", "", false},            {"a.exe.txt", "AEXE~1.TXT", false},
      {"троян.exe", "", true},      {"trailing.exe.", "TRAILI~1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(engine::Selects(engine::FileSelection::kProgramFiles, {c.name, c.short_name, 0, 0}), c.program);
  }
  const os::FolderEntry folder{"x.exe", "", kDir, 0};
  EXPECT_TRUE(engine::Selects(engine::FileSelection::kProgramFiles, folder));  // as "*.exe" finds it
  EXPECT_TRUE(engine::Selects(engine::FileSelection::kEveryEntry, folder));
  EXPECT_FALSE(engine::Selects(engine::FileSelection::kEveryFile, folder));
}

class Recorder : public engine::FolderVisitor {
 public:
  explicit Recorder(os::FileSystem& files) : files_(files) {}
  std::vector<std::string> visits, unreadable;
  bool KeepWalking() override { return true; }
  engine::FileSelection SelectionFor(const std::string&) override { return engine::FileSelection::kProgramFiles; }
  void VisitFile(const std::string& path, const os::FolderEntry& entry) override {
    const bool opened = engine::MayOpen(entry) && files_.OpenShared(path) != nullptr;
    visits.push_back(path + (opened ? "" : " (not opened)"));
  }
  void FolderUnreadable(const std::string& folder, const std::string& reason) override {
    unreadable.push_back(folder + ": " + reason);
  }

 private:
  os::FileSystem& files_;
};

TEST(FolderWalk, SkipsLinksWalksOtherReparseFoldersAndOpensNoPlaceholder) {
  fakes::MemoryFileSystem files;
  files.AddFile("D:\\top.exe", "MZ");
  files.AddFolder("D:\\loop", kReparse, os::kReparseTagMountPoint);
  files.AddFile("D:\\loop\\never.exe", "MZ");  // behind the junction: not reached through it
  files.AddFolder("D:\\link", kReparse, os::kReparseTagSymlink);
  files.AddFile("D:\\link\\never.exe", "MZ");
  files.AddFile("D:\\linked.exe", "", kReparse, os::kReparseTagSymlink);
  files.AddFolder("D:\\OneDrive", kReparse, kCloudTag);
  files.AddFile("D:\\OneDrive\\here.exe", "MZ");
  files.AddFile("D:\\OneDrive\\online-only.exe", "", kReparse | os::kAttributeRecallOnDataAccess, kCloudTag);
  files.AddFile("D:\\OneDrive\\offline.exe", "", os::kAttributeOffline);
  files.AddFolder("D:\\locked");
  files.unreadable["D:\\locked\\"] = "Access denied";
  files.AddFile("D:\\z\\last.exe", "MZ");

  Recorder walk(files);
  EXPECT_TRUE(engine::WalkFolderTree(files, "D:\\", walk));
  EXPECT_EQ(walk.visits, (std::vector<std::string>{
                             "D:\\top.exe",
                             "D:\\linked.exe (not opened)",
                             "D:\\OneDrive\\here.exe",
                             "D:\\OneDrive\\online-only.exe (not opened)",
                             "D:\\OneDrive\\offline.exe (not opened)",
                             "D:\\z\\last.exe",
                         }));
  EXPECT_EQ(walk.unreadable, std::vector<std::string>{"D:\\locked\\: Access denied"});
  EXPECT_EQ(files.listed, (std::vector<std::string>{"D:\\", "D:\\OneDrive\\", "D:\\locked\\", "D:\\z\\"}));
  EXPECT_EQ(files.opened, (std::vector<std::string>{"D:\\top.exe", "D:\\OneDrive\\here.exe", "D:\\z\\last.exe"}));
}

}  // namespace
