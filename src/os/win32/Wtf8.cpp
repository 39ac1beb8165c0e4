/*
 * Converts between sequences of 16-bit units and WTF-8 bytes. Utf16ToWtf8 joins each high
 * surrogate that is followed by a low one into one code point, and writes every other unit, lone
 * surrogates included, as its own code point through AppendUtf8. Wtf8ToUtf16 walks the bytes with
 * DecodeAt and splits code points above U+FFFF back into pairs. It refuses a low surrogate right
 * after a lone high one, so that a round trip gives back the same text.
 */
#include "os/win32/Wtf8.h"

#include <cwchar>
#include <cstdint>

namespace os::win32 {
namespace {

bool IsHighSurrogate(std::uint32_t code) { return code >= 0xD800 && code < 0xDC00; }
bool IsLowSurrogate(std::uint32_t code) { return code >= 0xDC00 && code < 0xE000; }

// The code point of the sequence at text[i] and its length; length 0 when
// no well-formed sequence (surrogates allowed) starts there.
struct Decoded {
  std::uint32_t code = 0;
  std::size_t length = 0;
};

Decoded DecodeAt(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::uint32_t code = 0, least = 0;
  std::size_t extra = 0;
  if (lead < 0x80) return {lead, 1};
  if ((lead & 0xE0) == 0xC0) {
    code = lead & 0x1F, extra = 1, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    code = lead & 0x0F, extra = 2, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    code = lead & 0x07, extra = 3, least = 0x10000;
  } else {
    // A continuation byte (10xxxxxx) or a byte of 0xF8 and above starts no sequence.
    return {};
  }
  // The sequence needs `extra` more bytes after i. With 3 bytes left from i and extra 3, size - i
  // = 3 <= 3, so the cut sequence is refused.
  if (text.size() - i <= extra) return {};
  for (std::size_t k = 1; k <= extra; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return {};
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  // `least` refuses overlong forms: C0 80 decodes to 0, which is below 0x80. Surrogate code points
  // D800–DFFF pass, as WTF-8 needs.
  if (code < least || code > 0x10FFFF) return {};
  return {code, extra + 1};
}

void AppendUtf8(std::string& text, std::uint32_t code) {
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

}  // namespace

template <class Unit>
std::string Utf16ToWtf8(const Unit* units, std::size_t length) {
  std::string text;
  text.reserve(length);
  for (std::size_t i = 0; i < length; ++i) {
    std::uint32_t code = static_cast<std::uint16_t>(units[i]);
    if (IsHighSurrogate(code) && i + 1 < length) {
      const std::uint32_t low = static_cast<std::uint16_t>(units[i + 1]);
      if (IsLowSurrogate(low)) {
        // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    AppendUtf8(text, code);
  }
  return text;
}

template <class Unit>
bool Wtf8ToUtf16(std::string_view text, std::basic_string<Unit>& units) {
  units.clear();
  units.reserve(text.size());
  bool after_high = false;  // the last sequence was a lone high surrogate
  for (std::size_t i = 0; i < text.size();) {
    const Decoded d = DecodeAt(text, i);
    // A low surrogate written right after a lone high one would form a pair once turned into
    // units, and a pair's only spelling is the four-byte form.
    if (d.length == 0 || (after_high && IsLowSurrogate(d.code))) {
      units.clear();
      return false;
    }
    if (d.code >= 0x10000) {
      const std::uint32_t above = d.code - 0x10000;
      // For 0x1F600, above = 0xF600, which gives D800 + 0x3D = D83D and DC00 + 0x200 = DE00.
      units.push_back(static_cast<Unit>(0xD800 + (above >> 10)));
      units.push_back(static_cast<Unit>(0xDC00 + (above & 0x3FF)));
    } else {
      units.push_back(static_cast<Unit>(d.code));
    }
    after_high = IsHighSurrogate(d.code);
    i += d.length;
  }
  return true;
}

template std::string Utf16ToWtf8<char16_t>(const char16_t*, std::size_t);
template bool Wtf8ToUtf16<char16_t>(std::string_view, std::u16string&);
#if WCHAR_MAX == 0xFFFF
template std::string Utf16ToWtf8<wchar_t>(const wchar_t*, std::size_t);
template bool Wtf8ToUtf16<wchar_t>(std::string_view, std::wstring&);
#endif

}  // namespace os::win32
