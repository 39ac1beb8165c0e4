/*
 * Tests engine::MatchesSearchPattern against a table of patterns, each with names that must match
 * and names that must not. The cases cover case-insensitive matching, "?" and a trailing "." after
 * the rules of FindFirstFile, and a many-star pattern that must finish quickly on a 4000-character
 * name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/SearchPattern.h"

namespace {

struct PatternCase {
  const char* pattern;
  std::vector<std::string> match;
  std::vector<std::string> no_match;
};

TEST(SearchPattern, MatchesLongNamesAsFindFirstFile) {
  const std::vector<PatternCase> cases = {
      {"*.exe", {"a.exe", "A.EXE", "x.Exe", "a.b.exe", ".exe", "a..exe"},
       {"a.exex", "a.exe~", "aexe", "a.ex", "a.exe.txt", "exe"}},
      {"*.*", {"a", "a.b", ".", "..", "noext", ".hidden", "a.b.c"}, {}},
      {"*", {"a", ".", "..", "a.b"}, {}},
      {"*.", {"abc", "."}, {"a.txt", "a.b.c"}},
      {"a?c", {"abc", "aXc"}, {"ac", "abbc", "a.c"}},
      {"a?", {"ab", "a"}, {"abc"}},
      {"a??.txt", {"abc.txt", "a.txt", "ab.txt"}, {"abcd.txt"}},
      {"*.?", {"a.b", "a.", "a"}, {"a.bc"}},
      {"a.*", {"a.b", "a", "a.b.c", "A.TXT"}, {"ab", "b.a"}},
      {"*e*", {"exe", "de", "E"}, {"abc"}},
      {"VKT.dat", {"vkt.DAT", "VKT.dat"}, {"VKT.dat2", "VKT"}},
      {"\xC9t\xE9", {"\xC9t\xE9"}, {"\xE9t\xE9"}},
  };
  // SCOPED_TRACE labels each failure with its pattern, and "<< name" with the name that failed.
  for (const PatternCase& c : cases) {
    SCOPED_TRACE(c.pattern);
    for (const std::string& name : c.match) EXPECT_TRUE(engine::MatchesSearchPattern(c.pattern, name)) << name;
    for (const std::string& name : c.no_match) EXPECT_FALSE(engine::MatchesSearchPattern(c.pattern, name)) << name;
  }
}

TEST(SearchPattern, LongNamesStayFast) {
  // Memoised: a pathological pattern must not take exponential time.
  const std::string name(4000, 'a');
  EXPECT_FALSE(engine::MatchesSearchPattern("*a*a*a*a*a*a*a*a*a*b", name));
}

}  // namespace
