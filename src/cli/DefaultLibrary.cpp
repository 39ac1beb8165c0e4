#include "cli/DefaultLibrary.h"

#include <vector>

namespace cli {

namespace {
constexpr const char* kLibraryName = "VKT.dat";
}

DefaultLibrary FindDefaultLibrary(os::FileSystem& files, const std::string& program_folder,
                                  const std::string& installed_data_folder) {
  std::vector<std::string> folders;
  for (const std::string& folder : {program_folder, installed_data_folder})
    if (!folder.empty()) folders.push_back(folder);
  // The first place that holds the name wins, whatever stands there: a
  // damaged or unreadable library beside the program is reported as such
  // rather than passed over for another one.
  for (const std::string& folder : folders)
    if (files.Lookup(folder + kLibraryName)) return {folder + kLibraryName, {}};

  const std::string advice = "; name one with --library FILE";
  if (folders.empty()) return {{}, "the program's own folder cannot be found (/proc/self/exe cannot be read)" + advice};
  if (folders.size() == 1) return {{}, std::string(kLibraryName) + " is not in " + folders[0] + advice};
  return {{}, std::string(kLibraryName) + " is neither in " + folders[0] + " nor in " + folders[1] + advice};
}

std::string LibraryLine(const DefaultLibrary& library) {
  return "library: " + (library.path.empty() ? "none: " + library.problem : library.path) + "\n";
}

}  // namespace cli
