/*
 * Drives the process manager dialog through a headless application and a fake operating system,
 * checking its layout, the list it fills, and its kill and refresh buttons. Each test opens the
 * form with ShowModal, which takes a process snapshot and fills the list, then acts only through
 * clicks on rows and buttons. The fake records snapshots, terminate calls, message boxes and
 * sleeps, so the tests check both what the dialog shows and the order and number of calls it
 * makes. Descriptions come from a Process.ini file in the fake's folder, written by each test that
 * needs one.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "fakes/FakeOs.h"
#include "forms/Cprocess.h"
#include "ui/headless/HeadlessApplication.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Fixture for every test; sys, app and form are built in declaration order, so the form receives a
// fake system and application that already exist.
class ProcessFormTest : public ::testing::Test {
 protected:
  ProcessFormTest() {
    // Five entries; the dialog leaves out the first, so a full list has four rows: System,
    // explorer.exe, Evil.exe and blank.exe, at row indexes 0 to 3.
    sys.processes.running = {
        {"[System Process]", 0}, {"System", 4},      {"explorer.exe", 1200},
        {"Evil.exe", 2300},      {"blank.exe", 3400},
    };
  }

  void WriteProcessIni(const std::string& text) {
    // Binary mode keeps the "\r\n" and "\n" line endings of the tests unchanged in the file; each
    // call replaces the whole file.
    std::ofstream(sys.Folder() / "Process.ini", std::ios::binary) << text;
  }

  // A mouse click on a row, as the list reports it.
  void ClickRow(int index) {
    // Setting the index alone is not a click, as the kill-button test shows; the Click after it is
    // what enables or disables the kill button.
    form.processListView.SetSelectedIndex(index);
    form.processListView.Click();
  }

  fakes::FakeSystem sys;
  ui::HeadlessApplication app;
  forms::TProcessForm form{app, sys.services};
};

TEST_F(ProcessFormTest, DialogFrameAndControls) {
  EXPECT_EQ(form.Caption(), "Process Manager ");
  EXPECT_EQ(form.ClientWidth(), 433);
  EXPECT_EQ(form.ClientHeight(), 358);
  EXPECT_EQ(form.Border(), ui::BorderStyle::Dialog);
  EXPECT_EQ(form.Position(), ui::FormPosition::OwnerCenter);
  ASSERT_EQ(form.processListView.Columns().size(), 3u);
  EXPECT_EQ(form.processListView.Columns()[0].caption, "Process");
  EXPECT_EQ(form.processListView.Columns()[0].width, 100);
  EXPECT_EQ(form.processListView.Columns()[1].caption, "ID");
  EXPECT_EQ(form.processListView.Columns()[1].width, 50);
  EXPECT_EQ(form.processListView.Columns()[2].caption, "Description");
  EXPECT_EQ(form.processListView.Columns()[2].width, 240);
  EXPECT_TRUE(form.processListView.row_select);
  EXPECT_EQ(form.btnRefurbish.Hint(), "\xE5\x88\xB7\xE6\x96\xB0");
  EXPECT_EQ(form.btnRefurbish.PictureResource(), "REFRESH");
  EXPECT_EQ(form.btnKillProcess.Caption(), "&Kill Process");
  EXPECT_FALSE(form.btnKillProcess.Enabled());
  EXPECT_EQ(form.Button1.Caption(), "&OK");
}

TEST_F(ProcessFormTest, ShowListsAllButTheFirstEntryWithTheirDescriptions) {
  // Only the process section counts, matched regardless of letter case in section and key names;
  // surrounding spaces and quotes are dropped from a value, an empty value gives an empty
  // description and a missing key gives Unknown.
  WriteProcessIni(
      "[Other]\r\n"
      "System=from another section\r\n"
      "[process]\r\n"
      "EXPLORER.EXE=  Windows Explorer  \r\n"
      "evil.exe=\"Quoted trojan\"\r\n"
      "blank.exe=\r\n");
  form.ShowModal();
  EXPECT_EQ(form.processListView.Rows(), (Rows{
                                             {"System", "4", "Unknown"},
                                             {"explorer.exe", "1200", "Windows Explorer"},
                                             {"Evil.exe", "2300", "Quoted trojan"},
                                             {"blank.exe", "3400", ""},
                                         }));
  EXPECT_TRUE(form.processListView.Focused());
  // Opening the dialog takes exactly one snapshot.
  EXPECT_EQ(sys.processes.snapshots, 1);
}

TEST_F(ProcessFormTest, MissingFileGivesUnknownAndAFailedSnapshotAnEmptyList) {
  form.ShowModal();
  for (const auto& row : form.processListView.Rows()) EXPECT_EQ(row[2], "Unknown") << row[0];
  EXPECT_EQ(form.processListView.Rows().size(), 4u);

  sys.processes.snapshot_fails = true;
  form.btnRefurbish.Click();
  EXPECT_TRUE(form.processListView.Rows().empty());
  // A failed snapshot empties the list without showing any message box.
  EXPECT_TRUE(app.boxes.empty());
}

TEST_F(ProcessFormTest, DescriptionsAreReadAfreshAndCutAt2047Characters) {
  WriteProcessIni("[Process]\nSystem=old\n");
  form.ShowModal();
  EXPECT_EQ(form.processListView.Rows()[0][2], "old");

  // Of 3000 characters in the file the first 2047 come back, and the Refresh click reads the file
  // again instead of reusing the value read at ShowModal.
  WriteProcessIni("[Process]\nSystem=" + std::string(3000, 'd') + "\n");
  form.btnRefurbish.Click();
  EXPECT_EQ(form.processListView.Rows()[0][2], std::string(2047, 'd'));
}

TEST_F(ProcessFormTest, KillButtonFollowsMouseClicksOnlyAndSurvivesARefresh) {
  form.ShowModal();
  form.processListView.SetSelectedIndex(1);  // arrow keys: no click
  EXPECT_FALSE(form.btnKillProcess.Enabled());

  ClickRow(2);
  EXPECT_TRUE(form.btnKillProcess.Enabled());
  // Changing the selection without a click leaves the button as the last click set it.
  form.processListView.SetSelectedIndex(0);
  EXPECT_TRUE(form.btnKillProcess.Enabled());

  form.btnRefurbish.Click();
  // A refresh clears the selection but not the button's enabled state, which the next test relies
  // on.
  EXPECT_EQ(form.processListView.SelectedIndex(), -1);
  EXPECT_TRUE(form.btnKillProcess.Enabled());

  ClickRow(-1);  // a click below the last row
  EXPECT_FALSE(form.btnKillProcess.Enabled());
}

TEST_F(ProcessFormTest, KillWithoutASelectedRowDoesNothing) {
  form.ShowModal();
  ClickRow(1);
  form.btnRefurbish.Click();  // leaves the button enabled, the selection gone
  form.btnKillProcess.Click();
  EXPECT_TRUE(sys.processes.terminate_calls.empty());
  EXPECT_TRUE(app.boxes.empty());
  EXPECT_TRUE(app.sleeps.empty());
  // One snapshot from ShowModal and one from the Refresh click; the kill without a selection takes
  // none.
  EXPECT_EQ(sys.processes.snapshots, 2);
}

TEST_F(ProcessFormTest, SuccessfulKillPausesDisablesAndRefreshes) {
  form.ShowModal();
  ClickRow(2);  // Evil.exe
  form.btnKillProcess.Click();
  EXPECT_EQ(sys.processes.terminate_calls,
            (std::vector<fakes::FakeProcesses::TerminateCall>{{2300u, "Evil.exe", false}}));
  EXPECT_TRUE(app.boxes.empty());
  // After the kill the form pauses 500 once, disables the button, focuses the list and refreshes,
  // so Evil.exe is gone from the rows.
  EXPECT_EQ(app.sleeps, std::vector<unsigned>{500});
  EXPECT_FALSE(form.btnKillProcess.Enabled());
  EXPECT_TRUE(form.processListView.Focused());
  EXPECT_EQ(sys.processes.snapshots, 2);
  EXPECT_EQ(form.processListView.Rows(), (Rows{
                                             {"System", "4", "Unknown"},
                                             {"explorer.exe", "1200", "Unknown"},
                                             {"blank.exe", "3400", "Unknown"},
                                         }));
}

TEST_F(ProcessFormTest, KillOfAProcessAlreadyGoneShowsTheBoxThenRefreshes) {
  form.ShowModal();
  ClickRow(1);  // explorer.exe, which ends before the user presses the button
  std::erase_if(sys.processes.running, [](const os::ProcessEntry& e) { return e.id == 1200; });
  // Starts at 99 so the check below fails unless on_box ran; it records how many sleeps had
  // happened when the box appeared.
  std::size_t sleeps_at_box = 99;
  app.on_box = [&](const ui::ShownBox&) { sleeps_at_box = app.sleeps.size(); };
  form.btnKillProcess.Click();

  ASSERT_EQ(app.boxes.size(), 1u);
  EXPECT_EQ(app.boxes[0].text, "Can't Kill Process!");
  EXPECT_EQ(app.boxes[0].title, "Message");
  EXPECT_EQ(app.boxes[0].type, 0x40u);
  // No sleep before the box and one after it: the box comes before the 500 pause, then the list
  // refreshes.
  EXPECT_EQ(sleeps_at_box, 0u);
  EXPECT_EQ(app.sleeps, std::vector<unsigned>{500});
  EXPECT_FALSE(form.btnKillProcess.Enabled());
  EXPECT_EQ(form.processListView.Rows(), (Rows{
                                             {"System", "4", "Unknown"},
                                             {"Evil.exe", "2300", "Unknown"},
                                             {"blank.exe", "3400", "Unknown"},
                                         }));
}

TEST_F(ProcessFormTest, AnIdNowHeldByAnotherProgramIsNotKilled) {
  form.ShowModal();
  ClickRow(2);  // Evil.exe, which ends; its id goes to another program
  // Index 3 of running is Evil.exe; it keeps id 2300 under another name, so after the refresh row
  // 2 reads notepad.exe.
  sys.processes.running[3].exe_file = "notepad.exe";
  form.btnKillProcess.Click();

  EXPECT_EQ(sys.processes.terminate_calls,
            (std::vector<fakes::FakeProcesses::TerminateCall>{{2300u, "Evil.exe", false}}));
  // The terminate call was made, yet nothing ended, since id 2300 no longer belongs to the named
  // program.
  EXPECT_TRUE(sys.processes.terminated.empty());
  ASSERT_EQ(app.boxes.size(), 1u);
  EXPECT_EQ(app.boxes[0].text, "Can't Kill Process!");
  EXPECT_EQ(form.processListView.Rows()[2], (std::vector<std::string>{"notepad.exe", "2300", "Unknown"}));
}

TEST_F(ProcessFormTest, RefusedKillKeepsTheProcessListed) {
  // Id 4 is System, shown at row 0, which is the row clicked below.
  sys.processes.unkillable = {4};
  form.ShowModal();
  ClickRow(0);
  form.btnKillProcess.Click();
  ASSERT_EQ(app.boxes.size(), 1u);
  EXPECT_EQ(app.boxes[0].text, "Can't Kill Process!");
  EXPECT_EQ(form.processListView.Rows().size(), 4u);
  EXPECT_EQ(form.processListView.Rows()[0][0], "System");
}

TEST_F(ProcessFormTest, AProcessThatOutlivesTheWaitForItsEndWasNotKilled) {
  sys.processes.outliving = {2300};
  form.ShowModal();
  ClickRow(2);  // Evil.exe
  form.btnKillProcess.Click();
  EXPECT_EQ(sys.processes.terminate_calls,
            (std::vector<fakes::FakeProcesses::TerminateCall>{{2300u, "Evil.exe", false, os::kEndWait}}));
  ASSERT_EQ(app.boxes.size(), 1u);
  EXPECT_EQ(app.boxes[0].text, "Can't Kill Process!");
  EXPECT_EQ(app.sleeps, std::vector<unsigned>{500});
  EXPECT_EQ(form.processListView.Rows()[2], (std::vector<std::string>{"Evil.exe", "2300", "Unknown"}));
}

TEST_F(ProcessFormTest, OkClosesAndReopeningTakesANewSnapshot) {
  form.ShowModal();
  ClickRow(0);
  // Button1 is OK; reopening after it must drop the earlier selection and take a new snapshot, so
  // the added notepad.exe appears as row 4.
  form.Button1.Click();
  EXPECT_FALSE(form.IsModalOpen());

  sys.processes.running.push_back({"notepad.exe", 4500});
  form.ShowModal();
  EXPECT_TRUE(form.IsModalOpen());
  EXPECT_EQ(sys.processes.snapshots, 2);
  ASSERT_EQ(form.processListView.Rows().size(), 5u);
  EXPECT_EQ(form.processListView.Rows()[4], (std::vector<std::string>{"notepad.exe", "4500", "Unknown"}));
  EXPECT_EQ(form.processListView.SelectedIndex(), -1);

  // The close box ends the modal state as OK does.
  form.CloseBoxPressed();
  EXPECT_FALSE(form.IsModalOpen());
}

}  // namespace
