#pragma once
#include <cstdint>

namespace os {

struct SystemTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual SystemTime NowUtc() = 0;
  // The wall-clock time of the machine's time zone, as the Task Scheduler
  // reads the dates it is given.
  virtual SystemTime NowLocal() = 0;
};

}  // namespace os
