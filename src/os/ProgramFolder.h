#pragma once
#include <string>

namespace os {

// The running executable's full file name cut after its last separator
// (the separator kept); empty when the system does not tell it.
std::string ProgramFolder();

// Where an installed program's data files lie, ending in the separator:
// on Linux ../share/vekturon/ from the folder the executable really lies in
// (as `cmake --install` and the package lay them out); empty where there is
// no such place (Windows keeps them beside the program) or the program's
// folder is unknown.
std::string InstalledDataFolder();

}  // namespace os
