#pragma once
// The readable source of VKT.dat and its translation into the 384-byte
// record. Nobody edits VKT.dat by hand: it is built from a text such as
//
//   # comment
//   name      = Standard test file
//   process   = vkttest.exe
//   signature = X5O!P%@A
//   read      = 8
//   offset    = 0
//
// Every "name" line starts a new entry. Values may be put in double quotes
// (to keep blanks at their ends) and take the escapes \\, \" and \xHH, so
// any byte can be written. "read" defaults to the signature's length and
// "offset" to 0; numbers are decimal or 0x hexadecimal.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/HackerLibrary.h"

namespace vktlib {

// A source the library cannot hold, or a malformed source; the message
// names the line, or the entry and the field.
class LibraryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct SourceEntry {
  std::string Name;
  std::string ProcessName;
  std::string Signature;
  std::optional<std::int64_t> ReadLength;  // none: the signature's length
  std::int64_t FileOffset = 0;
  int Line = 0;  // where the entry's "name" stands, for messages
};

// Reads the source text; throws LibraryError ("line N: ...").
std::vector<SourceEntry> ParseSource(const std::string& text);

// The 384 bytes of VKT.dat for these entries; throws LibraryError
// ("entry N "name": ...") for anything that would not read back as written.
std::string BuildImage(const std::vector<SourceEntry>& entries);

// The library as source text, which ParseSource reads back to the same
// entries. Only the usable entries are written; a stored count outside
// 1..3 is noted in a comment.
std::string FormatSource(const engine::HackerLibrary& library);

// A text as it stands in a source value: quoted when it has blanks at its
// ends, bytes outside printable ASCII as \xHH.
std::string EscapeValue(const std::string& text);

}  // namespace vktlib
