#include "engine/SearchPattern.h"

#include <vector>

namespace engine {
namespace {

// The wildcards FindFirstFile hands to the file system after its own
// rewriting of the pattern.
constexpr char kDosStar = '<';  // '*' before a dot: stops at the name's last dot
constexpr char kDosQm = '>';    // '?': one character, none at a dot or the end
constexpr char kDosDot = '"';   // '.' before a wildcard: a dot, or the end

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
  Matcher(std::string_view pattern, std::string_view name)
      : p_(pattern), n_(name), last_dot_(name.rfind('.')),
        memo_((p_.size() + 1) * (n_.size() + 1), kUnknown) {}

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
        if (n_[ni] == '.' && ni == last_dot_) return false;
        return Match(pi, ni + 1);
      case kDosQm:
        if (name_end || n_[ni] == '.') return Match(pi + 1, ni);
        return Match(pi + 1, ni + 1);
      case kDosDot:
        if (name_end) return Match(pi + 1, ni);
        return n_[ni] == '.' && Match(pi + 1, ni + 1);
      default:
        return !name_end && Fold(p_[pi]) == Fold(n_[ni]) && Match(pi + 1, ni + 1);
    }
  }

  std::string_view p_;
  std::string_view n_;
  std::size_t last_dot_;
  std::vector<signed char> memo_;
};

}  // namespace

bool MatchesSearchPattern(const std::string& pattern, const std::string& name) {
  return SearchPattern(pattern).Matches(name);
}

SearchPattern::SearchPattern(const std::string& pattern) : translated_(TranslatePattern(pattern)) {
  const std::string_view t = translated_;
  if (t == "*") {
    form_ = Form::kEverything;
    return;
  }
  // "*.exe" becomes a DOS star and a plain tail holding a dot. That star
  // cannot pass the name's last dot, but the tail's dot is then the last
  // one, so the name only has to end with the tail.
  const std::string_view tail = t.substr(t.empty() ? 0 : 1);
  if (!t.empty() && (t[0] == '*' || t[0] == kDosStar) &&
      tail.find_first_of("*?<>\"") == std::string_view::npos &&
      (t[0] == '*' || tail.find('.') != std::string_view::npos)) {
    form_ = Form::kSuffix;
    suffix_ = std::string(tail);
  }
}

bool SearchPattern::Matches(std::string_view name) const {
  switch (form_) {
    case Form::kEverything:
      return true;
    case Form::kSuffix: {
      if (name.size() < suffix_.size()) return false;
      const std::string_view end = name.substr(name.size() - suffix_.size());
      for (std::size_t i = 0; i < end.size(); ++i)
        if (Fold(end[i]) != Fold(suffix_[i])) return false;
      return true;
    }
    case Form::kGeneral:
      break;
  }
  return Matcher(translated_, name).Match(0, 0);
}

}  // namespace engine
