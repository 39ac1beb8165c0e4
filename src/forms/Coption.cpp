/*
 * Builds and runs the options dialog: three pages of radio groups, check boxes, combo boxes and
 * number edits that show and change the program's Options. The constructor creates every control
 * with its default state and binds the handlers, and FormShow copies Options into the controls
 * each time the dialog shows. OK runs ApplyOptions, which reads the controls back into Options,
 * writes or deletes the firewall's Run value, registers a scheduled scan and saves Option.ini
 * last. A settings::Error from any of these steps keeps the dialog open. The Time Scan radios'
 * handlers decide which of the week, date, hour and minute controls can be used.
 */
#include "forms/Coption.h"

#include <cstdint>
#include <string>

#include "forms/Artwork.h"
#include "forms/ScheduledScan.h"

namespace forms {

namespace {

constexpr int kClientWidth = 449;
constexpr int kClientHeight = 341;
// The pages' display area inside the page control, below the tabs.
constexpr ui::Rect kSheet{4, 24, 425, 264};
constexpr int kPictureLeft = 10;
constexpr int kRowLeft = 56;  // right of the group pictures

// Index plus one is the stored ScanWeek, from 1 for Monday to 7 for Sunday, in both FormShow and
// ApplyOptions.
const char* const kWeekDays[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                 "Friday", "Saturday", "Sunday"};

// The texts "1" to "31" listed in the date box.
std::vector<std::string> DayNumbers() {
  std::vector<std::string> days;
  for (int day = 1; day <= 31; ++day) days.push_back(std::to_string(day));
  return days;
}

// Keeps the low 16 bits as a signed number: 70000 becomes 4464 and 40000 becomes -25536.
std::int16_t Low16(int value) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(value)); }

}  // namespace

TOptionForm::TOptionForm(ui::Application& app, os::Services& services)
    : ui::Form(app, "OptionForm", "Option", kClientWidth, kClientHeight),
      pgcOption(this, "pgcOption", {8, 8, 433, 292}),
      tabScan(&pgcOption, "tabScan", kSheet),
      tabFirewall(&pgcOption, "tabFirewall", kSheet),
      tabOther(&pgcOption, "tabOther", kSheet),
      btnOK(this, "btnOK", {280, 308, 75, 25}),
      btnCancel(this, "btnCancel", {364, 308, 75, 25}),
      grpFileType(&tabScan, "grpFileType", {8, 6, 409, 64}),
      imgFileType(&grpFileType, "imgFileType", {kPictureLeft, 20, 32, 32}, art::kGroupFileType),
      rdoFileType1(&grpFileType, "rdoFileType1", {kRowLeft, 28, 150, 17}),
      rdoFileType2(&grpFileType, "rdoFileType2", {216, 28, 150, 17}),
      grpScanOver(&tabScan, "grpScanOver", {8, 76, 409, 80}),
      imgScanOver(&grpScanOver, "imgScanOver", {kPictureLeft, 22, 32, 32}, art::kGroupScanOver),
      rdoScanOver1(&grpScanOver, "rdoScanOver1", {kRowLeft, 24, 150, 17}),
      rdoScanOver2(&grpScanOver, "rdoScanOver2", {216, 24, 150, 17}),
      rdoScanOver3(&grpScanOver, "rdoScanOver3", {kRowLeft, 50, 150, 17}),
      rdoScanOver4(&grpScanOver, "rdoScanOver4", {216, 50, 150, 17}),
      grpFound(&tabScan, "grpFound", {8, 162, 409, 94}),
      imgFound(&grpFound, "imgFound", {kPictureLeft, 22, 32, 32}, art::kGroupFound),
      rdoDo1(&grpFound, "rdoDo1", {kRowLeft, 20, 220, 17}),
      rdoDo2(&grpFound, "rdoDo2", {kRowLeft, 44, 220, 17}),
      rdoDo3(&grpFound, "rdoDo3", {kRowLeft, 68, 220, 17}),
      grpAutorun(&tabFirewall, "grpAutorun", {8, 6, 409, 92}),
      imgAutorun(&grpAutorun, "imgAutorun", {kPictureLeft, 20, 32, 32}, art::kGroupAutorun),
      chkAutorun(&grpAutorun, "chkAutorun", {kRowLeft, 20, 300, 17}),
      chkSpyMem(&grpAutorun, "chkSpyMem", {kRowLeft, 44, 150, 17}),
      chkSpyPage(&grpAutorun, "chkSpyPage", {kRowLeft, 68, 150, 17}),
      grpTimeScan(&tabFirewall, "grpTimeScan", {8, 104, 409, 152}),
      imgTimeScan(&grpTimeScan, "imgTimeScan", {kPictureLeft, 20, 32, 32}, art::kGroupTimeScan),
      rdoTime1(&grpTimeScan, "rdoTime1", {kRowLeft, 20, 100, 17}),
      rdoTime2(&grpTimeScan, "rdoTime2", {166, 20, 100, 17}),
      rdoTime4(&grpTimeScan, "rdoTime4", {276, 20, 100, 17}),
      rdoTime3(&grpTimeScan, "rdoTime3", {kRowLeft, 44, 100, 17}),
      rdoTime5(&grpTimeScan, "rdoTime5", {166, 44, 100, 17}),
      lblWeek(&grpTimeScan, "lblWeek", {kRowLeft, 80, 36, 13}),
      cmoWeek(&grpTimeScan, "cmoWeek", {96, 76, 110, 21}, ui::ComboBox::Style::DropDownList),
      lblDate(&grpTimeScan, "lblDate", {228, 80, 30, 13}),
      cmoDate(&grpTimeScan, "cmoDate", {262, 76, 64, 21}, ui::ComboBox::Style::DropDown),
      lblTime(&grpTimeScan, "lblTime", {kRowLeft, 114, 36, 13}),
      edtTime1(&grpTimeScan, "edtTime1", {96, 110, 48, 22}, 1, 23),
      lblColon(&grpTimeScan, "lblColon", {150, 114, 6, 13}),
      edtTime2(&grpTimeScan, "edtTime2", {162, 110, 48, 22}, 0, 59),
      grpAutoUpdate(&tabOther, "grpAutoUpdate", {8, 6, 409, 92}),
      imgAutoUpdate(&grpAutoUpdate, "imgAutoUpdate", {kPictureLeft, 20, 32, 32},
                    art::kGroupAutoUpdate),
      rdoCheckUpdate1(&grpAutoUpdate, "rdoCheckUpdate1", {kRowLeft, 20, 300, 17}),
      rdoCheckUpdate2(&grpAutoUpdate, "rdoCheckUpdate2", {kRowLeft, 44, 300, 17}),
      rdoCheckUpdate3(&grpAutoUpdate, "rdoCheckUpdate3", {kRowLeft, 68, 300, 17}),
      grpOther(&tabOther, "grpOther", {8, 104, 409, 80}),
      imgOther(&grpOther, "imgOther", {kPictureLeft, 20, 32, 32}, art::kGroupOther),
      chkSound(&grpOther, "chkSound", {kRowLeft, 22, 250, 17}),
      chkLog(&grpOther, "chkLog", {kRowLeft, 50, 250, 17}),
      btnTestSound(&grpOther, "btnTestSound", {318, 18, 75, 25}),
      btnViewLog(&grpOther, "btnViewLog", {318, 46, 75, 25}),
      services_(services) {
  SetBorder(ui::BorderStyle::Dialog);
  SetPosition(ui::FormPosition::ScreenCenter);
  // Runs on each showing, so the defaults set below stand only for values that FormShow does not
  // replace.
  OnShow = [this](ui::Form&) { FormShow(); };
  // The frame's close box acts as Cancel.
  OnCloseBox = [this](ui::Form&) { btnCancelClick(); };

  // Pages and buttons.
  tabScan.SetCaption("Scan");
  tabFirewall.SetCaption("Firewall");
  tabOther.SetCaption("Other");

  // The '&' marks the letter that acts as the button's access key.
  btnOK.SetCaption("&OK");
  btnOK.OnClick = [this](ui::Control&) { btnOKClick(); };

  btnCancel.SetCaption("&Cancel");
  btnCancel.OnClick = [this](ui::Control&) { btnCancelClick(); };

  // "Scan" page.
  grpFileType.SetCaption("File Type");

  rdoFileType1.SetCaption("Only program file");
  rdoFileType1.SetChecked(true);

  rdoFileType2.SetCaption("All files");

  grpScanOver.SetCaption("When Scan Over");

  rdoScanOver1.SetCaption("Return");
  rdoScanOver1.SetChecked(true);

  rdoScanOver2.SetCaption("Exit Vekturon");

  rdoScanOver3.SetCaption("Reboot Computer");

  rdoScanOver4.SetCaption("Shutdown Computer");

  grpFound.SetCaption("When Found Hacker or Trojan");

  rdoDo1.SetCaption("Prompt me");

  rdoDo2.SetCaption("Auto Kill Hacker or Trojan");
  rdoDo2.SetChecked(true);

  rdoDo3.SetCaption("Ignore");

  // "Firewall" page.
  grpAutorun.SetCaption("Autorun");

  chkAutorun.SetCaption("Start Firewall when Windows Starts");
  chkAutorun.SetChecked(true);

  chkSpyMem.SetCaption("Spy Memory");
  chkSpyMem.SetChecked(true);

  chkSpyPage.SetCaption("Spy Script");
  chkSpyPage.SetChecked(true);

  grpTimeScan.SetCaption("Time Scan");

  // Selected before its slot is bound: the time controls start disabled below.
  rdoTime1.SetCaption("Not Scan");
  rdoTime1.SetChecked(true);
  rdoTime1.OnClick = [this](ui::Control&) { rdoTime1Click(); };

  rdoTime2.SetCaption("Each Hour");
  rdoTime2.OnClick = [this](ui::Control&) { rdoTime2Click(); };

  rdoTime4.SetCaption("Each Day");
  rdoTime4.OnClick = [this](ui::Control&) { rdoTime4Click(); };

  rdoTime3.SetCaption("Each Week");
  rdoTime3.OnClick = [this](ui::Control&) { rdoTime3Click(); };

  rdoTime5.SetCaption("Each Month");
  rdoTime5.OnClick = [this](ui::Control&) { rdoTime5Click(); };

  lblWeek.SetCaption("Week");

  // The entries follow kWeekDays, so the list's index lines up with ScanWeek - 1.
  cmoWeek.SetItems({std::begin(kWeekDays), std::end(kWeekDays)});
  // Disabled to agree with "Not Scan", checked above; a Time Scan radio's handler enables it
  // later.
  cmoWeek.SetEnabled(false);

  lblDate.SetCaption("Date");

  cmoDate.SetItems(DayNumbers());
  cmoDate.SetText("1");
  cmoDate.SetEnabled(false);

  lblTime.SetCaption("Time");

  // The hour edit starts at 1 and the minute edit at 0, both disabled like the lists.
  edtTime1.SetValue(1);
  edtTime1.SetEnabled(false);

  lblColon.SetCaption(":");

  edtTime2.SetValue(0);
  edtTime2.SetEnabled(false);

  // "Other" page.
  grpAutoUpdate.SetCaption("Auto Update");

  rdoCheckUpdate1.SetCaption("Each day auto check update");

  rdoCheckUpdate2.SetCaption("Each week auto check update");
  // Each week stays the update check's choice until FormShow shows the stored one.
  rdoCheckUpdate2.SetChecked(true);

  rdoCheckUpdate3.SetCaption("Each month auto check update");

  grpOther.SetCaption("Other");

  chkSound.SetCaption("Play sound when found hacker or trojan");
  chkSound.SetChecked(true);

  chkLog.SetCaption("Record scan log file");
  chkLog.SetChecked(true);

  btnTestSound.SetCaption("&Test");
  btnTestSound.OnClick = [this](ui::Control&) { btnTestSoundClick(); };

  btnViewLog.SetCaption("&View Log");
  btnViewLog.OnClick = [this](ui::Control&) { btnViewLogClick(); };
}

// Values without a radio of their own leave the group as the user last saw
// it; selecting a "Time Scan" radio runs its handler, so the time controls'
// enabled state always follows the selection.
void TOptionForm::FormShow() {
  // Any file type but 1 shows as all files.
  ShowChoice(file_type_, Options.ScanFileType == 1 ? 1 : 2);
  ShowChoice(scan_over_, Options.ScanOver);
  ShowChoice(found_, Options.Found);

  // Only a stored 1 checks the box; 0 or any other value clears it.
  chkAutorun.SetChecked(Options.AutoRun == 1);
  chkSpyMem.SetChecked(Options.SpyMem == 1);
  chkSpyPage.SetChecked(Options.SpyWebPage == 1);

  ShowChoice(time_scan_, Options.TimeScan);

  // A week outside 1 to 7 leaves the list's selection as it was.
  if (Options.ScanWeek >= 1 && Options.ScanWeek <= 7) cmoWeek.SetItemIndex(Options.ScanWeek - 1);

  // Shown as stored, even outside 1 to 31: a 0 shows "0".
  cmoDate.SetText(std::to_string(Options.ScanDate));

  edtTime1.SetValue(Options.ScanTime1);
  edtTime2.SetValue(Options.ScanTime2);

  ShowChoice(auto_update_, Options.AutoUpdate);

  chkSound.SetChecked(Options.Sound == 1);
  chkLog.SetChecked(Options.Log == 1);
}

// Checks each radio whose value matches and unchecks none itself.
void TOptionForm::ShowChoice(RadioGroup group, int value) {
  for (const RadioChoice& choice : group)
    if (choice.value == value) choice.radio->SetChecked(true);
}

// The first checked radio in the group's order gives the value; with none checked the result is
// nullopt.
std::optional<std::int16_t> TOptionForm::Chosen(RadioGroup group) {
  for (const RadioChoice& choice : group)
    if (choice.radio->Checked()) return choice.value;
  return std::nullopt;
}

void TOptionForm::btnOKClick() {
  // ApplyOptions writes Options as it goes, so fields it set before a throw keep their new values.
  // Nothing reaches Option.ini, which is saved last.
  try {
    ApplyOptions();
  } catch (const settings::Error& error) {
    // The dialog stays open so that the user can mend the input or cancel.
    App().ShowError(error.what());
    return;
  }
  Close();
}

// Cancel changes no option, since only ApplyOptions writes them.
void TOptionForm::btnCancelClick() { Close(); }

// Each argument enables or disables one control, in the order week list, date box, hour edit,
// minute edit.
void TOptionForm::EnableTimeControls(bool week, bool date, bool hour, bool minute) {
  cmoWeek.SetEnabled(week);
  cmoDate.SetEnabled(date);
  edtTime1.SetEnabled(hour);
  edtTime2.SetEnabled(minute);
}

void TOptionForm::rdoTime1Click() { EnableTimeControls(false, false, false, false); }
// Each Hour leaves only the minute edit in use.
void TOptionForm::rdoTime2Click() { EnableTimeControls(false, false, false, true); }
// rdoTime3 is Each Week: week, hour and minute, but no date.
void TOptionForm::rdoTime3Click() { EnableTimeControls(true, false, true, true); }
// rdoTime4 is Each Day: hour and minute only.
void TOptionForm::rdoTime4Click() { EnableTimeControls(false, false, true, true); }
// Each Month: date, hour and minute, but no week.
void TOptionForm::rdoTime5Click() { EnableTimeControls(false, true, true, true); }

void TOptionForm::btnTestSoundClick() { services_.shell.PlaySoundFile(services_.ProgramFile("beep.wav")); }

void TOptionForm::btnViewLogClick() { services_.shell.Open(services_.ProgramFile("scan.log")); }

void TOptionForm::ApplyAutorun() {
  if (chkAutorun.Checked()) {
    Options.AutoRun = 1;
    std::string command = services_.ProgramFile(kFirewallProgram);
    // Windows splits an unquoted Run command at its first blank and may start
    // C:\Program.exe in place of C:\Program Files\...\Firewall.exe.
    if (command.find(' ') != std::string::npos) command = "\"" + command + "\"";
    // A failed write throws after AutoRun is already 1; btnOKClick then shows the message and
    // keeps the dialog open.
    if (!services_.run_key.SetValue(kFirewallRunValue, command))
      throw settings::Error(std::string("Failed to set data for '") + kFirewallRunValue + "'");
  } else {
    Options.AutoRun = 0;
    // Already gone, or no right to the key: either way it does not start
    // the firewall, which is all the user asked for.
    (void)services_.run_key.DeleteValue(kFirewallRunValue);
  }
}

// SaveOptions comes last, so a throw from any earlier step leaves Option.ini as it was.
void TOptionForm::ApplyOptions() {
  // What the dialog shows is what the user confirms, also where another
  // program set it without the dialog hearing of it.
  TakeShownState();

  // A group with nothing selected leaves its field as it is.
  auto apply = [](RadioGroup group, auto& field) {
    if (std::optional<std::int16_t> value = Chosen(group)) field = *value;
  };
  // Unlike the other groups, file type gets a value even with no radio checked: 2, all files.
  Options.ScanFileType = Chosen(file_type_).value_or(2);
  apply(scan_over_, Options.ScanOver);
  apply(found_, Options.Found);

  // Runs before the fields below, so a failure here leaves them at their old values in Options.
  ApplyAutorun();

  // Unlike AutoRun, these two change only Options; nothing outside the dialog is written for them
  // here.
  Options.SpyMem = chkSpyMem.Checked() ? 1 : 0;
  Options.SpyWebPage = chkSpyPage.Checked() ? 1 : 0;

  apply(time_scan_, Options.TimeScan);

  // An empty week list (never chosen) means Monday.
  const std::string& week = cmoWeek.Text();
  if (week.empty()) {
    Options.ScanWeek = 1;
  } else {
    // A text that names a day sets its number, so "Friday" gives 5; any other text leaves ScanWeek
    // as it was.
    for (int day = 0; day < 7; ++day)
      if (week == kWeekDays[day]) Options.ScanWeek = static_cast<std::int16_t>(day + 1);
  }

  // The date is not limited to the month: the scheduler rejects a day the
  // month does not have.
  const std::string& date = cmoDate.Text();
  // Typed text goes through StrToInt and then Low16: "31" stays 31, and "70000" becomes 4464.
  Options.ScanDate = date.empty() ? std::int16_t{1} : Low16(settings::StrToInt(date));

  // The edits' values, cut to 16 bits like the date.
  Options.ScanTime1 = Low16(edtTime1.Value());
  Options.ScanTime2 = Low16(edtTime2.Value());

  // "Not Scan" leaves a work item registered earlier where it is.
  if (Options.TimeScan != 0) RegisterScheduledScan(Options, services_);

  apply(auto_update_, Options.AutoUpdate);

  // Check boxes store 1 or 0, the values FormShow tests for.
  Options.Sound = chkSound.Checked() ? 1 : 0;
  Options.Log = chkLog.Checked() ? 1 : 0;

  // Saved to Option.ini in the program's folder through the services' INI access, once every field
  // is set.
  settings::SaveOptions(Options, services_.ini, services_.ProgramFile("Option.ini"));
}

}  // namespace forms
