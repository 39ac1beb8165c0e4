#pragma once
// What a scan reports: findings in files and processes, and the counts.
#include <cstdint>
#include <string>

#include "engine/HackerLibrary.h"

namespace cli {

enum class Action { kFound, kRemoved, kFailed, kMoved };

struct FileFinding {
  std::string path;
  std::string entry;  // the entry's name
  int number = 0;     // the entry's number in its library, from 1
  // The library the entry is from, as it was given, and its file name;
  // both empty when only one library is used.
  std::string library;
  std::string library_name;
  std::uint32_t offset = 0;
  std::string bytes;  // the bytes that matched, as they stand in the file
  // Whether the last of `bytes`, a NUL that the entry reads after its
  // signature, lies past the file's end (where an unread byte counts as
  // NUL) rather than in the file.
  bool nul_past_end = false;
  Action action = Action::kFound;
  std::string reason;  // why the removal failed
  std::string moved_to;  // kMoved: where the file is held now
  // kMoved as a copy: how many other names still hold the bytes.
  bool copy = false;
  std::uint32_t other_names = 0;
};

struct ProcessFinding {
  std::uint32_t id = 0;
  std::string image;
  std::string entry;
  int number = 0;
  Action action = Action::kFound;  // kRemoved: the process was ended
  std::string reason;              // why it was not ended
  std::string library;             // as in FileFinding
  std::string library_name;
};

// The summary's numbers.
struct Counts {
  long long files = 0;     // files checked, or tried: each opened or failed
  long long found = 0;     // files with at least one finding
  long long findings = 0;  // finding lines, of files and of processes
  long long removed = 0;   // files removed
  long long moved = 0;     // files moved into the quarantine (--move)
  long long killed = 0;    // processes ended
  // Entries a walk leaves out: links, pipes, sockets, devices, placeholders
  // of data that lives elsewhere, and folders left out (--exclude,
  // --one-file-system, a system folder not named).
  long long skipped = 0;
  // Files and folders that could not be checked (each one error line), and
  // the process list when it cannot be taken.
  long long errors = 0;

  // A scan's or a watch's counts add to the run's.
  Counts& operator+=(const Counts& more) {
    files += more.files;
    found += more.found;
    findings += more.findings;
    removed += more.removed;
    moved += more.moved;
    killed += more.killed;
    skipped += more.skipped;
    errors += more.errors;
    return *this;
  }
};

FileFinding MakeFileFinding(const std::string& path, const engine::HackerLibrary& library, int number);

}  // namespace cli
