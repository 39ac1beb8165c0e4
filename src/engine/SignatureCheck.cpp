#include "engine/SignatureCheck.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace engine {
namespace {

int ClampedReadLength(const HackerEntry& entry) {
  return std::clamp<int>(entry.ReadLength, 0, kSignatureBufferSize);
}

bool BytesMatch(os::File& file, const HackerEntry& entry) {
  unsigned char buffer[kSignatureBufferSize] = {};
  if (!file.Seek(entry.FileOffset)) return false;
  // A read may bring fewer bytes than asked for before the end of the file.
  const int wanted = ClampedReadLength(entry);
  for (int filled = 0; filled < wanted;) {
    const int got = file.Read(buffer + filled, wanted - filled);
    if (got <= 0) break;
    filled += got;
  }
  const void* nul = std::memchr(buffer, 0, sizeof buffer);
  const std::size_t length =
      nul ? static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - buffer) : sizeof buffer;
  return length == entry.Signature.size() && std::memcmp(buffer, entry.Signature.data(), length) == 0;
}

}  // namespace

bool CanMatch(const HackerEntry& entry) {
  return !entry.Signature.empty() &&
         entry.Signature.size() <= static_cast<std::size_t>(ClampedReadLength(entry));
}

std::string MatchedBytes(const HackerEntry& entry) {
  std::string bytes = entry.Signature;
  if (static_cast<std::size_t>(ClampedReadLength(entry)) > bytes.size()) bytes.push_back('\0');
  return bytes;
}

bool EntryMatches(const HackerLibrary& library, os::FileSystem& files, const std::string& path,
                  int i) {
  if (i < 1 || i > library.EntryCount()) return false;
  const HackerEntry entry = library.Entry(i);
  if (!CanMatch(entry)) return false;
  std::unique_ptr<os::File> file = files.OpenShared(path);
  return file && BytesMatch(*file, entry);
}

Signatures::Signatures(const HackerLibrary& library) {
  const int count = library.EntryCount();
  for (int i = 1; i <= count; ++i) {
    HackerEntry entry = library.Entry(i);
    if (CanMatch(entry)) usable_.push_back({i, std::move(entry)});
  }
}

bool Signatures::CheckFile(os::FileSystem& files, const std::string& path,
                           const std::function<void(int)>& on_match, std::string* why) const {
  // One open serves every entry until a callback has run: the callback may
  // delete or change the file, and the later entries must see it as it is
  // then, as if each entry opened the file afresh.
  std::unique_ptr<os::File> file;
  for (const Usable& usable : usable_) {
    if (!file) {
      file = files.OpenShared(path);
      if (!file) {
        // Later entries would not open it either.
        if (why) *why = files.LastFailure();
        return false;
      }
    }
    if (!BytesMatch(*file, usable.entry)) continue;
    file.reset();
    on_match(usable.index);
  }
  return true;
}

bool CheckFile(const HackerLibrary& library, os::FileSystem& files, const std::string& path,
               const std::function<void(int)>& on_match, std::string* why) {
  return Signatures(library).CheckFile(files, path, on_match, why);
}

}  // namespace engine
