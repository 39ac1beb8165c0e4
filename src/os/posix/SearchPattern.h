#pragma once
// File name patterns as the Windows directory search reads them. Plain
// portable code: the Windows test programs use it too.
#include <string>

namespace os {

// Whether a long file name matches a search pattern as FindFirstFile matches
// it: without regard to letter case, "*.*" meaning every name, and the DOS
// rules for '*' before a dot, '?' at a dot or the end, and a dot before a
// wildcard. Short 8.3 names are not considered.
bool MatchesSearchPattern(const std::string& pattern, const std::string& name);

}  // namespace os
