#include "cli/Finding.h"

#include <algorithm>

#include "engine/SignatureCheck.h"

namespace cli {
namespace {

std::size_t BytesRead(const engine::HackerEntry& entry) {
  return static_cast<std::size_t>(std::clamp<int>(entry.ReadLength, 0, engine::kSignatureBufferSize));
}

}  // namespace

std::string MatchedBytes(const engine::HackerEntry& entry) {
  std::string bytes = entry.Signature;
  if (BytesRead(entry) > bytes.size()) bytes.push_back('\0');
  return bytes;
}

bool CanMatch(const engine::HackerEntry& entry) {
  return !entry.Signature.empty() && entry.Signature.size() <= BytesRead(entry);
}

FileFinding MakeFileFinding(const std::string& path, const engine::HackerLibrary& library, int number) {
  const engine::HackerEntry entry = library.Entry(number);
  FileFinding finding;
  finding.path = path;
  finding.entry = entry.Name;
  finding.number = number;
  finding.offset = entry.FileOffset;
  finding.bytes = MatchedBytes(entry);
  return finding;
}

}  // namespace cli
