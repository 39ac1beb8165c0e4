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
};

}  // namespace os
