#include <gtest/gtest.h>

#include <cstring>

#include "fakes/FakeOs.h"
#include "forms/Coption.h"
#include "forms/ScheduledScan.h"
#include "settings/Options.h"
#include "ui/headless/HeadlessApplication.h"

namespace {

// The 48 bytes the scheduler gets, little-endian as on Windows.
std::vector<std::uint8_t> Bytes(const os::TaskTrigger& trigger) {
  std::vector<std::uint8_t> bytes(sizeof trigger);
  std::memcpy(bytes.data(), &trigger, sizeof trigger);
  return bytes;
}

// 15 May 2003, 10:30, one-time: the only non-zero words are the size, the
// begin date and the start time.
const std::vector<std::uint8_t> kMay15At1030 = {
    48, 0, 0, 0, 0xD3, 0x07, 5, 0, 15, 0, 0, 0, 0, 0, 0, 0, 10, 0, 30, 0, 0, 0, 0, 0,
    0,  0, 0, 0, 0,    0,    0, 0, 0,  0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0};

class ScheduledScan : public ::testing::Test {
 protected:
  ScheduledScan() {
    system.clock.now = {2003, 5, 20, 23, 59, 0};
    settings::LoadOptions(form.Options, system.ini, system.FolderText() + "Option.ini");
  }
  // The user's way: choose a period, date and time, confirm.
  void Confirm(ui::RadioButton& period, const std::string& date, int hour, int minute,
               int week_day = 0) {
    form.ShowModal();
    period.Click();
    form.cmoWeek.SetItemIndex(week_day);
    form.cmoDate.SetText(date);
    form.edtTime1.SetValue(hour);
    form.edtTime2.SetValue(minute);
    form.btnOK.Click();
    ASSERT_EQ(app.errors, std::vector<std::string>{});
  }

  ui::HeadlessApplication app;
  fakes::FakeSystem system;
  forms::TOptionForm form{app, system.services};
};

TEST_F(ScheduledScan, EachMonthOnTheFifteenthAtHalfPastTen) {
  Confirm(form.rdoTime5, "15", 10, 30);
  ASSERT_EQ(system.scheduler.created.size(), 1u);
  const auto& item = system.scheduler.created[0];
  EXPECT_EQ(item.name, "Vekturon");
  EXPECT_EQ(item.application, system.FolderText() + "VKT.exe");
  EXPECT_EQ(item.account, "host.example\\alice");
  EXPECT_EQ(item.parameters, std::nullopt);
  EXPECT_EQ(item.password, std::nullopt);
  EXPECT_EQ(Bytes(item.trigger), kMay15At1030);
}

TEST_F(ScheduledScan, EveryPeriodGivesTheSameOneTimeTrigger) {
  ui::RadioButton* periods[] = {&form.rdoTime2, &form.rdoTime4, &form.rdoTime3, &form.rdoTime5};
  int week_day = 0;
  for (ui::RadioButton* period : periods) {
    system.scheduler.saved.clear();
    Confirm(*period, "15", 10, 30, week_day++);
    ASSERT_EQ(system.scheduler.saved.count("Vekturon"), 1u) << period->Caption();
    EXPECT_EQ(Bytes(system.scheduler.saved["Vekturon"].trigger), kMay15At1030)
        << period->Caption();
  }
  EXPECT_EQ(system.scheduler.created.size(), 4u);
}

TEST_F(ScheduledScan, NoWorkItemWithoutHostOrUserName) {
  system.scheduler.host = "";
  Confirm(form.rdoTime5, "15", 10, 30);
  system.scheduler.host = "host.example";
  system.scheduler.user = std::nullopt;
  Confirm(form.rdoTime4, "15", 10, 30);
  EXPECT_TRUE(system.scheduler.created.empty());
  EXPECT_FALSE(form.IsModalOpen());  // and the confirmation went on to its end
  EXPECT_EQ(system.ini.Open(system.FolderText() + "Option.ini")->ReadString("Time", "Scan", "?"),
            "3");
}

TEST_F(ScheduledScan, ASecondConfirmationLeavesTheFirstWorkItemAlone) {
  Confirm(form.rdoTime5, "15", 10, 30);
  Confirm(form.rdoTime5, "3", 22, 5);
  ASSERT_EQ(system.scheduler.created.size(), 2u);  // asked, and refused
  EXPECT_EQ(system.scheduler.created[1].trigger.wBeginDay, 3);
  EXPECT_EQ(Bytes(system.scheduler.saved.at("Vekturon").trigger), kMay15At1030);
  // "Not Scan" asks for nothing and removes nothing.
  Confirm(form.rdoTime1, "3", 22, 5);
  EXPECT_EQ(system.scheduler.created.size(), 2u);
  EXPECT_EQ(system.scheduler.saved.size(), 1u);
}

// The values go to the scheduler as they are; it is the one to refuse a day
// the month does not have or a negative number.
TEST(ScanTrigger, PassesTheValuesUnchecked) {
  const os::SystemTime december{2004, 12, 31, 23, 59, 59};
  const struct {
    std::int16_t day, hour, minute;
    std::uint16_t want_day, want_hour, want_minute;
  } cases[] = {{45, 23, 59, 45, 23, 59}, {0, 1, 0, 0, 1, 0}, {-1, 1, 0, 0xFFFF, 1, 0}};
  for (const auto& c : cases) {
    const os::TaskTrigger t = forms::BuildScanTrigger(december, c.day, c.hour, c.minute);
    EXPECT_EQ(t.cbTriggerSize, 48);
    EXPECT_EQ(t.wBeginYear, 2004);
    EXPECT_EQ(t.wBeginMonth, 12);
    EXPECT_EQ(t.wBeginDay, c.want_day);
    EXPECT_EQ(t.wStartHour, c.want_hour);
    EXPECT_EQ(t.wStartMinute, c.want_minute);
    EXPECT_EQ(t.TriggerType, 0);
  }
}

}  // namespace
