#pragma once
// Settings files through the Windows profile functions.
#include "os/IniFile.h"

namespace os {

class Win32IniFiles : public IniFiles {
 public:
  std::unique_ptr<IniFile> Open(const std::string& path) override;
};

}  // namespace os
