#include "forms/ScheduledScan.h"

#include <optional>

namespace forms {

os::TaskTrigger BuildScanTrigger(const os::SystemTime& now_local, std::int16_t day,
                                 std::int16_t hour, std::int16_t minute) {
  os::TaskTrigger trigger;  // every member the scheduler may default stays 0
  trigger.cbTriggerSize = sizeof(os::TaskTrigger);
  trigger.wBeginYear = static_cast<std::uint16_t>(now_local.year);
  trigger.wBeginMonth = static_cast<std::uint16_t>(now_local.month);
  // The fields are signed in the record; the scheduler's are unsigned words,
  // so a negative value reaches it as its 16-bit pattern and is rejected there.
  trigger.wBeginDay = static_cast<std::uint16_t>(day);
  trigger.wStartHour = static_cast<std::uint16_t>(hour);
  trigger.wStartMinute = static_cast<std::uint16_t>(minute);
  trigger.TriggerType = 0;  // TASK_TIME_TRIGGER_ONCE
  return trigger;
}

void RegisterScheduledScan(const settings::Options& options, os::Services& services) {
  const os::TaskTrigger trigger =
      BuildScanTrigger(services.clock.NowLocal(), options.ScanDate.load(), options.ScanTime1.load(),
                       options.ScanTime2.load());
  const std::string application = services.ProgramFile(kScheduledProgram);

  const std::optional<std::string> user = services.scheduler.UserName();
  const std::string host = services.scheduler.LocalHostName();
  // Without both names the account would not be one Windows knows, and a
  // work item under a made-up account can never run.
  if (host.empty() || !user) return;

  const std::string account = host + "\\" + *user;
  // Registration is fire-and-forget; the scheduler keeps the first work item
  // of this name and refuses the later ones.
  (void)services.scheduler.CreateScheduledTask(kScheduledTaskName, application, std::nullopt,
                                               account, std::nullopt, trigger);
}

}  // namespace forms
