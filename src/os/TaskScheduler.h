#pragma once
// The Task Scheduler's work items and what an account name is made of.
#include <cstdint>
#include <optional>
#include <string>

namespace os {

// The scheduler's TASK_TRIGGER record (48 bytes), member for member.
struct TaskTrigger {
  std::uint16_t cbTriggerSize = 48;
  std::uint16_t Reserved1 = 0;
  std::uint16_t wBeginYear = 0;
  std::uint16_t wBeginMonth = 0;
  std::uint16_t wBeginDay = 0;
  std::uint16_t wEndYear = 0;
  std::uint16_t wEndMonth = 0;
  std::uint16_t wEndDay = 0;
  std::uint16_t wStartHour = 0;
  std::uint16_t wStartMinute = 0;
  std::uint32_t MinutesDuration = 0;
  std::uint32_t MinutesInterval = 0;
  std::uint32_t rgFlags = 0;
  std::int32_t TriggerType = 0;  // TASK_TIME_TRIGGER_ONCE
  std::uint16_t Type[4] = {};
  std::uint16_t Reserved2 = 0;
  std::uint16_t wRandomMinutesInterval = 0;
};
static_assert(sizeof(TaskTrigger) == 48);

class TaskScheduler {
 public:
  virtual ~TaskScheduler() = default;
  // The local host's official name (Winsock 2.0, gethostname and
  // gethostbyname); empty when any step fails.
  virtual std::string LocalHostName() = 0;
  // GetUserNameA with a 256-byte buffer; nullopt when it fails.
  virtual std::optional<std::string> UserName() = 0;
  // Creates and saves a work item with one trigger; returns the HRESULT of
  // the last scheduler call that ran. `application` is a path, in UTF-8 as
  // every path; the other texts are 8-bit in the system's code page, as the
  // program's own texts are. The wide texts are made from them.
  virtual long CreateScheduledTask(const std::string& name, const std::string& application,
                                   const std::optional<std::string>& parameters,
                                   const std::string& account,
                                   const std::optional<std::string>& password,
                                   const TaskTrigger& trigger) = 0;
};

}  // namespace os
