#pragma once
// What the program hands to the system: documents and addresses to open,
// the alert sound to play.
#include <string>

namespace os {

class Shell {
 public:
  virtual ~Shell() = default;
  // ShellExecute "open", no parameters or folder, shown normally; the result
  // is not the caller's concern.
  virtual void Open(const std::string& file_or_address) = 0;
  // PlaySound of a file, asynchronously, without SND_NODEFAULT.
  virtual void PlaySoundFile(const std::string& path) = 0;
};

}  // namespace os
