#pragma once
// SHA-256 (FIPS 180-4), fed in pieces: the fingerprint a quarantine records
// of each file it takes, the same in every build of the program.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace engine {

class Sha256 {
 public:
  Sha256();
  void Add(const void* bytes, std::size_t count);
  // The digest as 64 lower-case hex digits; the object is spent after it.
  std::string HexDigest();

 private:
  void Block(const unsigned char* block);

  std::array<std::uint32_t, 8> state_;
  std::array<unsigned char, 64> pending_{};
  std::size_t pending_size_ = 0;
  std::uint64_t total_ = 0;  // bytes added
};

}  // namespace engine
