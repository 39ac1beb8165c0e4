#pragma once
// The signature check of one file against the library's entries.
#include <functional>
#include <string>
#include <vector>

#include "engine/HackerLibrary.h"
#include "engine/ReadPlan.h"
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

// True when the file matches entry i; false also when it cannot be opened
// or read.
bool EntryMatches(const HackerLibrary& library, os::FileSystem& files, const std::string& path, int i);

// Called for each entry a file matches, with the entry's index and the open
// file (to delete it through); false when the file is gone or settled, and
// no later entry is to be tested.
using MatchHandler = std::function<bool(int index, os::File& file)>;

// The library's entries that can match, read once: a scan checks thousands
// of files against a library that nothing changes after start-up.
class Signatures {
 public:
  explicit Signatures(const HackerLibrary& library);

  // Whether no entry can match, so that no file needs opening.
  bool Empty() const { return usable_.empty(); }

  // Tests the entries in index order on an open file (a PlannedFile, to
  // read it as the scan planned) and calls `on_match`
  // for each match before the next entry is tested. Fails, with the
  // system's reason, when a window could not be read (never taken for a
  // file that does not match).
  os::Status Check(os::File& file, const MatchHandler& on_match) const;

  // The byte ranges the entries compare, in index order.
  std::vector<Window> Windows() const;

 private:
  struct Usable {
    int index;
    HackerEntry entry;
  };
  std::vector<Usable> usable_;
};

// The check of the file at `path` with the entries read for this one file;
// fails when the file cannot be opened or read.
os::Status CheckFile(const HackerLibrary& library, os::FileSystem& files, const std::string& path,
                     const std::function<void(int)>& on_match);

}  // namespace engine
