#pragma once
// File name patterns as the Windows directory search reads them. Plain
// portable code: the folder walk and the Windows test programs use it.
#include <string>
#include <string_view>

namespace engine {

// Whether a long file name matches a search pattern as FindFirstFile matches
// it: without regard to letter case, "*.*" meaning every name, and the DOS
// rules for '*' before a dot, '?' at a dot or the end, and a dot before a
// wildcard. Short 8.3 names are not considered.
bool MatchesSearchPattern(const std::string& pattern, const std::string& name);

// The same test with the pattern read once, for matching every name of a
// folder against it.
class SearchPattern {
 public:
  explicit SearchPattern(const std::string& pattern);
  bool Matches(std::string_view name) const;

 private:
  enum class Form { kEverything, kSuffix, kGeneral };
  std::string translated_;
  Form form_ = Form::kGeneral;
  std::string suffix_;  // for kSuffix
};

}  // namespace engine
