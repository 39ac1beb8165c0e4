// A whole scan over a real folder tree: the walk, the "*.exe" search, the
// signature check at real offsets and auto kill, as one piece.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fakes/LibraryRecord.h"
#include "engine/HackerLibrary.h"
#include "forms/Cscanthread.h"
#include "os/posix/PosixFileSystem.h"
#include "settings/Options.h"
#include "ui/headless/HeadlessApplication.h"

namespace {

namespace fs = std::filesystem;

class ScanWalkTest : public ::testing::Test {
 protected:
  // Each test gets a fresh tree and handlers that record what the scan thread reports through form
  // messages.
  ScanWalkTest() {
    root_ = fs::temp_directory_path() / ("vkt-walk-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    // Found and kill-failed messages both record the entry index with the verdict and current
    // file. These are read from state when the message is handled, not when it was sent.
    form.HandleMessage(forms::WM_HACKER_FOUND, [this](std::uintptr_t, std::intptr_t i) {
      hits.push_back(std::to_string(i) + " " + state.Verdict + " " + state.CurrentFile);
    });
    form.HandleMessage(forms::WM_KILL_FAILED, [this](std::uintptr_t, std::intptr_t i) {
      hits.push_back(std::to_string(i) + " " + state.Verdict + " " + state.CurrentFile);
    });
    // Each scan is expected to send exactly one scan-over message.
    form.HandleMessage(forms::WM_SCAN_OVER, [this](std::uintptr_t, std::intptr_t) { ++scan_overs; });
  }
  ~ScanWalkTest() override {
    std::error_code ignored;
    // Owner permissions are added back across the tree first, so folders made read-only can still
    // be emptied; errors are ignored.
    for (auto& p : fs::recursive_directory_iterator(root_, ignored))
      fs::permissions(p.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root_, ignored);
  }

  std::string Path(const std::string& relative) const { return (root_ / relative).string(); }
  void Write(const std::string& relative, const std::string& bytes) {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative, std::ios::binary) << bytes;
  }
  void SetEntry(int i, const std::string& name, const std::string& signature, std::int16_t length,
                std::uint32_t offset) {
    unsigned char* image = library.MutableImage().data();
    // PutCount sets the stored entry count to i, so SetEntry(1, ...) leaves a library of exactly
    // one entry.
    fakes::PutCount(image, static_cast<std::int16_t>(i));
    fakes::PutEntry(image, i, {name, "", signature, length, offset});
  }
  void ScanFolder(const std::string& folder) {
    state.Kind = forms::kScanFolder;
    state.FolderPath = folder;
    // The thread works on the fixture's own state, library, options, file system, application and
    // form.
    forms::TScanThread thread({state, library, options, files, app, form});
    thread.Start();
    // PumpUntil delivers the form messages posted by the thread while it waits, so the handlers
    // run on the test thread. It fails if the thread never finishes.
    ASSERT_TRUE(app.PumpUntil([&] { return thread.Finished(); }));
  }

  fs::path root_;
  ui::HeadlessApplication app;
  ui::Form form{app, "MainForm", "Vekturon", 595, 440};
  forms::ScanState state;
  engine::HackerLibrary library;
  settings::Options options;
  os::PosixFileSystem files;
  std::vector<std::string> hits;
  int scan_overs = 0;
};

TEST_F(ScanWalkTest, ProgramFilesOfAnyLetterCaseDeepInTheTreeAreCheckedAndKilled) {
  const std::string padding(100, 'x');
  // A one-byte std::string is needed here, because a plain "\0" literal would give an empty
  // string.
  const std::string sig = "BD" + std::string("\0", 1);  // "BD" then NUL at offset 100
  std::string deep;
  // The 40 nested levels show the walk reaches far below the root.
  for (int level = 0; level < 40; ++level) deep += "d" + std::to_string(level) + "/";
  Write("SETUP.EXE", padding + sig + "tail");
  Write(deep + "tool.Exe", padding + sig);
  Write(deep + ".hidden.exe", padding + "BDX");   // the signature without its NUL
  Write("readme.exe.txt", padding + sig);         // not a program file
  Write("short.exe", std::string(101, 'x'));      // ends inside the read
  SetEntry(1, "Back Door", "BD", 3, 100);
  options.ScanFileType = 1;
  // With these options the hits end as Killed and their files are deleted, as the expectations
  // below show.
  options.Found = 2;
  ScanFolder(root_.string());

  // Four program files are counted: SETUP.EXE, tool.Exe, .hidden.exe and short.exe. readme.exe.txt
  // is not a program file.
  EXPECT_EQ(state.FilesScanned, 4);
  // Sorted because the walk order is not fixed.
  std::sort(hits.begin(), hits.end());
  // .hidden.exe has 'X' where the NUL must be, and short.exe ends at offset 101, before the 3-byte
  // signature. So only two hits.
  EXPECT_EQ(hits, (std::vector<std::string>{"1 Killed " + Path("SETUP.EXE"),
                                            "1 Killed " + Path(deep + "tool.Exe")}));
  EXPECT_FALSE(fs::exists(Path("SETUP.EXE")));
  EXPECT_TRUE(fs::exists(Path(deep + ".hidden.exe")));
  EXPECT_TRUE(fs::exists(Path("readme.exe.txt")));
  EXPECT_EQ(state.HitsFound, 2);
  EXPECT_EQ(scan_overs, 1);
}

TEST_F(ScanWalkTest, FolderGivenWithItsSeparatorIsWalkedWithADoubledOne) {
  Write("a.exe", "MZ");
  SetEntry(1, "Any", "MZ", 2, 0);
  options.ScanFileType = 1;
  ScanFolder(root_.string() + "/");
  // A folder given with its trailing separator gets another one appended, so paths read "//a.exe".
  EXPECT_EQ(hits, (std::vector<std::string>{"1 Found " + root_.string() + "//a.exe"}));
  EXPECT_EQ(state.CurrentFile, root_.string() + "//a.exe");
}

TEST_F(ScanWalkTest, DriveThatCannotBeSearchedYieldsNothingAndTheWalkGoesOn) {
  Write("open/in.exe", "MZ");
  options.ScanFileType = 1;
  state.Kind = forms::kScanDrives;
  // No search can open under a root that does not exist. That drive adds nothing, and the walk
  // goes on to the next root.
  state.DriveRoots[1] = Path("no-disc");  // like an empty drive: no search opens
  state.DriveRoots[2] = Path("open");
  forms::TScanThread thread({state, library, options, files, app, form});
  thread.Start();
  ASSERT_TRUE(app.PumpUntil([&] { return thread.Finished(); }));
  // Only in.exe is counted, and CurrentFile keeps the last file checked.
  EXPECT_EQ(state.FilesScanned, 1);
  EXPECT_EQ(state.CurrentFile, Path("open/in.exe"));
  // A drive scan sends one scan-over for all its drives together.
  EXPECT_EQ(scan_overs, 1);
}

}  // namespace
