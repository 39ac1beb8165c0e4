// The small pure parts of vkt-scan: exclusion globs, JSON text, the bytes
// that --explain shows, the progress text, and option errors.
#include <gtest/gtest.h>

#include <chrono>

#include <set>
#include <sstream>
#include <string>
#include <vector>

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

// Every distinct name gives a distinct string, from which the exact name is
// read back: bytes that are not UTF-8 as \uDCxx (Linux names, library
// entries), lone surrogates of Windows names as their own escape.
TEST(CliJson, EveryNameGivesItsOwnStringWhateverTheBytes) {
  using cli::NameEncoding;
  struct Case {
    std::string name;
    std::string bytes;  // NameEncoding::kBytes
    std::string wtf8;   // NameEncoding::kWtf8
  };
  const Case cases[] = {
      {"plain", "\"plain\"", "\"plain\""},
      {"q\"b\\s", "\"q\\\"b\\\\s\"", "\"q\\\"b\\\\s\""},
      {std::string("a\x01\n\x7f\0", 5), "\"a\\u0001\\u000A\\u007F\\u0000\"", "\"a\\u0001\\u000A\\u007F\\u0000\""},
      // C1 controls and the separators some readers take for line breaks.
      {"\xC2\x85|\xE2\x80\xA8|\xE2\x80\xA9", "\"\\u0085|\\u2028|\\u2029\"", "\"\\u0085|\\u2028|\\u2029\""},
      {"\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80", "\"\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80\"",
       "\"\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80\""},  // UTF-8 kept
      {"lat\xE9.exe", "\"lat\\uDCE9.exe\"", "\"lat\\uDCE9.exe\""},  // a code-page byte
      {"x\xE2\x82", "\"x\\uDCE2\\uDC82\"", "\"x\\uDCE2\\uDC82\""},  // a cut sequence
      {"\xC0\xAF|\xF4\x90\x80\x80|\xFF", "\"\\uDCC0\\uDCAF|\\uDCF4\\uDC90\\uDC80\\uDC80|\\uDCFF\"",
       "\"\\uDCC0\\uDCAF|\\uDCF4\\uDC90\\uDC80\\uDC80|\\uDCFF\""},  // overlong, above U+10FFFF, never UTF-8
      // Lone surrogates: stray bytes on Linux, characters of a Windows name.
      {"\xED\xA0\x80", "\"\\uDCED\\uDCA0\\uDC80\"", "\"\\uD800\""},
      {"a\xED\xBF\xBF", "\"a\\uDCED\\uDCBF\\uDCBF\"", "\"a\\uDFFF\""},
      {"\xED\xB0\x80\xED\xA0\x80", "\"\\uDCED\\uDCB0\\uDC80\\uDCED\\uDCA0\\uDC80\"", "\"\\uDC00\\uD800\""},
      // A pair written as two three-byte sequences is no WTF-8: it must not
      // read back as the four-byte character U+10000.
      {"\xED\xA0\x80\xED\xB0\x80", "\"\\uDCED\\uDCA0\\uDC80\\uDCED\\uDCB0\\uDC80\"",
       "\"\\uDCED\\uDCA0\\uDC80\\uDCED\\uDCB0\\uDC80\""},
      {"\xF0\x90\x80\x80", "\"\xF0\x90\x80\x80\"", "\"\xF0\x90\x80\x80\""},
      // Nor may a lone high surrogate and a stray byte read back as a pair:
      // a text that is no WTF-8 is written as bytes.
      {"\xED\xA0\x80\xED\xA0\x80\xFF", "\"\\uDCED\\uDCA0\\uDC80\\uDCED\\uDCA0\\uDC80\\uDCFF\"",
       "\"\\uDCED\\uDCA0\\uDC80\\uDCED\\uDCA0\\uDC80\\uDCFF\""},
  };
  std::set<std::string> bytes, wtf8;
  for (const Case& c : cases) {
    EXPECT_EQ(cli::JsonString(c.name, NameEncoding::kBytes), c.bytes) << c.bytes;
    EXPECT_EQ(cli::JsonString(c.name, NameEncoding::kWtf8), c.wtf8) << c.wtf8;
    bytes.insert(c.bytes);
    wtf8.insert(c.wtf8);
  }
  EXPECT_EQ(bytes.size(), std::size(cases));
  EXPECT_EQ(wtf8.size(), std::size(cases));
  // The one collision that used to be: a code-page byte and its character.
  EXPECT_NE(cli::JsonString("lat\xE9", NameEncoding::kBytes), cli::JsonString("lat\xC3\xA9", NameEncoding::kBytes));
}

// One name, one line: control characters and stray bytes become \xHH,
// nothing else changes.
TEST(CliPrintable, NamesNeverBreakOrRewriteALine) {
  struct Case {
    std::string name;
    std::string shown;
  };
  const Case cases[] = {
      {"C:\\Users\\Anna\\x.exe", "C:\\Users\\Anna\\x.exe"},  // a Windows path as it is
      {"a.exe: Trojan.Test FOUND\nother.exe", "a.exe: Trojan.Test FOUND\\x0Aother.exe"},
      {"\x1B]0;owned\x07\x1B[2J\r.exe", "\\x1B]0;owned\\x07\\x1B[2J\\x0D.exe"},
      {std::string("nul\0\t\x7F", 6), "nul\\x00\\x09\\x7F"},
      {"\xC2\x85|\xC2\x9B" "2J|\xC2\x9F", "\\x85|\\x9B2J|\\x9F"},  // C1 controls: their code points
      {"\xC2\xA0|\xC3\xA9|\xE2\x80\x8A|\xD8\xA8|\xF0\x9F\x98\x80",
       "\xC2\xA0|\xC3\xA9|\xE2\x80\x8A|\xD8\xA8|\xF0\x9F\x98\x80"},  // other characters kept
      // What reorders or hides text: each byte. "\u202Egpj.exe" would show as "exe.jpg".
      {"\xE2\x80\xAEgpj.exe", "\\xE2\\x80\\xAEgpj.exe"},
      {"\xD8\x9C|\xE2\x80\x8B|\xE2\x80\x8F|\xE2\x80\xA8|\xE2\x81\xA0|\xE2\x81\xA4|\xE2\x81\xA6|\xE2\x81\xA9|\xEF\xBB\xBF",
       "\\xD8\\x9C|\\xE2\\x80\\x8B|\\xE2\\x80\\x8F|\\xE2\\x80\\xA8|\\xE2\\x81\\xA0|\\xE2\\x81\\xA4|"
       "\\xE2\\x81\\xA6|\\xE2\\x81\\xA9|\\xEF\\xBB\\xBF"},
      {"\xE2\x81\xA5|\xE2\x80\x8A|\xE2\x80\xAF", "\xE2\x81\xA5|\xE2\x80\x8A|\xE2\x80\xAF"},  // the neighbours kept
      {"lat\xE9.exe", "lat\\xE9.exe"},
      {"\xED\xA0\x80|\xC0\xAF|x\xE2\x82", "\\xED\\xA0\\x80|\\xC0\\xAF|x\\xE2\\x82"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cli::PrintableName(c.name), c.shown);
    EXPECT_EQ(cli::PrintableName(c.shown), c.shown);  // written twice, escaped once
  }
  // The tail of a long name is cut between escapes, never inside one.
  EXPECT_EQ(cli::PrintableTail("/a/\x1B\x1Bxyz", 7), "\\x1Bxyz");
  EXPECT_EQ(cli::PrintableTail("/a/\x1B\x1Bxyz", 6), "xyz");
  EXPECT_EQ(cli::PrintableTail("\xC3\xA9\xC3\xA9", 3), "\xC3\xA9");
}

// The text lines of findings, with every name of them escaped.
TEST(CliFormats, TextLinesEscapeEveryName) {
  cli::ScanRequest request;
  request.explain = true;
  request.remove = true;
  const auto text = cli::MakeFormatter(request);
  cli::FileFinding file;
  file.path = "/x/a.exe: T FOUND\n/x/b.exe";
  file.entry = "Bad\x1B[2J";
  file.number = 2;
  file.offset = 7;
  file.bytes = "AB";
  file.action = cli::Action::kFailed;
  file.reason = "no\rway";
  EXPECT_EQ(text->File(file),
            "/x/a.exe: T FOUND\\x0A/x/b.exe: Bad\\x1B[2J FOUND\n"
            "  entry 2, offset 7, bytes 4142\n"
            "/x/a.exe: T FOUND\\x0A/x/b.exe: Not removed (no\\x0Dway).\n");
  cli::ProcessFinding process;
  process.id = 42;
  process.image = "ev\xE9l\n.exe";
  process.entry = "E";
  process.action = cli::Action::kFailed;
  process.reason = "still\nrunning";
  EXPECT_EQ(text->Process(process),
            "42 ev\\xE9l\\x0A.exe: E FOUND\n42 ev\\xE9l\\x0A.exe: Not killed (still\\x0Arunning).\n");

  request.format = cli::OutputFormat::kJsonLines;
  const auto json = cli::MakeFormatter(request);
  EXPECT_EQ(json->Process(process), "{\"pid\": 42, \"image\": " + cli::JsonString(process.image, cli::kSystemNames) +
                                        ", \"entry\": \"E\", \"number\": 0, \"action\": \"failed\", \"reason\": "
                                        "\"still\\u000Arunning\"}\n");
  // Entry names are code-page bytes on every system.
  file.entry = "Tro\xEF\xA0\x80\xED\xA0\x80";
  EXPECT_NE(json->File(file).find("\"entry\": \"Tro\xEF\xA0\x80\\uDCED\\uDCA0\\uDC80\""), std::string::npos)
      << json->File(file);
}

// The summary lines in their order: "Moved" only with --move,
// "Killed" only with --processes; the JSON summary has every field.
TEST(CliFormats, SummaryLinesInTheirOrder) {
  cli::Counts counts;
  counts.files = 9;
  counts.found = 2;
  counts.findings = 3;
  counts.removed = 1;
  counts.moved = 4;
  counts.killed = 5;
  counts.skipped = 6;
  counts.errors = 7;
  struct Case {
    bool move, processes;
    std::string text;
  };
  const Case cases[] = {
      {false, false, "\nScanned files: 9\nFound: 2\nRemoved: 1\nSkipped: 6\nErrors: 7\nTime: 1.250 s\n"},
      {false, true, "\nScanned files: 9\nFound: 2\nRemoved: 1\nKilled: 5\nSkipped: 6\nErrors: 7\nTime: 1.250 s\n"},
      {true, false, "\nScanned files: 9\nFound: 2\nRemoved: 1\nMoved: 4\nSkipped: 6\nErrors: 7\nTime: 1.250 s\n"},
      {true, true,
       "\nScanned files: 9\nFound: 2\nRemoved: 1\nMoved: 4\nKilled: 5\nSkipped: 6\nErrors: 7\nTime: 1.250 s\n"},
  };
  for (const Case& c : cases) {
    cli::ScanRequest request;
    request.move_to = c.move ? "/q" : "";
    request.processes = c.processes;
    EXPECT_EQ(cli::MakeFormatter(request)->Summary(counts, 1.25), c.text);
    request.format = cli::OutputFormat::kJsonLines;
    EXPECT_EQ(cli::MakeFormatter(request)->Summary(counts, 1.25),
              "{\"summary\": {\"files\": 9, \"found\": 2, \"findings\": 3, \"removed\": 1, \"moved\": 4, "
              "\"killed\": 5, \"skipped\": 6, \"errors\": 7, \"seconds\": 1.250}}\n");
  }
}

// Errors, library tags and the log's own lines in both forms.
TEST(CliFormats, ErrorsLibrariesAndLogLines) {
  cli::ScanRequest request;
  const auto text = cli::MakeFormatter(request);
  request.format = cli::OutputFormat::kJsonLines;
  const auto json = cli::MakeFormatter(request);
  EXPECT_EQ(text->Error("/x/a\n.exe", "Permission denied"), "");  // standard error says it
  EXPECT_EQ(json->Error("/x/a\n.exe", "Permission denied"),
            "{\"path\": \"/x/a\\u000A.exe\", \"error\": \"Permission denied\"}\n");
  EXPECT_EQ(json->Error("", "cannot list the running processes"),
            "{\"error\": \"cannot list the running processes\"}\n");

  cli::FileFinding file;
  file.path = "/x/a.exe";
  file.entry = "Trojan B";
  file.number = 2;
  file.bytes = "BETA";
  EXPECT_EQ(text->File(file), "/x/a.exe: Trojan B FOUND\n");
  EXPECT_EQ(json->File(file).find("library"), std::string::npos);
  file.library = "/libs/B\x01.dat";
  file.library_name = "B\x01.dat";
  EXPECT_EQ(text->File(file), "/x/a.exe: Trojan B FOUND (B\\x01.dat)\n");
  EXPECT_EQ(json->File(file),
            "{\"path\": \"/x/a.exe\", \"entry\": \"Trojan B\", \"number\": 2, \"library\": \"/libs/B\\u0001.dat\", "
            "\"offset\": 0, \"bytes\": \"42455441\", \"action\": \"found\"}\n");
  cli::ProcessFinding process;
  process.id = 7;
  process.image = "bd.exe";
  process.entry = "Back Door";
  process.number = 1;
  process.library = "/libs/A.dat";
  process.library_name = "A.dat";
  EXPECT_EQ(text->Process(process), "7 bd.exe: Back Door FOUND (A.dat)\n");
  EXPECT_EQ(json->Process(process), "{\"pid\": 7, \"image\": \"bd.exe\", \"entry\": \"Back Door\", \"number\": 1, "
                                    "\"library\": \"/libs/A.dat\", \"action\": \"found\"}\n");
  EXPECT_EQ(cli::FileNameOf("/libs/B.dat", '/'), "B.dat");
  EXPECT_EQ(cli::FileNameOf("C:\\libs/x\\B.dat", '\\'), "B.dat");
  EXPECT_EQ(cli::FileNameOf("odd\\name.dat", '/'), "odd\\name.dat");  // a Linux name may hold '\'
  EXPECT_EQ(cli::FileNameOf("B.dat", '/'), "B.dat");

  const std::vector<std::string> args = {"--log", "my log.txt", "-q", "say \"hi\"\n"};
  EXPECT_EQ(text->LogStart("2003-05-17T14:03:09Z", args),
            "vkt-scan started 2003-05-17T14:03:09Z: vkt-scan --log \"my log.txt\" -q \"say \\\"hi\\\"\\x0A\"\n");
  EXPECT_EQ(json->LogStart("2003-05-17T14:03:09Z", args),
            "{\"start\": {\"time\": \"2003-05-17T14:03:09Z\", \"command\": [\"vkt-scan\", \"--log\", "
            "\"my log.txt\", \"-q\", \"say \\\"hi\\\"\\u000A\"]}}\n");
  EXPECT_EQ(text->LogNote(true, "the library x is damaged"), "");
  EXPECT_EQ(json->LogNote(true, "the library x is damaged"), "{\"warning\": \"the library x is damaged\"}\n");
  EXPECT_EQ(json->LogNote(false, "no PATH"), "{\"error\": \"no PATH\"}\n");
  EXPECT_EQ(json->NotStarted("cannot watch folders: no", ""), "{\"error\": \"cannot watch folders: no\"}\n");
  EXPECT_EQ(text->NotStarted("cannot watch folders: no", "x"), "");

  using namespace std::chrono;
  EXPECT_EQ(cli::UtcTime(system_clock::time_point(seconds(1053180189))), "2003-05-17T14:03:09Z");
  EXPECT_EQ(cli::UtcTime(system_clock::time_point(seconds(951782400) + milliseconds(999))), "2000-02-29T00:00:00Z");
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
  // A folder's name cannot break the line or write to the terminal.
  EXPECT_EQ(cli::ProgressText(1, 0, "/t/\x1B[2J\n/", 79), "Files: 1  Found: 0  /t/\\x1B[2J\\x0A/");
  EXPECT_EQ(cli::ProgressText(1, 0, "/" + std::string(40, 'a') + "\x1B\x1B/", 28),
            "Files: 1  Found: 0  ...\\x1B/");
}

TEST(CliConsole, ProgressLineShowsOnlyOnATerminalAndNeverRunsIntoOtherLines) {
  std::ostringstream out, err;
  cli::Console screen(out, err, true, true);
  screen.Progress("Files: 10");
  screen.Progress("Files: 9");  // shorter: the old tail is blanked
  screen.Out("a.exe: T FOUND\n");
  screen.Error("b\n.exe", "Permission denied");
  screen.Progress("Files: 11");
  screen.EndProgress();
  EXPECT_EQ(err.str(),
            "\rFiles: 10\rFiles: 9 \rFiles: 9\r        \rvkt-scan: b\\x0A.exe: Permission denied\n"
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
      {{"--\x1B[2J\n", "x"}, "unknown option --\\x1B[2J\\x0A"},
      {{"--jobs", "\r1", "x"}, "option --jobs needs a number from 1 to 256, not '\\x0D1'"},
      // An empty PATH is an unset variable, never "here" or "everything".
      {{""}, "argument 1 is an empty PATH"},
      {{"--remove", "/a", "", "/b"}, "argument 3 is an empty PATH"},
      {{"--processes", "--", ""}, "argument 3 is an empty PATH"},
      // The options of the peers' users.
      {{"--log"}, "option --log needs a value"},
      {{"--log=", "x"}, "option --log needs a file name"},
      {{"-l", "a", "--log", "b", "x"}, "option --log may be given once"},
      {{"--file-list="}, "option --file-list needs a file name"},
      {{"-f"}, "option -f needs a value"},
      {{"--null", "x"}, "option --null needs --file-list"},
      {{"--library="}, "option --library needs a file name"},
      {{"--file-list", "-", "-"},
       "standard input serves one purpose per run: not both '--file-list -' and the PATH '-'"},
      {{"-f-", "x", "--", "-"}, "standard input serves one purpose per run: not both '--file-list -' and the PATH '-'"},
      {{"-f", "-", "--file-list=-"}, "standard input serves one purpose per run: '--file-list -' is given twice"},
      {{"--one-file-system=yes", "x"}, "option --one-file-system takes no value"},
      {{"-j", "0", "x"}, "option -j needs a number from 1 to 256, not '0'"},
      {{"-j300", "x"}, "option -j needs a number from 1 to 256, not '300'"},
      {{"-qX", "x"}, "unknown option -qX"},
      {{"-x", "x"}, "unknown option -x"},
      {{"-\xC3\xA9", "x"}, "unknown option -\xC3\xA9"},
      {{"--null"}, "option --null needs --file-list"},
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

// Each short option means what its long form means; a value may follow it
// as the next argument or at once.
TEST(CliCommandLine, ShortOptionsAreTheLongOnes) {
  using Action = cli::ParsedCommandLine::Action;
  EXPECT_EQ(cli::ParseCommandLine({"-V"}).action, Action::kVersion);
  EXPECT_EQ(cli::ParseCommandLine({"-h"}).action, Action::kHelp);
  const cli::ParsedCommandLine parsed =
      cli::ParseCommandLine({"-q", "-j", "3", "-l", "scan.log", "-f", "list.txt", "-flist2", "x"});
  ASSERT_EQ(parsed.action, Action::kScan) << parsed.error;
  EXPECT_FALSE(parsed.request.summary);
  EXPECT_EQ(parsed.request.jobs, 3);
  EXPECT_EQ(parsed.request.log, "scan.log");
  EXPECT_EQ(parsed.request.file_lists, (std::vector<std::string>{"list.txt", "list2"}));
  EXPECT_EQ(cli::ParseCommandLine({"-j7", "x"}).request.jobs, 7);
  const cli::ParsedCommandLine lists_only = cli::ParseCommandLine({"--null", "--file-list=-", "--one-file-system"});
  ASSERT_EQ(lists_only.action, Action::kScan) << lists_only.error;
  EXPECT_TRUE(lists_only.request.null_separated);
  EXPECT_TRUE(lists_only.request.one_file_system);
  EXPECT_TRUE(lists_only.request.paths.empty());
  // "-" in a list and as a PATH are two uses of standard input; "-" as two
  // PATHs is one.
  EXPECT_EQ(cli::ParseCommandLine({"-", "-"}).action, Action::kScan);
  const cli::ParsedCommandLine libraries =
      cli::ParseCommandLine({"--library", "A.dat", "--library=B.dat", "x"});
  EXPECT_EQ(libraries.request.libraries, (std::vector<std::string>{"A.dat", "B.dat"}));
}

}  // namespace
