#pragma once
// The widget objects hold 8-bit texts; the windows are Unicode.
//
// Into a window: a text that is valid UTF-8 is taken as UTF-8 (texts written
// in our sources, such as the process manager's hint), anything else as the
// ANSI code page (paths and labels that came from the system). Pure ASCII is
// the same either way.
// Out of a window (typed text, edited labels): the ANSI code page when it can
// hold the text, since such texts go on to file-system calls and INI files
// that expect it; UTF-8 only for characters the code page lacks.
#include <string>

namespace ui::win32 {

std::wstring Widen(const std::string& text);
std::string Narrow(const std::wstring& text);

}  // namespace ui::win32
