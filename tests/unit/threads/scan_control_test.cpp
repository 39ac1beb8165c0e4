// Scan control against the real scan thread under ThreadSanitizer: pause,
// continue and stop, and ending the program while a scan runs.
#include <gtest/gtest.h>

#include <filesystem>

#include "unit/main_window_fixture.h"

namespace {

using mainwin_test::MainWindowTest;
namespace fs = std::filesystem;

constexpr int kFiles = 6;

class ScanControlThreads : public MainWindowTest {
 protected:
  void SetUp() override {
    CreateShown();
    options.Found = 1;
    options.ScanFileType = 1;
    options.ScanOver = 1;
    // The one file of the top folder is a hit: the scan thread waits in its
    // hit message until this thread pumps, so a pause asked for right after
    // the start always holds it before the sub-folder.
    mainwin_test::WriteFile(sys.Folder() / "target" / "hit.exe", "NSPY");
    for (int i = 1; i < kFiles; ++i)
      mainwin_test::WriteFile(sys.Folder() / "target" / "sub" / ("f" + std::to_string(i) + ".exe"), "clean");
  }
  void StartFolderScan() {
    app.folder_dialog_answers = {(sys.Folder() / "target").string()};
    form->btnScanFolder->Click();
    ASSERT_TRUE(form->ScanThreadAlive());
  }
  // Pumps until the scan thread waits in its pause.
  void WaitUntilHeld() { ASSERT_TRUE(app.PumpUntil([&] { return form->ScanThread->Held(); })); }

  struct States {
    bool scan, stop, begin, pause, stop_item;
    std::string pause_caption;
  };
  void ExpectStates(const States& s) {
    EXPECT_EQ(form->btnScan->Enabled(), s.scan);
    EXPECT_EQ(form->btnStop->Enabled(), s.stop);
    EXPECT_EQ(form->Begin1->Enabled(), s.begin);
    EXPECT_EQ(form->Pause1->Enabled(), s.pause);
    EXPECT_EQ(form->Stop1->Enabled(), s.stop_item);
    EXPECT_EQ(form->Pause1->Caption(), s.pause_caption);
    // Never changed by a scan.
    EXPECT_TRUE(form->btnScanFile->Enabled());
    EXPECT_TRUE(form->btnScanFolder->Enabled());
    EXPECT_TRUE(form->ScanFile1->Enabled());
    EXPECT_TRUE(form->ScanFolder1->Enabled());
  }
  const States kIdle{true, false, true, false, false, "&Pause"};
  const States kScanning{false, true, false, true, true, "&Pause"};
  const States kPaused{false, true, false, true, true, "&Continue"};
};

TEST_F(ScanControlThreads, PauseHoldsTheCountersAndContinueFinishesTheScan) {
  ExpectStates(kIdle);
  StartFolderScan();
  ExpectStates(kScanning);
  EXPECT_EQ(form->StatusBar1.Panels()[0].text, "Files : 0");

  form->Pause1->Click();
  ExpectStates(kPaused);
  WaitUntilHeld();
  // The panels come to stand at the figures the scan was held at.
  const std::string held = "Files : " + std::to_string(form->Scan.FilesScanned);
  ASSERT_TRUE(app.PumpUntil([&] { return form->StatusBar1.Panels()[0].text == held; }));
  EXPECT_LE(form->Scan.FilesScanned, 1);
  EXPECT_TRUE(app.boxes.empty());

  form->Pause1->Click();
  ExpectStates(kScanning);
  FinishScan();
  ExpectStates(kIdle);
  EXPECT_EQ(form->StatusBar1.Panels()[0].text, "Files : " + std::to_string(kFiles));
  EXPECT_EQ(form->StatusBar1.Panels()[1].text, "Found : 1");
  ASSERT_EQ(app.boxes.size(), 1u);
  EXPECT_EQ(app.boxes[0].text, "Total scan 6 files,Found 1 hacker or trojan!");
}

TEST_F(ScanControlThreads, StopWhilePausedEndsWithTheCountsReached) {
  StartFolderScan();
  form->Pause1->Click();
  WaitUntilHeld();
  form->Stop1->Click();
  // Idle at once, before the thread has ended.
  ExpectStates(kIdle);
  FinishScan();
  ASSERT_EQ(app.boxes.size(), 1u);
  const std::string files = std::to_string(form->Scan.FilesScanned);
  EXPECT_LT(form->Scan.FilesScanned, kFiles);
  const std::string hits = std::to_string(form->Scan.HitsFound);
  EXPECT_EQ(app.boxes[0].text, form->Scan.HitsFound == 0
                                   ? "Total scan " + files + " files,Not found any hacker or trojan!"
                                   : "Total scan " + files + " files,Found 1 hacker or trojan!");
  EXPECT_EQ(form->StatusBar1.Panels()[0].text, "Files : " + files);
  EXPECT_EQ(form->StatusBar1.Panels()[2].text, "Scan Over!");
  EXPECT_EQ(mainwin_test::ReadFile(sys.Folder() / "scan.log"),
            "Date :7/2/2003 14:5\r\nFiles:" + files + "\r\nFound:" + hits + "\r\n\r\n");
  // The next scan starts with "&Pause".
  StartFolderScan();
  ExpectStates(kScanning);
  FinishScan();
}

TEST_F(ScanControlThreads, ClosingDuringAScanShowsNoSummaryAndWritesNoRecord) {
  StartFolderScan();
  // The thread waits in a hand-over now; closing must not wait for it.
  form->imgClose.Click();
  EXPECT_TRUE(app.Terminated());
  form->EndScanForExit();
  EXPECT_EQ(form->ScanThread, nullptr);
  EXPECT_TRUE(app.boxes.empty());
  EXPECT_FALSE(fs::exists(sys.Folder() / "scan.log"));
}

TEST_F(ScanControlThreads, ClosingAPausedScanWakesItAndTheWindowCanGo) {
  options.ScanOver = 4;
  StartFolderScan();
  form->Pause1->Click();
  WaitUntilHeld();
  form->Exit1->Click();
  EXPECT_TRUE(app.Terminated());
  // The destructor stops and joins the thread itself.
  form.reset();
  EXPECT_TRUE(app.boxes.empty());
  EXPECT_TRUE(sys.power.exits.empty());
}

TEST_F(ScanControlThreads, ClosingWhileTheSummaryIsOpenSkipsTheAfterScanAction) {
  options.ScanOver = 3;
  app.on_box = [&](const ui::ShownBox&) { form->imgClose.Click(); };
  StartFolderScan();
  FinishScan();
  ASSERT_EQ(app.boxes.size(), 1u);
  EXPECT_TRUE(app.Terminated());
  EXPECT_TRUE(sys.power.exits.empty());
  EXPECT_EQ(sys.power.privilege_requests, 0);
  // The scan did end and was summarised: its record is kept.
  EXPECT_TRUE(fs::exists(sys.Folder() / "scan.log"));
}

}  // namespace
