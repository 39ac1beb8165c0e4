#include "os/win32/WideText.h"

#include <windows.h>

#include <cstdint>
#include <string_view>

namespace os::win32 {
namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Whether a path names "." or ".." as a folder: the "\\?\" form takes those
// literally, so such a path keeps the system's own handling.
bool HasDotComponent(const std::wstring& path) {
  std::size_t start = 0;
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
      if (!out.empty() && out.back() == L'\\') continue;
      c = L'\\';
    }
    out.push_back(c);
  }
}

}  // namespace

bool ToWide(const std::string& text, std::wstring& wide) {
  wide.clear();
  wide.reserve(text.size());
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  for (std::size_t i = 0; i < size;) {
    const unsigned char lead = bytes[i];
    std::uint32_t code = 0;
    std::size_t extra = 0;
    std::uint32_t least = 0;
    if (lead < 0x80) {
      code = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      code = lead & 0x1F, extra = 1, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      code = lead & 0x0F, extra = 2, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      code = lead & 0x07, extra = 3, least = 0x10000;
    } else {
      wide.clear();
      return false;
    }
    if (i + extra >= size && extra > 0) {
      wide.clear();
      return false;
    }
    for (std::size_t k = 1; k <= extra; ++k) {
      const unsigned char next = bytes[i + k];
      if ((next & 0xC0) != 0x80) {
        wide.clear();
        return false;
      }
      code = (code << 6) | (next & 0x3F);
    }
    if (code < least || code > 0x10FFFF) {
      wide.clear();
      return false;
    }
    if (code >= 0x10000) {
      code -= 0x10000;
      wide.push_back(static_cast<wchar_t>(0xD800 + (code >> 10)));
      wide.push_back(static_cast<wchar_t>(0xDC00 + (code & 0x3FF)));
    } else {
      wide.push_back(static_cast<wchar_t>(code));
    }
    i += extra + 1;
  }
  return true;
}

std::wstring ToWide(const std::string& text) {
  std::wstring wide;
  ToWide(text, wide);
  return wide;
}

std::string FromWide(const wchar_t* wide, std::size_t length) {
  std::string text;
  text.reserve(length);
  for (std::size_t i = 0; i < length; ++i) {
    std::uint32_t code = static_cast<std::uint16_t>(wide[i]);
    if (code >= 0xD800 && code < 0xDC00 && i + 1 < length) {
      const std::uint32_t low = static_cast<std::uint16_t>(wide[i + 1]);
      if (low >= 0xDC00 && low < 0xE000) {
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    if (code < 0x80) {
      text.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      text.push_back(static_cast<char>(0xC0 | (code >> 6)));
      text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      text.push_back(static_cast<char>(0xE0 | (code >> 12)));
      text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      text.push_back(static_cast<char>(0xF0 | (code >> 18)));
      text.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  return text;
}

std::string FromWide(const std::wstring& wide) { return FromWide(wide.data(), wide.size()); }

bool ToSystemPath(const std::string& path, std::wstring& system_path) {
  std::wstring wide;
  if (!ToWide(path, wide)) return false;
  const bool drive_absolute =
      wide.size() >= 3 && wide[1] == L':' && IsSeparator(wide[2]) &&
      ((wide[0] >= L'A' && wide[0] <= L'Z') || (wide[0] >= L'a' && wide[0] <= L'z'));
  const bool unc = wide.size() >= 3 && IsSeparator(wide[0]) && IsSeparator(wide[1]) &&
                   wide[2] != L'?' && wide[2] != L'.' && !IsSeparator(wide[2]);
  if ((!drive_absolute && !unc) || HasDotComponent(wide)) {
    system_path = std::move(wide);
    return true;
  }
  system_path.assign(unc ? L"\\\\?\\UNC\\" : L"\\\\?\\");
  AppendFolded(system_path, std::wstring_view(wide).substr(unc ? 2 : 0));
  return true;
}

std::wstring FromCodePage(const std::string& text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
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
  int length = WideCharToMultiByte(CP_ACP, flags, wide.data(), size, nullptr, 0, nullptr, utf8 ? nullptr : &lossy);
  if (length <= 0) {
    if (!utf8) return false;
    lossy = TRUE;
    length = WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return false;
  }
  text.resize(static_cast<std::size_t>(length));
  WideCharToMultiByte(CP_ACP, lossy && utf8 ? 0 : flags, wide.data(), size, text.data(), length, nullptr,
                      utf8 ? nullptr : &lossy);
  return !lossy;
}

std::string ToCodePage(const std::wstring& wide) {
  std::string text;
  ToCodePage(wide, text);
  return text;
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
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
    text.pop_back();
  if (text.empty()) text = "error " + std::to_string(code);
  SetLastError(code);
  return text;
}

}  // namespace os::win32
