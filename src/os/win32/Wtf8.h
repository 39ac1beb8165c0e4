#pragma once
// The one lossless converter between 16-bit Windows text and the portable
// core's 8-bit text, with no Windows call in it, so that it is built and
// fuzzed natively too (WideText.h gives it its wchar_t face).
//
// A Windows name is any sequence of 16-bit units, not necessarily valid
// UTF-16: a lone surrogate is written as the three bytes UTF-8 would give
// its code point (WTF-8); everything else is plain UTF-8.
#include <cstddef>
#include <string>
#include <string_view>

namespace os::win32 {

// Units may be char16_t, or wchar_t where it is 16 bits wide.
template <class Unit>
std::string Utf16ToWtf8(const Unit* units, std::size_t length);

// False, with `units` left empty, for bytes that are not WTF-8: a byte that
// starts no sequence, a cut or overlong sequence, a code point above
// U+10FFFF, or a surrogate pair written as two three-byte sequences (a pair
// has only the four-byte form, so that every text has one spelling).
template <class Unit>
bool Wtf8ToUtf16(std::string_view text, std::basic_string<Unit>& units);

}  // namespace os::win32
