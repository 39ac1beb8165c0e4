#pragma once
// The running processes' image names against the library.
#include <functional>
#include <string>
#include <vector>

#include "cli/Finding.h"
#include "engine/HackerLibrary.h"
#include "os/Processes.h"

namespace cli {

// A library as a scan uses it: its image, and how its findings are tagged
// (FileFinding::library and library_name; empty with one library).
struct TaggedLibrary {
  const engine::HackerLibrary* library;
  std::string path;  // as given, for findings; empty with a single library
  std::string name;  // its file name, for findings; empty with a single library
  std::string file;  // its full path, as the quarantine's manifest records it
};

// Every process whose image name equals an entry's process name (letter case
// included, as the process sweep compares), once for each such entry, in
// the order of the libraries and of their entries; with `kill`, the process
// is ended at its first finding. False when no snapshot could be taken.
bool CheckProcesses(const std::vector<TaggedLibrary>& libraries, os::Processes& processes, bool kill,
                    const std::function<void(const ProcessFinding&)>& report);

// The same with one library, whose findings are not tagged.
bool CheckProcesses(const engine::HackerLibrary& library, os::Processes& processes, bool kill,
                    const std::function<void(const ProcessFinding&)>& report);

}  // namespace cli
