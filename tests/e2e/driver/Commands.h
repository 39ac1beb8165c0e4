#pragma once
#include <string>
#include <vector>

#include "Protocol.h"

namespace driver {

// Runs one request and gives its answer line (without the line feed).
std::string Run(const Request& request);
std::vector<std::string> CommandNames();
std::string ToUtf8(const std::wstring& wide);

}  // namespace driver
