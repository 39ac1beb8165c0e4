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

// The scheduler refuses a second work item of the same name; the program
// asks with the new values, takes the refusal silently and saves the rest.
TEST_F(ScheduledScan, ARefusedSecondWorkItemStillSavesTheSettings) {
  Confirm(form.rdoTime5, "15", 10, 30);
  Confirm(form.rdoTime5, "3", 22, 5);
  ASSERT_EQ(system.scheduler.created.size(), 2u);
  EXPECT_EQ(system.scheduler.created[1].trigger.wBeginDay, 3);
  EXPECT_EQ(system.scheduler.created[1].trigger.wStartHour, 22);
  EXPECT_EQ(system.scheduler.saved.at("Vekturon").trigger.wBeginDay, 15);
  EXPECT_FALSE(form.IsModalOpen());
  EXPECT_EQ(app.boxes.size(), 0u);
  auto ini = system.ini.Open(system.FolderText() + "Option.ini");
  EXPECT_EQ(ini->ReadString("Time", "ScanDate", "?"), "3");
  EXPECT_EQ(ini->ReadString("Time", "ScanTime1", "?"), "22");
  // "Not Scan" asks for nothing and removes nothing.
  Confirm(form.rdoTime1, "3", 22, 5);
  EXPECT_EQ(system.scheduler.created.size(), 2u);
  EXPECT_EQ(system.scheduler.saved.size(), 1u);
}

// The scheduler reads the begin date as local time, so the month is the
// local one: around a month's end UTC is already, or still, in another.
TEST_F(ScheduledScan, TheMonthIsTheLocalOneOnBothSidesOfUtc) {
  const struct {
    const char* where;
    os::SystemTime utc;
    int offset_minutes;
    std::uint16_t year, month;
  } cases[] = {
      // East: early on 1 June locally, still 31 May in UTC.
      {"Tokyo, 1 June 05:00", {2003, 5, 31, 20, 0, 0}, 9 * 60, 2003, 6},
      // West: late on 31 May locally, already 1 June in UTC.
      {"New York, 31 May 22:00", {2003, 6, 1, 3, 0, 0}, -5 * 60, 2003, 5},
      // East at the year's end: 1 January locally, 31 December in UTC.
      {"Kolkata, 1 January 00:30", {2003, 12, 31, 19, 0, 0}, 5 * 60 + 30, 2004, 1},
      // West at the year's end: 31 December locally, 1 January in UTC.
      {"Honolulu, 31 December 14:00", {2004, 1, 1, 0, 0, 0}, -10 * 60, 2003, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    system.scheduler.created.clear();
    system.scheduler.saved.clear();
    system.clock.now = c.utc;
    system.clock.utc_offset_minutes = c.offset_minutes;
    Confirm(form.rdoTime5, "15", 10, 30);
    ASSERT_EQ(system.scheduler.created.size(), 1u);
    const os::TaskTrigger& trigger = system.scheduler.created[0].trigger;
    EXPECT_EQ(trigger.wBeginYear, c.year);
    EXPECT_EQ(trigger.wBeginMonth, c.month);
    EXPECT_EQ(trigger.wBeginDay, 15);
  }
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
