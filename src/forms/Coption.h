#pragma once
// TOptionForm: the options dialog. It holds the program's one settings
// record, copies it into its controls when shown and back when confirmed,
// keeps the firewall's autorun value in step and registers the periodic scan.
#include <cstdint>
#include <optional>
#include <span>

#include "os/Services.h"
#include "settings/Options.h"
#include "ui/Application.h"
#include "ui/Controls.h"
#include "ui/Form.h"

namespace forms {

inline constexpr char kFirewallRunValue[] = "Vekturon Firewall";
inline constexpr char kFirewallProgram[] = "Firewall.exe";

class TOptionForm : public ui::Form {
 public:
  TOptionForm(ui::Application& app, os::Services& services);

  // The settings of the whole run; zero until the main window first loads
  // Option.ini into it.
  settings::Options Options;

  // Event handlers.
  void FormShow();
  void btnOKClick();
  void btnCancelClick();
  void rdoTime1Click();
  void rdoTime2Click();
  void rdoTime3Click();
  void rdoTime4Click();
  void rdoTime5Click();
  void btnTestSoundClick();
  void btnViewLogClick();

  // Controls to record, autorun value, scheduled scan, Option.ini. Throws
  // settings::Error at the failing step; the steps before it stay done.
  void ApplyOptions();

  // Pages and buttons.
  ui::PageControl pgcOption;
  ui::TabSheet tabScan;
  ui::TabSheet tabFirewall;
  ui::TabSheet tabOther;
  ui::PushButton btnOK;
  ui::PushButton btnCancel;

  // "Scan" page.
  ui::GroupBox grpFileType;
  ui::Picture imgFileType;
  ui::RadioButton rdoFileType1;
  ui::RadioButton rdoFileType2;
  ui::GroupBox grpScanOver;
  ui::Picture imgScanOver;
  ui::RadioButton rdoScanOver1;
  ui::RadioButton rdoScanOver2;
  ui::RadioButton rdoScanOver3;
  ui::RadioButton rdoScanOver4;
  ui::GroupBox grpFound;
  ui::Picture imgFound;
  ui::RadioButton rdoDo1;
  ui::RadioButton rdoDo2;
  ui::RadioButton rdoDo3;

  // "Firewall" page.
  ui::GroupBox grpAutorun;
  ui::Picture imgAutorun;
  ui::CheckBox chkAutorun;
  ui::CheckBox chkSpyMem;
  ui::CheckBox chkSpyPage;
  ui::GroupBox grpTimeScan;
  ui::Picture imgTimeScan;
  ui::RadioButton rdoTime1;
  ui::RadioButton rdoTime2;
  ui::RadioButton rdoTime4;
  ui::RadioButton rdoTime3;
  ui::RadioButton rdoTime5;
  ui::Label lblWeek;
  ui::ComboBox cmoWeek;
  ui::Label lblDate;
  ui::ComboBox cmoDate;
  ui::Label lblTime;
  ui::SpinEdit edtTime1;
  ui::Label lblColon;
  ui::SpinEdit edtTime2;

  // "Other" page.
  ui::GroupBox grpAutoUpdate;
  ui::Picture imgAutoUpdate;
  ui::RadioButton rdoCheckUpdate1;
  ui::RadioButton rdoCheckUpdate2;
  ui::RadioButton rdoCheckUpdate3;
  ui::GroupBox grpOther;
  ui::Picture imgOther;
  ui::CheckBox chkSound;
  ui::CheckBox chkLog;
  ui::PushButton btnTestSound;
  ui::PushButton btnViewLog;

 private:
  // A radio of a group and the value of the field it stands for.
  struct RadioChoice {
    ui::RadioButton* radio;
    std::int16_t value;
  };
  using RadioGroup = std::span<const RadioChoice>;
  // Selects the radio of `value`; a value without one leaves the group as
  // it is.
  static void ShowChoice(RadioGroup group, int value);
  // The value of the selected radio; none when nothing is selected.
  static std::optional<std::int16_t> Chosen(RadioGroup group);

  // Each group once, for showing and for applying.
  const RadioChoice file_type_[2] = {{&rdoFileType1, 1}, {&rdoFileType2, 2}};
  const RadioChoice scan_over_[4] = {
      {&rdoScanOver1, 1}, {&rdoScanOver2, 2}, {&rdoScanOver3, 3}, {&rdoScanOver4, 4}};
  const RadioChoice found_[3] = {{&rdoDo1, 1}, {&rdoDo2, 2}, {&rdoDo3, 3}};
  // 2 is each week and 3 each day: the radios' numbers do not follow.
  const RadioChoice time_scan_[5] = {
      {&rdoTime1, 0}, {&rdoTime2, 1}, {&rdoTime3, 2}, {&rdoTime4, 3}, {&rdoTime5, 4}};
  const RadioChoice auto_update_[3] = {
      {&rdoCheckUpdate1, 1}, {&rdoCheckUpdate2, 2}, {&rdoCheckUpdate3, 3}};

  void EnableTimeControls(bool week, bool date, bool hour, bool minute);
  void ApplyAutorun();

  os::Services& services_;
};

}  // namespace forms
