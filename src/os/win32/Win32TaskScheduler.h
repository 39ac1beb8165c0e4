#pragma once
// The Task Scheduler's COM objects, Winsock's host-name lookup and the
// logged-on user's name.
#include <optional>
#include <string>

#include "os/TaskScheduler.h"

namespace os {

class Win32TaskScheduler : public TaskScheduler {
 public:
  std::string LocalHostName() override;
  std::optional<std::string> UserName() override;
  long CreateScheduledTask(const std::string& name, const std::string& application,
                           const std::optional<std::string>& parameters, const std::string& account,
                           const std::optional<std::string>& password,
                           const TaskTrigger& trigger) override;
};

}  // namespace os
