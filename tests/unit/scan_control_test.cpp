// Scan control with the real scan thread: the commands, the rows and sounds
// of hits, the summary, and the refusal of a second scan.
#include <gtest/gtest.h>

#include <filesystem>

#include "main_window_fixture.h"

namespace {

using mainwin_test::MainWindowTest;
namespace fs = std::filesystem;

class ScanControl : public MainWindowTest {
 protected:
  // A single fixed drive; the drive scan test expects it to be the one drive ticked.
  void SetUp() override { sys.drives.drives = {{"C:\\", os::kDriveFixed, "SYSTEM"}}; }

  // Found picks what a hit does: with 2 a hit is deleted and listed as Killed, with 1 it is only
  // listed as Found. ScanOver 1 leaves the program running after the summary.
  forms::TMainForm& Shown(std::int16_t found) {
    CreateShown();
    options.Found = found;
    options.ScanOver = 1;
    options.ScanFileType = 1;
    return *form;
  }
  // Files go under a target folder in the fake system's folder; the returned path is what rows and
  // dialog answers compare against.
  std::string Plant(const std::string& relative, const std::string& bytes) {
    fs::path path = sys.Folder() / "target" / relative;
    mainwin_test::WriteFile(path, bytes);
    return path.string();
  }
  std::string Target() const { return (sys.Folder() / "target").string(); }
  // Status bar texts in order: file count, hit count and scan state.
  std::vector<std::string> Panels() const {
    std::vector<std::string> texts;
    for (const auto& panel : form->StatusBar1.Panels()) texts.push_back(panel.text);
    return texts;
  }
  const ui::ShownBox& LastBox() const { return app.boxes.back(); }
};

TEST_F(ScanControl, FileScanUnderAutoKillListsKillsAndSummarises) {
  auto& f = Shown(2);
  const std::string file = Plant("evil.exe", "NSPY and more");
  const std::string filter =
      "Program Files|*.exe;*.dll;*.com;*.ocx;*.bat;*.vxd;*.drv;*.scr;*.fon|"
      "Web Files|*.htm;*.html;*.asp;*.aspx;*.js;*.vbs|All Files|*.*";
  app.file_dialog_answers = {file};
  f.btnScanFile->Click();
  // FinishScan lets the scan thread run to its end, so every check below sees the finished scan.
  FinishScan();

  EXPECT_EQ(app.file_dialog_filters, std::vector<std::string>{filter});
  EXPECT_EQ(f.Scan.Kind, forms::kScanFile);
  EXPECT_EQ(f.Scan.TargetFile, file);
  ASSERT_EQ(f.ListView1.Rows().size(), 1u);
  // With Found at 2 the hit is deleted and its row says Killed, and one sound per hit is played
  // from the program folder.
  EXPECT_EQ(Row(0), (std::vector<std::string>{"NetSpy", file, "Killed"}));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(sys.shell.sounds, std::vector<std::string>{sys.FolderText() + "beep.wav"});
  ASSERT_EQ(app.boxes.size(), 1u);
  EXPECT_EQ(LastBox().text, "Total scan 1 files,Found 1 hacker or trojan!");
  EXPECT_EQ(LastBox().title, "Scan Over");
  EXPECT_EQ(LastBox().type, 0x40u);
  EXPECT_EQ(Panels(), (std::vector<std::string>{"Files : 1", "Found : 1", "Scan Over!"}));
  EXPECT_FALSE(app.Terminated());
}

TEST_F(ScanControl, SummaryTextsForNoHitAndTwoHits) {
  auto& f = Shown(1);
  Plant("a.exe", "clean");
  Plant("b.exe", "clean too");
  Plant("sub/c.exe", "clean");
  app.folder_dialog_answers = {Target()};
  // The panels are refreshed on the GUI thread's own clock, but when the
  // summary shows they hold its counts.
  std::vector<std::string> panels_at_box;
  // The callback runs while the summary box is shown, so it catches the panels at that moment
  // rather than after the box closes.
  app.on_box = [&](const ui::ShownBox&) { panels_at_box = Panels(); };
  f.btnScanFolder->Click();
  FinishScan();
  // Three files, one of them in sub, so a folder scan goes into subfolders.
  EXPECT_EQ(panels_at_box, (std::vector<std::string>{"Files : 3", "Found : 0", "Scan Over!"}));
  EXPECT_EQ(app.folder_dialog_titles, std::vector<std::string>{"Please Select a Folder to Scan"});
  EXPECT_EQ(f.Scan.FolderPath, Target());
  EXPECT_EQ(LastBox().text, "Total scan 3 files,Not found any hacker or trojan!");
  EXPECT_TRUE(f.ListView1.Rows().empty());

  // One file that matches both entries: two rows, both found and kept.
  const std::string both = Plant("sub/both.exe", "NSPYBDOR");
  app.folder_dialog_answers = {Target()};
  f.ScanFolder1->Click();
  FinishScan();
  EXPECT_EQ(LastBox().text, "Total scan 4 files,Found 2 hacker or trojan!");
  ASSERT_EQ(f.ListView1.Rows().size(), 2u);
  EXPECT_EQ(Row(0), (std::vector<std::string>{"NetSpy", both, "Found"}));
  EXPECT_EQ(Row(1), (std::vector<std::string>{"BackDoor", both, "Found"}));
  EXPECT_TRUE(fs::exists(both));
  EXPECT_EQ(sys.shell.sounds.size(), 2u);
}

TEST_F(ScanControl, AFileThatCannotBeDeletedIsListedAsFailedWithoutSound) {
  auto& f = Shown(2);
  const std::string file = Plant("locked.exe", "NSPY");
  // Read-only, so the delete under auto-kill fails.
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  app.file_dialog_answers = {file};
  f.ScanFile1->Click();
  FinishScan();
  ASSERT_EQ(f.ListView1.Rows().size(), 1u);
  EXPECT_EQ(Row(0), (std::vector<std::string>{"NetSpy", file, "Failed"}));
  EXPECT_TRUE(fs::exists(file));
  // A failed delete still counts as a hit in the summary but plays no sound.
  EXPECT_TRUE(sys.shell.sounds.empty());
  EXPECT_EQ(LastBox().text, "Total scan 1 files,Found 1 hacker or trojan!");
}

TEST_F(ScanControl, TheScanStartSweepRowsReplaceEveryEarlierRow) {
  // Running before the form is shown, so the start-up sweep lists it.
  sys.processes.running.push_back({"netspy.exe", 40});
  auto& f = Shown(1);
  ASSERT_EQ(f.ListView1.Rows().size(), 1u);  // the start-up sweep
  // Two processes the sweep cannot end, started after start-up.
  sys.processes.running.push_back({"bd.exe", 51});
  sys.processes.unkillable.insert(51);
  const std::string file = Plant("x.exe", "NSPY");
  app.file_dialog_answers = {file};
  f.btnScanFile->Click();
  FinishScan();
  // 100 failed look-ups, then the scan's hit.
  ASSERT_EQ(f.ListView1.Rows().size(), 101u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(Row(i), (std::vector<std::string>{"BackDoor", "bd.exe", "Failed"}));
  // The file hit comes after every sweep row, and the start-up row from before the scan is gone.
  EXPECT_EQ(Row(100), (std::vector<std::string>{"NetSpy", file, "Found"}));
}

TEST_F(ScanControl, CancelledDialogsStartNothing) {
  auto& f = Shown(1);
  const std::string file = Plant("x.exe", "NSPY");
  app.file_dialog_answers = {file};
  f.btnScanFile->Click();
  FinishScan();
  // Box count after the real scan; none of the cancelled commands below may add one.
  const std::size_t boxes = app.boxes.size();

  // A cancelled dialog (nullopt) and an empty answer are both taken as no choice.
  app.file_dialog_answers = {std::nullopt};
  f.btnScanFile->Click();
  app.file_dialog_answers = {std::string()};
  f.btnScanFile->Click();
  app.folder_dialog_answers = {""};
  f.btnScanFolder->Click();
  // Three filter records, from the finished scan's dialog and the two cancelled ones, so the
  // dialog did open each time.
  EXPECT_EQ(app.file_dialog_filters.size(), 3u);
  EXPECT_EQ(app.folder_dialog_titles.size(), 1u);
  EXPECT_FALSE(f.ScanThreadAlive());
  EXPECT_EQ(app.boxes.size(), boxes);
  // The row from the first scan stays, so cancelling does not clear the list.
  EXPECT_EQ(f.ListView1.Rows().size(), 1u);
  EXPECT_EQ(f.StatusBar1.Panels()[2].text, "Scan Over!");
}

TEST_F(ScanControl, ASecondScanCommandIsRefusedWhileAScanThreadExists) {
  auto& f = Shown(1);
  Plant("a.exe", "clean");
  app.folder_dialog_answers = {Target()};
  f.btnScanFolder->Click();
  // Not pumped: the thread waits in its first hand-over.
  ASSERT_TRUE(f.ScanThreadAlive());
  EXPECT_EQ(f.Scan.DriveRoots[20], "C:");
  // Unticks the only drive, so after the scan btnScan finds nothing ticked.
  f.TreeView1.ToggleCheck(f.MyComputer->children[0].get());

  auto try_every_command = [&] {
    app.file_dialog_answers = {Plant("b.exe", "NSPY")};
    app.folder_dialog_answers = {"/elsewhere"};
    f.btnScanFile->Click();
    f.ScanFile1->Click();
    f.btnScanFolder->Click();
    f.ScanFolder1->Click();
    // Enabling btnScan by hand shows the refusal comes from the live thread, not from the button
    // state.
    f.btnScan->SetEnabled(true);  // even if it were clickable
    f.btnScan->Click();
    f.btnScan->SetEnabled(false);
  };
  try_every_command();
  // No file dialog opened and the folder dialog count stays at one, so the refusal comes before
  // any dialog. The scan settings keep the folder scan's values.
  EXPECT_TRUE(app.file_dialog_filters.empty());
  EXPECT_EQ(app.folder_dialog_titles.size(), 1u);
  EXPECT_TRUE(app.boxes.empty());
  EXPECT_EQ(f.Scan.FolderPath, Target());
  EXPECT_EQ(f.Scan.DriveRoots[20], "C:");
  EXPECT_EQ(f.Scan.Kind, forms::kScanFolder);

  // Stopped but not yet ended: still refused.
  f.btnStop->Click();
  // Stop enables btnScan again while the thread still exists, yet the commands below stay refused.
  EXPECT_TRUE(f.btnScan->Enabled());
  try_every_command();
  EXPECT_TRUE(app.file_dialog_filters.empty());
  EXPECT_TRUE(app.boxes.empty());

  FinishScan();
  ASSERT_EQ(app.boxes.size(), 1u);
  EXPECT_EQ(app.boxes[0].title, "Scan Over");
  // Once ended, the next scan starts, and the old thread object goes.
  f.btnScan->Click();  // nothing ticked now
  // The no-drive message shows that the ended thread no longer blocks a new command.
  EXPECT_EQ(app.boxes.back().text, "Please select hard with you want to scan!");
  app.file_dialog_answers = {Plant("c.exe", "NSPY")};
  f.btnScanFile->Click();
  FinishScan();
  EXPECT_EQ(app.boxes.back().text, "Total scan 1 files,Found 1 hacker or trojan!");
}

TEST_F(ScanControl, ADriveScanCollectsTheTickedDrivesAndEndsIdle) {
  auto& f = Shown(1);
  // The menu's Begin starts a drive scan over the ticked drives, here the single fixed one.
  f.Begin1->Click();
  EXPECT_EQ(f.Scan.Kind, forms::kScanDrives);
  EXPECT_EQ(f.Scan.TickedDriveCount, 1);
  EXPECT_EQ(f.Scan.DriveRoots[20], "C:");
  FinishScan();
  EXPECT_EQ(app.boxes.back().title, "Scan Over");
  // After the end every start control is enabled again, and every stop and pause control is
  // disabled.
  EXPECT_TRUE(f.btnScan->Enabled());
  EXPECT_FALSE(f.btnStop->Enabled());
  EXPECT_TRUE(f.Begin1->Enabled());
  EXPECT_FALSE(f.Pause1->Enabled());
  EXPECT_FALSE(f.Stop1->Enabled());
}

TEST_F(ScanControl, ScanMessagesWithoutAScanThreadAreIgnored) {
  auto& f = Shown(2);
  // With ScanOver 4, a WM_SCAN_OVER that was acted on would show up as a power exit.
  options.ScanOver = 4;  // shut down after a scan
  auto send_all = [&] {
    for (unsigned message : {forms::WM_HACKER_FOUND, forms::WM_KILL_FAILED, forms::WM_SCAN_OVER,
                             forms::WM_SCAN_PROGRESS})
      EXPECT_TRUE(f.Dispatch(message, 0, 1));
  };
  send_all();  // before any scan
  options.ScanOver = 1;
  Plant("a.exe", "clean");
  app.folder_dialog_answers = {Target()};
  f.btnScanFolder->Click();
  FinishScan();
  // The log after the one real scan; the messages sent afterwards must leave it unchanged.
  const std::string log = mainwin_test::ReadFile(sys.Folder() / "scan.log");
  options.ScanOver = 4;
  send_all();  // after the scan ended

  // Only the real scan's summary box.
  EXPECT_EQ(app.boxes.size(), 1u);
  EXPECT_TRUE(f.ListView1.Rows().empty());
  EXPECT_TRUE(sys.shell.sounds.empty());
  EXPECT_EQ(mainwin_test::ReadFile(sys.Folder() / "scan.log"), log);
  EXPECT_TRUE(sys.power.exits.empty());
  EXPECT_EQ(Panels(), (std::vector<std::string>{"Files : 1", "Found : 0", "Scan Over!"}));
}

}  // namespace
