// The three popup menus, where they pop up, and the commands that open the
// other windows or hand a file or an address to the system.
#include <gtest/gtest.h>

#include "forms/Artwork.h"
#include "main_window_fixture.h"

namespace {

using mainwin_test::MainWindowTest;

// One expected menu item. A picture of -1 means no image; an empty name with the caption "-" is a
// separator.
struct ItemSpec {
  const char* name;
  const char* caption;
  int picture;
  bool enabled;
};

void ExpectItems(const ui::PopupMenu& menu, const std::vector<ItemSpec>& expected) {
  SCOPED_TRACE(menu.Name());
  EXPECT_EQ(menu.Images().resource, forms::art::kMenu16);
  // ASSERT stops the check before the loop could read past the menu's items.
  ASSERT_EQ(menu.Items().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const ui::MenuItem& item = *menu.Items()[i];
    // A second trace names the item, so a failure shows both the menu and the caption.
    SCOPED_TRACE(expected[i].caption);
    EXPECT_EQ(item.Name(), expected[i].name);
    EXPECT_EQ(item.Caption(), expected[i].caption);
    EXPECT_EQ(item.ImageIndex(), expected[i].picture);
    EXPECT_EQ(item.Enabled(), expected[i].enabled);
  }
}

class Menus : public MainWindowTest {};

TEST_F(Menus, ItemsCaptionsPicturesAndStartStates) {
  auto& f = CreateShown();
  // Pause1 and Stop1 start disabled, as no scan is running.
  ExpectItems(f.mnuScan, {{"Begin1", "&Begin", 0, true},
                          {"Pause1", "&Pause", -1, false},
                          {"Stop1", "S&top", 1, false},
                          {"", "-", -1, true},
                          {"ScanFolder1", "Scan &Folder...", 2, true},
                          {"ScanFile1", "&Scan File...", 3, true},
                          {"", "-", -1, true},
                          {"Exit1", "E&xit", -1, true}});
  ExpectItems(f.mnuTools, {{"FireWall1", "&Firewall...", 4, true},
                           {"Update1", "&Update...", 5, true},
                           {"", "-", -1, true},
                           {"P1", "Process &Manager Pro", -1, true},
                           {"", "-", -1, true},
                           {"Option1", "&Option...", 6, true}});
  ExpectItems(f.mnuHelp, {{"HelpTopic1", "&Help", 7, true},
                          {"", "-", -1, true},
                          {"Website1", "Our &Website...", 8, true},
                          {"About1", "&About...", -1, true}});
}

TEST_F(Menus, EachMenuPopsUpAtTheBottomLeftCornerOfItsButton) {
  auto& f = CreateShown();
  std::vector<std::string> popped;
  // The hook stands in for the popup and records each menu's name in the order shown.
  app.on_popup = [&](ui::PopupMenu& menu, ui::Point) { popped.push_back(menu.Name()); };
  f.btnScan1.Click();
  f.btnTools.Click();
  f.btnHelp.Click();
  EXPECT_EQ(popped, (std::vector<std::string>{"mnuScan", "mnuTools", "mnuHelp"}));
  // Client places: the buttons stand at y 41 in the band bar, 55 apart.
  EXPECT_EQ(f.mnuScan.last_popup_at.x, 1);
  // y 64 is the buttons' top (41) plus their height (23); x is each button's left edge, 1, 56 and
  // 111.
  EXPECT_EQ(f.mnuScan.last_popup_at.y, 64);
  EXPECT_EQ(f.mnuTools.last_popup_at.x, 56);
  EXPECT_EQ(f.mnuTools.last_popup_at.y, 64);
  EXPECT_EQ(f.mnuHelp.last_popup_at.x, 111);
  EXPECT_EQ(f.mnuHelp.last_popup_at.y, 64);
}

TEST_F(Menus, OutsideCommandsHandTheirFileOrAddressToTheSystem) {
  auto& f = CreateShown();
  const std::string folder = sys.FolderText();
  f.FireWall1->Click();
  f.HelpTopic1->Click();
  f.btnHelp1->Click();
  f.Website1->Click();
  f.btnWebsite->Click();
  // The file commands name files in the program folder. Help and the website each have a menu item
  // and a tool button, so each appears twice.
  EXPECT_EQ(sys.shell.opened,
            (std::vector<std::string>{folder + "Firewall.exe", folder + "Help.chm", folder + "Help.chm",
                                      "http://www.vekturon.example/", "http://www.vekturon.example/"}));
  // The "&Help" button only pops its menu up.
  f.btnHelp.Click();
  EXPECT_EQ(sys.shell.opened.size(), 5u);
  // None of these commands shows a message box.
  EXPECT_TRUE(app.boxes.empty());
}

TEST_F(Menus, CommandsShowTheOtherWindowsModally) {
  auto& f = CreateShown();
  std::vector<std::string> shown;
  // Closing inside the hook lets the modal show return, so each click finishes before the next one
  // runs.
  app.on_modal = [&](ui::Form& modal) {
    shown.push_back(modal.Name());
    modal.Close();
  };
  f.Update1->Click();
  f.btnUpdate->Click();
  f.P1->Click();
  f.Option1->Click();
  f.btnOption->Click();
  f.About1->Click();
  EXPECT_EQ(shown, (std::vector<std::string>{"UpdateForm", "UpdateForm", "ProcessForm", "OptionForm",
                                             "OptionForm", "AboutForm"}));
}

TEST_F(Menus, ExitEndsTheProgram) {
  auto& f = CreateShown();
  EXPECT_FALSE(app.Terminated());
  f.Exit1->Click();
  // Exit ends the program as the close picture does.
  EXPECT_TRUE(app.Terminated());
}

}  // namespace
