#include "os/win32/Win32Shell.h"

#include <windows.h>
#include <mmsystem.h>
#include <shellapi.h>

#include "os/win32/WideText.h"

namespace os {

// Files handed over lie in the program folder, whose path is UTF-8 and may
// hold names outside the system code page; addresses are plain ASCII. Text
// that is not UTF-8 would name another file, so it is not handed over.
void Win32Shell::Open(const std::string& file_or_address) {
  std::wstring wide;
  if (!win32::ToWide(file_or_address, wide)) return;
  ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void Win32Shell::PlaySoundFile(const std::string& path) {
  std::wstring wide;
  if (!win32::ToWide(path, wide)) return;
  // Without SND_NODEFAULT: a missing file plays the system's default sound.
  PlaySoundW(wide.c_str(), nullptr, SND_FILENAME | SND_ASYNC);
}

}  // namespace os
