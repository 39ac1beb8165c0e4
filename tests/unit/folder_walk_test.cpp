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
      // Any program may mark its own file offline; only the file system sets
      // the recall attributes.
      {"offline file", "o.exe", os::kAttributeOffline, 0, true, false},
      {"pipe, socket or device", "p.exe", os::kAttributeDevice, 0, false, false},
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
  std::vector<std::string> visits, unreadable;
  bool KeepWalking() override { return true; }
  engine::FileSelection SelectionFor(const std::string&) override { return engine::FileSelection::kProgramFiles; }
  void VisitFile(const std::string& path, const os::FolderEntry& entry, os::FolderListing& folder) override {
    const bool opened = engine::MayOpen(entry) && folder.Open(entry).ok();
    visits.push_back(path + (opened ? "" : " (not opened)"));
  }
  void FolderUnreadable(const std::string& folder, const os::Status& why) override {
    unreadable.push_back(folder + ": " + why.reason());
  }
};

// The walk one folder at a time, as threads that share its folders take
// them: here one thread, last in first out, which is the walk's own order.
bool WalkOneAtATime(os::FileSystem& files, const std::string& root, engine::FolderVisitor& visitor) {
  std::vector<engine::PendingFolder> pending{engine::RootFolder(root)}, subfolders;
  while (!pending.empty()) {
    const engine::PendingFolder folder = std::move(pending.back());
    pending.pop_back();
    subfolders.clear();
    if (!engine::WalkOneFolder(files, folder, visitor, subfolders)) return false;
    pending.insert(pending.end(), std::make_move_iterator(subfolders.rbegin()),
                   std::make_move_iterator(subfolders.rend()));
  }
  return true;
}

using Walk = bool (*)(os::FileSystem&, const std::string&, engine::FolderVisitor&);
bool WalkWholeTree(os::FileSystem& files, const std::string& root, engine::FolderVisitor& visitor) {
  return engine::WalkFolderTree(files, root, visitor);
}

const std::vector<std::pair<const char*, Walk>> kWalks = {{"whole tree", WalkWholeTree},
                                                          {"one folder at a time", WalkOneAtATime}};

TEST(FolderWalk, SkipsLinksWalksOtherReparseFoldersAndOpensNoPlaceholder) {
  for (const auto& [how, walk_tree] : kWalks) {
    SCOPED_TRACE(how);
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

    Recorder walk;
    EXPECT_TRUE(walk_tree(files, "D:\\", walk));
    EXPECT_EQ(walk.visits, (std::vector<std::string>{
                               "D:\\top.exe",
                               "D:\\linked.exe (not opened)",
                               "D:\\OneDrive\\here.exe",
                               "D:\\OneDrive\\online-only.exe (not opened)",
                               "D:\\OneDrive\\offline.exe",
                               "D:\\z\\last.exe",
                           }));
    EXPECT_EQ(walk.unreadable, std::vector<std::string>{"D:\\locked\\: Access denied"});
    EXPECT_EQ(files.listed, (std::vector<std::string>{"D:\\", "D:\\OneDrive\\", "D:\\locked\\", "D:\\z\\"}));
    EXPECT_EQ(files.opened, (std::vector<std::string>{"D:\\top.exe", "D:\\OneDrive\\here.exe",
                                                      "D:\\OneDrive\\offline.exe", "D:\\z\\last.exe"}));
  }
}

// Folders that lead back up the tree without being marked as links (as a
// link on the Linux side of a drive under Wine is listed), and folders of
// different file systems whose listing ids coincide.
TEST(FolderWalk, NeverEntersAFolderOnItsOwnPathAndNeverTakesTwoFoldersForOne) {
  struct Case {
    const char* name;
    bool shared_ids;  // the listing's ids cannot tell file systems apart
    std::uint32_t loop_attributes;
    std::vector<std::string> visits;
  };
  const std::vector<Case> cases = {
      {"exact ids", false, kDir, {"D:\\a\\x.exe", "D:\\a\\m\\y.exe"}},
      {"ids shared, loop through a reparse point", true, kReparse, {"D:\\a\\x.exe", "D:\\a\\m\\y.exe"}},
  };
  for (const Case& c : cases)
    for (const auto& [how, walk_tree] : kWalks) {
      SCOPED_TRACE(c.name + std::string(", ") + how);
      fakes::MemoryFileSystem files;
      files.AddFile("D:\\a\\x.exe", "MZ");
      files.AddFolder("D:\\a\\loop", c.loop_attributes);  // leads to D:\a\ again
      files.AddFolder("D:\\a\\up", c.loop_attributes);    // leads to D:\ again
      files.AddFile("D:\\a\\m\\y.exe", "MZ");             // another file system, mounted here
      files.same_as["D:\\a\\loop\\"] = "D:\\a\\";
      files.same_as["D:\\a\\up\\"] = "D:\\";
      if (c.shared_ids) {
        // As under Wine: the mounted folder's number equals the folder above.
        files.shared_ids["D:\\"] = 1;
        files.shared_ids["D:\\a\\"] = 1;
        files.shared_ids["D:\\a\\m\\"] = 1;
      }
      Recorder walk;
      EXPECT_TRUE(walk_tree(files, "D:\\", walk));
      EXPECT_EQ(walk.visits, c.visits);
      EXPECT_EQ(files.listed,
                (std::vector<std::string>{"D:\\", "D:\\a\\", "D:\\a\\loop\\", "D:\\a\\up\\", "D:\\a\\m\\"}));
    }
}

// What the walk lists it opens by name inside the folder it listed: a
// folder swapped for a link after the listing leads nowhere.
TEST(FolderWalk, NeverEntersAFolderSwappedForALinkAfterTheListing) {
  for (const auto& [how, walk_tree] : kWalks) {
    SCOPED_TRACE(how);
    fakes::MemoryFileSystem files;
    files.AddFile("D:\\tree\\d\\sub\\a.exe", "MZ");
    files.AddFile("D:\\victim\\v.exe", "MZ");
    files.after_listing = [&](const std::string& folder) {
      if (folder != "D:\\tree\\d\\") return;
      for (auto& node : files.folders["D:\\tree\\d\\"])
        if (node.entry.name == "sub") {
          node.entry.attributes = kDir | kReparse;
          node.entry.reparse_tag = os::kReparseTagSymlink;
        }
      files.same_as["D:\\tree\\d\\sub\\"] = "D:\\victim\\";
    };
    Recorder walk;
    EXPECT_TRUE(walk_tree(files, "D:\\tree\\", walk));
    EXPECT_EQ(walk.visits, std::vector<std::string>{});
    EXPECT_EQ(walk.unreadable, std::vector<std::string>{"D:\\tree\\d\\sub\\: a link, not a folder"});
  }
}

// D:\ with `depth` levels of "a" below it; every level has a folder "b"
// beside "a" holding f.exe, so that every level waits on the walk's way
// down with a sub-folder still to open.
std::string DeepAndWide(fakes::MemoryFileSystem& files, int depth) {
  std::string level = "D:\\";
  for (int i = 0; i <= depth; ++i) {
    if (i < depth) files.AddFolder(level + "a");
    files.AddFile(level + "b\\f.exe", "MZ");
    if (i < depth) level += "a\\";
  }
  return level;
}

TEST(FolderWalk, HoldsFewFoldersOpenOnADeepAndWideTree) {
  for (const auto& [how, walk_tree] : kWalks) {
    SCOPED_TRACE(how);
    fakes::MemoryFileSystem files;
    constexpr int kDepth = 1000;
    DeepAndWide(files, kDepth);
    Recorder walk;
    EXPECT_TRUE(walk_tree(files, "D:\\", walk));
    EXPECT_EQ(walk.visits.size(), kDepth + 1u);
    EXPECT_EQ(walk.unreadable, std::vector<std::string>{});
    // The bound, the walk's first folder, and the folder being listed with
    // the one it lies in.
    EXPECT_LE(files.most_live_folders, static_cast<int>(engine::kHeldFolders) + 3);
    EXPECT_EQ(files.live_folders, 0);
    // Each "a" and "b" opened once, and the closed ones again a few times
    // each, not once per level below them (some 9,000 opens).
    EXPECT_LE(files.folder_opens, 5 * kDepth);
  }
}

// A folder closed on the way down is opened again by name on the way back
// up, and believed only when it is the folder that was listed.
TEST(FolderWalk, AFolderReplacedWhileItWasClosedIsNotWalked) {
  for (const auto& [how, walk_tree] : kWalks) {
    SCOPED_TRACE(how);
    fakes::MemoryFileSystem files;
    const std::string deepest = DeepAndWide(files, 100);
    files.AddFile("E:\\other\\b\\elsewhere.exe", "MZ");
    files.AddFolder("E:\\other\\a");
    const std::string fifth = "D:\\a\\a\\a\\a\\a\\";
    files.after_listing = [&](const std::string& folder) {
      if (folder == deepest) files.same_as[fifth] = "E:\\other\\";
    };
    Recorder walk;
    EXPECT_TRUE(walk_tree(files, "D:\\", walk));
    // The fifth level was closed on the way down (an odd depth goes
    // first) and is refused when it is opened again; every other level's
    // file is found, and nothing of the folder that took its place.
    EXPECT_EQ(walk.visits.size(), 100u);
    for (const std::string& visit : walk.visits) EXPECT_EQ(visit.find("elsewhere"), std::string::npos) << visit;
    EXPECT_EQ(walk.unreadable, std::vector<std::string>{fifth + "b\\: the folder changed while it was walked"});
  }
}

}  // namespace
