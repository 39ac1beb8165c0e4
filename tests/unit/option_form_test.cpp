/*
 * Drives the options dialog on the headless backend with the fake system. ShowModal copies the
 * Options record into the controls, OK carries the controls back and runs the outside steps, and
 * Cancel or the close box drops every change. The field stores, the run key value, the date parse,
 * the scheduled task and the write of Option.ini come in a fixed order. Confirmation stops at the
 * first error, leaving the dialog open and the earlier steps done. The tests call LoadOptions
 * themselves to fill the record from Option.ini, and loading creates no file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "fakes/FakeOs.h"
#include "forms/Coption.h"
#include "settings/Options.h"
#include "ui/headless/HeadlessApplication.h"

namespace {

// The exact bytes of an unchanged confirmation: CR LF line ends, sections Scan, Time and Other,
// and keys in Fields order, with TimeScan written as Scan under [Time].
const char kDefaultIni[] =
    "[Scan]\r\nScanFileType=1\r\nScanOver=1\r\nFound=2\r\nAutoRun=1\r\nSpyMem=1\r\nSpyWebPage=0\r\n"
    "[Time]\r\nScan=0\r\nScanWeek=1\r\nScanDate=1\r\nScanTime1=1\r\nScanTime2=0\r\n"
    "[Other]\r\nAutoUpdate=2\r\nSound=1\r\nLog=0\r\nTips=0\r\n";

// The record as a list, so that a whole record compares in one assertion.
std::vector<int> Fields(const settings::Options& o) {
  // This order is the one shared by kDefaults, SetFields and every expected vector below.
  return {o.ScanFileType, o.ScanOver, o.Found,     o.AutoRun,    o.SpyMem,
          o.SpyWebPage,   o.TimeScan, o.ScanWeek,  o.ScanDate,   o.ScanTime1,
          o.ScanTime2,    o.AutoUpdate, o.Sound,   o.Log,        o.Tips};
}

// Sets only as many fields as values are given, narrowing each to 16 bits.
void SetFields(settings::Options& o, const std::vector<int>& values) {
  settings::Field* fields[] = {&o.ScanFileType, &o.ScanOver, &o.Found,     &o.AutoRun,  &o.SpyMem,
                               &o.SpyWebPage,   &o.TimeScan, &o.ScanWeek,  &o.ScanDate, &o.ScanTime1,
                               &o.ScanTime2,    &o.AutoUpdate, &o.Sound,   &o.Log,      &o.Tips};
  for (std::size_t i = 0; i < values.size(); ++i) *fields[i] = static_cast<std::int16_t>(values[i]);
}

// The same values as kDefaultIni, in the same order.
const std::vector<int> kDefaults = {1, 1, 2, 1, 1, 0, 0, 1, 1, 1, 0, 2, 1, 0, 0};

class OptionForm : public ::testing::Test {
 protected:
  // FolderText ends with a separator, so the name is appended directly.
  std::string IniPath() const { return system.FolderText() + "Option.ini"; }
  bool IniExists() const { return std::filesystem::exists(IniPath()); }
  std::string IniBytes() const {
    std::ifstream in(IniPath(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // As the program does it: the main window loads the file, the menu shows
  // the dialog.
  void LoadAndShow() {
    settings::LoadOptions(form.Options, system.ini, IniPath());
    form.ShowModal();
  }
  // One digit per control, in the order week, date, hour, minute; '1' means enabled.
  std::string TimeControlsEnabled() const {
    std::string s;
    for (const ui::Control* c : std::initializer_list<const ui::Control*>{
             &form.cmoWeek, &form.cmoDate, &form.edtTime1, &form.edtTime2})
      s += c->Enabled() ? '1' : '0';
    return s;
  }

  // Members are built in declaration order, so app and system exist before form takes them.
  ui::HeadlessApplication app;
  fakes::FakeSystem system;
  forms::TOptionForm form{app, system.services};
};

TEST_F(OptionForm, IsAFixedDialogWithThreePages) {
  EXPECT_EQ(form.Caption(), "Option");
  EXPECT_EQ(form.ClientWidth(), 449);
  EXPECT_EQ(form.ClientHeight(), 341);
  EXPECT_EQ(form.Border(), ui::BorderStyle::Dialog);
  EXPECT_EQ(form.Position(), ui::FormPosition::ScreenCenter);
  std::vector<std::string> pages;
  for (auto* page : form.pgcOption.Pages()) pages.push_back(page->Caption());
  EXPECT_EQ(pages, (std::vector<std::string>{"Scan", "Firewall", "Other"}));
  EXPECT_EQ(form.btnOK.Caption(), "&OK");
  EXPECT_EQ(form.btnCancel.Caption(), "&Cancel");
  EXPECT_LT(form.btnOK.Bounds().x, form.btnCancel.Bounds().x);
  EXPECT_GE(form.btnOK.Bounds().y,
            form.pgcOption.Bounds().y + form.pgcOption.Bounds().height);
}

// Every control lies inside its parent, no two siblings overlap, and each
// group box has its picture at its left edge.
TEST_F(OptionForm, LayoutIsTidy) {
  std::vector<std::string> faults;
  // Half-open intervals: rectangles that only share an edge do not count as overlapping.
  auto overlap = [](const ui::Rect& a, const ui::Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
  };
  std::function<void(const ui::Control&)> check = [&](const ui::Control& parent) {
    const auto& kids = parent.Children();
    for (std::size_t i = 0; i < kids.size(); ++i) {
      const ui::Rect& r = kids[i]->Bounds();
      // Child bounds are relative to the parent, so they are checked against its width and height
      // only.
      if (r.width <= 0 || r.height <= 0 || r.x < 0 || r.y < 0 ||
          r.x + r.width > parent.Bounds().width || r.y + r.height > parent.Bounds().height)
        faults.push_back(kids[i]->Name() + " outside " + parent.Name());
      // Pages share one place; only one is seen at a time.
      if (!dynamic_cast<const ui::TabSheet*>(kids[i]))
        for (std::size_t j = i + 1; j < kids.size(); ++j)
          if (overlap(r, kids[j]->Bounds()))
            faults.push_back(kids[i]->Name() + " overlaps " + kids[j]->Name());
      // Recurses so that pages, group boxes and their contents are checked at every depth.
      check(*kids[i]);
    }
  };
  check(form);
  EXPECT_EQ(faults, std::vector<std::string>{});

  // Each group box's first child must be its picture, with the resource named here.
  const std::pair<const ui::GroupBox*, std::string> groups[] = {
      {&form.grpFileType, "GROUP_FILETYPE"},     {&form.grpScanOver, "GROUP_SCANOVER"},
      {&form.grpFound, "GROUP_FOUND"},           {&form.grpAutorun, "GROUP_AUTORUN"},
      {&form.grpTimeScan, "GROUP_TIMESCAN"},     {&form.grpAutoUpdate, "GROUP_AUTOUPDATE"},
      {&form.grpOther, "GROUP_OTHER"}};
  for (const auto& [group, resource] : groups) {
    auto* picture = dynamic_cast<const ui::Picture*>(group->Children().front());
    ASSERT_NE(picture, nullptr) << group->Name();
    EXPECT_EQ(picture->Resource(), resource);
    EXPECT_EQ(picture->Bounds().width, 32);
    EXPECT_EQ(picture->Bounds().height, 32);
    EXPECT_LT(picture->Bounds().x, 16) << group->Name();
  }
}

TEST_F(OptionForm, FirstShowWithoutIniShowsTheDefaults) {
  // Option.ini is absent here, so the record holds the defaults.
  LoadAndShow();
  EXPECT_TRUE(form.IsModalOpen());
  EXPECT_TRUE(form.rdoFileType1.Checked());
  EXPECT_TRUE(form.rdoScanOver1.Checked());
  EXPECT_TRUE(form.rdoDo2.Checked());
  EXPECT_TRUE(form.chkAutorun.Checked());
  EXPECT_TRUE(form.chkSpyMem.Checked());
  EXPECT_FALSE(form.chkSpyPage.Checked());
  EXPECT_TRUE(form.rdoTime1.Checked());
  // TimeScan 0 disables all four time controls.
  EXPECT_EQ(TimeControlsEnabled(), "0000");
  EXPECT_EQ(form.cmoWeek.ItemIndex(), 0);
  EXPECT_EQ(form.cmoWeek.Text(), "Monday");
  EXPECT_EQ(form.cmoDate.Text(), "1");
  EXPECT_EQ(form.edtTime1.Text(), "1");
  EXPECT_EQ(form.edtTime2.Text(), "0");
  EXPECT_TRUE(form.rdoCheckUpdate2.Checked());
  EXPECT_TRUE(form.chkSound.Checked());
  EXPECT_FALSE(form.chkLog.Checked());
  EXPECT_FALSE(IniExists());  // loading creates nothing
}

TEST_F(OptionForm, ConfirmingUnchangedWritesTheDefaultsAndTheRunValue) {
  LoadAndShow();
  form.btnOK.Click();
  EXPECT_FALSE(form.IsModalOpen());
  // errors collects every error message shown; an empty list means each step passed.
  EXPECT_EQ(app.errors, std::vector<std::string>{});
  EXPECT_EQ(IniBytes(), kDefaultIni);
  EXPECT_EQ(Fields(form.Options), kDefaults);
  // AutoRun 1 puts the firewall program's path in the run key, unquoted because the folder name
  // has no blank.
  EXPECT_EQ(system.run_key.values,
            (std::map<std::string, std::string>{
                {"Vekturon Firewall", system.FolderText() + "Firewall.exe"}}));
  // TimeScan 0 creates no scheduled task.
  EXPECT_TRUE(system.scheduler.created.empty());
}

TEST_F(OptionForm, TimeScanRadiosEnableOnlyWhatTheirPeriodNeeds) {
  LoadAndShow();
  // Index 3 shows Thursday, counting Monday as index 0.
  form.cmoWeek.SetItemIndex(3);
  form.cmoDate.SetText("12");
  form.edtTime1.SetValue(7);
  form.edtTime2.SetValue(45);
  // Each radio enables a fixed set of controls. rdoTime1 enables none, rdoTime2 only the minute,
  // and rdoTime3 week, hour and minute. rdoTime4 enables hour and minute, and rdoTime5 date, hour
  // and minute. rdoTime3 comes again last to show that controls come back after rdoTime1 has
  // disabled them all.
  const struct {
    ui::RadioButton* radio;
    const char* enabled;  // week, date, hour, minute
  } cases[] = {{&form.rdoTime3, "1011"}, {&form.rdoTime2, "0001"}, {&form.rdoTime5, "0111"},
               {&form.rdoTime4, "0011"}, {&form.rdoTime1, "0000"}, {&form.rdoTime3, "1011"}};
  for (const auto& c : cases) {
    c.radio->Click();
    EXPECT_EQ(TimeControlsEnabled(), c.enabled) << c.radio->Caption();
  }
  // Enabling never touches what the controls hold.
  EXPECT_EQ(form.cmoWeek.Text(), "Thursday");
  EXPECT_EQ(form.cmoDate.Text(), "12");
  EXPECT_EQ(form.edtTime1.Text(), "7");
  EXPECT_EQ(form.edtTime2.Text(), "45");
}

TEST_F(OptionForm, ShowSelectsTheRadioOfEachTimeScanValue) {
  const struct {
    int time_scan;
    ui::RadioButton* radio;
    const char* enabled;
  } cases[] = {{2, &form.rdoTime3, "1011"}, {3, &form.rdoTime4, "0011"},
               {1, &form.rdoTime2, "0001"}, {4, &form.rdoTime5, "0111"},
               {9, &form.rdoTime5, "0111"},  // no radio of its own: as before
               {0, &form.rdoTime1, "0000"}};
  // The order matters: 9 follows 4, so rdoTime5 is still checked from the previous show.
  for (const auto& c : cases) {
    SetFields(form.Options, kDefaults);
    form.Options.TimeScan = static_cast<std::int16_t>(c.time_scan);
    form.ShowModal();
    EXPECT_TRUE(c.radio->Checked()) << c.time_scan;
    EXPECT_EQ(TimeControlsEnabled(), c.enabled) << c.time_scan;
    form.Close();
  }
}

TEST_F(OptionForm, ValuesWithoutAControlOfTheirOwnLeaveTheControlAsItWas) {
  // ScanWeek 7 shows Sunday, ScanTime1 0 rises to 1 and ScanTime2 99 falls to 59.
  SetFields(form.Options, {2, 3, 3, 0, 0, 1, 0, 7, 0, 0, 99, 3, 0, 1, 0});
  form.ShowModal();
  EXPECT_TRUE(form.rdoFileType2.Checked());
  EXPECT_TRUE(form.rdoScanOver3.Checked());
  EXPECT_TRUE(form.rdoDo3.Checked());
  EXPECT_EQ(form.cmoWeek.Text(), "Sunday");
  EXPECT_EQ(form.cmoDate.Text(), "0");
  EXPECT_EQ(form.edtTime1.Text(), "1");   // limited to 1..23
  EXPECT_EQ(form.edtTime2.Text(), "59");  // limited to 0..59
  EXPECT_TRUE(form.rdoCheckUpdate3.Checked());
  form.Close();

  // Out-of-range values: radios and the week list stay; other boxes clear.
  SetFields(form.Options, {5, 0, 4, 2, 2, 2, 0, 8, 45, 24, -1, 0, 2, 2, 0});
  // This show starts from the controls of the first one. ScanOver 0, Found 4, ScanWeek 8 and
  // AutoUpdate 0 match no radio or list entry, so the earlier choices stay. The check boxes at 2
  // clear, so only 1 checks a box.
  form.ShowModal();
  EXPECT_TRUE(form.rdoFileType2.Checked());  // anything but 1 is all files
  EXPECT_TRUE(form.rdoScanOver3.Checked());
  EXPECT_TRUE(form.rdoDo3.Checked());
  EXPECT_FALSE(form.chkAutorun.Checked());
  EXPECT_FALSE(form.chkSpyMem.Checked());
  EXPECT_FALSE(form.chkSpyPage.Checked());
  EXPECT_EQ(form.cmoWeek.Text(), "Sunday");
  // The date box shows 45 as it stands, with no range check.
  EXPECT_EQ(form.cmoDate.Text(), "45");
  EXPECT_EQ(form.edtTime1.Text(), "23");
  EXPECT_EQ(form.edtTime2.Text(), "0");
  EXPECT_TRUE(form.rdoCheckUpdate3.Checked());
  EXPECT_FALSE(form.chkSound.Checked());
  EXPECT_FALSE(form.chkLog.Checked());
}

TEST_F(OptionForm, HourZeroShowsAndStoresOne) {
  LoadAndShow();
  form.Close();
  // Set between shows, so the next ShowModal copies 0 into the hour box.
  form.Options.ScanTime1 = 0;
  form.ShowModal();
  EXPECT_EQ(form.edtTime1.Text(), "1");
  // OK stores the 1 the box shows, not the 0 the record held.
  form.btnOK.Click();
  EXPECT_EQ(form.Options.ScanTime1, 1);
  EXPECT_EQ(system.ini.Open(IniPath())->ReadString("Time", "ScanTime1", "?"), "1");
}

TEST_F(OptionForm, EveryControlReachesItsField) {
  LoadAndShow();
  form.rdoFileType2.Click();
  form.rdoScanOver4.Click();
  form.rdoDo1.Click();
  form.chkAutorun.Click();
  form.chkSpyMem.Click();
  form.chkSpyPage.Click();
  form.rdoTime3.Click();
  form.cmoWeek.SetItemIndex(4);
  form.cmoDate.SetText("28");
  form.edtTime1.SetValue(23);
  form.edtTime2.SetValue(59);
  form.rdoCheckUpdate1.Click();
  form.chkSound.Click();
  form.chkLog.Click();
  // Tips has no control; it is set directly to show that OK and the file keep it.
  form.Options.Tips = 7;
  form.btnOK.Click();
  // Week index 4 is stored as 5, and rdoTime3 as TimeScan 2.
  const std::vector<int> expected = {2, 4, 1, 0, 0, 1, 2, 5, 28, 23, 59, 1, 0, 1, 7};
  EXPECT_EQ(Fields(form.Options), expected);
  settings::Options reloaded;
  // A fresh record loaded from Option.ini matches, so all 15 fields pass through the file.
  settings::LoadOptions(reloaded, system.ini, IniPath());
  EXPECT_EQ(Fields(reloaded), expected);
}

TEST_F(OptionForm, WeekDayComesFromTheListText) {
  settings::LoadOptions(form.Options, system.ini, IniPath());
  const struct {
    int index;
    int expected;
  } cases[] = {{6, 7}, {1, 2}, {-1, 1}};  // nothing chosen counts as Monday
  // Each round stores the list index plus one: 6 gives 7 and 1 gives 2.
  for (const auto& c : cases) {
    form.ShowModal();
    form.cmoWeek.SetItemIndex(c.index);
    form.btnOK.Click();
    EXPECT_EQ(form.Options.ScanWeek, c.expected) << c.index;
  }
}

TEST_F(OptionForm, DateTextIsStoredUncheckedAndLettersAreRefused) {
  LoadAndShow();
  // 45 is stored and written without any range check.
  form.cmoDate.SetText("45");
  form.btnOK.Click();
  EXPECT_EQ(form.Options.ScanDate, 45);
  EXPECT_EQ(system.ini.Open(IniPath())->ReadString("Time", "ScanDate", "?"), "45");

  form.ShowModal();
  form.cmoDate.SetText("");
  form.btnOK.Click();
  EXPECT_EQ(form.Options.ScanDate, 1);  // an emptied box means the first
  EXPECT_FALSE(form.IsModalOpen());

  // With the file removed, the check further down shows the failed confirmation wrote nothing.
  std::filesystem::remove(IniPath());
  form.ShowModal();
  form.cmoDate.SetText("abc");
  form.btnOK.Click();
  EXPECT_EQ(app.errors, std::vector<std::string>{"'abc' is not a valid integer value"});
  EXPECT_TRUE(form.IsModalOpen());
  // ScanDate keeps the 1 from the previous confirmation.
  EXPECT_EQ(form.Options.ScanDate, 1);
  EXPECT_FALSE(IniExists());
}

TEST_F(OptionForm, ClearedAutorunDeletesTheValueEvenWhenItIsGone) {
  system.run_key.values["Vekturon Firewall"] = "old";
  system.run_key.values["Other"] = "kept";
  LoadAndShow();
  // This unchecks AutoRun, which the defaults load as 1.
  form.chkAutorun.Click();
  form.btnOK.Click();
  EXPECT_EQ(form.Options.AutoRun, 0);
  // The second confirmation deletes a value that is already gone.
  form.ShowModal();
  form.btnOK.Click();
  EXPECT_FALSE(form.IsModalOpen());
  EXPECT_EQ(app.errors, std::vector<std::string>{});
  EXPECT_EQ(system.run_key.values, (std::map<std::string, std::string>{{"Other", "kept"}}));

  system.run_key.key_opens = false;  // no right to the key: still silent
  form.ShowModal();
  form.btnOK.Click();
  EXPECT_EQ(app.errors, std::vector<std::string>{});
  // The failed key access does not stop the later steps, so Option.ini is still written.
  EXPECT_EQ(system.ini.Open(IniPath())->ReadString("Scan", "AutoRun", "?"), "0");
}

TEST_F(OptionForm, RunValueIsQuotedOnlyWhenThePathHasABlank) {
  auto folder = system.Folder() / "Program Files" / "Vekturon";
  std::filesystem::create_directories(folder);
  // A copy of the services with a program folder containing a blank; the fixture's own form keeps
  // the original folder.
  os::Services services = system.services;
  services.program_folder = folder.string() + "/";
  forms::TOptionForm spaced(app, services);
  settings::LoadOptions(spaced.Options, system.ini, services.program_folder + "Option.ini");
  spaced.ShowModal();
  spaced.btnOK.Click();
  EXPECT_EQ(system.run_key.values.at("Vekturon Firewall"),
            "\"" + services.program_folder + "Firewall.exe\"");
}

TEST_F(OptionForm, CancelAndTheCloseBoxChangeNothing) {
  // TimeScan 4, ScanDate 15, ScanTime2 30 and Log 1 give the reshow below values to check.
  SetFields(form.Options, {1, 2, 3, 1, 0, 1, 4, 3, 15, 10, 30, 3, 0, 1, 7});
  const std::vector<int> before = Fields(form.Options);
  // Pass 0 leaves by Cancel, pass 1 by the close box.
  for (int way = 0; way < 2; ++way) {
    form.ShowModal();
    form.rdoFileType2.Click();
    form.rdoScanOver4.Click();
    form.chkAutorun.Click();
    form.rdoTime2.Click();
    form.cmoDate.SetText("3");
    form.edtTime2.SetValue(5);
    form.chkLog.Click();
    if (way == 0)
      form.btnCancel.Click();
    else
      form.CloseBoxPressed();
    EXPECT_FALSE(form.IsModalOpen());
    EXPECT_EQ(Fields(form.Options), before);
    EXPECT_FALSE(IniExists());
    EXPECT_TRUE(system.run_key.values.empty());
    EXPECT_TRUE(system.scheduler.created.empty());
  }
  // The next show puts the record back into the controls.
  form.ShowModal();
  // ScanFileType 1 and ScanOver 2 come back, undoing the clicks of both passes.
  EXPECT_TRUE(form.rdoFileType1.Checked());
  EXPECT_TRUE(form.rdoScanOver2.Checked());
  EXPECT_TRUE(form.chkAutorun.Checked());
  // TimeScan 4 restores rdoTime5 along with its "0111" enabling.
  EXPECT_TRUE(form.rdoTime5.Checked());
  EXPECT_EQ(TimeControlsEnabled(), "0111");
  EXPECT_EQ(form.cmoDate.Text(), "15");
  EXPECT_EQ(form.edtTime2.Text(), "30");
  EXPECT_TRUE(form.chkLog.Checked());
}

// An error ends the confirmation at its step: the steps before it stay done,
// the dialog stays open and Option.ini is written only by the last step.
TEST_F(OptionForm, RunKeyFailureStopsAfterTheScanPage) {
  SetFields(form.Options, kDefaults);
  // With AutoRun 0, the click below checks the box, so the run key step must set a value.
  form.Options.AutoRun = 0;
  form.ShowModal();
  form.rdoFileType2.Click();
  form.rdoScanOver2.Click();
  form.rdoDo3.Click();
  form.chkAutorun.Click();
  form.chkSpyMem.Click();
  form.rdoTime5.Click();
  for (int fault = 0; fault < 2; ++fault) {
    // On the first pass the key will not open; on the second it opens but the set fails. Both give
    // the same message.
    system.run_key.key_opens = fault != 0;  // first the key, then the value
    system.run_key.set_fails = fault == 1;
    form.btnOK.Click();
  }
  EXPECT_EQ(app.errors, std::vector<std::string>(2, "Failed to set data for 'Vekturon Firewall'"));
  EXPECT_TRUE(form.IsModalOpen());
  // ScanFileType through AutoRun took the controls' values, while SpyMem and TimeScan kept 1 and
  // 0. So the run key step falls between storing AutoRun and storing SpyMem.
  EXPECT_EQ(Fields(form.Options),
            (std::vector<int>{2, 2, 3, 1, 1, 0, 0, 1, 1, 1, 0, 2, 1, 0, 0}));
  EXPECT_TRUE(system.scheduler.created.empty());
  // The failed step comes before the save, so no file appears.
  EXPECT_FALSE(IniExists());
}

TEST_F(OptionForm, DateFailureStopsBeforeTheScheduler) {
  SetFields(form.Options, kDefaults);
  form.ShowModal();
  form.chkSpyPage.Click();
  form.rdoTime5.Click();
  form.cmoWeek.SetItemIndex(2);
  // "1x" is not a whole number, so parsing the date fails.
  form.cmoDate.SetText("1x");
  form.edtTime1.SetValue(9);
  form.chkSound.Click();
  form.btnOK.Click();
  EXPECT_EQ(app.errors, std::vector<std::string>{"'1x' is not a valid integer value"});
  EXPECT_TRUE(form.IsModalOpen());
  // SpyWebPage 1, TimeScan 4 and ScanWeek 3 (index 2 plus one) are stored. ScanDate, ScanTime1 (9
  // not taken) and Sound (clicked off) keep 1, so the date is parsed after the week is stored and
  // before the hour.
  EXPECT_EQ(Fields(form.Options),
            (std::vector<int>{1, 1, 2, 1, 1, 1, 4, 3, 1, 1, 0, 2, 1, 0, 0}));
  EXPECT_EQ(system.run_key.values.size(), 1u);  // step 4 stays done
  EXPECT_TRUE(system.scheduler.created.empty());
  EXPECT_FALSE(IniExists());
}

TEST_F(OptionForm, SaveFailureComesLastWithEverythingElseDone) {
  // A folder at the file's path makes only the final save fail.
  std::filesystem::create_directory(IniPath());  // unwritable even for root
  SetFields(form.Options, kDefaults);
  form.ShowModal();
  form.rdoTime2.Click();
  form.chkLog.Click();
  form.btnOK.Click();
  EXPECT_EQ(app.errors, std::vector<std::string>{"Unable to write to " + IniPath()});
  EXPECT_TRUE(form.IsModalOpen());
  // TimeScan 1 and Log 1 are in the record, so every step before the save finished.
  EXPECT_EQ(Fields(form.Options),
            (std::vector<int>{1, 1, 2, 1, 1, 0, 1, 1, 1, 1, 0, 2, 1, 1, 0}));
  EXPECT_EQ(system.run_key.values.size(), 1u);
  // TimeScan 1 had the scheduler save one task before the failing save.
  EXPECT_EQ(system.scheduler.saved.count("Vekturon"), 1u);
}

TEST_F(OptionForm, SoundAndLogButtonsHandTheProgramFilesToTheShell) {
  LoadAndShow();
  form.btnTestSound.Click();
  form.btnViewLog.Click();
  // The sound button hands beep.wav from the program folder to the shell to play.
  EXPECT_EQ(system.shell.sounds, std::vector<std::string>{system.FolderText() + "beep.wav"});
  EXPECT_EQ(system.shell.opened, std::vector<std::string>{system.FolderText() + "scan.log"});
  // Neither button closes the dialog.
  EXPECT_TRUE(form.IsModalOpen());
}

}  // namespace
