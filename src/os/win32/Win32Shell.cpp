#include "os/win32/Win32Shell.h"

#include <windows.h>
#include <mmsystem.h>
#include <shellapi.h>

namespace os {

void Win32Shell::Open(const std::string& file_or_address) {
  ShellExecuteA(nullptr, "open", file_or_address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void Win32Shell::PlaySoundFile(const std::string& path) {
  // Without SND_NODEFAULT: a missing file plays the system's default sound.
  PlaySoundA(path.c_str(), nullptr, SND_FILENAME | SND_ASYNC);
}

}  // namespace os
