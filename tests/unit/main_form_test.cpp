// The main window's frame: layout, the state after construction, dragging,
// minimising and closing.
#include <gtest/gtest.h>

#include "forms/Artwork.h"
#include "main_window_fixture.h"

namespace {

using mainwin_test::MainWindowTest;

// A control's place in the main window's client area.
ui::Rect ClientPlace(const ui::Control& control) {
  // Starts from the control's bounds within its parent, which are relative to that parent.
  ui::Rect place = control.Bounds();
  // Adds each ancestor's x and y but stops before the top-level form, whose own place is left out.
  // For example, GroupBox1 sits at y -7, so Image1 must have y 7 inside it to reach client y 0.
  for (const ui::Control* c = control.Parent(); c && c->Parent(); c = c->Parent()) {
    place.x += c->Bounds().x;
    place.y += c->Bounds().y;
  }
  return place;
}

// An empty subclass that gives these tests their own suite name on the shared fixture.
class MainFormLayout : public MainWindowTest {};

TEST_F(MainFormLayout, WindowAndControlsStandWhereTheyBelong) {
  auto& f = CreateShown();
  EXPECT_EQ(f.Caption(), "Vekturon 2003 Build 1.2");
  EXPECT_EQ(f.Border(), ui::BorderStyle::Line);
  EXPECT_EQ(f.Position(), ui::FormPosition::ScreenCenter);
  EXPECT_EQ(f.ClientWidth(), 593);
  EXPECT_EQ(f.ClientHeight(), 438);
  // The form is the first one registered, so the application takes it as its main form.
  EXPECT_EQ(app.MainForm(), &f);

  struct Case {
    const ui::Control& control;
    const ui::Control* parent;
    ui::Rect place;
  };
  // The expected parent need not be the control whose place a child shares: the three buttons
  // belong to ToolBar1 but stand at y 41, like CoolBar2.
  const Case cases[] = {
      {f.GroupBox1, &f, {0, -7, 593, 445}},
      {f.Image1, &f.GroupBox1, {0, 0, 593, 39}},
      {f.imgMin, &f.GroupBox1, {547, 5, 19, 18}},
      {f.imgClose, &f.GroupBox1, {567, 4, 19, 18}},
      {f.CoolBar2, &f.GroupBox1, {1, 41, 593, 71}},
      {f.Panel1, &f.GroupBox1, {1, 111, 592, 327}},
      {f.btnScan1, &f.ToolBar1, {1, 41, 55, 23}},
      {f.btnTools, &f.ToolBar1, {56, 41, 55, 23}},
      {f.btnHelp, &f.ToolBar1, {111, 41, 55, 23}},
      {f.Label1, &f.CoolBar2, {467, 49, 0, 0}},  // sized to its text
      {f.TreeView1, &f.Panel1, {2, 112, 144, 306}},
      {f.Splitter1, &f.Panel1, {146, 112, 3, 306}},
      {f.ListView1, &f.Panel1, {149, 112, 443, 306}},
      {f.StatusBar1, &f.Panel1, {2, 418, 590, 19}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control.Name());
    EXPECT_EQ(c.control.Parent(), c.parent);
    ui::Rect place = ClientPlace(c.control);
    EXPECT_EQ(place.x, c.place.x);
    EXPECT_EQ(place.y, c.place.y);
    EXPECT_EQ(place.width, c.place.width);
    EXPECT_EQ(place.height, c.place.height);
  }

  EXPECT_TRUE(f.GroupBox1.flat);
  EXPECT_EQ(f.GroupBox1.Caption(), "");
  EXPECT_EQ(f.Image1.Resource(), forms::art::kCaption);
  EXPECT_EQ(f.imgMin.Resource(), forms::art::kMinimize);
  EXPECT_EQ(f.imgMin.Hint(), "Minimize");
  EXPECT_EQ(f.imgClose.Resource(), forms::art::kClose);
  EXPECT_EQ(f.imgClose.Hint(), "Close");
  EXPECT_EQ(f.Label1.Caption(), "Hacker Lib : 06/05/2003");
  EXPECT_EQ(f.btnScan1.Caption(), "&Scan");
  EXPECT_EQ(f.btnTools.Caption(), "&Tools");
  EXPECT_EQ(f.btnHelp.Caption(), "&Help");
  EXPECT_EQ(f.ToolBar1.button_height, 23);
  EXPECT_EQ(f.CoolBar2.band_width, 589);
  EXPECT_EQ(f.CoolBar2.min_band_height, 40);

  EXPECT_EQ(f.TreeView1.Images().resource, forms::art::kDrives16);
  EXPECT_EQ(f.TreeView1.indent, 35);
  EXPECT_FALSE(f.TreeView1.show_root_lines);
  EXPECT_TRUE(f.TreeView1.label_editing);
  EXPECT_TRUE(f.TreeView1.CheckBoxes());

  // ASSERT ends the test here, so the loop below never indexes past the columns.
  ASSERT_EQ(f.ListView1.Columns().size(), 3u);
  const std::pair<const char*, int> columns[] = {{"Hacker Program", 100}, {"Filename", 200}, {"State", 50}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(f.ListView1.Columns()[i].caption, columns[i].first);
    EXPECT_EQ(f.ListView1.Columns()[i].width, columns[i].second);
  }
  ASSERT_EQ(f.StatusBar1.Panels().size(), 3u);
  const std::pair<const char*, int> panels[] = {{"Files : 0", 100}, {"Found : 0", 100}, {"Path : ", 200}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(f.StatusBar1.Panels()[i].text, panels[i].first);
    EXPECT_EQ(f.StatusBar1.Panels()[i].width, panels[i].second);
  }
}

TEST_F(MainFormLayout, ToolButtonsInOrderWithPicturesHintsAndStartStates) {
  auto& f = CreateShown();
  EXPECT_EQ(f.ToolBar2.button_width, 39);
  EXPECT_EQ(f.ToolBar2.button_height, 38);
  EXPECT_TRUE(f.ToolBar2.flat);
  EXPECT_EQ(f.ToolBar2.Images().resource, forms::art::kTools32);
  EXPECT_EQ(f.ToolBar2.Images().width, 32);
  EXPECT_EQ(f.ToolBar2.Images().height, 32);

  struct Expected {
    const char* name;
    int image;
    const char* hint;
    bool enabled;
  };
  // Separators are tool buttons with no name, image -1 and no hint; Stop is the only button that
  // starts disabled.
  const Expected expected[] = {
      {"btnScanFile", 0, "Scan Files", true}, {"btnScanFolder", 1, "Scan Folder", true},
      {"", -1, "", true},                     {"btnScan", 2, "Begin Scan", true},
      {"btnStop", 3, "Stop", false},          {"", -1, "", true},
      {"btnUpdate", 4, "Online Update", true}, {"btnOption", 5, "Option", true},
      {"", -1, "", true},                     {"btnWebsite", 6, "Our Website", true},
      {"btnHelp1", 7, "Help", true},
  };
  const auto& buttons = f.ToolBar2.Children();
  // Checking the size first keeps expected[i] within the table for every child.
  ASSERT_EQ(buttons.size(), std::size(expected));
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    SCOPED_TRACE(i);
    // Every child must be a ToolButton, separators included, or the ASSERT ends the test.
    auto* button = dynamic_cast<ui::ToolButton*>(buttons[i]);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->Name(), expected[i].name);
    EXPECT_EQ(button->ImageIndex(), expected[i].image);
    EXPECT_EQ(button->Hint(), expected[i].hint);
    EXPECT_EQ(button->Enabled(), expected[i].enabled);
  }
}

TEST_F(MainFormLayout, AFreshWindowHasNoScanAndAnEmptyList) {
  auto& f = CreateShown();
  // A Kind of 0 and zero counters mean no scan has run.
  EXPECT_EQ(f.Scan.Kind, 0);
  EXPECT_EQ(f.Scan.FilesScanned, 0);
  EXPECT_EQ(f.Scan.HitsFound, 0);
  EXPECT_EQ(f.Scan.TickedDriveCount, 0);
  for (const auto& slot : f.Scan.DriveRoots) EXPECT_EQ(slot, "");
  EXPECT_TRUE(f.ListView1.Rows().empty());
  // No scan thread exists until a scan begins.
  EXPECT_EQ(f.ScanThread, nullptr);
}

TEST_F(MainFormLayout, OnlyALeftPressOnTheCaptionPictureDragsTheWindow) {
  auto& f = CreateShown();
  f.Image1.MouseDown(ui::MouseButton::Right, 10, 10);
  f.Image1.MouseDown(ui::MouseButton::Middle, 10, 10);
  // drags counts the window drags the headless application started.
  EXPECT_EQ(app.drags, 0);
  f.Image1.MouseDown(ui::MouseButton::Left, 10, 10);
  EXPECT_EQ(app.drags, 1);
  // Presses elsewhere do not move it.
  f.ListView1.MouseDown(ui::MouseButton::Left, 10, 10);
  f.GroupBox1.MouseDown(ui::MouseButton::Left, 10, 10);
  EXPECT_EQ(app.drags, 1);
}

TEST_F(MainFormLayout, MinimiseAndClosePictures) {
  auto& f = CreateShown();
  f.imgMin.Click();
  EXPECT_EQ(app.minimizes, 1);
  // Minimising leaves the program running.
  EXPECT_FALSE(app.Terminated());
  f.imgClose.Click();
  EXPECT_TRUE(app.Terminated());
  // Closing ends the program without showing any message box.
  EXPECT_TRUE(app.boxes.empty());
}

}  // namespace
