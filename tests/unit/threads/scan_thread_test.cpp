// The scan thread for real: a second thread walking real temporary folders,
// the test's thread pumping its hand-overs as the GUI thread would.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/HackerLibrary.h"
#include "forms/Cscanthread.h"
#include "os/posix/PosixFileSystem.h"
#include "settings/Options.h"
#include "ui/Controls.h"
#include "ui/Form.h"
#include "ui/headless/HeadlessApplication.h"

namespace {

namespace fs = std::filesystem;
using forms::TScanThread;

// Records every panel text in the order the GUI thread sets it.
class PanelLog : public ui::Peer {
 public:
  PanelLog(ui::StatusBar& bar, std::vector<std::string>& log) : bar_(bar), log_(log) {}
  void Update(ui::Aspect aspect, int index) override {
    if (aspect != ui::Aspect::ItemState) return;
    log_.push_back(bar_.Panels()[index].text);
    if (on_text) on_text(log_.back());
  }
  std::function<void(const std::string&)> on_text;

 private:
  ui::StatusBar& bar_;
  std::vector<std::string>& log_;
};

struct Message {
  unsigned number;
  std::intptr_t entry;
  std::string file;
  std::string verdict;
  bool operator==(const Message&) const = default;
};

class ScanThreadTest : public ::testing::Test {
 protected:
  ScanThreadTest() {
    root_ = fs::temp_directory_path() /
            ("vkt-scan-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    fs::remove_all(root_);
    fs::create_directories(root_);
    auto log = std::make_unique<PanelLog>(status, panels);
    panel_log = log.get();
    status.AttachPeer(std::move(log));
    for (unsigned number : {forms::WM_HACKER_FOUND, forms::WM_KILL_FAILED}) {
      form.HandleMessage(number, [this, number](std::uintptr_t, std::intptr_t lparam) {
        messages.push_back({number, lparam, state.CurrentFile, state.Verdict});
      });
    }
    form.HandleMessage(forms::WM_SCAN_OVER, [this](std::uintptr_t, std::intptr_t) {
      ++scan_overs;
      files_at_scan_over = state.FilesScanned;
    });
  }
  ~ScanThreadTest() override {
    thread.reset();
    std::error_code ignored;
    for (auto& p : fs::recursive_directory_iterator(root_, ignored))
      fs::permissions(p.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root_, ignored);
  }

  std::string Root() const { return root_.string(); }
  std::string Path(const std::string& relative) const { return (root_ / relative).string(); }
  void Write(const std::string& relative, const std::string& bytes = "MZ plain") {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative, std::ios::binary) << bytes;
  }
  // Entry i matches files holding `signature` at offset 2.
  void SetEntry(int i, const std::string& name, const std::string& signature) {
    auto& image = library.MutableImage();
    std::int16_t count = static_cast<std::int16_t>(std::max(library.StoredCount(), std::int16_t(i)));
    std::memcpy(image.data() + 76, &count, 2);
    std::memcpy(image.data() + 78 + 25 * i, name.c_str(), name.size() + 1);
    std::memcpy(image.data() + 298 + 15 * i, signature.c_str(), signature.size() + 1);
    std::int16_t length = static_cast<std::int16_t>(signature.size());
    std::memcpy(image.data() + 358 + 2 * i, &length, 2);
    std::uint32_t offset = 2;
    std::memcpy(image.data() + 368 + 4 * i, &offset, 4);
  }
  // The names a directory search gives, in its order.
  std::vector<std::string> Listing(const std::string& folder, const std::string& pattern) {
    std::vector<std::string> names;
    if (auto search = files.Search(folder + "/" + pattern)) {
      os::FoundEntry entry;
      while (search->Next(entry)) names.push_back(entry.name);
    }
    return names;
  }
  std::vector<std::string> PathTexts() const {
    std::vector<std::string> paths;
    for (auto& text : panels)
      if (text.starts_with("Path : ")) paths.push_back(text.substr(7));
    return paths;
  }

  void Create(forms::ScanKind kind) {
    state.Kind = kind;
    thread = std::make_unique<TScanThread>(
        TScanThread::Context{state, library, options, files, app, form, status});
  }
  void RunToEnd() {
    thread->Start();
    ASSERT_TRUE(app.PumpUntil([&] { return thread->Finished(); }));
  }
  void Scan(forms::ScanKind kind) {
    Create(kind);
    RunToEnd();
  }

  static inline int counter_ = 0;
  fs::path root_;

 public:
  ui::HeadlessApplication app;
  ui::Form form{app, "MainForm", "Vekturon", 595, 440};
  ui::StatusBar status{&form, "StatusBar1", {0, 421, 595, 19}, {{"", 150}, {"", 100}, {"", 345}}};
  PanelLog* panel_log = nullptr;
  forms::ScanState state;
  engine::HackerLibrary library;
  settings::Options options;
  os::PosixFileSystem files;
  std::unique_ptr<TScanThread> thread;

  std::vector<std::string> panels;
  std::vector<Message> messages;
  int scan_overs = 0;
  int files_at_scan_over = -1;
};

TEST_F(ScanThreadTest, FolderTreeFilesFirstThenSubFoldersDepthFirst) {
  Write("a.exe");
  Write("b.exe");
  Write("notes.txt");
  Write("sub/c.exe");
  state.FolderPath = Root();  // as the folder dialog gives it: no separator

  options.ScanFileType = 1;
  Scan(forms::kScanFolder);
  std::vector<std::string> expected;
  for (auto& name : Listing(Path(""), "*.exe")) expected.push_back(Path(name));
  expected.push_back(Path("sub/c.exe"));
  ASSERT_EQ(expected.size(), 3u);
  EXPECT_EQ(PathTexts(), expected);
  EXPECT_EQ(state.FilesScanned, 3);
  EXPECT_EQ(files_at_scan_over, 3);
  EXPECT_EQ(scan_overs, 1);
  // Count before path, one pair per file, in the order produced.
  ASSERT_EQ(panels.size(), 6u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(panels[2 * k], "Files : " + std::to_string(k + 1));
    EXPECT_EQ(panels[2 * k + 1], "Path : " + expected[k]);
  }

  // Every entry of both folders, "." ".." and the sub-folder included.
  panels.clear();
  state.FilesScanned = 0;
  options.ScanFileType = 0;
  Scan(forms::kScanFolder);
  expected.clear();
  for (auto& name : Listing(Path(""), "*.*")) expected.push_back(Path(name));
  for (auto& name : Listing(Path("sub"), "*.*")) expected.push_back(Path("sub/" + name));
  EXPECT_EQ(expected.size(), 3u + 1u + 5u);  // notes.txt as well
  EXPECT_EQ(PathTexts(), expected);
  EXPECT_EQ(state.FilesScanned, 9);
  EXPECT_EQ(panels.back(), "Path : " + expected.back());
  EXPECT_TRUE(messages.empty());
}

TEST_F(ScanThreadTest, DrivesWalkedInSlotOrderSkippingEmptySlots) {
  Write("d/x.exe");
  Write("d/deep/y.exe");
  Write("c/z.exe");
  options.ScanFileType = 1;
  state.DriveRoots[2] = Path("d");
  state.DriveRoots[5] = Path("c");
  Scan(forms::kScanDrives);
  EXPECT_EQ(PathTexts(),
            (std::vector<std::string>{Path("d/x.exe"), Path("d/deep/y.exe"), Path("c/z.exe")}));
  EXPECT_EQ(scan_overs, 1);
}

TEST_F(ScanThreadTest, AutoKillDeletesWhatItCanAndReportsTheRest) {
  SetEntry(1, "Back Door", "EVIL");
  Write("kill.exe", "MZEVIL..");
  Write("keep.exe", "MZEVIL..");
  Write("clean.exe", "MZGOOD..");
  ::chmod(Path("keep.exe").c_str(), 0444);
  options.ScanFileType = 1;
  options.Found = 2;
  state.FolderPath = Root();
  Scan(forms::kScanFolder);

  EXPECT_FALSE(fs::exists(Path("kill.exe")));
  EXPECT_TRUE(fs::exists(Path("keep.exe")));
  EXPECT_TRUE(fs::exists(Path("clean.exe")));
  ASSERT_EQ(messages.size(), 2u);
  for (const Message& m : messages) {
    if (m.file == Path("kill.exe"))
      EXPECT_EQ(m, (Message{forms::WM_HACKER_FOUND, 1, Path("kill.exe"), "Killed"}));
    else
      EXPECT_EQ(m, (Message{forms::WM_KILL_FAILED, 1, Path("keep.exe"), "Failed"}));
  }
  EXPECT_EQ(state.HitsFound, 2);
  EXPECT_EQ(std::count(panels.begin(), panels.end(), "Found : 2"), 1);
}

TEST_F(ScanThreadTest, FoundOtherThanAutoKillLeavesTheFile) {
  SetEntry(1, "Back Door", "EVIL");
  Write("t.exe", "MZEVIL..");
  state.TargetFile = Path("t.exe");
  for (std::int16_t found : {1, 3, 0}) {
    messages.clear();
    options.Found = found;
    Scan(forms::kScanFile);
    EXPECT_EQ(messages, (std::vector<Message>{{forms::WM_HACKER_FOUND, 1, Path("t.exe"), "Found"}}))
        << found;
    EXPECT_TRUE(fs::exists(Path("t.exe"))) << found;
  }
  EXPECT_EQ(state.FilesScanned, 3);
  EXPECT_EQ(state.HitsFound, 3);
  EXPECT_EQ(scan_overs, 3);
}

TEST_F(ScanThreadTest, FileMatchingTwoEntriesIsReportedPerEntryUnlessDeleted) {
  SetEntry(1, "First", "EVIL");
  SetEntry(2, "Second", "EVIL");
  Write("t.exe", "MZEVIL..");
  state.TargetFile = Path("t.exe");
  Scan(forms::kScanFile);
  EXPECT_EQ(messages, (std::vector<Message>{{forms::WM_HACKER_FOUND, 1, Path("t.exe"), "Found"},
                                            {forms::WM_HACKER_FOUND, 2, Path("t.exe"), "Found"}}));
  EXPECT_EQ(state.HitsFound, 2);
  EXPECT_EQ(panels, (std::vector<std::string>{"Files : 1", "Path : " + Path("t.exe"),
                                              "Found : 1", "Found : 2"}));

  messages.clear();
  state.HitsFound = 0;
  options.Found = 2;
  Scan(forms::kScanFile);
  EXPECT_EQ(messages, (std::vector<Message>{{forms::WM_HACKER_FOUND, 1, Path("t.exe"), "Killed"}}));
  EXPECT_EQ(state.HitsFound, 1);
}

TEST_F(ScanThreadTest, MissingTargetFileCountsOneAndMatchesNothing) {
  SetEntry(1, "Anything", "EVIL");
  state.TargetFile = Path("gone.exe");
  Scan(forms::kScanFile);
  EXPECT_EQ(state.FilesScanned, 1);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(scan_overs, 1);
}

TEST_F(ScanThreadTest, StopWhilePausedEndsTheScanWithOneScanOver) {
  for (int k = 0; k < 6; ++k) Write("f" + std::to_string(k) + ".exe");
  options.ScanFileType = 1;
  state.FolderPath = Root();
  Create(forms::kScanFolder);
  panel_log->on_text = [&](const std::string& text) {
    if (text == "Files : 2") thread->Pause();
  };
  thread->Start();
  // The paused thread hands nothing over; stopping must still end it.
  ASSERT_TRUE(app.PumpUntil([&] { return panels.size() == 4; }));
  thread->Terminate();
  ASSERT_TRUE(app.PumpUntil([&] { return thread->Finished(); }));
  EXPECT_EQ(scan_overs, 1);
  EXPECT_EQ(files_at_scan_over, 2);
  EXPECT_EQ(panels.size(), 4u);
}

TEST_F(ScanThreadTest, ContinueAfterPauseFinishesTheWalk) {
  for (int k = 0; k < 4; ++k) Write("f" + std::to_string(k) + ".exe");
  options.ScanFileType = 1;
  state.FolderPath = Root();
  Create(forms::kScanFolder);
  panel_log->on_text = [&](const std::string& text) {
    if (text == "Files : 1") thread->Pause();
  };
  thread->Start();
  ASSERT_TRUE(app.PumpUntil([&] { return panels.size() == 2; }));
  thread->Continue();
  ASSERT_TRUE(app.PumpUntil([&] { return thread->Finished(); }));
  EXPECT_EQ(state.FilesScanned, 4);
  EXPECT_EQ(scan_overs, 1);
}

TEST_F(ScanThreadTest, DestroyingARunningScanStopsItAfterItsScanOver) {
  for (int k = 0; k < 5; ++k) Write("sub" + std::to_string(k) + "/f.exe");
  options.ScanFileType = 1;
  state.DriveRoots[1] = Root();
  Create(forms::kScanDrives);
  panel_log->on_text = [&](const std::string& text) {
    if (text == "Files : 1") thread->Pause();
  };
  thread->Start();
  ASSERT_TRUE(app.PumpUntil([&] { return panels.size() == 2; }));
  thread.reset();
  EXPECT_EQ(scan_overs, 1);
  EXPECT_EQ(files_at_scan_over, 1);
}

TEST_F(ScanThreadTest, FileScanStoppedBeforeItBeganSendsNothing) {
  Write("t.exe");
  state.TargetFile = Path("t.exe");
  Create(forms::kScanFile);
  thread->Terminate();
  RunToEnd();
  EXPECT_EQ(scan_overs, 0);
  EXPECT_EQ(state.FilesScanned, 0);
  EXPECT_TRUE(panels.empty());

  // A stopped folder scan still closes with its summary.
  state.FolderPath = Root();
  Create(forms::kScanFolder);
  thread->Terminate();
  RunToEnd();
  EXPECT_EQ(scan_overs, 1);
  EXPECT_EQ(files_at_scan_over, 0);
}

TEST_F(ScanThreadTest, LinkedFolderIsCountedButNotDescended) {
  Write("a.exe");
  Write("sub/b.exe");
  fs::create_directory_symlink(root_, root_ / "sub" / "loop");
  fs::create_directory_symlink(root_ / "sub", root_ / "alias");
  state.FolderPath = Root();
  options.ScanFileType = 1;
  Scan(forms::kScanFolder);
  EXPECT_EQ(PathTexts(), (std::vector<std::string>{Path("a.exe"), Path("sub/b.exe")}));

  panels.clear();
  options.ScanFileType = 0;
  Scan(forms::kScanFolder);
  auto paths = PathTexts();
  EXPECT_EQ(std::count(paths.begin(), paths.end(), Path("alias")), 1);
  EXPECT_EQ(std::count(paths.begin(), paths.end(), Path("sub/loop")), 1);
  EXPECT_EQ(std::count_if(paths.begin(), paths.end(),
                          [&](const std::string& p) { return p.ends_with("b.exe"); }),
            1);
}

TEST_F(ScanThreadTest, EmptyLibraryCountsEveryFileAndFindsNothing) {
  Write("a.exe", "MZEVIL..");
  Write("b.EXE");
  Write("s/c.Exe");
  options.ScanFileType = 1;
  options.Found = 2;
  state.FolderPath = Root();
  Scan(forms::kScanFolder);
  EXPECT_EQ(state.FilesScanned, 3);
  EXPECT_EQ(state.HitsFound, 0);
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(fs::exists(Path("a.exe")));
}

}  // namespace
