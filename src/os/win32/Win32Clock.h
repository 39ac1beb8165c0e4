/*
 * A Clock read from the Windows system time, in UTC or local time.
 */
#pragma once
#include "os/Clock.h"

namespace os {

class Win32Clock : public Clock {
 public:
  SystemTime NowUtc() override;
  SystemTime NowLocal() override;
};

}  // namespace os
