#pragma once
// The signature check of one file against the library's entries.
#include <functional>
#include <string>
#include <vector>

#include "engine/HackerLibrary.h"
#include "os/FileSystem.h"

namespace engine {

inline constexpr int kSignatureBufferSize = 8;

// Whether an entry can match any file at all. An empty signature cannot: it
// would match every file, and with automatic deletion a damaged library
// would wipe every program on the disk. Nor can a signature longer than
// what is read.
bool CanMatch(const HackerEntry& entry);

// The bytes of a file that match the entry, as compared: the signature,
// and its terminating NUL where the entry reads past the signature.
std::string MatchedBytes(const HackerEntry& entry);

// True when the file matches entry i; false also when it cannot be opened.
bool EntryMatches(const HackerLibrary& library, os::FileSystem& files, const std::string& path,
                  int i);

// The library's entries that can match, read once: a scan checks thousands
// of files against a library that nothing changes after start-up.
class Signatures {
 public:
  explicit Signatures(const HackerLibrary& library);

  // Tests the entries in index order and calls `on_match(i)` for each match
  // before the next entry is tested. False when the file could not be
  // opened for an entry that needed it; `why`, when given, then holds the
  // system's reason.
  bool CheckFile(os::FileSystem& files, const std::string& path, const std::function<void(int)>& on_match,
                 std::string* why = nullptr) const;

 private:
  struct Usable {
    int index;
    HackerEntry entry;
  };
  std::vector<Usable> usable_;
};

// The same check with the entries read for this one file.
bool CheckFile(const HackerLibrary& library, os::FileSystem& files, const std::string& path,
               const std::function<void(int)>& on_match, std::string* why = nullptr);

}  // namespace engine
