/*
 * Declares Power's Windows implementation, whose methods Win32Power.cpp defines.
 */
#pragma once
#include "os/Power.h"

namespace os {

class Win32Power : public Power {
 public:
  bool IsWindowsNT() override;
  bool EnableShutdownPrivilege() override;
  void EndSession(unsigned flags) override;
};

}  // namespace os
