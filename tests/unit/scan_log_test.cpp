// The scan log record and the after-scan action.
#include <gtest/gtest.h>

#include <filesystem>

#include "main_window_fixture.h"

namespace {

using mainwin_test::MainWindowTest;
namespace fs = std::filesystem;

class ScanLog : public MainWindowTest {
 protected:
  // Plants one.exe with the given bytes, scans it through the file button and waits for the scan
  // thread to end, so each call appends one log record.
  void ScanOneFile(const std::string& bytes) {
    const fs::path file = sys.Folder() / "target" / "one.exe";
    mainwin_test::WriteFile(file, bytes);
    app.file_dialog_answers = {file.string()};
    form->btnScanFile->Click();
    FinishScan();
  }
};

TEST_F(ScanLog, EveryScanAppendsARecordWhateverTheLogSetting) {
  CreateShown();
  options.Found = 1;
  options.ScanOver = 1;
  options.Log = 0;
  ScanOneFile("clean");
  options.Log = 1;
  sys.clock.now = {2004, 1, 9, 8, 0, 0};
  ScanOneFile("NSPY");
  // The first record carries the fake clock's default time. Dates are month/day/year and
  // hour:minute without leading zeros, and each record ends in a blank line.
  EXPECT_EQ(mainwin_test::ReadFile(sys.Folder() / "scan.log"),
            "Date :7/2/2003 14:5\r\nFiles:1\r\nFound:0\r\n\r\n"
            "Date :1/9/2004 8:0\r\nFiles:1\r\nFound:1\r\n\r\n");
}

TEST_F(ScanLog, AnExistingLogIsAppendedToAndLargeCountsAreWrittenInFull) {
  mainwin_test::WriteFile(sys.Folder() / "scan.log", "old\r\n");
  CreateShown();
  sys.clock.now = {2003, 12, 31, 23, 59, 59};
  // Set directly, and WriteScanLog is called without a scan, so only the record's formatting is
  // checked; the seconds are dropped.
  form->Scan.FilesScanned = 1234567;
  form->Scan.HitsFound = 10;
  form->WriteScanLog();
  EXPECT_EQ(mainwin_test::ReadFile(sys.Folder() / "scan.log"),
            "old\r\nDate :12/31/2003 23:59\r\nFiles:1234567\r\nFound:10\r\n\r\n");
}

TEST_F(ScanLog, ALogThatCannotBeOpenedEndsTheScanSilently) {
  // A folder stands where the log file should be, so opening it for writing fails.
  fs::create_directories(sys.Folder() / "scan.log");
  CreateShown();
  options.ScanOver = 1;
  ScanOneFile("clean");
  ASSERT_EQ(app.boxes.size(), 1u);
  EXPECT_EQ(app.boxes[0].title, "Scan Over");
  EXPECT_TRUE(app.errors.empty());
  EXPECT_TRUE(form->btnScan->Enabled());
}

TEST_F(ScanLog, AfterScanActions) {
  struct Case {
    std::int16_t scan_over;
    bool nt, privilege;
    bool ends;
    int privilege_requests;
    std::vector<unsigned> exits;
  };
  // ScanOver 2 ends the program without a power call. 3 and 4 ask once on NT for the privilege and
  // exit with 2 and 9. A refused privilege still ends the program but sends no exit. Off NT the
  // exit goes out without asking. 0, 1, 5 and -1 do nothing.
  const Case cases[] = {
      {0, true, true, false, 0, {}},  {1, true, true, false, 0, {}},
      {5, true, true, false, 0, {}},  {-1, true, true, false, 0, {}},
      {2, true, true, true, 0, {}},   {3, true, true, true, 1, {2}},
      {4, true, true, true, 1, {9}},  {3, true, false, true, 1, {}},
      {4, true, false, true, 1, {}},  {3, false, false, true, 0, {2}},
      {4, false, false, true, 0, {9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ScanOver " << c.scan_over << " nt " << c.nt
                                    << " privilege " << c.privilege);
    // Each case gets its own system, application, options and form, so the counters start at zero.
    // The two-entry library is written before the form is built, and stand_in fills every attached
    // form slot.
    fakes::FakeSystem case_sys;
    ui::HeadlessApplication case_app;
    settings::Options case_options;
    case_sys.power.nt = c.nt;
    case_sys.power.privilege = c.privilege;
    mainwin_test::WriteFile(case_sys.Folder() / "VKT.dat", mainwin_test::LibraryBytes(mainwin_test::kTwoEntries));
    forms::TMainForm main_form(case_app, case_sys.services);
    ui::Form stand_in(case_app, "Other", "", 10, 10);
    main_form.AttachForms(stand_in, stand_in, case_options, stand_in, stand_in);
    case_app.Run();
    case_options.ScanOver = c.scan_over;
    main_form.RunAfterScanAction();
    EXPECT_EQ(case_app.Terminated(), c.ends);
    EXPECT_EQ(case_sys.power.privilege_requests, c.privilege_requests);
    EXPECT_EQ(case_sys.power.exits, c.exits);
  }
}

TEST_F(ScanLog, ExitAfterTheScanComesAfterTheSummaryAndTheRecord) {
  CreateShown();
  options.ScanOver = 2;
  bool terminated_at_box = true;
  // Records whether termination had begun when the summary appeared.
  app.on_box = [&](const ui::ShownBox&) { terminated_at_box = app.Terminated(); };
  ScanOneFile("clean");
  EXPECT_FALSE(terminated_at_box);
  EXPECT_TRUE(app.Terminated());
  EXPECT_EQ(mainwin_test::ReadFile(sys.Folder() / "scan.log"),
            "Date :7/2/2003 14:5\r\nFiles:1\r\nFound:0\r\n\r\n");
}

TEST_F(ScanLog, ShutDownReachesThePowerOnlyAfterTheRecord) {
  CreateShown();
  options.ScanOver = 4;
  std::string log_at_shutdown = "(not shut down)";
  // Captures the log at the moment of the power call, which shows the record was written before
  // it.
  sys.power.on_end_session = [&](unsigned) {
    log_at_shutdown = fs::exists(sys.Folder() / "scan.log")
                          ? mainwin_test::ReadFile(sys.Folder() / "scan.log")
                          : "(no scan.log)";
  };
  ScanOneFile("clean");
  EXPECT_EQ(log_at_shutdown, "Date :7/2/2003 14:5\r\nFiles:1\r\nFound:0\r\n\r\n");
  EXPECT_TRUE(app.Terminated());
  EXPECT_EQ(sys.power.exits, std::vector<unsigned>{9});
}

}  // namespace
