/*
 * Reads and writes keys in settings text the way the Windows profile functions do, with the
 * parsing kept as pure string functions and a thin file layer around them. Lines splits the
 * contents into blank, section and key lines with byte offsets. Find walks those lines to locate
 * the first matching section and the first matching key inside it, comparing names without regard
 * to ASCII case. Read and Write work from the resulting Place, and Write splices a new or replaced
 * line into the original bytes. PosixIniFile re-reads the whole file on every call, and
 * WriteString checks Writable before it rewrites the file from scratch.
 */
#include "os/posix/PosixIniFile.h"

#include "os/posix/WriteAll.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace os {
namespace profile {
namespace {

// Besides the usual whitespace, byte 0x1A also counts as blank, so it is trimmed from names and
// values.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == '\x1a';
}

// Only A–Z are folded; any other byte, including each byte of a UTF-8 sequence, must match
// exactly.
char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// "Settings" matches "SETTINGS", but "Key" does not match "Key ", which is why callers trim names
// before comparing.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// One line of the file as the profile functions see it.
struct Line {
  std::size_t begin = 0;  // first byte of the line
  std::size_t end = 0;    // the '\n' that ends it, or the end of the file
  std::size_t next = 0;   // first byte of the following line
  enum Kind { kBlank, kSection, kKey } kind = kBlank;
  std::string_view name;   // section or key name
  std::optional<std::string_view> value;  // a key line without '=' has none
};

class Lines {
 public:
  explicit Lines(const std::string& contents) : text_(contents) {}

  // Returns false only once the position reaches the end, so empty contents yield no lines and a
  // final '\n' yields no empty last line. Trimming the body keeps a '\r' before the '\n' out of
  // names and values.
  bool Next(Line& line) {
    if (position_ >= text_.size()) return false;
    line = Line{};
    line.begin = position_;
    std::size_t newline = text_.find('\n', position_);
    line.end = newline == std::string_view::npos ? text_.size() : newline;
    line.next = newline == std::string_view::npos ? text_.size() : newline + 1;
    position_ = line.next;

    std::string_view body = Trim(text_.substr(line.begin, line.end - line.begin));
    if (body.empty()) return true;
    // A line starting with '[' is a section only if a ']' follows, and text after the last ']' is
    // ignored: "[ Main ] x" names section "Main". A '[' with no ']' falls through and is read as a
    // key line.
    if (body.front() == '[') {
      std::size_t close = body.rfind(']');
      if (close != std::string_view::npos) {
        line.kind = Line::kSection;
        line.name = Trim(body.substr(1, close - 1));
        return true;
      }
    }
    line.kind = Line::kKey;
    // The first '=' splits name from value, so "a=b=c" has key "a" and value "b=c". A line with no
    // '=' is a key without a value, which Read treats as missing.
    std::size_t equals = body.find('=');
    if (equals == std::string_view::npos) {
      line.name = body;
    } else {
      line.name = Trim(body.substr(0, equals));
      line.value = Trim(body.substr(equals + 1));
    }
    return true;
  }

 private:
  // This is a view of the caller's string, so the contents must outlive the Lines and every Line
  // name taken from it.
  std::string_view text_;
  std::size_t position_ = 0;
};

// Where a key stands: only the first section of a name is looked at, as
// the profile functions do.
struct Place {
  bool section_found = false;
  std::size_t section_last_line_end = 0;  // after the last non-blank line of the section
  bool key_found = false;
  Line key_line;
};

// The search stops at the first header after the matched section, so a later section with the same
// name is never searched, and the first matching key wins. For "[a]\nk=1\n\n[b]\n",
// section_last_line_end is 8 (after "k=1\n", not after the blank line), so Write inserts a new key
// before the blank line.
Place Find(const std::string& contents, std::string_view section, std::string_view key) {
  Place place;
  Lines lines(contents);
  Line line;
  bool inside = false;
  while (lines.Next(line)) {
    if (line.kind == Line::kSection) {
      if (inside) break;
      if (!place.section_found && SameName(line.name, section)) {
        inside = true;
        place.section_found = true;
        place.section_last_line_end = line.next;
      }
      continue;
    }
    if (!inside || line.kind == Line::kBlank) continue;
    place.section_last_line_end = line.next;
    if (!place.key_found && SameName(line.name, key)) {
      place.key_found = true;
      place.key_line = line;
    }
  }
  return place;
}

}  // namespace

std::string Read(const std::string& contents, const std::string& section, const std::string& key,
                 const std::string& fallback) {
  // With no key, or no '=' on the key's line, only trailing ' ' characters are stripped from the
  // fallback. Quotes are removed only when both ends carry the same quote: "\"x\"" gives x, but
  // "\"x" stays as it is. The length cut applies after the quotes are removed.
  Place place = Find(contents, Trim(section), Trim(key));
  if (!place.key_found || !place.key_line.value) {
    std::string_view def = fallback;
    while (!def.empty() && def.back() == ' ') def.remove_suffix(1);
    return std::string(def.substr(0, kMaxValueLength));
  }
  std::string_view value = *place.key_line.value;
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return std::string(value.substr(0, kMaxValueLength));
}

std::string Write(const std::string& contents, const std::string& section, const std::string& key,
                  const std::string& value) {
  const std::string_view section_name = Trim(section);
  const std::string_view key_name = Trim(key);
  Place place = Find(contents, section_name, key_name);
  if (place.key_found) {
    const Line& line = place.key_line;
    // Keep the line's own key spelling and line end.
    std::size_t body_end = line.end;
    // The new line is built from the trimmed key name, so leading blanks and everything after the
    // name up to the line end are replaced. "  Port = 80\r\n" becomes "Port=81\r\n", which keeps
    // the key's case and the CR LF.
    if (body_end > line.begin && contents[body_end - 1] == '\r') --body_end;
    std::string replaced = contents.substr(0, line.begin);
    replaced.append(line.name);
    replaced += '=';
    replaced += value;
    replaced.append(contents, body_end, std::string::npos);
    return replaced;
  }
  std::string key_line;
  key_line.append(key_name);
  key_line += '=';
  key_line += value;
  key_line += "\r\n";
  if (place.section_found) {
    std::string inserted = contents.substr(0, place.section_last_line_end);
    // When the section's last line is the file's final line and has no '\n', a CR LF is added
    // first so the new key starts a line of its own.
    if (!inserted.empty() && inserted.back() != '\n') inserted += "\r\n";
    inserted += key_line;
    inserted.append(contents, place.section_last_line_end, std::string::npos);
    return inserted;
  }
  std::string appended = contents;
  // Appending a section applies the same rule: an unterminated last line is ended before the
  // "[section]" header.
  if (!appended.empty() && appended.back() != '\n') appended += "\r\n";
  appended += '[';
  appended.append(section_name);
  appended += "]\r\n";
  appended += key_line;
  return appended;
}

}  // namespace profile

namespace {

// Returns nullopt when the file cannot be opened or is a folder, and callers treat that as empty
// contents. A read error after some data keeps what was already read.
std::optional<std::string> ReadWholeFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info;
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string contents;
  char chunk[4096];
  for (;;) {
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    contents.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return contents;
}

// Whether the file may be written as Windows decides it: a read-only file
// or a folder that cannot take a new file refuses, even for root.
bool Writable(const std::string& path) {
  struct stat info;
  // An existing path must be a regular file with the owner's write bit set. The group and other
  // bits, and the caller's own identity, are not consulted.
  if (::stat(path.c_str(), &info) == 0) return S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR);
  // A missing file is judged by its folder: "a/b.ini" checks "a/", and a bare name checks ".".
  std::size_t cut = path.rfind('/');
  std::string folder = cut == std::string::npos ? "." : path.substr(0, cut + 1);
  return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & S_IWUSR);
}

bool WriteWholeFile(const std::string& path, const std::string& contents) {
  // Truncating in place keeps an existing file's identity and mode; for a new file, 0666 is
  // narrowed by the umask.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  return WriteAllAndClose(fd, contents);
}

class PosixIniFile : public IniFile {
 public:
  explicit PosixIniFile(std::string path) : path_(std::move(path)) {}

  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& fallback) override {
    std::optional<std::string> contents = ReadWholeFile(path_);
    return profile::Read(contents.value_or(std::string()), section, key, fallback);
  }

  bool WriteString(const std::string& section, const std::string& key,
                   const std::string& value) override {
    // Checking first means a refused file is neither created nor truncated. Each write re-reads
    // the file, so keys stored by earlier calls are kept.
    if (!Writable(path_)) return false;
    std::optional<std::string> contents = ReadWholeFile(path_);
    return WriteWholeFile(path_, profile::Write(contents.value_or(std::string()), section, key, value));
  }

 private:
  std::string path_;
};

}  // namespace

// Opening does not touch the file; a missing or unreadable file shows up only on read or write.
std::unique_ptr<IniFile> PosixIniFiles::Open(const std::string& path) {
  return std::make_unique<PosixIniFile>(path);
}

}  // namespace os
