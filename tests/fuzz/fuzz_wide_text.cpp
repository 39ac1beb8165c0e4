// The lossless converter between Windows' 16-bit names and the core's WTF-8:
// any sequence of 16-bit units (lone surrogates included) goes to WTF-8 and
// back unchanged; any byte string is either refused or comes back unchanged,
// so no two names ever share a spelling.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "os/win32/Wtf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The input as 16-bit units.
  std::u16string units(size / 2, u'\0');
  if (!units.empty()) std::memcpy(units.data(), data, units.size() * 2);
  const std::string text = os::win32::Utf16ToWtf8(units.data(), units.size());
  if (text.size() > 3 * units.size()) std::abort();
  std::u16string back;
  if (!os::win32::Wtf8ToUtf16(text, back) || back != units) std::abort();

  // The input as bytes.
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::u16string wide = u"left over";
  if (os::win32::Wtf8ToUtf16(bytes, wide)) {
    if (wide.size() > bytes.size() || os::win32::Utf16ToWtf8(wide.data(), wide.size()) != bytes) std::abort();
  } else if (!wide.empty()) {
    std::abort();
  }
  return 0;
}
