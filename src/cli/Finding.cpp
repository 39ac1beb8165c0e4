/*
 * Builds the finding for entry `number` of the library from that entry's name, offset and matched
 * bytes; library, action and nul_past_end keep their defaults.
 */
#include "cli/Finding.h"

#include "engine/SignatureCheck.h"

namespace cli {
FileFinding MakeFileFinding(const std::string& path, const engine::HackerLibrary& library, int number) {
  const engine::HackerEntry entry = library.Entry(number);
  FileFinding finding;
  finding.path = path;
  finding.entry = entry.Name;
  finding.number = number;
  finding.offset = entry.FileOffset;
  finding.bytes = engine::MatchedBytes(entry);
  return finding;
}

}  // namespace cli
