#pragma once
// VKT.dat records for tests, laid out by the engine's own offsets, so that
// a test says which entries it wants rather than where their bytes go.
// (hacker_library_test checks those offsets against the file format apart
// from this.)
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/HackerLibrary.h"

namespace fakes {

struct LibraryEntry {
  std::string name, process, signature;
  std::int16_t read_length = 0;
  std::uint32_t offset = 0;
};

// Numbers little-endian, as in the file.
inline void PutCount(unsigned char* record, std::int16_t count) {
  const auto bits = static_cast<std::uint16_t>(count);
  record[engine::layout::kCountOffset] = static_cast<unsigned char>(bits & 0xFF);
  record[engine::layout::kCountOffset + 1] = static_cast<unsigned char>(bits >> 8);
}

// Entry i (1 to 3); texts are written without their NUL, into a record
// whose other bytes are already zero.
inline void PutEntry(unsigned char* record, int i, const LibraryEntry& entry) {
  namespace layout = engine::layout;
  std::memcpy(record + layout::NameOffset(i), entry.name.data(), entry.name.size());
  std::memcpy(record + layout::ProcessNameOffset(i), entry.process.data(), entry.process.size());
  std::memcpy(record + layout::SignatureOffset(i), entry.signature.data(), entry.signature.size());
  const auto length = static_cast<std::uint16_t>(entry.read_length);
  record[layout::ReadLengthOffset(i)] = static_cast<unsigned char>(length & 0xFF);
  record[layout::ReadLengthOffset(i) + 1] = static_cast<unsigned char>(length >> 8);
  for (int b = 0; b < 4; ++b)
    record[layout::FileOffsetOffset(i) + b] = static_cast<unsigned char>(entry.offset >> (8 * b));
}

// The 384 bytes of VKT.dat holding `entries` as entries 1, 2, 3; the stored
// count is their number unless given.
inline std::string LibraryRecord(const std::vector<LibraryEntry>& entries,
                                 std::optional<std::int16_t> count = std::nullopt) {
  std::string record(engine::kRecordSize, '\0');
  auto* bytes = reinterpret_cast<unsigned char*>(record.data());
  PutCount(bytes, count.value_or(static_cast<std::int16_t>(entries.size())));
  for (std::size_t k = 0; k < entries.size(); ++k) PutEntry(bytes, static_cast<int>(k) + 1, entries[k]);
  return record;
}

// A library image as LoadHackerLibrary would leave it for that record.
inline engine::HackerLibrary Library(const std::vector<LibraryEntry>& entries,
                                     std::optional<std::int16_t> count = std::nullopt) {
  engine::HackerLibrary library;
  const std::string record = LibraryRecord(entries, count);
  std::memcpy(library.MutableImage().data(), record.data(), record.size());
  return library;
}

}  // namespace fakes
