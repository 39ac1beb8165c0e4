#pragma once
// The widget objects hold 8-bit texts; the windows are Unicode.
//
// Into a window: a text that is UTF-8 is taken as UTF-8 (paths, which are
// UTF-8 throughout, and texts written in our sources, such as the process
// manager's hint), anything else as the system code page (the program's own
// texts: captions, messages, library entry names, Process.ini descriptions).
// Pure ASCII is the same either way.
// Out of a window (typed text, edited labels): the system code page when it
// holds the text, as the program's other texts are; UTF-8 only for
// characters the code page lacks, never a best-fit look-alike.
// A path out of a window (the file and folder dialogs) is always UTF-8:
// PathFrom.
#include <string>

namespace ui::win32 {

std::wstring Widen(const std::string& text);
std::string Narrow(const std::wstring& text);
std::string PathFrom(const wchar_t* path);

}  // namespace ui::win32
