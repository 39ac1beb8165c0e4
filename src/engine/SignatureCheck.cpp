/*
 * Compares each library entry's signature with up to eight bytes read at the entry's offset,
 * counting only the bytes before the first zero byte. Signatures keeps, once per library and in
 * index order, the entries that CanMatch accepts. Its Windows hands their ranges to a read plan,
 * and Check tests them on an open file. EntryMatches and CheckFile each open a file by path, for a
 * single entry or a single file.
 */
#include "engine/SignatureCheck.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace engine {
namespace {

// A ReadLength of 20 reads 8 bytes; a negative one reads none.
int ClampedReadLength(const HackerEntry& entry) {
  return std::clamp<int>(entry.ReadLength, 0, kSignatureBufferSize);
}

os::Result<bool> BytesMatch(os::File& file, const HackerEntry& entry) {
  unsigned char buffer[kSignatureBufferSize] = {};
  // Bytes past the end of the file stay zero.
  const os::Result<int> read = file.ReadAt(entry.FileOffset, buffer, ClampedReadLength(entry));
  if (!read) return read.status();
  // The compared bytes stop at the first zero. So signature "MZ" with ReadLength 2 matches a file
  // starting "MZP". With ReadLength 3 the buffer holds "MZP", whose length 3 is not 2, so it does
  // not match.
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
  // For "MZ" with ReadLength 3 this gives "MZ" followed by a zero byte, the bytes a matching file
  // must have.
  if (static_cast<std::size_t>(ClampedReadLength(entry)) > bytes.size()) bytes.push_back('\0');
  return bytes;
}

bool EntryMatches(const HackerLibrary& library, os::FileSystem& files, const std::string& path, int i) {
  if (i < 1 || i > library.EntryCount()) return false;
  const HackerEntry entry = library.Entry(i);
  if (!CanMatch(entry)) return false;
  os::Result<std::unique_ptr<os::File>> file = files.OpenShared(path);
  if (!file) return false;
  const os::Result<bool> matches = BytesMatch(**file, entry);
  return matches && *matches;
}

Signatures::Signatures(const HackerLibrary& library) {
  const int count = library.EntryCount();
  for (int i = 1; i <= count; ++i) {
    HackerEntry entry = library.Entry(i);
    if (CanMatch(entry)) usable_.push_back({i, std::move(entry)});
  }
}

os::Status Signatures::Check(os::File& file, const MatchHandler& on_match) const {
  for (const Usable& usable : usable_) {
    const os::Result<bool> matches = BytesMatch(file, usable.entry);
    // A read failure ends the check with its status, even after earlier entries matched.
    if (!matches) return matches.status();
    // A handler returning false stops the tests, and the check still reports Done.
    if (*matches && !on_match(usable.index, file)) break;
  }
  return os::Status::Done();
}

std::vector<Window> Signatures::Windows() const {
  std::vector<Window> windows;
  for (const Usable& usable : usable_)
    windows.push_back({usable.entry.FileOffset, ClampedReadLength(usable.entry)});
  return windows;
}

os::Status CheckFile(const HackerLibrary& library, os::FileSystem& files, const std::string& path,
                     const std::function<void(int)>& on_match) {
  const Signatures signatures(library);
  if (signatures.Empty()) return os::Status::Done();
  os::Result<std::unique_ptr<os::File>> file = files.OpenShared(path);
  if (!file) return file.status();
  return signatures.Check(**file, [&](int i, os::File&) {
    on_match(i);
    return true;
  });
}

}  // namespace engine
