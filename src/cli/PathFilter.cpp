/*
 * Decides whether a path falls under an --exclude glob: '/' in globs and paths becomes the system
 * separator, a glob holding a separator is matched against the whole path, any other against the
 * last name only. Only ASCII letters fold under ignore_case.
 */
#include "cli/PathFilter.h"

namespace cli {
namespace {

char Fold(char c, bool ignore_case) {
  return ignore_case && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

// '*' matches any run, the empty one too; on a mismatch the last '*' takes one more character.
// "*.exe" on "a.exe": '.' fails on 'a', the star takes 'a', then ".exe" matches.
bool GlobMatches(std::string_view glob, std::string_view text, bool ignore_case) {
  // Greedy match with one backtrack point: the last '*' seen.
  std::size_t g = 0, t = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (g < glob.size() && glob[g] == '*') {
      star = g++;
      resume = t;
    } else if (g < glob.size() && (glob[g] == '?' || Fold(glob[g], ignore_case) == Fold(text[t], ignore_case))) {
      ++g;
      ++t;
    } else if (star != std::string_view::npos) {
      g = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (g < glob.size() && glob[g] == '*') ++g;
  return g == glob.size();
}

PathFilter::PathFilter(std::vector<std::string> globs, char separator, bool ignore_case)
    : globs_(std::move(globs)), separator_(separator), ignore_case_(ignore_case) {
  // Either separator may be typed; paths are matched with the system's.
  for (std::string& glob : globs_)
    for (char& c : glob)
      if (c == '/') c = separator_;
}

bool PathFilter::Excludes(std::string_view given) const {
  if (globs_.empty()) return false;
  std::string normalised(given);
  for (char& c : normalised)
    if (c == '/') c = separator_;
  std::string_view path = normalised;
  auto is_separator = [this](char c) { return c == separator_; };
  while (path.size() > 1 && is_separator(path.back())) path.remove_suffix(1);
  std::size_t cut = path.size();
  while (cut > 0 && !is_separator(path[cut - 1])) --cut;
  const std::string_view name = path.substr(cut);
  for (const std::string& glob : globs_) {
    bool whole_path = false;
    for (char c : glob) whole_path = whole_path || is_separator(c);
    if (GlobMatches(glob, whole_path ? path : name, ignore_case_)) return true;
  }
  return false;
}

}  // namespace cli
