#pragma once
// The machine's Run key through the registry functions.
#include <string>

#include "os/Registry.h"

namespace os {

class Win32RunKey : public RunKey {
 public:
  bool SetValue(const std::string& name, const std::string& data) override;
  bool DeleteValue(const std::string& name) override;
};

}  // namespace os
