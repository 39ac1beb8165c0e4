// The drive tree: captions, pictures and ticks; collecting the ticked drives
// into the 20 slots; label editing.
#include <gtest/gtest.h>

#include "main_window_fixture.h"

namespace {

using mainwin_test::MainWindowTest;

// Fixture over MainWindowTest, which supplies form, sys, app and CreateShown.
class DriveTree : public MainWindowTest {
 protected:
  // MyComputer's children in tree order.
  std::vector<ui::TreeNode*> Drives() {
    std::vector<ui::TreeNode*> nodes;
    for (auto& child : form->MyComputer->children) nodes.push_back(child.get());
    return nodes;
  }
  // Collects the filled slots from 1 to kDriveSlots as "slot=root" and skips empty ones.
  // DriveRoots is indexed from 1, so slot 0 is never read.
  std::vector<std::string> FilledSlots() {
    std::vector<std::string> filled;
    for (int slot = 1; slot <= forms::kDriveSlots; ++slot)
      if (!form->Scan.DriveRoots[slot].empty())
        filled.push_back(std::to_string(slot) + "=" + form->Scan.DriveRoots[slot]);
    return filled;
  }
};

// Nine drives go in and six nodes come out: the unknown type, the no-root-dir type and type 9 give
// none. The floppy's own label is not used. The unlabelled D: gives " (D:)", the label followed by
// the letter.
TEST_F(DriveTree, CaptionsPicturesAndTicksByDriveType) {
  sys.drives.drives = {
      {"A:\\", os::kDriveRemovable, "IGNORED"}, {"C:\\", os::kDriveFixed, "SYSTEM"},
      {"D:\\", os::kDriveFixed, ""},            {"E:\\", os::kDriveCdRom, "DISC"},
      {"F:\\", os::kDriveRemote, "SHARE"},      {"G:\\", os::kDriveUnknown, "X"},
      {"H:\\", os::kDriveNoRootDir, "X"},       {"R:\\", os::kDriveRamDisk, "X"},
      {"Z:\\", 9, "X"},
  };
  CreateShown();

  const ui::TreeNode& root = *form->MyComputer;
  ASSERT_EQ(form->TreeView1.Roots().size(), 1u);
  EXPECT_EQ(form->TreeView1.Roots()[0].get(), &root);
  EXPECT_EQ(root.caption, "My Computer");
  EXPECT_EQ(root.image, 0);
  EXPECT_EQ(root.selected_image, 0);
  EXPECT_EQ(root.state_image, ui::kNoCheckBox);
  EXPECT_TRUE(root.expanded);

  struct Expected {
    const char* caption;
    int picture;
  };
  const Expected expected[] = {{"Floppy Driver (A:)", 3}, {"SYSTEM (C:)", 1}, {" (D:)", 1},
                               {"CD-ROM (E:)", 2},        {"SHARE (F:)", 1},  {"RAM disk (R:)", 4}};
  auto nodes = Drives();
  ASSERT_EQ(nodes.size(), std::size(expected));
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    SCOPED_TRACE(expected[i].caption);
    EXPECT_EQ(nodes[i]->caption, expected[i].caption);
    EXPECT_EQ(nodes[i]->image, expected[i].picture);
    EXPECT_EQ(nodes[i]->selected_image, expected[i].picture);
    EXPECT_EQ(nodes[i]->state_image, ui::kChecked);
  }
  // Only hard and network disks are asked for their label.
  EXPECT_EQ(sys.drives.label_queries, (std::vector<std::string>{"C:\\", "D:\\", "F:\\"}));
}

// A: and E: are unticked, leaving C: and D:. They fill the last two slots sorted by letter,
// although the listing has D: before C:.
TEST_F(DriveTree, TickedDrivesGoToTheLastSlotsInLetterOrder) {
  sys.drives.drives = {{"A:\\", os::kDriveRemovable, ""},
                       {"D:\\", os::kDriveFixed, "DATA"},
                       {"C:\\", os::kDriveFixed, "SYSTEM"},
                       {"E:\\", os::kDriveCdRom, ""}};
  CreateShown();
  auto nodes = Drives();
  // Every drive starts ticked, so ToggleCheck here unticks.
  form->TreeView1.ToggleCheck(nodes[0]);
  form->TreeView1.ToggleCheck(nodes[3]);
  form->CollectTickedDrives();
  EXPECT_EQ(form->Scan.TickedDriveCount, 2);
  EXPECT_EQ(FilledSlots(), (std::vector<std::string>{"19=C:", "20=D:"}));
}

TEST_F(DriveTree, NoneTickedShowsTheBoxAndStartsNothing) {
  sys.drives.drives = {{"C:\\", os::kDriveFixed, "SYSTEM"}, {"D:\\", os::kDriveFixed, ""}};
  sys.processes.running.push_back({"netspy.exe", 40});
  CreateShown();
  ASSERT_EQ(form->ListView1.Rows().size(), 1u);  // the start-up sweep's row
  // Unticks both drives, so the scan button is pressed with nothing ticked.
  for (auto* node : Drives()) form->TreeView1.ToggleCheck(node);
  form->btnScan->Click();
  ASSERT_EQ(app.boxes.size(), 1u);
  EXPECT_EQ(app.boxes[0].text, "Please select hard with you want to scan!");
  EXPECT_EQ(app.boxes[0].title, "Message");
  EXPECT_EQ(app.boxes[0].type, 0x40u);
  EXPECT_EQ(form->Scan.TickedDriveCount, 0);
  EXPECT_TRUE(FilledSlots().empty());
  // Nothing starts: there is no scan thread, no row is added, and the button stays enabled.
  EXPECT_EQ(form->ScanThread, nullptr);
  EXPECT_EQ(form->ListView1.Rows().size(), 1u);
  EXPECT_TRUE(form->btnScan->Enabled());
}

// The slot takes its drive from the edited caption, not the listing. "DATA (K:)" gives K:, and "a:
// b: (D:)" gives a:, the first letter-and-colon. "no colon here" and ":F" give nothing, so the
// count is 2.
TEST_F(DriveTree, EditedCaptionsDecideTheDrive) {
  sys.drives.drives = {{"C:\\", os::kDriveFixed, "SYSTEM"},
                       {"D:\\", os::kDriveFixed, "WORK"},
                       {"E:\\", os::kDriveFixed, "NOCOLON"},
                       {"F:\\", os::kDriveFixed, "LEAD"}};
  CreateShown();
  auto nodes = Drives();
  auto edit = [&](ui::TreeNode* node, const char* text) {
    form->TreeView1.Select(node);
    form->TreeView1.BeginEdit(node);
    form->TreeView1.EditText(text);
    // A press in the tree ends the editing and keeps the text.
    form->TreeView1.MouseDown(ui::MouseButton::Left, 5, 5);
    EXPECT_FALSE(form->TreeView1.IsEditing());
    EXPECT_EQ(node->caption, text);
  };
  edit(nodes[0], "DATA (K:)");
  edit(nodes[1], "a: b: (D:)");
  edit(nodes[2], "no colon here");
  edit(nodes[3], ":F");
  form->CollectTickedDrives();
  EXPECT_EQ(form->Scan.TickedDriveCount, 2);
  EXPECT_EQ(FilledSlots(), (std::vector<std::string>{"19=K:", "20=a:"}));
}

TEST_F(DriveTree, MoreThanTwentyTickedDrivesKeepTheFirstTwentyInTreeOrder) {
  // 26 letters listed from Z down to A.
  for (char letter = 'Z'; letter >= 'A'; --letter)
    sys.drives.drives.push_back({std::string(1, letter) + ":\\", os::kDriveFixed, ""});
  CreateShown();
  ASSERT_EQ(Drives().size(), 26u);
  // All 26 drives start ticked, but only 20 slots exist.
  form->CollectTickedDrives();
  EXPECT_EQ(form->Scan.TickedDriveCount, 20);
  // Z down to G were the first twenty; sorted, G: stands in slot 1.
  for (int slot = 1; slot <= 20; ++slot)
    EXPECT_EQ(form->Scan.DriveRoots[slot], std::string(1, static_cast<char>('G' + slot - 1)) + ":");
}

// Selecting and pressing on the root, then toggling it, leaves it without a box and leaves its
// drive ticked.
TEST_F(DriveTree, APressOnTheRootTicksNothing) {
  sys.drives.drives = {{"C:\\", os::kDriveFixed, "SYSTEM"}};
  CreateShown();
  form->TreeView1.Select(form->MyComputer);
  form->TreeView1.MouseDown(ui::MouseButton::Left, 5, 5);
  form->TreeView1.ToggleCheck(form->MyComputer);
  EXPECT_EQ(form->MyComputer->state_image, ui::kNoCheckBox);
  EXPECT_EQ(Drives()[0]->state_image, ui::kChecked);
}

}  // namespace
