#include "cli/Quarantine.h"

#include <chrono>
#include <functional>
#include <vector>

#include "engine/Sha256.h"

namespace cli {
namespace {

constexpr int kChunk = 64 * 1024;

// Every byte of `file`, handed to `take` in chunks; the size read.
os::Result<std::uint64_t> ReadAll(os::File& file, const std::function<os::Status(const char*, int)>& take) {
  std::vector<char> buffer(kChunk);
  std::uint64_t at = 0;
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
  const os::Result<std::uint64_t> size = ReadAll(file, [&](const char* bytes, int count) {
    hash.Add(bytes, static_cast<std::size_t>(count));
    return os::Status::Done();
  });
  if (!size) return size.status();
  return std::make_pair(hash.HexDigest(), *size);
}

// Writes `from`'s bytes to the new file `to`, puts them on the disk and
// reads them back: done only when the copy holds exactly `sha256`. A copy
// that is not done is deleted again.
os::Status CopyChecked(os::FileSystem& files, os::File& from, const std::string& to, const std::string& sha256) {
  os::Result<std::unique_ptr<os::NewFile>> copy = files.CreateNew(to);
  if (!copy) return copy.status();
  os::Status status = ReadAll(from, [&](const char* bytes, int count) {
                        return (*copy)->Write(bytes, static_cast<std::size_t>(count));
                      }).status();
  const os::Status finished = (*copy)->Finish();
  if (status) status = finished;
  if (status) {
    os::Result<std::unique_ptr<os::File>> written = files.OpenShared(to);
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
    if (const os::Status discarded = files.Discard(to); !discarded)
      return os::Status::Failed(status.reason() + "; the partial copy " + to + " is left: " + discarded.reason());
  }
  return status;
}

// A small reader of the manifest's own lines: one flat object of strings
// and integers.
class LineReader {
 public:
  LineReader(const std::string& line, NameEncoding encoding) : text_(line), encoding_(encoding) {}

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
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        value.push_back(c);
        continue;
      }
      if (at_ == text_.size()) return false;
      const char kind = text_[at_++];
      switch (kind) {
        case '"': case '\\': case '/': value.push_back(kind); break;
        case 'b': value.push_back('\b'); break;
        case 'f': value.push_back('\f'); break;
        case 'n': value.push_back('\n'); break;
        case 'r': value.push_back('\r'); break;
        case 't': value.push_back('\t'); break;
        case 'u': {
          std::uint32_t code = 0;
          if (!Hex4(code)) return false;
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
    return false;
  }

  bool Integer(std::int64_t& value) {
    const bool negative = Take('-');
    const std::size_t first = at_;
    std::uint64_t magnitude = 0;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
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

  const std::string& text_;
  NameEncoding encoding_;
  std::size_t at_ = 0;
};

}  // namespace

std::string ManifestLine(const QuarantineRecord& r, NameEncoding encoding) {
  // Windows files have attributes where Linux files have a mode.
  const char* mode_key = encoding == NameEncoding::kWtf8 ? "attributes" : "mode";
  return "{\"id\": " + JsonString(r.id, NameEncoding::kBytes) + ", \"path\": " + JsonString(r.path, encoding) +
         ", \"size\": " + std::to_string(r.size) + ", \"sha256\": \"" + r.sha256 + "\", \"" + mode_key +
         "\": " + std::to_string(r.mode) + ", \"modified_ns\": " + std::to_string(r.modified_ns) +
         ", \"entry\": " + JsonString(r.entry, NameEncoding::kBytes) + ", \"number\": " + std::to_string(r.number) +
         ", \"library\": " + JsonString(r.library, encoding) + ", \"moved\": " + JsonString(r.moved, NameEncoding::kBytes) +
         "}\n";
}

bool ParseManifestLine(const std::string& line, NameEncoding encoding, QuarantineRecord& record) {
  record = QuarantineRecord();
  LineReader reader(line, encoding);
  std::set<std::string> seen;
  const bool read = reader.Object([&](const std::string& key, LineReader& value) {
    seen.insert(key);
    std::int64_t number = 0;
    if (key == "id") return value.String(record.id);
    if (key == "path") return value.String(record.path);
    if (key == "sha256") return value.String(record.sha256);
    if (key == "entry") return value.String(record.entry);
    if (key == "library") return value.String(record.library);
    if (key == "moved") return value.String(record.moved);
    if (!value.Integer(number)) return false;
    if (key == "size" && number >= 0) record.size = static_cast<std::uint64_t>(number);
    else if ((key == "mode" || key == "attributes") && number >= 0 && number <= UINT32_MAX)
      record.mode = static_cast<std::uint32_t>(number);
    else if (key == "modified_ns") record.modified_ns = number;
    else if (key == "number" && number >= 0 && number <= 1000) record.number = static_cast<int>(number);
    else return false;
    return true;
  });
  // An ID names a file in the folder: never a path.
  const bool plain_id = !record.id.empty() && record.id.find_first_of("/\\:") == std::string::npos &&
                        record.id != "." && record.id != "..";
  return read && plain_id && !record.path.empty() && seen.count("sha256") && seen.count("size") &&
         seen.count("modified_ns");
}

Quarantine::Quarantine(os::FileSystem& files, std::string folder, std::string identity, os::FolderId id)
    : files_(files), folder_(std::move(folder)), identity_(std::move(identity)), id_(id) {}

os::Result<std::unique_ptr<Quarantine>> Quarantine::Open(os::FileSystem& files, std::string folder, bool create) {
  if (folder.empty()) return os::Status::Failed("no folder");
  if (folder.back() != files.Separator() && folder.back() != '/') folder.push_back(files.Separator());
  if (create) {
    if (const os::Status made = files.MakeFolder(folder.substr(0, folder.size() - 1)); !made) return made;
  }
  os::Result<std::string> identity = files.ExactId(folder);
  if (!identity) return identity.status();
  os::Result<std::unique_ptr<os::FolderListing>> listing = files.List(folder);
  if (!listing) return listing.status();
  return std::unique_ptr<Quarantine>(new Quarantine(files, folder, *identity, (*listing)->Id()));
}

bool Quarantine::Holds(const std::string& folder, const os::FolderId& id) {
  // Almost every folder differs in the listing's own id; only a match that
  // the id alone cannot prove costs a look-up.
  if (!id.known || !id_.known) {
    const os::Result<std::string> identity = files_.ExactId(folder);
    return identity && *identity == identity_;
  }
  if (id.quick != id_.quick || id.volume != id_.volume) return false;
  if (id.exact && id_.exact) return true;
  const os::Result<std::string> identity = files_.ExactId(folder);
  return identity && *identity == identity_;
}

std::string Quarantine::FreeId(const std::string& digest) {
  // Named by its bytes, so that the same file taken twice is told at a
  // glance; a number sets copies apart.
  const std::string base = digest.substr(0, 16);
  std::string id = base;
  for (int copy = 2; files_.OpenShared(folder_ + id).ok(); ++copy) id = base + "-" + std::to_string(copy);
  return id;
}

Taken Quarantine::Take(os::File& file, const std::string& path, const std::string& entry, int number,
                       const std::string& library) {
  Taken taken;
  const os::Result<os::FileFacts> facts = file.Facts();
  if (!facts) return {facts.status()};
  const auto print = Fingerprint(file);
  if (!print) return {print.status()};

  const std::lock_guard<std::mutex> lock(mutex_);
  taken.id = FreeId(print->first);
  const std::string target = PathOf(taken.id);
  const os::Result<os::Renamed> renamed = file.MoveTo(target);
  if (!renamed) return {renamed.status()};
  if (*renamed == os::Renamed::kOtherVolume) {
    if (const os::Status copied = CopyChecked(files_, file, target, print->first); !copied) return {copied};
    if (const os::Status removed = file.Remove(); !removed) {
      const os::Status discarded = files_.Discard(target);
      return {discarded ? removed
                        : os::Status::Failed(removed.reason() + "; the copy " + target + " is left: " + discarded.reason())};
    }
  }

  QuarantineRecord record;
  record.id = taken.id;
  record.path = path;
  record.size = print->second;
  record.sha256 = print->first;
  record.mode = facts->mode;
  record.modified_ns = facts->modified_ns;
  record.entry = entry;
  record.number = number;
  record.library = library;
  record.moved = UtcTime(std::chrono::system_clock::now());
  if (!files_.Append(folder_ + kManifestName, ManifestLine(record, kSystemNames)))
    taken.warning = "moved to " + target + ", but the manifest could not be written";
  else if (const os::Status inert = files_.MakeInert(target); !inert)
    taken.warning = "moved to " + target + ", but not made read-only: " + inert.reason();
  return taken;
}

os::Result<std::string> Quarantine::ManifestText() {
  os::Result<std::unique_ptr<os::File>> manifest = files_.OpenShared(folder_ + kManifestName);
  if (!manifest) {
    // No manifest yet: nothing has been moved here.
    if (files_.List(folder_)) return std::string();
    return manifest.status();
  }
  std::string text;
  const os::Result<std::uint64_t> read = ReadAll(**manifest, [&](const char* bytes, int count) {
    text.append(bytes, static_cast<std::size_t>(count));
    return os::Status::Done();
  });
  if (!read) return read.status();
  return text;
}

os::Result<std::vector<QuarantineRecord>> Quarantine::Records(std::vector<int>& bad_lines) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const os::Result<std::string> text = ManifestText();
  if (!text) return text.status();
  std::vector<QuarantineRecord> records;
  std::size_t start = 0;
  for (int number = 1; start < text->size(); ++number) {
    std::size_t end = text->find('\n', start);
    if (end == std::string::npos) end = text->size();
    const std::string line = text->substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    QuarantineRecord record;
    if (ParseManifestLine(line, kSystemNames, record))
      records.push_back(std::move(record));
    else
      bad_lines.push_back(number);
  }
  return records;
}

os::Status Quarantine::Restore(const QuarantineRecord& record) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const std::string held = PathOf(record.id);
  // Whatever stands at the original path now is not overwritten: it may be
  // a file the user has put there since.
  const auto refused = [&](const os::Status& failure) {
    const bool taken = files_.OpenShared(record.path).ok() || files_.List(record.path + files_.Separator()).ok();
    return taken ? os::Status::Failed("a file stands at " + record.path) : failure;
  };
  const os::Result<os::Renamed> renamed = files_.Rename(held, record.path, false);
  if (!renamed) return refused(renamed.status());
  if (*renamed == os::Renamed::kOtherVolume) {
    os::Result<std::unique_ptr<os::File>> from = files_.OpenShared(held);
    if (!from) return from.status();
    if (const os::Status copied = CopyChecked(files_, **from, record.path, record.sha256); !copied)
      return refused(copied);
  }
  if (const os::Status set = files_.SetFacts(record.path, {record.size, record.mode, record.modified_ns}); !set)
    return os::Status::Failed("put back, but its mode and time are not: " + set.reason());
  if (*renamed == os::Renamed::kOtherVolume) {
    if (const os::Status discarded = files_.Discard(held); !discarded)
      return os::Status::Failed("put back, but the held copy is left: " + discarded.reason());
  }
  return os::Status::Done();
}

os::Status Quarantine::Forget(const std::set<std::string>& ids) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const os::Result<std::string> text = ManifestText();
  if (!text) return text.status();
  std::string kept;
  std::size_t start = 0;
  while (start < text->size()) {
    std::size_t end = text->find('\n', start);
    if (end == std::string::npos) end = text->size();
    const std::string line = text->substr(start, end - start);
    start = end + 1;
    QuarantineRecord record;
    if (line.empty() || (ParseManifestLine(line, kSystemNames, record) && ids.count(record.id))) continue;
    kept += line + "\n";
  }
  // Written beside and renamed over, so that the manifest is always whole.
  const std::string fresh = folder_ + kManifestName + ".new";
  (void)files_.Discard(fresh);  // a leftover of a run that was cut short, if any
  os::Result<std::unique_ptr<os::NewFile>> file = files_.CreateNew(fresh);
  if (!file) return file.status();
  os::Status written = (*file)->Write(kept.data(), kept.size());
  const os::Status finished = (*file)->Finish();
  if (written) written = finished;
  if (written) written = files_.Rename(fresh, folder_ + kManifestName, true).status();
  if (!written) (void)files_.Discard(fresh);
  return written;
}

}  // namespace cli
