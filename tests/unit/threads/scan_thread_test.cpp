// The scan thread for real: a second thread walking real temporary folders,
// the test's thread pumping its hand-overs as the GUI thread would.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <functional>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/FolderWalk.h"
#include "engine/HackerLibrary.h"
#include "fakes/LibraryRecord.h"
#include "fakes/WatchedFolders.h"
#include "forms/Cscanthread.h"
#include "os/posix/PosixFileSystem.h"
#include "settings/Options.h"
#include "ui/Form.h"
#include "ui/headless/HeadlessApplication.h"

namespace {

namespace fs = std::filesystem;
using forms::TScanThread;

// The real POSIX files, recording every file the scan opens, in order.
class RecordingFiles : public fakes::WatchedFolders {
 public:
  // The record is of the scan thread's own opens; reading ahead is tried
  // on its own below.
  int ReadAheadThreads(const std::string&) const override { return 0; }
  os::Result<std::unique_ptr<os::File>> OpenShared(const std::string& path) override {
    Opening(path);
    return os::PosixFileSystem::OpenShared(path);
  }
  void BeginRealFolderView() override { views.push_back("begin"); }
  void EndRealFolderView() override { views.push_back("end"); }
  std::vector<std::string> opened;  // written by the scan thread, read after it ended
  std::vector<std::string> views;
  std::atomic<int> open_count{0};
  bool fail_listing = false;  // as when memory runs out in the walk

 private:
  void Listing(const std::string&) override {
    if (fail_listing) throw std::bad_alloc();
  }
  void Opening(const std::string& path) override {
    opened.push_back(path);
    ++open_count;
  }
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
    // An entry that can match, so that every file checked is opened.
    SetEntry(1, "Nothing", "NONE");
    for (unsigned number : {forms::WM_HACKER_FOUND, forms::WM_KILL_FAILED}) {
      form.HandleMessage(number, [this, number](std::uintptr_t, std::intptr_t lparam) {
        messages.push_back({number, lparam, state.CurrentFile, state.Verdict});
      });
    }
    form.HandleMessage(forms::WM_SCAN_OVER, [this](std::uintptr_t, std::intptr_t) {
      ++scan_overs;
      files_at_scan_over = state.FilesScanned;
    });
    form.HandleMessage(forms::WM_SCAN_PROGRESS, [this](std::uintptr_t, std::intptr_t) {
      if (auto figures = state.Progress.Take()) shown.push_back(*figures);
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
    unsigned char* image = library.MutableImage().data();
    fakes::PutCount(image, std::max(library.StoredCount(), static_cast<std::int16_t>(i)));
    fakes::PutEntry(image, i, {name, "", signature, static_cast<std::int16_t>(signature.size()), 2});
  }
  // The paths of a folder's entries the files pass takes, in listing order.
  std::vector<std::string> Selected(const std::string& folder, engine::FileSelection selection) {
    std::vector<std::string> paths;
    auto listing = files.List(folder + "/");
    os::FolderEntry entry;
    while (listing && (*listing)->Next(entry))
      if (engine::Selects(selection, entry)) paths.push_back(folder + "/" + entry.name);
    return paths;
  }
  void Pump() { app.Pump(); }

  void Create(forms::ScanKind kind) {
    state.Kind = kind;
    thread = std::make_unique<TScanThread>(
        TScanThread::Context{state, library, options, files, app, form});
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
  forms::ScanState state;
  engine::HackerLibrary library;
  settings::Options options;
  RecordingFiles files;
  std::unique_ptr<TScanThread> thread;

  std::vector<forms::ScanFigures> shown;  // what WM_SCAN_PROGRESS brought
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
  std::vector<std::string> expected = Selected(Root(), engine::FileSelection::kProgramFiles);
  expected.push_back(Path("sub/c.exe"));
  ASSERT_EQ(expected.size(), 3u);
  EXPECT_EQ(files.opened, expected);
  EXPECT_EQ(state.FilesScanned, 3);
  EXPECT_EQ(files_at_scan_over, 3);
  EXPECT_EQ(scan_overs, 1);
  // The scan thread sees the real folders for its whole walk, once.
  EXPECT_EQ(files.views, (std::vector<std::string>{"begin", "end"}));

  // Every entry of both folders, "." ".." and the sub-folder included.
  files.opened.clear();
  state.FilesScanned = 0;
  options.ScanFileType = 0;
  Scan(forms::kScanFolder);
  expected = Selected(Root(), engine::FileSelection::kEveryEntry);
  for (auto& path : Selected(Path("sub"), engine::FileSelection::kEveryEntry)) expected.push_back(path);
  EXPECT_EQ(expected.size(), 3u + 1u + 5u);  // notes.txt as well
  EXPECT_EQ(files.opened, expected);
  EXPECT_EQ(state.FilesScanned, 9);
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
  EXPECT_EQ(files.opened, (std::vector<std::string>{Path("d/x.exe"), Path("d/deep/y.exe"), Path("c/z.exe")}));
  EXPECT_EQ(scan_overs, 1);
}

TEST_F(ScanThreadTest, FilesAreScannedWithoutWaitingForTheGuiThread) {
  for (int k = 0; k < 50; ++k) Write("f" + std::to_string(k) + ".exe");
  options.ScanFileType = 1;
  state.FolderPath = Root();
  Create(forms::kScanFolder);
  thread->Start();
  // Nothing is pumped meanwhile: a thread that waited for the GUI thread per
  // file would stay at its first file.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (files.open_count < 50 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  ASSERT_EQ(files.open_count, 50);
  ASSERT_TRUE(app.PumpUntil([&] { return thread->Finished(); }));
  EXPECT_EQ(files_at_scan_over, 50);
  // Without a GUI thread taking them, the 50 files brought at most one
  // progress message.
  EXPECT_LE(shown.size(), 1u);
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

// A tree whose one top-level file is a hit: the thread waits in its hit
// message until the test's thread pumps, and a pause asked for in that
// handler holds it at its next check, with exactly one file counted.
class PausedScanTest : public ScanThreadTest {
 protected:
  void StartAndPauseAfterTheHit(forms::ScanKind kind) {
    SetEntry(1, "Back Door", "EVIL");
    Write("hit.exe", "MZEVIL..");
    for (int k = 0; k < 4; ++k) Write("sub/f" + std::to_string(k) + ".exe");
    options.ScanFileType = 1;
    state.FolderPath = Root();
    state.DriveRoots[1] = Root();
    form.HandleMessage(forms::WM_HACKER_FOUND, [this](std::uintptr_t, std::intptr_t) { thread->Pause(); });
    Create(kind);
    thread->Start();
    ASSERT_TRUE(app.PumpUntil([&] { return thread->Held(); }));
    EXPECT_EQ(state.FilesScanned, 1);
  }
};

TEST_F(PausedScanTest, StopWhilePausedEndsTheScanWithOneScanOver) {
  StartAndPauseAfterTheHit(forms::kScanFolder);
  // What the panels would show stands at the held file.
  ASSERT_TRUE(app.PumpUntil([&] { return !shown.empty() && shown.back().hits == 1; }));
  EXPECT_EQ(shown.back().files, 1);
  EXPECT_EQ(shown.back().hits, 1);
  EXPECT_EQ(shown.back().path, Path("hit.exe"));
  thread->Terminate();
  ASSERT_TRUE(app.PumpUntil([&] { return thread->Finished(); }));
  EXPECT_EQ(scan_overs, 1);
  EXPECT_EQ(files_at_scan_over, 1);
}

TEST_F(PausedScanTest, ContinueAfterPauseFinishesTheWalk) {
  StartAndPauseAfterTheHit(forms::kScanFolder);
  thread->Continue();
  ASSERT_TRUE(app.PumpUntil([&] { return thread->Finished(); }));
  EXPECT_EQ(state.FilesScanned, 5);
  EXPECT_EQ(scan_overs, 1);
}

TEST_F(PausedScanTest, DestroyingAPausedScanStopsItAfterItsScanOver) {
  StartAndPauseAfterTheHit(forms::kScanDrives);
  thread.reset();
  EXPECT_EQ(scan_overs, 1);
  EXPECT_EQ(files_at_scan_over, 1);
}

// Reading ahead on other threads changes nothing the scan shows or does:
// the same rows in the same order, the same files deleted, the same pause,
// and no file left open behind it.
TEST_F(ScanThreadTest, ReadingAheadLeavesEveryRowAndDeletionAsItIs) {
  SetEntry(1, "Back Door", "EVIL");
  std::vector<std::string> hits;
  for (int folder = 0; folder < 24; ++folder)
    for (int k = 0; k < 12; ++k) {
      const std::string name = "d" + std::to_string(folder % 6) + "/s" + std::to_string(folder) + "/f" +
                               std::to_string(k) + (k % 4 ? ".exe" : ".txt");
      Write(name, k % 5 == 1 ? "MZEVIL.." : "MZ plain");
    }
  options.ScanFileType = 1;
  options.Found = 2;
  state.FolderPath = Root();
  const auto open_descriptors = [] {
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
  };
  const auto before = open_descriptors();

  // The order the rows come in without reading ahead, on a copy of the tree.
  fs::copy(root_, root_.string() + "-copy", fs::copy_options::recursive);
  state.FolderPath = root_.string() + "-copy";
  Scan(forms::kScanFolder);
  std::vector<Message> expected = messages;
  for (Message& m : expected) m.file.replace(0, state.FolderPath.size(), Root());
  fs::remove_all(root_.string() + "-copy");
  ASSERT_EQ(expected.size(), 24u * 3u);  // f1, f6 and f11 of each folder
  EXPECT_EQ(state.FilesScanned, 24 * 9);

  os::PosixFileSystem reading_ahead;
  ASSERT_GT(reading_ahead.ReadAheadThreads(Root()), 0);
  messages.clear();
  state.FilesScanned = 0;
  state.HitsFound = 0;
  state.FolderPath = Root();
  // Paused at its tenth hit and continued: the read-ahead waits for it.
  form.HandleMessage(forms::WM_HACKER_FOUND, [this](std::uintptr_t, std::intptr_t lparam) {
    messages.push_back({forms::WM_HACKER_FOUND, lparam, state.CurrentFile, state.Verdict});
    if (messages.size() == 10) thread->Pause();
  });
  state.Kind = forms::kScanFolder;
  thread = std::make_unique<TScanThread>(TScanThread::Context{state, library, options, reading_ahead, app, form});
  thread->Start();
  ASSERT_TRUE(app.PumpUntil([&] { return thread->Held(); }));
  EXPECT_EQ(messages.size(), 10u);
  thread->Continue();
  ASSERT_TRUE(app.PumpUntil([&] { return thread->Finished(); }));
  thread.reset();

  EXPECT_EQ(messages, expected);
  EXPECT_EQ(state.FilesScanned, 24 * 9);
  EXPECT_EQ(state.HitsFound, 72);
  for (const Message& m : messages) EXPECT_FALSE(fs::exists(m.file)) << m.file;
  long left = 0;
  for (auto& p : fs::recursive_directory_iterator(root_))
    if (p.is_regular_file()) ++left;
  EXPECT_EQ(left, 24 * 12 - 72);
  EXPECT_EQ(open_descriptors(), before);
}

TEST_F(ScanThreadTest, FileScanStoppedBeforeItBeganSendsNothing) {
  Write("t.exe");
  state.TargetFile = Path("t.exe");
  Create(forms::kScanFile);
  thread->Terminate();
  RunToEnd();
  EXPECT_EQ(scan_overs, 0);
  EXPECT_EQ(state.FilesScanned, 0);
  EXPECT_TRUE(files.opened.empty());

  // A stopped folder scan still closes with its summary.
  state.FolderPath = Root();
  Create(forms::kScanFolder);
  thread->Terminate();
  RunToEnd();
  EXPECT_EQ(scan_overs, 1);
  EXPECT_EQ(files_at_scan_over, 0);
}

TEST_F(ScanThreadTest, LinksAreCountedButNeitherDescendedNorOpened) {
  Write("a.exe");
  Write("sub/b.exe");
  fs::create_directory_symlink(root_, root_ / "sub" / "loop");
  fs::create_directory_symlink(root_ / "sub", root_ / "alias");
  fs::create_symlink(root_ / "a.exe", root_ / "link.exe");
  state.FolderPath = Root();
  options.ScanFileType = 1;
  Scan(forms::kScanFolder);
  // link.exe counts as a program file, but its target is checked where it
  // really lies.
  EXPECT_EQ(files.opened, (std::vector<std::string>{Path("a.exe"), Path("sub/b.exe")}));
  EXPECT_EQ(state.FilesScanned, 3);

  files.opened.clear();
  state.FilesScanned = 0;
  options.ScanFileType = 0;
  Scan(forms::kScanFolder);
  // Root: . .. a.exe sub alias link.exe; sub: . .. b.exe loop.
  EXPECT_EQ(state.FilesScanned, 10);
  EXPECT_EQ(std::count(files.opened.begin(), files.opened.end(), Path("alias")), 0);
  EXPECT_EQ(std::count(files.opened.begin(), files.opened.end(), Path("sub/loop")), 0);
  EXPECT_EQ(std::count(files.opened.begin(), files.opened.end(), Path("sub/b.exe")), 1);
}

TEST_F(ScanThreadTest, AWalkThatFailsStillEndsWithItsScanOver) {
  Write("a.exe");
  files.fail_listing = true;
  state.FolderPath = Root();
  Scan(forms::kScanFolder);
  EXPECT_EQ(scan_overs, 1);
  EXPECT_EQ(files.views, (std::vector<std::string>{"begin", "end"}));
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
