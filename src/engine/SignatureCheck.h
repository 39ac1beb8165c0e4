#pragma once
// The signature check of one file against the library's entries.
#include <functional>
#include <string>

#include "engine/HackerLibrary.h"
#include "os/FileSystem.h"

namespace engine {

inline constexpr int kSignatureBufferSize = 8;

// True when the file matches entry i; false also when it cannot be opened.
bool EntryMatches(const HackerLibrary& library, os::FileSystem& files, const std::string& path,
                  int i);

// Tests entries 1..EntryCount in order and calls `on_match(i)` for each match
// before the next entry is tested.
void CheckFile(const HackerLibrary& library, os::FileSystem& files, const std::string& path,
               const std::function<void(int)>& on_match);

}  // namespace engine
