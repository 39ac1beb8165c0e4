/*
 * Decides whether a file name matches a Windows search pattern. TranslatePattern first rewrites
 * '*', '?' and '.' into the three DOS wildcards according to their neighbours. A Matcher then
 * walks pattern and name position by position, remembering each (pattern, name) pair, so
 * backtracking over stars never repeats work. Letters compare without case, folding ASCII a to z
 * only.
 */
#include "os/posix/SearchPattern.h"

#include <vector>

namespace os {
namespace {

// The wildcards FindFirstFile hands to the file system after its own
// rewriting of the pattern.
constexpr char kDosStar = '<';  // '*' before a dot: stops at the name's last dot
constexpr char kDosQm = '>';    // '?': one character, none at a dot or the end
constexpr char kDosDot = '"';   // '.' before a wildcard: a dot, or the end

// Example: "*.txt" becomes "<.txt". "*." becomes '<' followed by a DOS dot, which matches "abc"
// but not "abc.txt".
std::string TranslatePattern(std::string pattern) {
  if (pattern == "*.*") return "*";
  const std::size_t length = pattern.size();
  for (std::size_t i = 0; i < length; ++i) {
    if (i > 0 && pattern[i] == '.' && pattern[i - 1] == '*') pattern[i - 1] = kDosStar;
    if (pattern[i] == '?' || pattern[i] == '*') {
      if (pattern[i] == '?') pattern[i] = kDosQm;
      if (i > 0 && pattern[i - 1] == '.') pattern[i - 1] = kDosDot;
    }
  }
  if (length >= 2 && pattern[length - 1] == '.' && pattern[length - 2] == kDosStar)
    pattern[length - 1] = kDosDot;
  return pattern;
}

char Fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

class Matcher {
 public:
  Matcher(const std::string& pattern, const std::string& name)
      : p_(pattern), n_(name), last_dot_(name.rfind('.')),
        memo_((p_.size() + 1) * (n_.size() + 1), kUnknown) {}

  // The memo cell for a pair sits at pi*(name length+1)+ni; it holds -1 until computed, then 1 for
  // a match and 0 for none.
  bool Match(std::size_t pi, std::size_t ni) {
    signed char& known = memo_[pi * (n_.size() + 1) + ni];
    if (known != kUnknown) return known == 1;
    bool result = Compute(pi, ni);
    known = result ? 1 : 0;
    return result;
  }

 private:
  static constexpr signed char kUnknown = -1;

  bool Compute(std::size_t pi, std::size_t ni) {
    const bool name_end = ni == n_.size();
    if (pi == p_.size()) return name_end;
    switch (p_[pi]) {
      case '*':
        return Match(pi + 1, ni) || (!name_end && Match(pi, ni + 1));
      case kDosStar:
        if (Match(pi + 1, ni)) return true;
        if (name_end) return false;
        // '<' may not consume the name's last dot; an earlier dot is plain text to it.
        if (n_[ni] == '.' && ni == last_dot_) return false;
        return Match(pi, ni + 1);
      case kDosQm:
        // At a dot or the name's end, '>' consumes nothing and the name position stays.
        if (name_end || n_[ni] == '.') return Match(pi + 1, ni);
        return Match(pi + 1, ni + 1);
      case kDosDot:
        if (name_end) return Match(pi + 1, ni);
        return n_[ni] == '.' && Match(pi + 1, ni + 1);
      default:
        return !name_end && Fold(p_[pi]) == Fold(n_[ni]) && Match(pi + 1, ni + 1);
    }
  }

  const std::string& p_;
  const std::string& n_;
  std::size_t last_dot_;
  std::vector<signed char> memo_;
};

}  // namespace

bool MatchesSearchPattern(const std::string& pattern, const std::string& name) {
  const std::string translated = TranslatePattern(pattern);
  return Matcher(translated, name).Match(0, 0);
}

}  // namespace os
