/*
 * Converts between the core's WTF-8 text and Windows wide strings, and builds the "\\?\" paths the
 * file calls take. It also converts to and from the system code page. LastError and LastErrorText
 * turn the thread's last error into a Status or into text. Wtf8 does the WTF-8 conversions; the
 * other helpers call the system directly. LastErrorText sets the error code back after formatting
 * it.
 */
#include "os/win32/WideText.h"

#include <windows.h>
#include <winternl.h>

#include <string_view>

#include "os/win32/Wtf8.h"

// ntdll's own, which the SDK headers do not declare.
extern "C" NTSTATUS NTAPI RtlGetLastNtStatus();

namespace os::win32 {
namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Whether a path names "." or ".." as a folder: the "\\?\" form takes those
// literally, so such a path keeps the system's own handling.
bool HasDotComponent(const std::wstring& path) {
  std::size_t start = 0;
  // start may reach path.size(), so a trailing separator gives an empty last part. Example: "a\.."
  // splits into "a" and "..", and ".." is found.
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    const std::wstring_view part(path.data() + start, end - start);
    if (part == L"." || part == L"..") return true;
    start = end + 1;
  }
  return false;
}

// Appends `rest` with every run of separators written as one backslash.
void AppendFolded(std::wstring& out, std::wstring_view rest) {
  for (wchar_t c : rest) {
    if (IsSeparator(c)) {
      // A separator is dropped when the output already ends in a backslash, the prefix's own
      // included. Example: "C:\\a//b" becomes "\\?\C:\a\b".
      if (!out.empty() && out.back() == L'\\') continue;
      c = L'\\';
    }
    out.push_back(c);
  }
}

}  // namespace

bool ToWide(const std::string& text, std::wstring& wide) { return Wtf8ToUtf16(text, wide); }

std::wstring ToWide(const std::string& text) {
  std::wstring wide;
  ToWide(text, wide);
  return wide;
}

std::string FromWide(const wchar_t* wide, std::size_t length) { return Utf16ToWtf8(wide, length); }

std::string FromWide(const std::wstring& wide) { return FromWide(wide.data(), wide.size()); }

bool ToSystemPath(const std::string& path, std::wstring& system_path) {
  std::wstring wide;
  if (!ToWide(path, wide)) return false;
  const bool drive_absolute =
      wide.size() >= 3 && wide[1] == L':' && IsSeparator(wide[2]) &&
      ((wide[0] >= L'A' && wide[0] <= L'Z') || (wide[0] >= L'a' && wide[0] <= L'z'));
  // Two separators and then a server name; a '?' or '.' in third place marks a prefixed or device
  // path, which is left as given.
  const bool unc = wide.size() >= 3 && IsSeparator(wide[0]) && IsSeparator(wide[1]) &&
                   wide[2] != L'?' && wide[2] != L'.' && !IsSeparator(wide[2]);
  if ((!drive_absolute && !unc) || HasDotComponent(wide)) {
    system_path = std::move(wide);
    return true;
  }
  // Example: "\\srv\share\f" becomes "\\?\UNC\srv\share\f"; the two leading separators are
  // dropped.
  system_path.assign(unc ? L"\\\\?\\UNC\\" : L"\\\\?\\");
  AppendFolded(system_path, std::wstring_view(wide).substr(unc ? 2 : 0));
  return true;
}

std::wstring FromCodePage(const std::string& text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // Measures first, then converts into a buffer of that size; a zero length means failure and
  // gives empty text.
  const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), length);
  return wide;
}

bool ToCodePage(const std::wstring& wide, std::string& text) {
  text.clear();
  if (wide.empty()) return true;
  // A system whose code page is UTF-8 takes neither the flag nor the
  // question; there only a lone surrogate is lost, and only the strict
  // conversion tells.
  const bool utf8 = GetACP() == CP_UTF8;
  const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  const int size = static_cast<int>(wide.size());
  BOOL lossy = FALSE;
  // This call only measures. On a non-UTF-8 code page it also sets lossy when a default character
  // would be needed.
  int length = WideCharToMultiByte(CP_ACP, flags, wide.data(), size, nullptr, 0, nullptr, utf8 ? nullptr : &lossy);
  if (length <= 0) {
    if (!utf8) return false;
    // The strict UTF-8 measure failed on a lone surrogate, so it measures again without the flag
    // and reports the text as lossy.
    lossy = TRUE;
    length = WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return false;
  }
  text.resize(static_cast<std::size_t>(length));
  // The lossy UTF-8 case must drop the strict flag, or this call would fail just as the measure
  // did.
  WideCharToMultiByte(CP_ACP, lossy && utf8 ? 0 : flags, wide.data(), size, text.data(), length, nullptr,
                      utf8 ? nullptr : &lossy);
  return !lossy;
}

std::string ToCodePage(const std::wstring& wide) {
  std::string text;
  ToCodePage(wide, text);
  return text;
}

Status LastError() {
  // Only the system's own status tells a file being deleted from one that
  // is refused.
  constexpr NTSTATUS kDeletePending = static_cast<NTSTATUS>(0xC0000056);
  const DWORD code = GetLastError();
  const bool gone = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ||
                    (code == ERROR_ACCESS_DENIED && RtlGetLastNtStatus() == kDeletePending);
  return gone ? Status::Gone(LastErrorText()) : Status::Failed(LastErrorText());
}

std::string LastErrorText() {
  const DWORD code = GetLastError();
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length > 0 && buffer) text = FromWide(buffer, length);
  if (buffer) LocalFree(buffer);
  // Trims the line break, blanks and full stop that system messages end with.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
    text.pop_back();
  if (text.empty()) text = "error " + std::to_string(code);
  SetLastError(code);
  return text;
}

}  // namespace os::win32
