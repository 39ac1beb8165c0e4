#pragma once
// The --exclude patterns: which files and folders a scan leaves out.
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// '*' matches any run of characters (separators included), '?' any one.
// Letter case is ignored when `ignore_case` (as Windows names are).
bool GlobMatches(std::string_view glob, std::string_view text, bool ignore_case);

class PathFilter {
 public:
  // A glob with a separator ('/' or the system's) is matched against the
  // whole path, one without against the last name.
  PathFilter(std::vector<std::string> globs, char separator, bool ignore_case);
  // `path` of a file, or of a folder with or without its final separator.
  bool Excludes(std::string_view path) const;
  bool Empty() const { return globs_.empty(); }

 private:
  std::vector<std::string> globs_;
  char separator_;
  bool ignore_case_;
};

}  // namespace cli
