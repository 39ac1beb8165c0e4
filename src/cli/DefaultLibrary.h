#pragma once
// Which library a run uses when no --library names one.
#include <string>

#include "os/FileSystem.h"

namespace cli {

struct DefaultLibrary {
  std::string path;     // empty when none was found
  std::string problem;  // when none was found: where it was looked for, and what to do instead
};

// VKT.dat beside the program (the Windows program folder, a build folder),
// else in the installed data folder (empty: none); never anywhere else.
DefaultLibrary FindDefaultLibrary(os::FileSystem& files, const std::string& program_folder,
                                  const std::string& installed_data_folder);

// The line --version adds: "library: PATH" or "library: none: " and why.
std::string LibraryLine(const DefaultLibrary& library);

}  // namespace cli
