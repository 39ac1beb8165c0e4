#pragma once
// Registration of the periodic scan with the Task Scheduler: one work item
// "Vekturon" that starts VKT.exe once, on the chosen day of this month.
#include <cstdint>
#include <string>

#include "os/Clock.h"
#include "os/Services.h"
#include "os/TaskScheduler.h"
#include "settings/Options.h"

namespace forms {

inline constexpr char kScheduledTaskName[] = "Vekturon";
inline constexpr char kScheduledProgram[] = "VKT.exe";

// A one-time trigger for day `day` of the current month at hour:minute.
// `now_local` is the local time, since the scheduler reads the begin date as
// local time: a month taken from UTC would be the wrong one for a few hours
// around each month's end. The values are not checked here, the scheduler
// rejects a day the month does not have.
os::TaskTrigger BuildScanTrigger(const os::SystemTime& now_local, std::int16_t day,
                                 std::int16_t hour, std::int16_t minute);

// Creates the work item from ScanDate, ScanTime1 and ScanTime2. Every
// failure is silent: no host or user name means no work item, and an
// existing work item of that name is left as it is.
void RegisterScheduledScan(const settings::Options& options, os::Services& services);

}  // namespace forms
