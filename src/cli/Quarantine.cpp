/*
 * Keeps a quarantine folder of files taken out of place, with a manifest holding one JSON object
 * per line for each held file. Take fingerprints a file, moves it in (or copies it when it has
 * other names or an owner the runner may not take over), and appends its record. Records reads the
 * records back. Restore checks a held file against its record and writes it back to its recorded
 * folder or a named one. Forget rewrites the manifest without the given ids. All of them work
 * under the object's mutex, and Take, Records and Forget also under the folder's lock, so that
 * appends and rewrites are done one at a time.
 */
#include "cli/Quarantine.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <vector>

#include "engine/Sha256.h"

namespace cli {
namespace {

// Buffer size for the reads here; also the most a single ReadAt or ManifestLines refill asks for.
constexpr int kChunk = 64 * 1024;

// Every byte of `file`, handed to `take` in chunks; the size read.
os::Result<std::uint64_t> ReadAll(os::File& file, const std::function<os::Status(const char*, int)>& take) {
  std::vector<char> buffer(kChunk);
  std::uint64_t at = 0;
  // Reads at explicit offsets from 0 until a read returns 0 bytes, so the size returned is what
  // was actually read, not a size the system reported. A failed read or a failing `take` stops the
  // loop with that status.
  for (;;) {
    const os::Result<int> got = file.ReadAt(at, buffer.data(), kChunk);
    if (!got) return got.status();
    if (*got == 0) return at;
    if (const os::Status taken = take(buffer.data(), *got); !taken) return taken;
    at += static_cast<std::uint64_t>(*got);
  }
}

// The SHA-256 and size of a file's bytes.
os::Result<std::pair<std::string, std::uint64_t>> Fingerprint(os::File& file) {
  engine::Sha256 hash;
  // Hashes while reading, so the digest and the size come from the same single pass.
  const os::Result<std::uint64_t> size = ReadAll(file, [&](const char* bytes, int count) {
    hash.Add(bytes, static_cast<std::size_t>(count));
    return os::Status::Done();
  });
  if (!size) return size.status();
  return std::make_pair(hash.HexDigest(), *size);
}

// Writes `from`'s bytes to `to`, jumping over the holes the system tells and
// leaving runs of zeros unwritten, so that a sparse file stays sparse.
os::Status CopyBytes(os::File& from, os::NewFile& to) {
  std::vector<char> buffer(kChunk);
  std::uint64_t at = 0;
  for (;;) {
    // NextData gives the offset of the first data at or after `at`; a jump past `at` is a hole,
    // passed over in `to` by Skip rather than written.
    const os::Result<std::uint64_t> data = from.NextData(at);
    if (!data) return data.status();
    if (*data > at) {
      if (const os::Status skipped = to.Skip(*data - at); !skipped) return skipped;
      at = *data;
    }
    const os::Result<int> got = from.ReadAt(at, buffer.data(), kChunk);
    if (!got) return got.status();
    if (*got == 0) return os::Status::Done();
    const auto end = buffer.begin() + *got;
    // A chunk of only zeros is treated like a hole; a chunk with even one nonzero byte is written
    // whole.
    const bool zeros = std::all_of(buffer.begin(), end, [](char c) { return c == 0; });
    const os::Status written = zeros ? to.Skip(static_cast<std::uint64_t>(*got))
                                     : to.Write(buffer.data(), static_cast<std::size_t>(*got));
    if (!written) return written;
    at += static_cast<std::uint64_t>(*got);
  }
}

// The manifest read a line at a time, each line at most kMaxRecordBytes
// long (a longer one is passed over, never held whole).
class ManifestLines {
 public:
  // The buffer is refilled from read_ whenever all of it has been consumed (start_ == end_), so a
  // line may span several refills; at_ counts the bytes consumed up to the end of the last line
  // returned.
  explicit ManifestLines(os::File& file) : file_(file), buffer_(kChunk) {}

  // The next line (without its line break): false at the end. `too_long`
  // for a line longer than a record may be, whose text is not kept.
  // `offset` and `length` give the line's bytes in the file, its line break
  // included.
  os::Result<bool> Next(std::string& line, bool& too_long, std::uint64_t& offset, std::uint64_t& length) {
    line.clear();
    too_long = false;
    // The line begins where the previous one ended: at_ before any of its bytes are consumed.
    offset = at_;
    for (;;) {
      if (start_ == end_) {
        const os::Result<int> got = file_.ReadAt(read_, buffer_.data(), kChunk);
        if (!got) return got.status();
        // At the end of the file, a last line without a line break still counts when it has bytes.
        // For the five bytes a, b, newline, c, d, the calls yield ab (offset 0, length 3), then cd
        // (offset 3, length 2), then false.
        if (*got == 0) {
          length = at_ - offset;
          return length > 0;
        }
        read_ += static_cast<std::uint64_t>(*got);
        start_ = 0;
        end_ = static_cast<std::size_t>(*got);
      }
      const auto from = buffer_.begin() + static_cast<std::ptrdiff_t>(start_);
      const auto stop = buffer_.begin() + static_cast<std::ptrdiff_t>(end_);
      const auto newline = std::find(from, stop, '\n');
      const std::size_t taken = static_cast<std::size_t>(newline - from);
      if (!too_long) {
        // Once the text would pass kMaxRecordBytes it is dropped and nothing more is appended, but
        // the scan goes on to the line break, so length covers the whole line and the next call
        // starts at the next line.
        if (line.size() + taken > kMaxRecordBytes) {
          too_long = true;
          line.clear();
        } else {
          line.append(from, newline);
        }
      }
      const bool ended = newline != stop;
      // The line break is consumed but not kept in `line`; it is counted in at_ and so in length.
      start_ += taken + (ended ? 1 : 0);
      at_ += taken + (ended ? 1 : 0);
      if (ended) {
        length = at_ - offset;
        return true;
      }
    }
  }

 private:
  os::File& file_;
  std::vector<char> buffer_;
  std::size_t start_ = 0, end_ = 0;
  std::uint64_t read_ = 0;  // bytes of the file read into the buffer so far
  std::uint64_t at_ = 0;    // bytes of the file passed over so far
};

// Only lowercase hex digits count. False when the text is too short to hold `count` characters
// from `from`.
bool IsHex(const std::string& text, std::size_t from, std::size_t count) {
  if (text.size() < from + count) return false;
  return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from),
                     text.begin() + static_cast<std::ptrdiff_t>(from + count),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The last part of a path.
std::string LastPart(const std::string& path) { return path.substr(path.find_last_of("/\\") + 1); }

// A small reader of the manifest's own lines: one flat object of strings
// and integers.
class LineReader {
 public:
  LineReader(const std::string& line, NameEncoding encoding) : text_(line), encoding_(encoding) {}

  // Parses one object whose keys are strings; `field` must read the value itself from this same
  // reader. An empty object is accepted, and End requires that only blanks follow the closing
  // brace, so any text after the object rejects the line.
  bool Object(const std::function<bool(const std::string& key, LineReader& value)>& field) {
    Blanks();
    if (!Take('{')) return false;
    Blanks();
    if (Take('}')) return End();
    for (;;) {
      std::string key;
      if (!String(key)) return false;
      Blanks();
      if (!Take(':')) return false;
      Blanks();
      if (!field(key, *this)) return false;
      Blanks();
      if (Take('}')) return End();
      if (!Take(',')) return false;
      Blanks();
    }
  }

  bool String(std::string& value) {
    value.clear();
    if (!Take('"')) return false;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return true;
      // Raw control characters are refused; inside a string they may only appear escaped.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        value.push_back(c);
        continue;
      }
      // A backslash as the last character leaves an escape unfinished.
      if (at_ == text_.size()) return false;
      const char kind = text_[at_++];
      switch (kind) {
        case '"': case '\\': case '/': value.push_back(kind); break;
        case 'b': value.push_back('\b'); break;
        case 'f': value.push_back('\f'); break;
        case 'n': value.push_back('\n'); break;
        case 'r': value.push_back('\r'); break;
        case 't': value.push_back('\t'); break;
        // With kBytes, the escape for U+DCFF becomes the single byte 0xFF; with the other
        // encoding, the same escape becomes the three-byte UTF-8 form of U+DCFF.
        case 'u': {
          std::uint32_t code = 0;
          if (!Hex4(code)) return false;
          // A high surrogate followed by an escaped low surrogate forms one code point: D83D then
          // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. If the second escape is not a low
          // surrogate, at_ goes back and that escape is read as a character of its own on the next
          // pass.
          if (code >= 0xD800 && code < 0xDC00 && text_.compare(at_, 2, "\\u") == 0) {
            const std::size_t back = at_;
            at_ += 2;
            std::uint32_t low = 0;
            if (Hex4(low) && low >= 0xDC00 && low < 0xE000)
              code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            else
              at_ = back;
          }
          // A byte that was not part of a character, as JsonString wrote it.
          if (encoding_ == NameEncoding::kBytes && code >= 0xDC80 && code <= 0xDCFF)
            value.push_back(static_cast<char>(code - 0xDC00));
          else
            Utf8(code, value);
          break;
        }
        default:
          return false;
      }
    }
    // Reaching the end of the line without a closing quote fails.
    return false;
  }

  // Reads an optional minus sign and at least one decimal digit; leading zeros are accepted.
  bool Integer(std::int64_t& value) {
    const bool negative = Take('-');
    const std::size_t first = at_;
    std::uint64_t magnitude = 0;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
      // Stops before magnitude * 10 + 9 could pass UINT64_MAX. Any magnitude above INT64_MAX is
      // refused below, so the most negative int64 is refused too.
      if (magnitude > (UINT64_MAX - 9) / 10) return false;
      magnitude = magnitude * 10 + static_cast<unsigned>(text_[at_++] - '0');
    }
    if (at_ == first || magnitude > static_cast<std::uint64_t>(INT64_MAX)) return false;
    value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
  }

 private:
  bool Take(char c) {
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  void Blanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r')) ++at_;
  }
  bool End() {
    Blanks();
    return at_ == text_.size();
  }
  // Adds four hex digits, in either case, to `code`, so callers start it at 0. Fails without
  // reading when fewer than four characters are left.
  bool Hex4(std::uint32_t& code) {
    if (text_.size() - at_ < 4) return false;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_++];
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (digit < 0) return false;
      code = code * 16 + static_cast<std::uint32_t>(digit);
    }
    return true;
  }
  // UTF-8 of a code point; a lone surrogate takes the same three-byte form.
  static void Utf8(std::uint32_t code, std::string& out) {
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      // U+00E9 takes this branch: 0xC0 | 0x03 gives 0xC3, then 0x80 | 0x29 gives 0xA9.
      out.push_back(static_cast<char>(0xC0 | (code >> 6)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (code >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (code >> 18)));
      out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }

  // A reference: the reader must not outlive the line it was given, and every method advances at_
  // within it.
  const std::string& text_;
  NameEncoding encoding_;
  std::size_t at_ = 0;
};

}  // namespace

// An id is 16 lowercase hex digits, alone or followed by '-' and digits without a leading zero;
// for example, 0123456789abcdef-2 passes and 0123456789abcdef-02 fails.
bool IsHeldId(const std::string& id) {
  if (!IsHex(id, 0, 16)) return false;
  if (id.size() == 16) return true;
  // Lengths 18 to 27 leave 1 to 10 digits after the '-'. The size test comes before id[17] is
  // read, so a 17-character id is refused without reading past its end.
  if (id[16] != '-' || id.size() < 18 || id.size() > 27 || id[17] == '0') return false;
  return std::all_of(id.begin() + 17, id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Returns an empty string for a plain full path, or else the reason. Windows paths must be a drive
// letter, a colon and a backslash; other paths must start with '/'. Each part is then checked from
// `start`: "/" alone or "/a/" ends in an empty part and is refused, as is "/a//b".
std::string RestorePathProblem(const std::string& path, bool windows) {
  if (path.find('\0') != std::string::npos) return "its path holds a NUL";
  const char separator = windows ? '\\' : '/';
  std::size_t start = 1;
  if (windows) {
    if (path.rfind("\\\\", 0) == 0 || path.rfind("//", 0) == 0)
      return "its path is not a drive-letter path (a device or network path)";
    if (path.size() < 3 || !std::isalpha(static_cast<unsigned char>(path[0])) || path[1] != ':' || path[2] != '\\')
      return "its path is not a full drive-letter path";
    if (path.find('/') != std::string::npos) return "its path is not plain (a '/' in it)";
    start = 3;
  } else if (path.empty() || path[0] != '/') {
    return "its path is not a full path";
  }
  for (;;) {
    std::size_t end = path.find(separator, start);
    const std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part.empty()) return "its path is not plain (an empty part)";
    if (part == "." || part == "..") return "its path is not plain (a '.' or '..' part)";
    if (windows) {
      if (part.back() == '.' || part.back() == ' ') return "its path has a part that ends in a dot or blank";
      if (part.find_first_of(":<>\"|?*") != std::string::npos) return "its path is not plain (a stream or a wildcard)";
      if (std::any_of(part.begin(), part.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
        return "its path is not plain (a control character)";
      // A device name counts whatever follows its first dot and with blanks before that dot: "con
      // .txt" gives the base CON and is refused.
      std::string base = part.substr(0, part.find('.'));
      while (!base.empty() && base.back() == ' ') base.pop_back();
      std::transform(base.begin(), base.end(), base.begin(), [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
      static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
      bool device = std::find_if(std::begin(kDevices), std::end(kDevices), [&](const char* name) { return base == name; }) != std::end(kDevices);
      // COM1-COM9 and LPT1-LPT9, and the superscript digits Windows takes too.
      if ((base.rfind("COM", 0) == 0 || base.rfind("LPT", 0) == 0) && base.size() >= 4) {
        // size() >= 4 leaves at least one character after COM or LPT; digit is everything that
        // follows, so COM10, with two characters, is not a device.
        const std::string digit = base.substr(3);
        device = device || (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') || digit == "\xC2\xB9" ||
                 digit == "\xC2\xB2" || digit == "\xC2\xB3";
      }
      if (device) return "its path names a device";
    }
    if (end == std::string::npos) return {};
    start = end + 1;
  }
}

std::string RecordedPath(const std::string& path, bool windows) {
  if (!windows) return path;
  if (path.rfind("\\\\?\\UNC\\", 0) == 0) return "\\\\" + path.substr(8);
  if (path.rfind("\\\\?\\", 0) == 0 && path.size() >= 7 && path[5] == ':' && path[6] == '\\') return path.substr(4);
  return path;
}

std::string SizeText(std::uint64_t bytes) {
  static const char kUnits[] = {'G', 'M', 'K'};
  // Names the largest unit that divides the size exactly, or else plain bytes: 1073741824 gives
  // 1G, 3145728 gives 3M, and 1536 gives 1536 since it is not a whole number of KiB.
  for (int i = 0; i < 3; ++i) {
    const std::uint64_t unit = std::uint64_t{1} << (10 * (3 - i));
    if (bytes >= unit && bytes % unit == 0) return std::to_string(bytes / unit) + kUnits[i];
  }
  return std::to_string(bytes);
}

std::string ManifestLine(const QuarantineRecord& r, NameEncoding encoding) {
  // Windows files have attributes where Linux files have a mode, and an
  // owner's SID where they have user and group numbers.
  const char* mode_key = encoding == NameEncoding::kWtf8 ? "attributes" : "mode";
  // Keys always come in the same order. Names (path, library, folder) are written in the given
  // encoding, the rest as bytes. Owner keys appear only when the owner is known, and folder with
  // folder_id only when a folder was recorded; ParseManifestLine reads this shape back.
  std::string line = "{\"id\": " + JsonString(r.id, NameEncoding::kBytes) + ", \"path\": " + JsonString(r.path, encoding) +
         ", \"size\": " + std::to_string(r.size) + ", \"sha256\": " + JsonString(r.sha256, NameEncoding::kBytes) + ", \"" + mode_key +
         "\": " + std::to_string(r.mode) + ", \"modified_ns\": " + std::to_string(r.modified_ns) +
         ", \"entry\": " + JsonString(r.entry, NameEncoding::kBytes) + ", \"number\": " + std::to_string(r.number) +
         ", \"library\": " + JsonString(r.library, encoding) + ", \"moved\": " + JsonString(r.moved, NameEncoding::kBytes);
  // A SID is written when there is one; otherwise the user and group numbers are.
  if (r.owner.known) {
    if (!r.owner.sid.empty())
      line += ", \"owner\": " + JsonString(r.owner.sid, NameEncoding::kBytes);
    else
      line += ", \"uid\": " + std::to_string(r.owner.uid) + ", \"gid\": " + std::to_string(r.owner.gid);
  }
  if (!r.folder.empty())
    line += ", \"folder\": " + JsonString(r.folder, encoding) + ", \"folder_id\": " + JsonString(r.folder_id, NameEncoding::kBytes);
  return line + "}\n";
}

bool ParseManifestLine(const std::string& line, NameEncoding encoding, QuarantineRecord& record) {
  // The record is reset first, so no field of an earlier line survives in it.
  record = QuarantineRecord();
  LineReader reader(line, encoding);
  std::set<std::string> seen;
  const bool read = reader.Object([&](const std::string& key, LineReader& value) {
    if (!seen.insert(key).second) return false;  // a key given twice could say two things
    std::int64_t number = 0;
    if (key == "id") return value.String(record.id);
    if (key == "path") return value.String(record.path);
    if (key == "sha256") return value.String(record.sha256);
    if (key == "entry") return value.String(record.entry);
    if (key == "library") return value.String(record.library);
    if (key == "moved") return value.String(record.moved);
    if (key == "folder") return value.String(record.folder);
    if (key == "folder_id") return value.String(record.folder_id);
    // The comma expression marks the owner known before its SID is read; an empty SID is refused
    // below.
    if (key == "owner") return record.owner.known = true, value.String(record.owner.sid);
    // Any key not named above must hold an integer. An unknown key, or a known one whose number is
    // out of range (a negative size, a number above 1000), makes the line bad.
    if (!value.Integer(number)) return false;
    if (key == "size" && number >= 0) record.size = static_cast<std::uint64_t>(number);
    else if ((key == "mode" || key == "attributes") && number >= 0 && number <= UINT32_MAX)
      record.mode = static_cast<std::uint32_t>(number);
    else if (key == "modified_ns") record.modified_ns = number;
    else if (key == "number" && number >= 0 && number <= 1000) record.number = static_cast<int>(number);
    else if (key == "uid" && number >= 0 && number <= UINT32_MAX) record.owner.uid = static_cast<std::uint32_t>(number);
    else if (key == "gid" && number >= 0 && number <= UINT32_MAX) record.owner.gid = static_cast<std::uint32_t>(number);
    else return false;
    return true;
  });
  // uid and gid must come as a pair, as ManifestLine writes them.
  if (seen.count("uid") != seen.count("gid")) return false;
  // One system's owner: a SID, or user and group numbers.
  if (seen.count("owner") && (seen.count("uid") || record.owner.sid.empty())) return false;
  // uid and gid alone mark the owner known; an owner key has already done so while reading.
  if (seen.count("uid")) record.owner.known = true;
  if (seen.count("folder") != seen.count("folder_id")) return false;
  // The required fields are checked last: a well-formed id, a path, a 64-digit lowercase digest,
  // and both size and modified_ns present. Other keys may be missing and stay at their defaults.
  return read && IsHeldId(record.id) && !record.path.empty() && record.sha256.size() == 64 &&
         IsHex(record.sha256, 0, 64) && seen.count("size") && seen.count("modified_ns");
}

Quarantine::Quarantine(os::FileSystem& files, std::unique_ptr<os::OwnFolder> folder, os::FolderId id,
                       std::string exact_id, std::uint64_t move_limit)
    : files_(files), folder_(std::move(folder)), id_(id), exact_id_(std::move(exact_id)), move_limit_(move_limit) {}

os::Result<std::unique_ptr<Quarantine>> Quarantine::Open(os::FileSystem& files, std::string path, bool create,
                                                         std::uint64_t move_limit) {
  // An empty path is refused. Trailing separators, the system's or '/', are then dropped but a
  // lone one stays, so /q/ and /q name the same folder.
  if (path.empty()) return os::Status::Failed("no folder");
  while (path.size() > 1 && (path.back() == files.Separator() || path.back() == '/')) path.pop_back();
  os::Result<std::unique_ptr<os::OwnFolder>> folder = files.OpenOwnFolder(path, create);
  if (!folder) return folder.status();
  // The names are listed first, so next_copy_ can be seeded from the ids already held.
  os::Result<std::vector<std::string>> names = (*folder)->Names();
  if (!names) return names.status();
  // Only to tell the folder from others cheaply as a walk lists them; what
  // is done in it goes through the folder opened above.
  os::FolderId id;
  if (os::Result<std::unique_ptr<os::FolderListing>> listing = files.List((*folder)->Path()); listing)
    id = (*listing)->Id();
  // The exact identity is required: Holds falls back to it whenever the cheap id cannot decide.
  os::Result<std::string> exact = files.ExactId((*folder)->Path());
  if (!exact) return exact.status();
  std::unique_ptr<Quarantine> quarantine(new Quarantine(files, std::move(*folder), id, *exact, move_limit));
  for (const std::string& name : *names) {
    if (!IsHeldId(name)) continue;
    // A held name without a suffix is copy 1, and one with -N is copy N. next rises to one past
    // the highest copy seen: a held base-3 makes the next copy of that base 4.
    const unsigned copy = name.size() == 16 ? 1u : static_cast<unsigned>(std::stoul(name.substr(17)));
    unsigned& next = quarantine->next_copy_[name.substr(0, 16)];
    next = std::max(next, copy + 1);
  }
  return quarantine;
}

bool Quarantine::Holds(const std::string& folder, const os::FolderId& id) {
  // Almost every folder differs in the listing's own id; only a match that
  // the id alone cannot prove costs a look-up.
  if (id.known && id_.known) {
    // Different quick ids or volumes prove different folders. Equal ones prove the same folder
    // only when both ids are exact. Otherwise, or when either id is unknown, ExactId on the path
    // decides, and a failed look-up counts as not held.
    if (id.quick != id_.quick || id.volume != id_.volume) return false;
    if (id.exact && id_.exact) return true;
  }
  const os::Result<std::string> identity = files_.ExactId(folder);
  return identity && *identity == exact_id_;
}

std::string Quarantine::NextId(const std::string& digest) {
  // Named by its bytes, so that the same file taken twice is told at a
  // glance; a number sets copies apart.
  const std::string base = digest.substr(0, 16);
  // Shared with Open's seeding. The first id for a digest is the bare 16-digit base, the second
  // base-2, then base-3.
  unsigned& next = next_copy_[base];
  // A fresh map entry starts at 0 and is taken as 1.
  if (next == 0) next = 1;
  const unsigned copy = next++;
  return copy == 1 ? base : base + "-" + std::to_string(copy);
}

os::Status Quarantine::CopyIn(os::File& from, const std::string& id, const std::string& sha256) {
  // Creates the held name, copies the bytes, and marks the copy read-only (mode 0400 where the
  // separator is '/', the read-only attribute otherwise) with the source's modified time. It then
  // reopens the copy and rehashes it, so only a copy whose digest equals sha256 is kept.
  os::Result<std::unique_ptr<os::NewFile>> copy = folder_->Create(id);
  if (!copy) return copy.status();
  os::Status status = CopyBytes(from, **copy);
  if (status) {
    const os::Result<os::FileFacts> facts = from.Facts();
    const std::uint32_t inert = files_.Separator() == '/' ? 0400u : os::kAttributeReadOnly;
    status = (*copy)->SetFacts({0, inert, facts ? facts->modified_ns : 0});
  }
  // Finish runs even after a failure, so the new file is closed; its own failure is reported only
  // when nothing failed before.
  const os::Status finished = (*copy)->Finish();
  if (status) status = finished;
  if (status) {
    os::Result<std::unique_ptr<os::File>> written = folder_->Open(id);
    if (!written) {
      status = written.status();
    } else {
      const auto print = Fingerprint(**written);
      if (!print)
        status = print.status();
      else if (print->first != sha256)
        status = os::Status::Failed("the copy differs from the original");
    }
  }
  if (!status) {
    // The original is untouched; a half copy must not pass for a held file.
    if (const os::Status discarded = folder_->Discard(id); !discarded)
      return os::Status::Failed(status.reason() + "; the partial copy " + id + " is left: " + discarded.reason());
  }
  return status;
}

Taken Quarantine::Take(os::File& file, const std::string& path, const std::string& entry, int number,
                       const std::string& library) {
  const os::Result<os::FileFacts> facts = file.Facts();
  if (!facts) return {facts.status()};
  // Refused before any hashing when larger than move_limit_; a size exactly at the limit is taken.
  if (facts->size > move_limit_)
    return {os::Status::Failed("larger than the move limit of " + SizeText(move_limit_))};
  const os::Result<os::FileIdentity> identity = file.Identity();
  if (!identity) return {identity.status()};

  QuarantineRecord record;
  record.path = RecordedPath(path, files_.Separator() == '\\');
  record.mode = facts->mode;
  record.modified_ns = facts->modified_ns;
  record.entry = entry;
  record.number = number;
  record.library = library;
  record.owner = identity->owner;
  record.folder = identity->folder;
  record.folder_id = identity->folder_id;
  // Placeholders with the longest id length (16 digits, '-' and 10 digits) and a digest's length.
  // The length check thus measures the longest line this record can become, before the file is
  // read.
  record.id = std::string(27, '0');
  record.sha256 = std::string(64, '0');
  record.moved = UtcTime(std::chrono::system_clock::now());
  if (ManifestLine(record, kSystemNames).size() > kMaxRecordBytes)
    return {os::Status::Failed("its path is too long to record")};

  // Hashed before the locks are taken, so a large file does not hold up other threads or runs; the
  // size recorded is what was read.
  const auto print = Fingerprint(file);
  if (!print) return {print.status()};
  record.sha256 = print->first;
  record.size = print->second;

  // mutex_ keeps the threads of this run apart and the folder lock keeps other runs apart; ids are
  // given and records appended under both.
  const std::lock_guard<std::mutex> lock(mutex_);
  os::Result<std::unique_ptr<os::FolderLock>> locked = folder_->Lock();
  if (!locked) return {os::Status::Failed("the quarantine folder cannot be locked: " + locked.reason())};
  Taken taken;
  taken.id = NextId(print->first);
  // A file with other names, or one whose owner the runner may not take over, is copied instead of
  // moved, leaving those names their bytes.
  taken.copy = identity->links != 1 || !files_.MayTakeOver(identity->owner);
  if (!taken.copy) {
    const os::Result<os::Renamed> renamed = file.MoveInto(*folder_, taken.id);
    if (!renamed) return {renamed.status()};
    // A move across volumes becomes copy, verify, then removal of the original. If the original
    // cannot be removed, the copy is discarded, so the file is not both in place and held.
    if (*renamed == os::Renamed::kOtherVolume) {
      if (const os::Status copied = CopyIn(file, taken.id, print->first); !copied) return {copied};
      if (const os::Status removed = file.Remove(); !removed) {
        const os::Status discarded = folder_->Discard(taken.id);
        return {discarded ? removed
                          : os::Status::Failed(removed.reason() + "; the copy " + taken.id + " is left: " + discarded.reason())};
      }
    } else if (const os::Status inert = file.MakeInert(); !inert) {
      // Moved but not made inert: the file stays held under its new id, with a warning rather than
      // a failure.
      taken.warning = "moved to " + folder_->Path() + taken.id + ", but not made the runner's alone: " + inert.reason();
    } else if (const os::Result<os::FileIdentity> now = file.Identity(); now && now->links != 1) {
      // Linked again before it was made the runner's: it is held as a copy,
      // and the names made meanwhile keep the bytes.
      const std::string moved = taken.id;
      // The moved file keeps its first id while a verified copy takes a second. Only once the copy
      // is good is the moved one discarded; otherwise the moved file stays held under its first id
      // with a warning.
      taken.id = NextId(print->first);
      if (const os::Status copied = CopyIn(file, taken.id, print->first); !copied) {
        taken.warning = "moved to " + folder_->Path() + moved + ", which has other names: " + copied.reason();
        taken.id = moved;
      } else {
        (void)folder_->Discard(moved);
        taken.copy = true;
        // The names other than the one moved in: 3 links now means 2 other names.
        taken.other_names = now->links - 1;
      }
    }
  } else {
    if (const os::Status copied = CopyIn(file, taken.id, print->first); !copied) return {copied};
    // The name the file was found under goes, as a removal would take it;
    // other names are the owner's, and keep the bytes.
    (void)file.Remove();
    // Counts the links left after the removal; if the identity can no longer be read, the count
    // taken before is used.
    const os::Result<os::FileIdentity> now = file.Identity();
    taken.other_names = now ? now->links : identity->links;
  }

  // The real id replaces the placeholder. A manifest that cannot be written leaves the file held
  // and only adds a warning.
  record.id = taken.id;
  if (const os::Status written = folder_->AppendLine(kManifestName, ManifestLine(record, kSystemNames)); !written)
    taken.warning = "moved to " + folder_->Path() + taken.id + ", but the manifest could not be written: " + written.reason();
  return taken;
}

os::Result<std::vector<QuarantineRecord>> Quarantine::Records(std::vector<int>& bad_lines) {
  const std::lock_guard<std::mutex> lock(mutex_);
  std::vector<QuarantineRecord> records;
  // Under the lock: a record another run is writing is never read half.
  os::Result<std::unique_ptr<os::FolderLock>> locked = folder_->Lock();
  if (!locked) return locked.status();
  os::Result<std::unique_ptr<os::File>> manifest = folder_->Open(kManifestName);
  // If the manifest cannot be opened and is not listed, nothing was ever taken, so the result is
  // empty. One that is listed but will not open is an error.
  if (!manifest) {
    // No manifest yet: nothing has been moved here.
    if (os::Result<std::vector<std::string>> names = folder_->Names();
        names && std::find(names->begin(), names->end(), kManifestName) == names->end())
      return records;
    return manifest.status();
  }
  ManifestLines lines(**manifest);
  std::string line;
  bool too_long = false;
  std::uint64_t offset = 0, length = 0;
  // number counts every line, blank ones included, so bad_lines gives each line's place in the
  // file.
  for (int number = 1;; ++number) {
    const os::Result<bool> next = lines.Next(line, too_long, offset, length);
    if (!next) return next.status();
    if (!*next) break;
    // Blank lines are skipped; too-long and unparsable lines are reported by number and left out
    // of the result.
    if (!too_long && line.empty()) continue;
    QuarantineRecord record;
    if (!too_long && ParseManifestLine(line, kSystemNames, record))
      records.push_back(std::move(record));
    else
      bad_lines.push_back(number);
  }
  return records;
}

os::Status Quarantine::PutBack(const QuarantineRecord& record, os::File& held, os::OwnFolder& into) {
  // Writes into `into` under the recorded last name. Create fails rather than replace, and the
  // names are listed only to tell an existing file from another failure.
  const std::string name = LastPart(record.path);
  os::Result<std::unique_ptr<os::NewFile>> restored = into.Create(name);
  if (!restored) {
    // Whatever stands there now is never replaced: it may be a file put
    // there since.
    const os::Result<std::vector<std::string>> names = into.Names();
    if (names && std::find(names->begin(), names->end(), name) != names->end())
      return os::Status::Failed("a file stands at " + into.Path() + name);
    return os::Status::Failed("cannot create " + into.Path() + name + ": " + restored.reason());
  }
  // The bytes first, while the file is the runner's alone; then the owner,
  // and only then a mode that may run it as that owner.
  os::Status status = CopyBytes(held, **restored);
  std::uint32_t mode = record.mode;
  if (status && files_.Separator() == '/') {
    // SetOwner is tried only with a known owner the runner may take over. Its failure is not an
    // error, only a reason to drop the special bits: a recorded mode of 04755 is restored as 0755.
    const bool owned = record.owner.known && files_.MayTakeOver(record.owner) && (*restored)->SetOwner(record.owner);
    // Set-user, set-group and sticky bits are only given back with their
    // owner: the runner's own would be another user's program made the
    // runner's.
    if (!owned) mode &= ~07000u;
  } else if (status && record.owner.known) {
    (void)(*restored)->SetOwner(record.owner);
  }
  // The recorded size, mode and modified time are set last, after the owner.
  if (status) status = (*restored)->SetFacts({record.size, mode, record.modified_ns});
  const os::Status finished = (*restored)->Finish();
  if (status) status = finished;
  // Any failure removes the partial file, so nothing half-restored stays at the recorded name.
  if (!status) {
    (void)into.Discard(name);
    return status;
  }
  return os::Status::Done();
}

os::Status Quarantine::Restore(const QuarantineRecord& record, os::OwnFolder* into) {
  const bool windows = files_.Separator() == '\\';
  // The id names a file in the quarantine folder, so an id of another form is refused before
  // anything is opened.
  if (!IsHeldId(record.id)) return os::Status::Failed("its id is not one this program gives");
  // Into a folder the admin names, only the recorded name must be plain.
  const std::string problem = into ? RestorePathProblem(into->Path() + LastPart(record.path), windows)
                                   : RestorePathProblem(record.path, windows);
  if (!problem.empty()) return os::Status::Failed(problem);

  const std::lock_guard<std::mutex> lock(mutex_);
  os::Result<std::unique_ptr<os::File>> held = folder_->Open(record.id);
  if (!held) return os::Status::Failed("the held file cannot be opened: " + held.reason());
  const os::Result<os::FileIdentity> identity = (*held)->Identity();
  if (!identity) return identity.status();
  // A held file with other names, or whose digest or size differs from its record, is refused: the
  // bytes written back must be the ones recorded.
  if (identity->links != 1) return os::Status::Failed("the held file has other names");
  const auto print = Fingerprint(**held);
  if (!print) return print.status();
  if (print->first != record.sha256 || print->second != record.size)
    return os::Status::Failed("the held file's bytes are not those recorded");

  std::unique_ptr<os::OwnFolder> found;
  if (!into) {
    const char* const kNameAFolder = "; name a folder with --restore-to";
    // Without a folder from the caller, the recorded folder is used only when the owner and folder
    // were recorded, the path is plain, the folder opens with OpenFolderNoLinks, and its identity
    // still equals folder_id.
    if (!record.owner.known || record.folder.empty())
      return os::Status::Failed(std::string("recorded without its owner and folder") + kNameAFolder);
    if (const std::string problem = RestorePathProblem(record.folder + LastPart(record.path), windows);
        !problem.empty())
      return os::Status::Failed("its folder: " + problem + kNameAFolder);
    os::Result<std::unique_ptr<os::OwnFolder>> opened = files_.OpenFolderNoLinks(record.folder);
    if (!opened) return os::Status::Failed("its folder is gone (" + opened.reason() + ")" + kNameAFolder);
    if ((*opened)->Identity() != record.folder_id)
      return os::Status::Failed("its folder is not the one it was found in" + std::string(kNameAFolder));
    found = std::move(*opened);
    into = found.get();
  }
  // The file is put back before the held copy is discarded: a failed put-back leaves it held, and
  // a failed discard after success is reported although the file is back.
  if (const os::Status put = PutBack(record, **held, *into); !put) return put;
  if (const os::Status discarded = folder_->Discard(record.id); !discarded)
    return os::Status::Failed("put back, but the held file is left: " + discarded.reason());
  return os::Status::Done();
}

os::Status Quarantine::Forget(const std::set<std::string>& ids) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // Read again under the folder's lock: what other runs appended since the
  // records were read is kept.
  os::Result<std::unique_ptr<os::FolderLock>> locked = folder_->Lock();
  if (!locked) return locked.status();
  os::Result<std::unique_ptr<os::File>> manifest = folder_->Open(kManifestName);
  if (!manifest) return manifest.status();
  // The new manifest is written under a name ending in .new and renamed over the old one only when
  // every kept line was copied.
  const std::string fresh = std::string(kManifestName) + ".new";
  (void)folder_->Discard(fresh);  // a leftover of a run that was cut short, if any
  os::Result<std::unique_ptr<os::NewFile>> file = folder_->Create(fresh);
  if (!file) return file.status();
  ManifestLines lines(**manifest);
  std::string line;
  bool too_long = false;
  std::uint64_t offset = 0, length = 0;
  std::vector<char> buffer(kChunk);
  os::Status written = os::Status::Done();
  for (;;) {
    const os::Result<bool> next = lines.Next(line, too_long, offset, length);
    if (!next) {
      written = next.status();
      break;
    }
    if (!*next) break;
    QuarantineRecord record;
    // Dropped: blank lines, and lines that parse to a record whose id is in `ids`. Every other
    // line, too-long and unparsable ones included, is kept.
    if (!too_long && (line.empty() || (ParseManifestLine(line, kSystemNames, record) && ids.count(record.id))))
      continue;
    // Kept byte for byte, however long.
    for (std::uint64_t done = 0; written && done < length;) {
      // Each kept line is reread from the manifest by its offset and length, line break included,
      // in chunks of at most kChunk.
      const int want = static_cast<int>(std::min<std::uint64_t>(kChunk, length - done));
      const os::Result<int> got = (*manifest)->ReadAt(offset + done, buffer.data(), want);
      // A read of 0 bytes inside a line means the file is now shorter than when the line was read.
      if (!got || *got == 0) {
        written = got ? os::Status::Failed("the manifest changed while it was read") : got.status();
        break;
      }
      written = (*file)->Write(buffer.data(), static_cast<std::size_t>(*got));
      done += static_cast<std::uint64_t>(*got);
    }
    if (!written) break;
  }
  // Finish always runs; a failure before it takes precedence.
  const os::Status finished = (*file)->Finish();
  if (written) written = finished;
  manifest->reset();  // Windows replaces no file that is open
  // Renames over the manifest only if every step before succeeded; on any failure the .new file is
  // discarded.
  if (written) written = folder_->Rename(fresh, kManifestName, true);
  if (!written) (void)folder_->Discard(fresh);
  return written;
}

}  // namespace cli
