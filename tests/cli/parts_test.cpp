// The small pure parts of vkt-scan: exclusion globs, JSON text, the bytes
// that --explain shows, the progress text, and option errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sstream>

#include "cli/CommandLine.h"
#include "cli/Console.h"
#include "cli/Finding.h"
#include "engine/SignatureCheck.h"
#include "cli/Formats.h"
#include "cli/PathFilter.h"
#include "cli/Progress.h"

namespace {

TEST(CliPathFilter, GlobsMatchNamesOrWholePaths) {
  struct Case {
    std::vector<std::string> globs;
    std::string path;
    bool ignore_case;
    bool excluded;
  };
  const Case cases[] = {
      {{"*.tmp"}, "/x/y/a.tmp", false, true},
      {{"*.tmp"}, "/x/a.tmp/b.exe", false, false},   // a name glob looks at the last name only
      {{"skip"}, "/x/skip/", false, true},            // a folder, given with its separator
      {{"skip"}, "/x/skipper/", false, false},
      {{"*/cache/*"}, "/x/cache/a.exe", false, true},
      {{"*/cache/*"}, "/x/cache", false, false},
      {{"a?c.exe"}, "/abc.exe", false, true},
      {{"a?c.exe"}, "/ac.exe", false, false},
      {{"*.EXE"}, "/a.exe", false, false},
      {{"*.EXE"}, "C:\\a.exe", true, true},
      {{"*/Temp/*"}, "C:\\Users\\Temp\\x.exe", true, true},  // '/' typed for the system's '\'
      {{"nope", "*b*"}, "/abc", false, true},
      {{"**"}, "/", false, true},
  };
  for (const Case& c : cases) {
    const cli::PathFilter filter(c.globs, c.ignore_case ? '\\' : '/', c.ignore_case);
    EXPECT_EQ(filter.Excludes(c.path), c.excluded) << c.globs.back() << " on " << c.path;
  }
}

TEST(CliJson, StringsStayValidJsonWhateverTheBytes) {
  EXPECT_EQ(cli::JsonString("plain"), "\"plain\"");
  EXPECT_EQ(cli::JsonString("q\"b\\s"), "\"q\\\"b\\\\s\"");
  EXPECT_EQ(cli::JsonString(std::string("a\x01\n\x7f", 4)), "\"a\\u0001\\u000A\\u007F\"");
  EXPECT_EQ(cli::JsonString("\xC3\xA9t\xC3\xA9"), "\"\xC3\xA9t\xC3\xA9\"");  // UTF-8 kept
  // A code-page byte, a lone surrogate (as Windows names may hold) and a cut sequence.
  EXPECT_EQ(cli::JsonString("\xE9"), "\"\\u00E9\"");
  EXPECT_EQ(cli::JsonString("\xED\xA0\x80"), "\"\\u00ED\\u00A0\\u0080\"");
  EXPECT_EQ(cli::JsonString("x\xE2\x82"), "\"x\\u00E2\\u0082\"");
}

TEST(CliExplain, MatchedBytesIncludeTheNulOnlyWhenTheEntryReadsIt) {
  struct Case {
    std::string signature;
    std::int16_t read_length;
    std::string bytes;
    bool can_match;
  };
  const Case cases[] = {
      {"ABC", 4, std::string("ABC\0", 4), true},
      {"ABC", 8, std::string("ABC\0", 4), true},
      {"ABC", 3, "ABC", true},
      {"ABC", 2, "ABC", false},
      {"ABC", 20, std::string("ABC\0", 4), true},  // the check reads at most 8
      {"", 4, std::string("\0", 1), false},
  };
  for (const Case& c : cases) {
    engine::HackerEntry entry;
    entry.Signature = c.signature;
    entry.ReadLength = c.read_length;
    EXPECT_EQ(engine::MatchedBytes(entry), c.bytes) << c.signature << "/" << c.read_length;
    EXPECT_EQ(engine::CanMatch(entry), c.can_match) << c.signature << "/" << c.read_length;
  }
  EXPECT_EQ(cli::Hex(std::string("AZ\0\xff", 4)), "415A00FF");
}

TEST(CliProgress, LongFoldersAreCutAtTheirStart) {
  EXPECT_EQ(cli::ProgressText(12, 3, "/data/", 79), "Files: 12  Found: 3  /data/");
  const std::string line = cli::ProgressText(5, 0, "/a/" + std::string(100, 'x') + "/end/", 40);
  EXPECT_EQ(line, "Files: 5  Found: 0  ...xxxxxxxxxxxx/end/");
  EXPECT_EQ(line.size(), 40u);
  // Never a broken UTF-8 sequence at the cut.
  const std::string accents = cli::ProgressText(1, 0, "/" + std::string(40, 'a') + "\xC3\xA9\xC3\xA9/", 26);
  EXPECT_EQ(accents, "Files: 1  Found: 0  ...\xC3\xA9/");
}

TEST(CliConsole, ProgressLineShowsOnlyOnATerminalAndNeverRunsIntoOtherLines) {
  std::ostringstream out, err;
  cli::Console screen(out, err, true, true);
  screen.Progress("Files: 10");
  screen.Progress("Files: 9");  // shorter: the old tail is blanked
  screen.Out("a.exe: T FOUND\n");
  screen.Error("b.exe", "Permission denied");
  screen.Progress("Files: 11");
  screen.EndProgress();
  EXPECT_EQ(err.str(),
            "\rFiles: 10\rFiles: 9 \rFiles: 9\r        \rvkt-scan: b.exe: Permission denied\n"
            "\rFiles: 11\r         \r");
  EXPECT_EQ(out.str(), "a.exe: T FOUND\n");

  // Findings going to a file leave the line where it is.
  std::ostringstream file, err2;
  cli::Console redirected(file, err2, true, false);
  redirected.Progress("Files: 1");
  redirected.Out("x\n");
  EXPECT_EQ(err2.str(), "\rFiles: 1");

  std::ostringstream out3, pipe;
  cli::Console piped(out3, pipe, false);
  piped.Progress("Files: 1");
  piped.EndProgress();
  EXPECT_EQ(pipe.str(), "");
}

TEST(CliCommandLine, BadArgumentsSayWhatIsWrong) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {{}, "no PATH to scan"},
      {{"--frobnicate", "x"}, "unknown option --frobnicate"},
      {{"x", "--jobs"}, "option --jobs needs a value"},
      {{"--jobs", "0", "x"}, "option --jobs needs a number from 1 to 256, not '0'"},
      {{"--jobs=2x", "x"}, "option --jobs needs a number from 1 to 256, not '2x'"},
      {{"--remove=yes", "x"}, "option --remove takes no value"},
      {{"--kill", "x"}, "option --kill needs --processes"},
  };
  for (const Case& c : cases) {
    const cli::ParsedCommandLine parsed = cli::ParseCommandLine(c.args);
    EXPECT_EQ(parsed.action, cli::ParsedCommandLine::Action::kError) << c.error;
    EXPECT_EQ(parsed.error, c.error);
  }
  const cli::ParsedCommandLine parsed =
      cli::ParseCommandLine({"--jobs=3", "--exclude", "a", "--exclude=b", "--", "--remove"});
  ASSERT_EQ(parsed.action, cli::ParsedCommandLine::Action::kScan);
  EXPECT_EQ(parsed.request.jobs, 3);
  EXPECT_EQ(parsed.request.excludes, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(parsed.request.paths, (std::vector<std::string>{"--remove"}));
  EXPECT_FALSE(parsed.request.remove);
}

}  // namespace
