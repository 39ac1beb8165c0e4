#pragma once
// Text between the portable core (8-bit, UTF-8) and the wide Windows calls.
//
// Windows names are sequences of 16-bit units that need not be valid UTF-16:
// a file may carry a lone surrogate in its name, and a scanner that cannot
// name such a file cannot check it. So conversion is lossless both ways:
// well-formed text is UTF-8, and a lone surrogate is written as the three
// bytes UTF-8 would give its code point (the encoding known as WTF-8). The
// system's converters would replace it with U+FFFD and lose the file.
// The conversion itself is in Wtf8.h, free of Windows calls.
#include <string>

#include "os/Result.h"

namespace os::win32 {

// WTF-8 (UTF-8 with lone surrogates) to UTF-16; false for bytes that are
// not such text (`wide` is then left empty).
bool ToWide(const std::string& text, std::wstring& wide);
std::wstring ToWide(const std::string& text);
std::string FromWide(const wchar_t* wide, std::size_t length);
std::string FromWide(const std::wstring& wide);

// A path for the wide file calls: an absolute path ("C:\..." or
// "\\server\share\...") gets the "\\?\" form, which lifts the 260-character
// limit and keeps names ending in a dot or a blank as they are; repeated
// separators are folded first, as the system's own path handling would.
// Other paths are passed as they are. False when the text is not UTF-8.
bool ToSystemPath(const std::string& path, std::wstring& system_path);

// The program's own 8-bit texts (captions, messages, library entry names,
// settings values) are in the system code page, not UTF-8. These convert
// them, never with best-fit: a character the code page lacks is not quietly
// replaced by a look-alike. ToCodePage gives false when the text holds such
// a character (`text` then has the default character in its place).
std::wstring FromCodePage(const std::string& text);
bool ToCodePage(const std::wstring& wide, std::string& text);
std::string ToCodePage(const std::wstring& wide);

// The calling thread's last error, in the system's words.
std::string LastErrorText();
// The calling thread's last error as a failure: Status::Gone where the name
// is no longer there or its file is being deleted (which Windows reports
// as access denied).
Status LastError();

}  // namespace os::win32
