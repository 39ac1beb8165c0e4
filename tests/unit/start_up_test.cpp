// Start-up: the order of the windows, the library failure box and its
// answers, the start-up sweep, and the settings loaded at show.
#include <gtest/gtest.h>

#include "forms/Program.h"
#include "main_window_fixture.h"

namespace {

using mainwin_test::MainWindowTest;

// The box expected whenever the library cannot be loaded; its type value is compared as it stands.
const ui::ShownBox kLibraryBox{"Load VKT.dat file fail!", "Error", 0x12};

// Two boxes count as the same when text, title and type all match.
bool SameBox(const ui::ShownBox& a, const ui::ShownBox& b) {
  return a.text == b.text && a.title == b.title && a.type == b.type;
}

class StartUp : public MainWindowTest {
 protected:
  // A single fixed drive, so building the tree reads one drive label.
  void SetUp() override {
    sys.drives.drives = {{"C:\\", os::kDriveFixed, "SYSTEM"}};
    // A process of the first entry runs: the sweep shows when it ran.
    sys.processes.running.push_back({"netspy.exe", 40});
  }
};

// CreateShown loads the fixture's library, so no box appears; the sweep finds netspy.exe running,
// lists it as killed and plays the beep from the program folder.
TEST_F(StartUp, WithTheLibraryShowsNoBoxAndSweepsTheLoadedEntries) {
  CreateShown();
  EXPECT_TRUE(app.boxes.empty());
  EXPECT_FALSE(app.Terminated());
  EXPECT_EQ(form->HackerLibrary.EntryCount(), 2);
  ASSERT_EQ(form->ListView1.Rows().size(), 1u);
  EXPECT_EQ(Row(0), (std::vector<std::string>{"NetSpy", "netspy.exe", "Killed"}));
  EXPECT_EQ(sys.shell.sounds, std::vector<std::string>{sys.FolderText() + "beep.wav"});
  // One snapshot, and a new one for each later look-up of the entry whose
  // process was killed.
  EXPECT_EQ(sys.processes.snapshots, 100);
}

TEST_F(StartUp, TheLibraryBoxComesAfterTheTreeAndBeforeAnyOtherWindow) {
  std::size_t labels_read = 0, forms_at_box = 0;
  // Records how many drive labels were read and how many forms exist when the box opens: one label
  // means the tree was built, and one form means no other window came first.
  app.on_box = [&](const ui::ShownBox&) {
    labels_read = sys.drives.label_queries.size();
    forms_at_box = app.Forms().size();
  };
  // Ignore lets start-up go on without the library.
  app.box_answers = {ui::kIdIgnore};
  Create();
  ASSERT_EQ(app.boxes.size(), 1u);
  EXPECT_TRUE(SameBox(app.boxes[0], kLibraryBox));
  EXPECT_EQ(labels_read, 1u);
  EXPECT_EQ(forms_at_box, 1u);
}

TEST_F(StartUp, EachAnswerOfTheLibraryBox) {
  struct Case {
    const char* what;
    std::deque<int> answers;
    std::size_t boxes;
    bool ends;
  };
  // Retry gets exactly one more box, and after it any answer ends the program; only Ignore keeps
  // it running.
  const Case cases[] = {
      {"Abort ends, no second box", {ui::kIdAbort}, 1, true},
      {"Retry asks once more, then ends whatever the answer", {ui::kIdRetry, ui::kIdIgnore}, 2, true},
      {"Retry then Retry ends too", {ui::kIdRetry, ui::kIdRetry}, 2, true},
      {"Ignore runs with the empty library", {ui::kIdIgnore}, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh application and system with no library file, so loading fails;
    // constructing the form runs the whole start-up.
    ui::HeadlessApplication box_app;
    fakes::FakeSystem box_sys;
    box_sys.processes.running.push_back({"netspy.exe", 40});
    box_app.box_answers = c.answers;
    forms::TMainForm main_form(box_app, box_sys.services);
    ASSERT_EQ(box_app.boxes.size(), c.boxes);
    for (const auto& box : box_app.boxes) EXPECT_TRUE(SameBox(box, kLibraryBox));
    EXPECT_EQ(box_app.Terminated(), c.ends);
    // No case ends with entries loaded, so the sweep lists nothing even though netspy.exe runs.
    EXPECT_EQ(main_form.HackerLibrary.EntryCount(), 0);
    EXPECT_TRUE(main_form.ListView1.Rows().empty());
    // The tree stands whatever was answered.
    EXPECT_EQ(main_form.MyComputer->caption, "My Computer");
  }
}

TEST_F(StartUp, SettingsAreLoadedAtShowNotAtCreation) {
  mainwin_test::WriteFile(sys.Folder() / "Option.ini", "[Scan]\nScanOver=3\n");
  PlantLibrary();
  Create();
  // Create alone leaves ScanOver at 0; the 3 from Option.ini is read only when Run shows the
  // window.
  EXPECT_EQ(options.ScanOver.load(), 0);
  app.Run();
  EXPECT_EQ(options.ScanOver.load(), 3);
}

TEST_F(StartUp, AnUnreadableSettingIsShownInTheErrorBoxAtShow) {
  mainwin_test::WriteFile(sys.Folder() / "Option.ini", "[Scan]\nScanFileType=abc\n");
  PlantLibrary();
  Create();
  // The invalid ScanFileType reports nothing until the window is shown.
  EXPECT_TRUE(app.errors.empty());
  app.Run();
  EXPECT_EQ(app.errors, std::vector<std::string>{"'abc' is not a valid integer value"});
}

// The whole start-up with the real windows.
class RecordingApp : public ui::HeadlessApplication {
 public:
  std::string title_at_run;
  std::vector<std::string> forms_at_run;
  // Captures the title and every form's name as Run starts, after RunProgram has created its
  // windows.
  void Run() override {
    title_at_run = title;
    for (ui::Form* form : Forms()) forms_at_run.push_back(form->Name());
    HeadlessApplication::Run();
  }
};

TEST(Program, CreatesTheWindowsInOrderAndLoadsTheSettingsIntoTheOptionsDialog) {
  fakes::FakeSystem sys;
  mainwin_test::WriteFile(sys.Folder() / "VKT.dat", mainwin_test::LibraryBytes(mainwin_test::kTwoEntries));
  mainwin_test::WriteFile(sys.Folder() / "Option.ini", "[Scan]\nScanFileType=zz\n");
  RecordingApp app;
  // The library is planted and the settings hold an invalid integer, so the run shows no box but
  // exactly one error.
  EXPECT_EQ(forms::RunProgram(app, sys.services), 0);
  EXPECT_EQ(app.title_at_run, "Vekturon 2003 Build 1.2");
  EXPECT_EQ(app.forms_at_run, (std::vector<std::string>{"MainForm", "AboutForm", "OptionForm",
                                                        "UpdateForm", "ProcessForm"}));
  // Shown once, at show time, by the options dialog's record.
  EXPECT_EQ(app.errors, std::vector<std::string>{"'zz' is not a valid integer value"});
  EXPECT_TRUE(app.boxes.empty());
}

TEST(Program, AbortAtTheLibraryBoxEndsWithZeroWithoutShowingTheWindow) {
  fakes::FakeSystem sys;
  RecordingApp app;
  app.box_answers = {ui::kIdAbort};
  int shown = 0;
  // Counts modal shows; with Abort the main window is never shown, yet RunProgram still returns 0.
  app.on_modal = [&](ui::Form&) { ++shown; };
  EXPECT_EQ(forms::RunProgram(app, sys.services), 0);
  EXPECT_EQ(app.boxes.size(), 1u);
  EXPECT_TRUE(app.Terminated());
  // The other windows were still created: start-up runs to its end.
  EXPECT_EQ(app.forms_at_run.size(), 5u);
  EXPECT_EQ(shown, 0);
}

}  // namespace
