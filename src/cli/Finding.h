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
  int number = 0;     // the entry's number, from 1
  std::uint32_t offset = 0;
  std::string bytes;  // the bytes that matched, as they stand in the file
  Action action = Action::kFound;
  std::string reason;  // why the removal failed
  std::string moved_to;  // kMoved: where the file is held now
};

struct ProcessFinding {
  std::uint32_t id = 0;
  std::string image;
  std::string entry;
  int number = 0;
  Action action = Action::kFound;  // kRemoved: the process was ended
  std::string reason;              // why it was not ended
};

struct Counts {
  long long files = 0;
  long long found = 0;
  long long removed = 0;
  long long moved = 0;
  long long errors = 0;
};

FileFinding MakeFileFinding(const std::string& path, const engine::HackerLibrary& library, int number);

}  // namespace cli
