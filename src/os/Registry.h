#pragma once
// The machine's Run key, where the firewall's autorun value lives.
#include <string>

namespace os {

class RunKey {
 public:
  virtual ~RunKey() = default;
  // Opens HKLM\SOFTWARE\MICROSOFT\WINDOWS\CURRENTVERSION\RUN with full
  // access (never creating it), sets a REG_SZ value, closes the key; false
  // when the key cannot be opened or the value not written.
  virtual bool SetValue(const std::string& name, const std::string& data) = 0;
  // Opens the key likewise and deletes the value; false when the key cannot
  // be opened or the value not deleted (a missing value included).
  virtual bool DeleteValue(const std::string& name) = 0;
};

}  // namespace os
