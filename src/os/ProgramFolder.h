#pragma once
#include <string>

namespace os {

// The running executable's full file name cut after its last separator
// (the separator kept).
std::string ProgramFolder();

}  // namespace os
