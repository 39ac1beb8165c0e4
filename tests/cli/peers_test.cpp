// vkt-scan as scripts that drive other command-line scanners use it:
// honest exit codes, one bad PATH among good ones, counts that mean what
// theirs mean, errors in JSON, damaged and several libraries, a log, PATHs
// from lists, staying on one file system, short options, and a help that
// shows every option. Runs of the real program over real trees, in tables.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/Run.h"
#include "cli/ScanProgram.h"
#include "fakes/FakeOs.h"
#include "fakes/LibraryRecord.h"
#include "fakes/Permissions.h"
#include "fakes/RealFiles.h"
#include "fakes/MemoryFileSystem.h"
#include "os/posix/PosixFileSystem.h"
#include "os/posix/PosixProcesses.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kHit = "MZ TROJ";  // "TROJ" at offset 3: Trojan A

using fakes::Read;
using fakes::Write;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// What a run of the real program gave.
struct Ran {
  int code = -1;
  std::string out, err;

  // The lines before the summary's blank line.
  std::vector<std::string> Findings() const {
    std::vector<std::string> lines = Lines(out);
    return {lines.begin(), std::find(lines.begin(), lines.end(), "")};
  }
  // The summary's lines, each "Name: N", the time's left out once checked.
  std::vector<std::string> Summary() const {
    std::vector<std::string> lines = Lines(out);
    auto blank = std::find(lines.begin(), lines.end(), "");
    if (blank == lines.end()) return {};
    std::vector<std::string> summary(blank + 1, lines.end());
    EXPECT_FALSE(summary.empty());
    if (summary.empty()) return {};
    EXPECT_TRUE(std::regex_match(summary.back(), std::regex(R"(Time: \d+\.\d{3} s)"))) << summary.back();
    summary.pop_back();
    return summary;
  }
  // One number of the summary.
  long long Count(const std::string& name) const {
    for (const std::string& line : Summary())
      if (line.rfind(name + ": ", 0) == 0) return std::stoll(line.substr(name.size() + 2));
    ADD_FAILURE() << "no " << name << " in " << out;
    return -1;
  }
};

// The summary lines of a run without --processes or --move.
std::vector<std::string> SummaryOf(long long files, long long found, long long removed, long long skipped,
                                   long long errors) {
  return {"Scanned files: " + std::to_string(files), "Found: " + std::to_string(found),
          "Removed: " + std::to_string(removed), "Skipped: " + std::to_string(skipped),
          "Errors: " + std::to_string(errors)};
}

class PeersTest : public ::testing::Test {
 protected:
  PeersTest() {
    base_ = fakes::FreshFolder("vkt-peers");
    library_ = (base_ / "VKT.dat").string();
    std::ofstream(library_, std::ios::binary) << fakes::LibraryRecord({{"Trojan A", "ta.exe", "TROJ", 4, 3}});
  }
  ~PeersTest() override {
    // `rm` copes with paths longer than the system's limit; remove_all does not.
    const std::string command = "rm -rf '" + base_.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }

  fs::path At(const std::string& relative) const { return base_ / relative; }

  // The real program in the test's folder, standard input from `input`,
  // the library given first unless `library` is false; ended after 20 s.
  // `wrapper`, when given, runs first and is handed the program and its
  // arguments.
  Ran Program(std::vector<std::string> args, const std::string& input = "", bool library = true,
              const std::vector<std::string>& wrapper = {}) {
    if (library) args.insert(args.begin(), {"--library", library_});
    const fs::path in = base_ / ".in", out = base_ / ".out", err = base_ / ".err";
    Write(in, input);
    std::vector<std::string> argv = wrapper;
    argv.insert(argv.end(), {"timeout", "20", fakes::ScanProgram()});
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t child = ::fork();
    if (child == 0) {
      if (::chdir(base_.c_str()) != 0) ::_exit(126);
      if (bound_by_permissions_) fakes::DropPermissionOverrideForGood();
      const int fds[3] = {::open(in.c_str(), O_RDONLY), ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644),
                          ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)};
      for (int k = 0; k < 3; ++k) ::dup2(fds[k], k);
      std::vector<char*> pointers;
      for (std::string& arg : argv) pointers.push_back(arg.data());
      pointers.push_back(nullptr);
      ::execvp(pointers[0], pointers.data());
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Read(out), Read(err)};
  }

  // A folder that its parent lists but that cannot be listed itself, with
  // a hit inside that is never reached: no permissions, and the program is
  // run without root's right to pass them. Returns its path relative to the
  // base, as the walk shows it.
  std::string MakeUnlistableFolder(const std::string& relative) {
    const std::string shown = relative + "/closed/";
    Write(At(shown + "deep.exe"), kHit);
    EXPECT_EQ(::chmod(At(shown).c_str(), 0), 0);
    bound_by_permissions_ = true;
    return shown;
  }

  fs::path base_;
  std::string library_;
  bool bound_by_permissions_ = false;  // the program runs without root's right to pass permissions
};

// 1: found (1) takes precedence; otherwise anything not checked as asked
// (2); otherwise 0. Skipped entries are no errors.
TEST_F(PeersTest, ExitCodesOverFoundAndErrors) {
  Write(At("hit.exe"), kHit);
  Write(At("clean.exe"), "MZ clean");
  Write(At("tree/hit.exe"), kHit);
  Write(At("tree/clean.exe"), "MZ clean");
  ASSERT_EQ(::mkfifo(At("pipe.exe").c_str(), 0644), 0);
  Write(At("odd/notes.txt"), "text");
  ASSERT_EQ(::mkfifo(At("odd/fifo").c_str(), 0644), 0);
  fs::create_symlink("notes.txt", At("odd/link.exe"));
  MakeUnlistableFolder("deep");

  struct Case {
    std::string what;
    std::vector<std::string> args;
    int code;
    long long found, skipped, errors;  // -1: no summary (the run did not start)
  };
  const Case cases[] = {
      {"neither: a clean file", {"clean.exe"}, 0, 0, 0, 0},
      {"neither: only entries to skip", {"--all-files", "odd"}, 0, 0, 2, 0},
      {"found: a named file", {"hit.exe"}, 1, 1, 0, 0},
      {"found: in a walk", {"tree"}, 1, 1, 0, 0},
      {"error: a missing PATH", {"missing.exe"}, 2, 0, 0, 1},
      {"error: a named pipe", {"pipe.exe"}, 2, 0, 0, 1},
      {"error: a folder in a walk that cannot be listed", {"deep"}, 2, 0, 0, 1},
      {"error: a missing PATH besides a clean one", {"clean.exe", "missing.exe"}, 2, 0, 0, 1},
      {"both: a missing PATH and a hit", {"missing.exe", "hit.exe"}, 1, 1, 0, 1},
      {"both: a walk with a hit and one that cannot be listed", {"tree", "deep"}, 1, 1, 0, 1},
      {"both, in JSON", {"--json", "missing.exe", "hit.exe"}, 1, -1, -1, -1},
      {"a bad option", {"--bogus", "hit.exe"}, 2, -1, -1, -1},
      {"an unusable library", {"--library", "nowhere.dat", "hit.exe"}, 2, -1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Ran run = Program(c.args);
    EXPECT_EQ(run.code, c.code) << run.out << run.err;
    if (c.found < 0) continue;
    EXPECT_EQ(run.Count("Found"), c.found);
    EXPECT_EQ(run.Count("Skipped"), c.skipped);
    EXPECT_EQ(run.Count("Errors"), c.errors);
    EXPECT_EQ(Lines(run.err).size(), static_cast<std::size_t>(c.errors)) << run.err;
  }
}

TEST_F(PeersTest, OneBadPathDoesNotStopTheOthers) {
  Write(At("hit.exe"), kHit);
  Write(At("tree/hit.exe"), kHit);
  Write(At("tree/clean.exe"), "MZ clean");
  Write(At("x.exe/inner.exe"), kHit);  // a folder named like a program is a folder
  ASSERT_EQ(::mkfifo(At("pipe.exe").c_str(), 0644), 0);

  const Ran text = Program({"--jobs", "1", "missing.exe", "hit.exe", "pipe.exe", "tree", "x.exe"});
  EXPECT_EQ(text.code, 1);
  EXPECT_EQ(text.err, "vkt-scan: missing.exe: No such file or directory\nvkt-scan: pipe.exe: not a regular file\n");
  EXPECT_EQ(text.Findings(), (std::vector<std::string>{"hit.exe: Trojan A FOUND", "tree/hit.exe: Trojan A FOUND",
                                                       "x.exe/inner.exe: Trojan A FOUND"}));
  EXPECT_EQ(text.Summary(), SummaryOf(4, 3, 0, 0, 2));

  // In JSON each error is a line of its own, where it happened.
  const Ran json = Program({"--json", "--jobs", "1", "missing.exe", "hit.exe", "pipe.exe"});
  EXPECT_EQ(json.code, 1);
  const std::vector<std::string> lines = Lines(json.out);
  ASSERT_EQ(lines.size(), 4u) << json.out;
  EXPECT_EQ(lines[0], R"({"path": "missing.exe", "error": "No such file or directory"})");
  EXPECT_EQ(lines[1].rfind(R"({"path": "hit.exe", "entry": "Trojan A")", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2], R"({"path": "pipe.exe", "error": "not a regular file"})");
  EXPECT_NE(lines[3].find(R"("errors": 2)"), std::string::npos) << lines[3];

  // What still stops everything before any file is touched.
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case stops[] = {
      {{"--remove", "hit.exe", "--bogus"}, "vkt-scan: unknown option --bogus\nusage: vkt-scan [OPTIONS] PATH...\n"},
      {{"--remove", "hit.exe", ""}, "vkt-scan: argument 5 is an empty PATH\nusage: vkt-scan [OPTIONS] PATH...\n"},
      {{"--remove", "--library", "nowhere.dat", "hit.exe"},
       "vkt-scan: cannot read the library nowhere.dat: No such file or directory\n"},
  };
  for (const Case& c : stops) {
    SCOPED_TRACE(c.err);
    const Ran run = Program(c.args);
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(Read(At("hit.exe")), kHit);
  }
}

// Found counts files (a file matching two entries is one found file with
// two lines); skipped and errors are told apart; a failed removal is told
// once, as the finding's second line.
TEST_F(PeersTest, CountsMeanWhatThePeersMean) {
  std::ofstream(library_, std::ios::binary)
      << fakes::LibraryRecord({{"Trojan A", "", "TROJ", 4, 3}, {"Trojan Z", "", "ZZ", 2, 0}});
  Write(At("tree/hit.exe"), kHit);
  Write(At("tree/two.exe"), "ZZ TROJ");  // both entries
  Write(At("tree/locked.exe"), kHit);
  ::chmod(At("tree/locked.exe").c_str(), 0444);  // the system refuses to delete it
  Write(At("tree/x.exe/inner.exe"), "MZ clean");
  Write(At("tree/cache/c.exe"), kHit);  // left out
  fs::create_symlink("hit.exe", At("tree/link.exe"));
  ASSERT_EQ(::mkfifo(At("tree/pipe.exe").c_str(), 0644), 0);
  const std::string unlistable = MakeUnlistableFolder("tree/deep");

  const Ran text = Program({"--exclude", "cache", "tree"});
  EXPECT_EQ(text.code, 1);
  std::vector<std::string> findings = text.Findings();
  std::sort(findings.begin(), findings.end());
  EXPECT_EQ(findings, (std::vector<std::string>{"tree/hit.exe: Trojan A FOUND", "tree/locked.exe: Trojan A FOUND",
                                                "tree/two.exe: Trojan A FOUND", "tree/two.exe: Trojan Z FOUND"}));
  // hit, two, locked, x.exe/inner; link, pipe and cache skipped; deep an error.
  EXPECT_EQ(text.Summary(), SummaryOf(4, 3, 0, 3, 1));
  EXPECT_EQ(text.err, "vkt-scan: " + unlistable + ": Permission denied\n");

  const Ran json = Program({"--json", "--exclude", "cache", "tree"});
  const std::vector<std::string> lines = Lines(json.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(std::regex_match(lines.back(),
                               std::regex(R"(\{"summary": \{"files": 4, "found": 3, "findings": 4, "removed": 0, )"
                                          R"("moved": 0, "killed": 0, "skipped": 3, "errors": 1, )"
                                          R"("seconds": \d+\.\d{3}\}\})")))
      << lines.back();
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       R"({"path": ")" + unlistable + R"(", "error": "Permission denied"})"),
            1);

  // two.exe is removed at its first finding; locked.exe's failure is its
  // second line, and neither an error nor a line on standard error.
  const Ran removed = Program({"--remove", "--jobs", "1", "--exclude", "cache", "tree"});
  EXPECT_EQ(removed.code, 1);
  findings = removed.Findings();
  const auto locked = std::find(findings.begin(), findings.end(), "tree/locked.exe: Trojan A FOUND");
  ASSERT_NE(locked, findings.end());
  ASSERT_NE(locked + 1, findings.end());
  EXPECT_EQ(locked[1], "tree/locked.exe: Not removed (Permission denied).");
  EXPECT_EQ(std::count(findings.begin(), findings.end(), "tree/two.exe: Trojan Z FOUND"), 0);
  EXPECT_EQ(findings.size(), 6u);
  EXPECT_EQ(removed.Summary(), SummaryOf(4, 3, 2, 3, 1));
  EXPECT_EQ(removed.err, "vkt-scan: " + unlistable + ": Permission denied\n");
  EXPECT_FALSE(fs::exists(At("tree/two.exe")));
  EXPECT_TRUE(fs::exists(At("tree/locked.exe")));
}

// A PATH that --exclude leaves out is said and counted as skipped, never
// dropped without a word, whether named, listed or a folder.
TEST_F(PeersTest, APathLeftOutByExcludeIsSaid) {
  Write(At("t/sub/nc.exe"), kHit);
  Write(At("t/other.exe"), kHit);
  Write(At("list.txt"), "t/sub/nc.exe\n");
  struct Case {
    std::vector<std::string> args;
    int code;
    std::vector<std::string> findings;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"--exclude", "nc.exe", "t/sub/nc.exe", "t/other.exe"}, 1, {"t/other.exe: Trojan A FOUND"},
       "vkt-scan: t/sub/nc.exe: excluded\n"},
      {{"--exclude", "nc.exe", "-f", "list.txt"}, 0, {}, "vkt-scan: t/sub/nc.exe: excluded\n"},
      {{"--exclude", "sub", "t/sub"}, 0, {}, "vkt-scan: t/sub: excluded\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const Ran ran = Program(c.args);
    EXPECT_EQ(ran.code, c.code);
    EXPECT_EQ(ran.Findings(), c.findings);
    EXPECT_EQ(ran.Summary(), SummaryOf(c.code, c.code, 0, 1, 0));
    EXPECT_EQ(ran.err, c.err);
  }
}

// When the library is not exactly one 384-byte record, when text-mode
// reading dropped carriage returns or stopped at 0x1A, or when it claims
// more than three entries, standard error says so once; the library is
// still used as VKT.exe reads it.
TEST_F(PeersTest, ADamagedLibraryIsNamedOnce) {
  for (int i = 0; i < 12; ++i) Write(At("tree/f" + std::to_string(i) + ".exe"), kHit);
  const std::string record = fakes::LibraryRecord({{"Trojan A", "ta.exe", "TROJ", 4, 3}});
  const auto with = [&](std::size_t at, const std::string& bytes, std::size_t replaced) {
    std::string changed = record;
    return changed.replace(at, replaced, bytes);
  };
  struct Case {
    std::string what;
    std::string bytes;
    std::string damage;  // empty: no warning
  };
  const Case cases[] = {
      {"one record", record, ""},
      {"short", record.substr(0, 380), "380 bytes, short of one 384-byte record"},
      {"longer", record + "extra", "389 bytes, longer than one 384-byte record"},
      {"a 0x0D in the record", with(383, "\r", 1), "text-mode reading dropped 1 carriage-return byte"},
      {"two 0x0D more", with(383, "\r\r", 0),
       "386 bytes, longer than one 384-byte record; text-mode reading dropped 2 carriage-return bytes"},
      {"a 0x1A in the record", with(383, "\x1A", 1), "text-mode reading stopped at a 0x1A byte"},
      {"a 0x1A after the record", record + "\x1A", "385 bytes, longer than one 384-byte record"},
      {"five entries claimed", fakes::LibraryRecord({{"Trojan A", "ta.exe", "TROJ", 4, 3}}, 5),
       "it claims 5 entries, of which 3 are read"},
      {"a 0x0D in the middle", with(100, "\r", 0), "385 bytes, longer than one 384-byte record; "
                                                  "text-mode reading dropped 1 carriage-return byte"},
      {"all of it",
       fakes::LibraryRecord({{"Trojan A", "ta.exe", "TROJ", 4, 3}}, 5).insert(100, "\r").replace(384, 1, "\x1A") + "xy",
       "387 bytes, longer than one 384-byte record; text-mode reading dropped 1 carriage-return byte; "
       "text-mode reading stopped at a 0x1A byte; it claims 5 entries, of which 3 are read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(library_, std::ios::binary | std::ios::trunc) << c.bytes;
    const Ran run = Program({"--jobs", "3", "tree"});
    EXPECT_EQ(run.code, 1);  // still used
    EXPECT_EQ(run.Count("Found"), 12);
    EXPECT_EQ(run.err, c.damage.empty() ? "" : "vkt-scan: the library " + library_ + " is damaged (" + c.damage +
                                                   "); it is read as VKT.exe reads it\n");
  }
  // Damaged past use: named, then refused.
  std::ofstream(library_, std::ios::binary | std::ios::trunc) << record.substr(0, 300);
  const Ran cut = Program({"tree"});
  EXPECT_EQ(cut.code, 2);
  EXPECT_EQ(cut.out, "");
  EXPECT_EQ(cut.err, "vkt-scan: the library " + library_ +
                         " is damaged (300 bytes, short of one 384-byte record); it is read as VKT.exe reads it\n"
                         "vkt-scan: the library " + library_ + " holds no usable entry\n");
}

// Each library's entries in the order the libraries are given; with more
// than one, each finding names its library; entry numbers stay those of
// their own file.
TEST_F(PeersTest, SeveralLibrariesAreCheckedInTheirOrder) {
  std::ofstream(At("A.dat"), std::ios::binary) << fakes::LibraryRecord({{"Trojan A", "", "TROJ", 4, 3}});
  std::ofstream(At("B.dat"), std::ios::binary)
      << fakes::LibraryRecord({{"Other", "", "QQQQ", 4, 0}, {"Trojan B", "", "BETA", 4, 8}});
  Write(At("a.exe"), kHit);
  Write(At("ab.exe"), "MZ TROJ BETA");
  Write(At("b.exe"), "........BETA");
  const std::vector<std::string> files = {"--jobs", "1", "a.exe", "ab.exe", "b.exe"};
  const auto args = [&](std::vector<std::string> options) {
    options.insert(options.end(), files.begin(), files.end());
    return options;
  };
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> findings;
  };
  const Case cases[] = {
      {{"--library", "A.dat", "--library", "B.dat", "--explain"},
       {"a.exe: Trojan A FOUND (A.dat)", "  entry 1, offset 3, bytes 54524F4A", "ab.exe: Trojan A FOUND (A.dat)",
        "  entry 1, offset 3, bytes 54524F4A", "ab.exe: Trojan B FOUND (B.dat)", "  entry 2, offset 8, bytes 42455441",
        "b.exe: Trojan B FOUND (B.dat)", "  entry 2, offset 8, bytes 42455441"}},
      {{"--library", "B.dat", "--library", "A.dat"},
       {"a.exe: Trojan A FOUND (A.dat)", "ab.exe: Trojan B FOUND (B.dat)", "ab.exe: Trojan A FOUND (A.dat)",
        "b.exe: Trojan B FOUND (B.dat)"}},
      {{"--library", "A.dat"}, {"a.exe: Trojan A FOUND", "ab.exe: Trojan A FOUND"}},
      {{"--library", "B.dat"}, {"ab.exe: Trojan B FOUND", "b.exe: Trojan B FOUND"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options[1]);
    const Ran run = Program(args(c.options), "", false);
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.Findings(), c.findings);
    EXPECT_EQ(run.Count("Found"), static_cast<long long>(c.options.size() > 2 ? 3 : 2));
    EXPECT_EQ(run.err, "");
  }

  // JSON names the library as it was given, only when there are several.
  const Ran two = Program(args({"--json", "--library", "A.dat", "--library", "B.dat"}), "", false);
  EXPECT_EQ(Lines(two.out)[2],
            R"({"path": "ab.exe", "entry": "Trojan B", "number": 2, "library": "B.dat", "offset": 8, )"
            R"("bytes": "42455441", "action": "found"})");
  const Ran one = Program(args({"--json", "--library", "B.dat"}), "", false);
  EXPECT_EQ(one.out.find("\"library\""), std::string::npos);

  // A file is removed at its first finding, in whichever library.
  const Ran removed = Program(args({"--library", "A.dat", "--library", "B.dat", "--remove"}), "", false);
  EXPECT_EQ(removed.Findings(), (std::vector<std::string>{"a.exe: Trojan A FOUND (A.dat)", "a.exe: Removed.",
                                                          "ab.exe: Trojan A FOUND (A.dat)", "ab.exe: Removed.",
                                                          "b.exe: Trojan B FOUND (B.dat)", "b.exe: Removed."}));

  // An unusable library among them stops the run before anything is checked.
  Write(At("c.exe"), kHit);
  const Ran bad = Program({"--library", "A.dat", "--library", "nowhere.dat", "--remove", "c.exe"}, "", false);
  EXPECT_EQ(bad.code, 2);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, "vkt-scan: cannot read the library nowhere.dat: No such file or directory\n");
  EXPECT_TRUE(fs::exists(At("c.exe")));
}

// --log appends what standard output gets and the error lines of standard
// error, after a start line with the time and the command.
TEST_F(PeersTest, TheLogGetsEachRunAfterItsStartLine) {
  Write(At("tree/hit.exe"), kHit);
  const std::regex time(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)");
  const std::string start_text = R"(vkt-scan started \d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ: vkt-scan )";

  // Text: standard output's lines with the error line where it was said.
  const std::vector<std::string> args = {"--log", "scan log.txt", "--jobs", "1", "tree", "missing.exe"};
  const Ran first = Program(args);
  const Ran second = Program({"-l", "scan log.txt", "-q", "tree"});
  EXPECT_EQ(first.code, 1);
  std::vector<std::string> log = Lines(Read(At("scan log.txt")));
  ASSERT_EQ(log.size(), 1 + 9 + 2u) << Read(At("scan log.txt"));
  EXPECT_TRUE(std::regex_match(log[0], std::regex(start_text + "--library " + library_ +
                                                  R"( --log "scan log.txt" --jobs 1 tree missing.exe)")))
      << log[0];
  std::vector<std::string> expected = Lines(first.out);
  expected.insert(expected.begin() + 1, "vkt-scan: missing.exe: No such file or directory");
  EXPECT_EQ(std::vector<std::string>(log.begin() + 1, log.begin() + 10), expected);
  EXPECT_TRUE(std::regex_match(log[10], std::regex(start_text + ".* -l \"scan log.txt\" -q tree"))) << log[10];
  EXPECT_EQ(log[11], "tree/hit.exe: Trojan A FOUND");

  // JSON: one object to start, then standard output's lines, the errors
  // among them; a damaged library's warning is an object too.
  std::ofstream(library_, std::ios::binary | std::ios::app) << "tail";
  const Ran json = Program({"--json", "-l", "scan.jsonl", "--jobs", "1", "tree", "missing.exe"});
  EXPECT_EQ(json.code, 1);
  log = Lines(Read(At("scan.jsonl")));
  ASSERT_EQ(log.size(), 2 + Lines(json.out).size());
  EXPECT_TRUE(std::regex_match(
      log[0], std::regex(R"(\{"start": \{"time": ")" + std::string(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)") +
                         R"(", "command": \["vkt-scan", "--library", ")" + library_ +
                         R"(", "--json", "-l", "scan.jsonl", "--jobs", "1", "tree", )"
                         R"("missing.exe"\]\}\})")))
      << log[0];
  EXPECT_EQ(log[1],
            R"({"warning": "the library )" + library_ +
                R"( is damaged (388 bytes, longer than one 384-byte record); it is read as VKT.exe reads it"})");
  EXPECT_EQ(std::vector<std::string>(log.begin() + 2, log.end()), Lines(json.out));
  EXPECT_EQ(Lines(json.out)[1], R"({"path": "missing.exe", "error": "No such file or directory"})");

  // Why a run could not start is logged too.
  const Ran unusable = Program({"-l", "fail.log", "--library", "nowhere.dat", "tree"}, "", false);
  EXPECT_EQ(unusable.code, 2);
  log = Lines(Read(At("fail.log")));
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1], "vkt-scan: cannot read the library nowhere.dat: No such file or directory");

  // A log that cannot be written stops the run before anything is touched.
  const Ran folder = Program({"--log", "tree", "--remove", "tree"});
  EXPECT_EQ(folder.code, 2);
  EXPECT_EQ(folder.out, "");
  EXPECT_EQ(folder.err, "vkt-scan: tree: the log cannot be written (Is a directory)\n");
  EXPECT_TRUE(fs::exists(At("tree/hit.exe")));
}

// A run that cannot start says why on standard output too in JSON, naming
// what kept it, so that a reader of standard output is never left with
// nothing (`jq -s '.[-1]'`).
TEST_F(PeersTest, ARunThatCannotStartSaysWhyInJson) {
  Write(At("tree/hit.exe"), kHit);
  fs::create_directories(At("folder"));
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{"--library", "nowhere.dat", "tree"},
       R"({"error": "cannot read the library nowhere.dat: No such file or directory", "path": "nowhere.dat"})"},
      {{"--library", library_, "--file-list", "folder", "tree"},
       R"({"error": "cannot read the file list folder: it is a folder", "path": "folder"})"},
      {{"--library", library_, "--log", "folder", "tree"},
       R"j({"error": "folder: the log cannot be written (Is a directory)", "path": "folder"})j"},
      {{"--library", library_, "--move", "missing/q", "tree"},
       R"({"error": "missing/q: cannot be used as the quarantine folder: No such file or directory", )"
       R"("path": "missing/q"})"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "--json");
    const Ran ran = Program(args, "", false);
    EXPECT_EQ(ran.code, 2);
    EXPECT_EQ(ran.out, c.line + "\n");
    EXPECT_EQ(Lines(ran.err).size(), 1u) << ran.err;
  }
  EXPECT_TRUE(fs::exists(At("tree/hit.exe")));
}

// --file-list FILE ('-': standard input): one PATH a line, a trailing
// carriage return dropped, empty lines ignored; --null for NUL-separated
// lists. The lists' PATHs come after those of the command line.
TEST_F(PeersTest, PathsFromLists) {
  Write(At("hit.exe"), kHit);
  Write(At("clean.exe"), "MZ clean");
  Write(At("sp ace.exe"), kHit);
  Write(At("new\nline.exe"), kHit);
  Write(At("cr.exe\r"), kHit);
  Write(At("-"), kHit);  // in a list, "-" is a file of that name
  Write(At("tree/in.exe"), kHit);
  Write(At("second.txt"), "sp ace.exe\n");
  struct Case {
    std::string what;
    std::string list;  // in list.txt, and on standard input
    std::vector<std::string> args;
    int code;
    std::vector<std::string> findings;
    std::string err;
  };
  const std::vector<std::string> list = {"--file-list", "list.txt"};
  const Case cases[] = {
      {"lines", "hit.exe\nclean.exe\n", list, 1, {"hit.exe: Trojan A FOUND"}, ""},
      {"CR LF, empty lines, a byte order mark", "\xEF\xBB\xBFhit.exe\r\n\r\n\nsp ace.exe\r\n", list, 1,
       {"hit.exe: Trojan A FOUND", "sp ace.exe: Trojan A FOUND"}, ""},
      {"no final line break", "clean.exe\nhit.exe", list, 1, {"hit.exe: Trojan A FOUND"}, ""},
      {"a missing PATH among them", "missing.exe\nhit.exe\n", list, 1, {"hit.exe: Trojan A FOUND"},
       "vkt-scan: missing.exe: No such file or directory\n"},
      {"only a missing PATH", "missing.exe\n", list, 2, {}, "vkt-scan: missing.exe: No such file or directory\n"},
      {"only clean files", "clean.exe\n", list, 0, {}, ""},
      {"an empty list", "", list, 0, {}, ""},
      {"a folder", "tree\n", list, 1, {"tree/in.exe: Trojan A FOUND"}, ""},
      {"a file named -", "-\n", list, 1, {"-: Trojan A FOUND"}, ""},
      {"NUL-separated", std::string("new\nline.exe\0hit.exe\0\0", 22), {"--null", "-f", "list.txt"}, 1,
       {"new\\x0Aline.exe: Trojan A FOUND", "hit.exe: Trojan A FOUND"}, ""},
      {"NUL-separated keeps a final carriage return", std::string("cr.exe\r\0", 8), {"--null", "-f", "list.txt"}, 1,
       {"cr.exe\\x0D: Trojan A FOUND"}, ""},
      {"standard input", "hit.exe\n", {"-f", "-"}, 1, {"hit.exe: Trojan A FOUND"}, ""},
      {"after the command line's PATHs", "hit.exe\n", {"-f", "list.txt", "sp ace.exe"}, 1,
       {"sp ace.exe: Trojan A FOUND", "hit.exe: Trojan A FOUND"}, ""},
      {"two lists in their order", "hit.exe\n", {"-f", "list.txt", "--file-list", "second.txt"}, 1,
       {"hit.exe: Trojan A FOUND", "sp ace.exe: Trojan A FOUND"}, ""},
      {"a missing list", "", {"-f", "nowhere.txt", "--remove", "hit.exe"}, 2, {},
       "vkt-scan: cannot read the file list nowhere.txt: No such file or directory\n"},
      {"a folder as the list", "", {"-f", "tree", "--remove", "hit.exe"}, 2, {},
       "vkt-scan: cannot read the file list tree: it is a folder\n"},
      {"standard input twice", "hit.exe\n", {"-f", "-", "-"}, 2, {},
       "vkt-scan: standard input serves one purpose per run: not both '--file-list -' and the PATH '-'\n"
       "usage: vkt-scan [OPTIONS] PATH...\n"},
      {"--null alone", "", {"--null", "hit.exe"}, 2, {},
       "vkt-scan: option --null needs --file-list\nusage: vkt-scan [OPTIONS] PATH...\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write(At("list.txt"), c.list);
    std::vector<std::string> args = {"--jobs", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Ran run = Program(args, c.list);
    EXPECT_EQ(run.code, c.code);
    EXPECT_EQ(run.Findings(), c.findings);
    EXPECT_EQ(run.err, c.err);
  }
  EXPECT_TRUE(fs::exists(At("hit.exe")));

  // A list from a pipe, as a shell's <(...) gives it.
  const Ran piped = Program({"--no-summary", "--library", library_, "-f", "<(printf 'hit.exe\\n')"}, "", false,
                            {"bash", "-c", "eval exec \"$@\"", "bash"});
  EXPECT_EQ(piped.code, 1) << piped.err;
  EXPECT_EQ(piped.out, "hit.exe: Trojan A FOUND\n");
}

// --one-file-system leaves out folders on another file system than their
// PATH: a tmpfs mounted inside the tree, in a mount namespace of the run's
// own.
TEST_F(PeersTest, OneFileSystemStaysOnThePathsFileSystem) {
  Write(At("tree/hit.exe"), kHit);
  fs::create_directories(At("tree/mnt"));
  const std::string unshare = ::geteuid() == 0 ? "unshare -m" : "unshare -rm";
  if (std::system((unshare + " true 2>/dev/null").c_str()) != 0) GTEST_SKIP() << "no mount namespace here";
  // Mounts the tmpfs, puts a hit in it, then runs the program given.
  const std::vector<std::string> mounted = {
      "sh", "-c",
      unshare + " sh -c 'mount -t tmpfs none tree/mnt && printf \"MZ TROJ\" >tree/mnt/in.exe && exec \"$@\"' sh \"$@\"",
      "sh"};
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> findings;
    long long skipped;
  };
  const Case cases[] = {
      {{"tree"}, {"tree/hit.exe: Trojan A FOUND", "tree/mnt/in.exe: Trojan A FOUND"}, 0},
      {{"--one-file-system", "tree"}, {"tree/hit.exe: Trojan A FOUND"}, 1},
      {{"--one-file-system", "tree/mnt"}, {"tree/mnt/in.exe: Trojan A FOUND"}, 0},  // named: its own file system
      {{"--one-file-system", "tree", "tree/mnt"},
       {"tree/hit.exe: Trojan A FOUND", "tree/mnt/in.exe: Trojan A FOUND"},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back() + (c.args.size() > 1 ? " (one file system)" : ""));
    std::vector<std::string> args = {"--jobs", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Ran run = Program(args, "", true, mounted);
    EXPECT_EQ(run.code, 1) << run.err;
    std::vector<std::string> findings = run.Findings();
    std::sort(findings.begin(), findings.end());
    EXPECT_EQ(findings, c.findings);
    EXPECT_EQ(run.Count("Skipped"), c.skipped);
    EXPECT_EQ(run.Count("Errors"), 0);
  }
  EXPECT_FALSE(fs::exists(At("tree/mnt/in.exe")));  // the mount was the run's own
}

// On Linux /proc, /sys and /dev are never entered unless named: over the
// root, with every other folder left out, the run ends clean.
TEST_F(PeersTest, SystemFoldersAreNotEnteredUnlessNamed) {
  std::vector<std::string> args = {"--all-files", "--jobs", "1"};
  long long regular = 0, skipped = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator("/")) {
    const std::string name = entry.path().filename().string();
    const fs::file_status status = entry.symlink_status();
    if (fs::is_directory(status)) {
      if (name != "proc" && name != "sys" && name != "dev") args.insert(args.end(), {"--exclude", "/" + name});
      ++skipped;  // left out either way
    } else if (fs::is_regular_file(status)) {
      ++regular;
    } else {
      ++skipped;  // links and the like
    }
  }
  args.push_back("/");
  const Ran root = Program(args);
  EXPECT_EQ(root.code, 0) << root.err;
  EXPECT_EQ(root.Count("Scanned files"), regular);
  EXPECT_EQ(root.Count("Skipped"), skipped);
  EXPECT_EQ(root.Count("Errors"), 0);

  // Named, a system folder is walked (here through the same rule on a
  // folder of the test's own, in the program's own process).
  Write(At("tree/hit.exe"), kHit);
  Write(At("tree/sysfs/in.exe"), kHit);
  Write(At("tree/sysfs/deeper/in.exe"), kHit);
  const auto scan = [&](const std::string& path) {
    std::ostringstream out, err;
    os::PosixFileSystem files;
    os::PosixProcesses processes;
    cli::Environment env{files, processes, base_.string() + "/", out, err};
    env.never_entered = {At("tree/sysfs/").string()};
    const int code = cli::Run({"--library", library_, "--jobs", "1", path}, env);
    EXPECT_EQ(err.str(), "");
    return Ran{code, out.str(), err.str()};
  };
  const Ran walked = scan(At("tree").string());
  EXPECT_EQ(walked.Findings(), std::vector<std::string>{At("tree/hit.exe").string() + ": Trojan A FOUND"});
  EXPECT_EQ(walked.Summary(), SummaryOf(1, 1, 0, 1, 0));
  const Ran named = scan(At("tree/sysfs").string());
  EXPECT_EQ(named.Summary(), SummaryOf(2, 2, 0, 0, 0));
}

// What a Windows listing shows: a junction and a symbolic link (not
// followed), a cloud placeholder (its data is elsewhere) are skipped; a
// folder named like a program that cannot be listed is an error about a
// folder, named or met in a walk.
TEST(CliWindowsEntries, LinksAndPlaceholdersAreSkippedAndAnUnlistableFolderIsAnError) {
  fakes::MemoryFileSystem files;
  files.AddFile("C:\\VKT\\VKT.dat", fakes::LibraryRecord({{"Trojan A", "ta.exe", "TROJ", 4, 3}}));
  files.AddFile("D:\\hit.exe", kHit);
  files.AddFile("D:\\cloud.exe", kHit, os::kAttributeRecallOnDataAccess);
  files.AddFile("D:\\link.exe", kHit, os::kAttributeReparsePoint, os::kReparseTagSymlink);
  files.AddFolder("D:\\junction", os::kAttributeReparsePoint, os::kReparseTagMountPoint);
  files.AddFile("D:\\junction\\in.exe", kHit);
  files.AddFile("D:\\sub\\a.exe", kHit);
  files.AddFolder("D:\\x.exe");
  files.unreadable["D:\\x.exe\\"] = "Access is denied";
  fakes::FakeProcesses processes;
  std::ostringstream out, err;
  cli::Environment env{files, processes, "C:\\VKT\\", out, err};
  env.names_ignore_case = true;
  const int code = cli::Run({"--jobs", "1", "D:\\", "D:\\x.exe"}, env);
  EXPECT_EQ(code, 1);
  const Ran run{code, out.str(), err.str()};
  EXPECT_EQ(run.Findings(),
            (std::vector<std::string>{"D:\\hit.exe: Trojan A FOUND", "D:\\sub\\a.exe: Trojan A FOUND"}));
  EXPECT_EQ(run.Summary(), SummaryOf(2, 2, 0, 3, 2));
  EXPECT_EQ(run.err, "vkt-scan: D:\\x.exe\\: Access is denied\nvkt-scan: D:\\x.exe: Access is denied\n");
}

// The short options the peers have mean what the long ones mean.
TEST_F(PeersTest, ShortOptionsGiveWhatTheLongOnesGive) {
  Write(At("hit.exe"), kHit);
  Write(At("tree/hit.exe"), kHit);
  Write(At("list.txt"), "hit.exe\n");
  struct Case {
    std::vector<std::string> short_form, long_form;
  };
  const Case cases[] = {
      {{"-V"}, {"--version"}},
      {{"-h"}, {"--help"}},
      {{"-q", "hit.exe"}, {"--no-summary", "hit.exe"}},
      {{"-j", "1", "-q", "tree", "hit.exe"}, {"--jobs", "1", "--no-summary", "tree", "hit.exe"}},
      {{"-j1", "-q", "tree", "hit.exe"}, {"--jobs=1", "--no-summary", "tree", "hit.exe"}},
      {{"-f", "list.txt", "-q"}, {"--file-list", "list.txt", "--no-summary"}},
      {{"-flist.txt", "-q"}, {"--file-list=list.txt", "--no-summary"}},
      {{"-l", "short.log", "-q", "hit.exe"}, {"--log", "long.log", "--no-summary", "hit.exe"}},
      {{"-j", "0", "hit.exe"}, {"--jobs", "0", "hit.exe"}},
      // Bundled, as other scanners' users type them; -r changes nothing.
      {{"-qj1", "tree", "hit.exe"}, {"--no-summary", "--jobs", "1", "tree", "hit.exe"}},
      {{"-rqj", "1", "tree"}, {"--recursive", "--no-summary", "--jobs=1", "tree"}},
      {{"-qfl", "hit.exe"}, {"--no-summary", "--file-list", "l", "hit.exe"}},
      {{"-r", "-q", "tree"}, {"-q", "tree"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.short_form[0]);
    const Ran short_run = Program(c.short_form);
    const Ran long_run = Program(c.long_form);
    EXPECT_EQ(short_run.code, long_run.code);
    EXPECT_EQ(short_run.out, long_run.out);
    // Errors name the option as it was typed.
    std::string err = short_run.err;
    if (const std::size_t at = err.find("option -j "); at != std::string::npos) err.replace(at, 9, "option --jobs");
    EXPECT_EQ(err, long_run.err);
  }
  const Ran bundled_log = Program({"-ql", "bundle.log", "hit.exe"});
  EXPECT_EQ(bundled_log.code, 1);
  EXPECT_EQ(Lines(Read(At("bundle.log"))).size(), 2u);
  // An unknown option in a bundle is named with its bundle; "-" never ends
  // the options there.
  for (const char* bundle : {"-qz", "-q-"}) {
    const Ran unknown = Program({bundle, "hit.exe"});
    EXPECT_EQ(unknown.code, 2);
    EXPECT_EQ(unknown.err.substr(0, unknown.err.find('\n')), std::string("vkt-scan: unknown option ") + bundle);
  }
  // The version, then the library a run would use (which one depends on
  // where the program lies).
  const std::vector<std::string> version = Lines(Program({"-V"}).out);
  ASSERT_EQ(version.size(), 2u);
  EXPECT_EQ(version[0], "vkt-scan 1.2");
  EXPECT_EQ(version[1].rfind("library: ", 0), 0u) << version[1];
  const std::vector<std::string> short_log = Lines(Read(At("short.log"))), long_log = Lines(Read(At("long.log")));
  ASSERT_EQ(short_log.size(), 2u);
  EXPECT_EQ(short_log[1], long_log[1]);
}

// --help and README describe every option, each with an example.
TEST(CliHelp, EveryOptionIsDescribedWithAnExample) {
  struct Option {
    std::string long_name, short_name;
  };
  const Option options[] = {
      {"--library", ""}, {"--all-files", ""}, {"--exclude", ""}, {"--one-file-system", ""},
      {"--file-list", "-f"}, {"--null", ""}, {"--remove", ""}, {"--explain", ""}, {"--json", ""},
      {"--log", "-l"}, {"--no-summary", "-q"}, {"--processes", ""}, {"--kill", ""}, {"--jobs", "-j"},
      {"--watch", ""}, {"--watch-for", ""}, {"--help", "-h"}, {"--version", "-V"},
  };
  const std::vector<std::string> help = Lines(cli::HelpText());
  const std::string readme = Read(VKT_SOURCE_DIR "/README.md");
  for (const Option& option : options) {
    SCOPED_TRACE(option.long_name);
    const std::string heading = "  " + (option.short_name.empty() ? "" : option.short_name + ", ") + option.long_name;
    const auto at = std::find_if(help.begin(), help.end(), [&](const std::string& line) {
      return line.rfind(heading, 0) == 0 && (line.size() == heading.size() || line[heading.size()] == ' ');
    });
    ASSERT_NE(at, help.end());
    // The option's example, before the next option's heading.
    bool example = false;
    const auto uses = [](const std::string& line, const std::string& name) {
      for (std::size_t at = line.find(" " + name); !name.empty() && at != std::string::npos;
           at = line.find(" " + name, at + 1)) {
        const std::size_t end = at + 1 + name.size();
        if (end == line.size() || line[end] == ' ' || line[end] == '=') return true;
      }
      return false;
    };
    for (auto line = at + 1; line != help.end() && line->rfind("  -", 0) != 0; ++line)
      example = example || (line->find("vkt-scan ") != std::string::npos &&
                            (uses(*line, option.long_name) || uses(*line, option.short_name)));
    EXPECT_TRUE(example);
    EXPECT_NE(readme.find("`" + option.long_name), std::string::npos);
    if (!option.short_name.empty()) {
      EXPECT_NE(readme.find("`" + option.short_name), std::string::npos);
    }
  }
}

}  // namespace
