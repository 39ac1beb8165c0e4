// Whole runs of vkt-scan over a real tree: hits in program and other files,
// a cut-short signature, a link loop, a folder the listing fails on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/Run.h"
#include "engine/HackerLibrary.h"
#include "os/posix/PosixFileSystem.h"
#include "fakes/Permissions.h"
#include "fakes/RealFiles.h"
#include "os/posix/PosixProcesses.h"

namespace {

namespace fs = std::filesystem;

struct Result {
  int code = -1;
  std::string out;
  std::string err;
  std::vector<std::string> Lines() const { return Split(out); }
  std::vector<std::string> ErrLines() const { return Split(err); }
  static std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

struct LibraryEntry {
  std::string name, process, signature;
  std::int16_t length;
  std::uint32_t offset;
};

std::string LibraryBytes(const std::vector<LibraryEntry>& entries) {
  using namespace engine::layout;
  std::string record(engine::kRecordSize, '\0');
  const auto count = static_cast<std::int16_t>(entries.size());
  std::memcpy(&record[kCountOffset], &count, 2);
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const int i = static_cast<int>(k) + 1;
    const LibraryEntry& e = entries[k];
    record.replace(static_cast<std::size_t>(NameOffset(i)), e.name.size(), e.name);
    record.replace(static_cast<std::size_t>(ProcessNameOffset(i)), e.process.size(), e.process);
    record.replace(static_cast<std::size_t>(SignatureOffset(i)), e.signature.size(), e.signature);
    std::memcpy(&record[static_cast<std::size_t>(ReadLengthOffset(i))], &e.length, 2);
    std::memcpy(&record[static_cast<std::size_t>(FileOffsetOffset(i))], &e.offset, 4);
  }
  return record;
}

std::vector<std::string> Sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

class CliScanTest : public ::testing::Test {
 protected:
  CliScanTest() {
    base_ = fakes::FreshFolder("vkt-cli");
    root_ = (base_ / "tree").string();
    fs::create_directories(root_);
    library_ = (base_ / "VKT.dat").string();
    WriteLibrary({{"Trojan A", "", "ALPHA", 6, 10}, {"Trojan B", "", "BETA", 4, 0}});

    const std::string alpha = std::string(10, '.') + std::string("ALPHA\0tail", 10);
    Write("a.exe", alpha);                                      // entry 1
    Write("both.EXE", "BETA" + std::string(6, '.') + std::string("ALPHA\0", 6));  // entries 1 and 2
    Write("notes.txt", "BETA rest");                           // entry 2, not a program file
    Write("cut.exe", std::string(10, '.') + "ALP");            // cut short inside the signature
    Write("alpha-no-nul.exe", std::string(10, '.') + "ALPHAB");  // reads 6: needs the NUL
    Write("clean.exe", "MZ nothing here");
    Write("sub/c.exe", "BETAxx");                              // entry 2
    Write("skip/d.exe", "BETA");                               // entry 2
    fs::create_directory_symlink("..", root_ + "/sub/loop");   // a link loop, never walked
    fs::create_symlink("../a.exe", root_ + "/sub/link.exe");   // checked where it lies, not here
  }
  ~CliScanTest() override {
    bound_by_permissions_.reset();
    // `rm` copes with paths longer than the system's limit; remove_all does not.
    const std::string command = "rm -rf '" + base_.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }

  void Write(const std::string& relative, const std::string& bytes) {
    const fs::path path = fs::path(root_) / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  void WriteLibrary(const std::vector<LibraryEntry>& entries) {
    std::ofstream(library_, std::ios::binary) << LibraryBytes(entries);
  }
  std::string P(const std::string& relative) const { return root_ + "/" + relative; }

  // A folder that its parent lists but that cannot be listed itself, with
  // a hit inside that the walk never reaches: no permissions, and the scan
  // runs without root's right to pass them. Returns its path as the walk
  // names it.
  std::string MakeUnlistableFolder() {
    Write("closed/deep.exe", "BETA");
    EXPECT_EQ(::chmod((root_ + "/closed").c_str(), 0), 0);
    bound_by_permissions_.emplace();
    return root_ + "/closed/";
  }

  Result Scan(std::vector<std::string> args) {
    std::ostringstream out, err;
    os::PosixFileSystem files;
    os::PosixProcesses processes;
    cli::Environment env{files, processes, base_.string() + "/", out, err};
    env.cores = 2;
    Result result;
    result.code = cli::Run(args, env);
    result.out = out.str();
    result.err = err.str();
    return result;
  }
  Result ScanTree(std::vector<std::string> options) {
    options.insert(options.begin(), {"--library", library_});
    options.push_back(root_);
    return Scan(options);
  }

  // The finding lines, without the summary.
  static std::vector<std::string> Findings(const Result& r) {
    std::vector<std::string> lines = r.Lines();
    const auto blank = std::find(lines.begin(), lines.end(), "");
    return std::vector<std::string>(lines.begin(), blank);
  }
  static std::vector<std::string> Summary(const Result& r) {
    std::vector<std::string> lines = r.Lines();
    const auto blank = std::find(lines.begin(), lines.end(), "");
    return blank == lines.end() ? std::vector<std::string>{} : std::vector<std::string>(blank + 1, lines.end());
  }

  fs::path base_;
  std::string root_;
  std::optional<fakes::WithoutPermissionOverride> bound_by_permissions_;
  std::string library_;
};

// `found` counts files, not findings.
void ExpectSummary(const std::vector<std::string>& summary, int files, int found, int removed, int skipped,
                   int errors) {
  ASSERT_EQ(summary.size(), 6u);
  EXPECT_EQ(summary[0], "Scanned files: " + std::to_string(files));
  EXPECT_EQ(summary[1], "Found: " + std::to_string(found));
  EXPECT_EQ(summary[2], "Removed: " + std::to_string(removed));
  EXPECT_EQ(summary[3], "Skipped: " + std::to_string(skipped));
  EXPECT_EQ(summary[4], "Errors: " + std::to_string(errors));
  EXPECT_TRUE(std::regex_match(summary[5], std::regex(R"(Time: \d+\.\d{3} s)"))) << summary[5];
}

TEST_F(CliScanTest, ReportsEachFindingOfProgramFilesInWalkOrderWithSummary) {
  const std::string unlistable = MakeUnlistableFolder();
  const Result r = ScanTree({"--jobs", "1"});
  EXPECT_EQ(r.code, 1);
  const std::vector<std::string> findings = Findings(r);
  EXPECT_EQ(Sorted(findings), Sorted({
                                  P("a.exe") + ": Trojan A FOUND",
                                  P("both.EXE") + ": Trojan A FOUND",
                                  P("both.EXE") + ": Trojan B FOUND",
                                  P("sub/c.exe") + ": Trojan B FOUND",
                                  P("skip/d.exe") + ": Trojan B FOUND",
                              }));
  // One file's findings come together, in library order; a folder's files
  // come before its sub-folders' files.
  const auto first = std::find(findings.begin(), findings.end(), P("both.EXE") + ": Trojan A FOUND");
  ASSERT_NE(first + 1, findings.end());
  EXPECT_EQ(first[1], P("both.EXE") + ": Trojan B FOUND");
  const auto position = [&](const std::string& file) {
    return std::find_if(findings.begin(), findings.end(), [&](const std::string& l) { return l.rfind(P(file), 0) == 0; });
  };
  EXPECT_LT(position("a.exe"), position("sub/c.exe"));
  EXPECT_LT(position("both.EXE"), position("skip/d.exe"));
  // a, both, cut, alpha-no-nul, clean, c, d: links are not checked but
  // skipped (sub/link.exe; sub/loop is no program file).
  ExpectSummary(Summary(r), 7, 4, 0, 1, 1);
  EXPECT_EQ(r.ErrLines(), std::vector<std::string>{"vkt-scan: " + unlistable + ": Permission denied"});
}

TEST_F(CliScanTest, ExitCodes) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err;  // the first line on standard error
  };
  const std::string clean = P("clean.exe");
  const std::string missing = P("nowhere");
  const std::string folder_as_library = root_;
  const Case cases[] = {
      {{"--library", library_, clean}, 0, ""},
      {{"--library", library_, P("notes.txt")}, 1, ""},  // a named file is checked whatever its name
      {{"--library", library_, missing, clean}, 2, "vkt-scan: " + missing + ": No such file or directory"},
      {{"--library", missing, clean}, 2, "vkt-scan: cannot read the library " + missing + ": No such file or directory"},
      {{"--library", folder_as_library, clean}, 2, "vkt-scan: cannot read the library " + root_ + ": it is a folder"},
      {{"--library", library_, "--bogus", clean}, 2, "vkt-scan: unknown option --bogus"},
      {{"--library", library_}, 2, "vkt-scan: no PATH to scan"},
      {{"--help"}, 0, ""},
  };
  for (const Case& c : cases) {
    const Result r = Scan(c.args);
    EXPECT_EQ(r.code, c.code) << c.args.back();
    const std::vector<std::string> err = r.ErrLines();
    EXPECT_EQ(err.empty() ? "" : err[0], c.err) << c.args.back();
  }
  // A missing PATH does not keep the others from being checked.
  const Result both = Scan({"--library", library_, "--no-summary", missing, P("a.exe")});
  EXPECT_EQ(both.code, 1);
  EXPECT_EQ(both.out, P("a.exe") + ": Trojan A FOUND\n");
  EXPECT_EQ(Scan({"--bogus"}).ErrLines()[1], "usage: vkt-scan [OPTIONS] PATH...");
}

TEST_F(CliScanTest, LibraryWithoutUsableEntryEndsTheRun) {
  // Empty signatures would match everything; too long ones nothing.
  WriteLibrary({{"Empty", "", "", 0, 0}, {"Too long", "", "ABCDEFGHI", 8, 0}});
  const Result r = ScanTree({});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "vkt-scan: the library " + library_ + " holds no usable entry\n");
  EXPECT_EQ(r.out, "");
  std::ofstream(library_, std::ios::trunc).flush();
  EXPECT_EQ(ScanTree({}).code, 2);
}

TEST_F(CliScanTest, DefaultLibraryIsBesideTheProgram) {
  // The test's program folder is the temporary base, where VKT.dat lies.
  const Result r = Scan({"--no-summary", P("a.exe")});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, P("a.exe") + ": Trojan A FOUND\n");
}

TEST_F(CliScanTest, AllFilesChecksOtherFilesToo) {
  const Result r = ScanTree({"--all-files"});
  EXPECT_EQ(r.code, 1);
  const std::vector<std::string> findings = Findings(r);
  EXPECT_EQ(std::count(findings.begin(), findings.end(), P("notes.txt") + ": Trojan B FOUND"), 1);
  // Six findings in five files; both links are skipped.
  EXPECT_EQ(findings.size(), 6u);
  ExpectSummary(Summary(r), 8, 5, 0, 2, 0);
}

TEST_F(CliScanTest, ExplainShowsEntryOffsetAndBytes) {
  const Result r = ScanTree({"--explain", "--no-summary", "--jobs", "1"});
  const std::vector<std::string> lines = r.Lines();
  const auto at = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line); };
  ASSERT_NE(at(P("a.exe") + ": Trojan A FOUND"), lines.end());
  EXPECT_EQ(at(P("a.exe") + ": Trojan A FOUND")[1], "  entry 1, offset 10, bytes 414C50484100");
  ASSERT_NE(at(P("sub/c.exe") + ": Trojan B FOUND"), lines.end());
  EXPECT_EQ(at(P("sub/c.exe") + ": Trojan B FOUND")[1], "  entry 2, offset 0, bytes 42455441");
  EXPECT_EQ(lines.size(), 10u);  // five findings, two lines each, no summary

  // A file that ends right after the signature matches an entry that reads
  // a NUL after it: the byte it does not hold is said to be past its end.
  Write("ends.exe", std::string(10, '.') + "ALPHA");
  const Result ends = Scan({"--library", library_, "--explain", "--no-summary", P("ends.exe")});
  EXPECT_EQ(ends.out, P("ends.exe") + ": Trojan A FOUND\n  entry 1, offset 10, bytes 414C504841 + 00 past the end of "
                                      "the file\n");
}

TEST_F(CliScanTest, RemoveDeletesExactlyTheMatchingFiles) {
  Write("locked.exe", "BETA");
  ::chmod(P("locked.exe").c_str(), 0444);  // the system refuses to delete it
  const Result r = ScanTree({"--remove", "--jobs", "1"});
  EXPECT_EQ(r.code, 1);
  for (const char* gone : {"a.exe", "both.EXE", "sub/c.exe", "skip/d.exe"}) EXPECT_FALSE(fs::exists(P(gone))) << gone;
  for (const char* kept : {"notes.txt", "cut.exe", "alpha-no-nul.exe", "clean.exe", "locked.exe"})
    EXPECT_TRUE(fs::exists(P(kept))) << kept;
  EXPECT_TRUE(fs::is_symlink(P("sub/link.exe")));
  const std::vector<std::string> findings = Findings(r);
  // both.EXE is removed at its first finding: entry 2 is never reported.
  EXPECT_EQ(std::count(findings.begin(), findings.end(), P("both.EXE") + ": Trojan A FOUND"), 1);
  EXPECT_EQ(std::count(findings.begin(), findings.end(), P("both.EXE") + ": Trojan B FOUND"), 0);
  const auto at = std::find(findings.begin(), findings.end(), P("a.exe") + ": Trojan A FOUND");
  ASSERT_NE(at, findings.end());
  EXPECT_EQ(at[1], P("a.exe") + ": Removed.");
  const auto locked = std::find(findings.begin(), findings.end(), P("locked.exe") + ": Trojan B FOUND");
  ASSERT_NE(locked, findings.end());
  EXPECT_EQ(locked[1], P("locked.exe") + ": Not removed (Permission denied).");
  EXPECT_EQ(findings.size(), 10u);
  // The failure is told once, as the finding's second line: no error line,
  // and no error (the file was checked).
  ExpectSummary(Summary(r), 8, 5, 4, 1, 0);
  EXPECT_EQ(r.err, "");
}

TEST_F(CliScanTest, JsonLinesGiveEveryFieldAndTheSummary) {
  Write("sub/q\"\x01\xff.exe", "BETA");
  const Result r = ScanTree({"--json", "--remove", "--exclude", "skip", "--exclude", "both.*"});
  EXPECT_EQ(r.code, 1);
  std::vector<std::string> lines = r.Lines();
  ASSERT_EQ(lines.size(), 4u) << r.out;
  const std::string summary = lines.back();
  lines.pop_back();
  EXPECT_EQ(Sorted(lines),
            Sorted({
                "{\"path\": \"" + P("a.exe") +
                    "\", \"entry\": \"Trojan A\", \"number\": 1, \"offset\": 10, \"bytes\": \"414C50484100\", "
                    "\"action\": \"removed\"}",
                "{\"path\": \"" + P("sub/c.exe") +
                    "\", \"entry\": \"Trojan B\", \"number\": 2, \"offset\": 0, \"bytes\": \"42455441\", "
                    "\"action\": \"removed\"}",
                "{\"path\": \"" + P("sub/q\\\"\\u0001\\uDCFF.exe") +
                    "\", \"entry\": \"Trojan B\", \"number\": 2, \"offset\": 0, \"bytes\": \"42455441\", "
                    "\"action\": \"removed\"}",
            }));
  EXPECT_TRUE(std::regex_match(
      summary, std::regex(R"(\{"summary": \{"files": 6, "found": 3, "findings": 3, "removed": 3, "moved": 0, )"
                          R"("killed": 0, "skipped": 2, "errors": 0, "seconds": \d+\.\d{3}\}\})")))
      << summary;
  EXPECT_TRUE(fs::exists(P("skip/d.exe")));
  EXPECT_TRUE(fs::exists(P("both.EXE")));
}

TEST_F(CliScanTest, ExcludeSkipsMatchingFilesAndFolders) {
  struct Case {
    std::vector<std::string> globs;
    int files;
    int found;    // files
    int skipped;  // sub/link.exe when met, and each folder left out
  };
  const Case cases[] = {
      {{"skip"}, 6, 3, 2},
      {{"*.EXE"}, 6, 3, 1},  // letter case counts on this system
      {{"*/sub/*"}, 6, 3, 1},
      {{"sub", "a.exe", "both.*"}, 4, 1, 1},
      {{"*"}, 0, 0, 1},  // the PATH itself, said as excluded
  };
  for (const Case& c : cases) {
    std::vector<std::string> options;
    for (const std::string& glob : c.globs) options.insert(options.end(), {"--exclude", glob});
    const Result r = ScanTree(options);
    SCOPED_TRACE(c.globs[0]);
    ExpectSummary(Summary(r), c.files, c.found, 0, c.skipped, 0);
    EXPECT_EQ(r.code, c.found ? 1 : 0);
  }
}

TEST_F(CliScanTest, ManyJobsGiveTheSameFindingsAsOne) {
  // Enough files that the workers share them out.
  for (int i = 0; i < 300; ++i)
    Write("many/" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".exe", i % 5 ? "clean" : "BETA");
  const Result one = ScanTree({"--jobs", "1", "--all-files"});
  const Result four = ScanTree({"--jobs", "4", "--all-files"});
  EXPECT_EQ(Findings(one).size(), 66u);  // in 65 files
  EXPECT_EQ(Sorted(Findings(four)), Sorted(Findings(one)));
  ExpectSummary(Summary(four), 308, 65, 0, 2, 0);
  const Result removed = ScanTree({"--jobs", "4", "--remove"});
  ExpectSummary(Summary(removed), 307, 64, 64, 1, 0);
  EXPECT_EQ(Findings(removed).size(), 128u);
}

TEST_F(CliScanTest, ProcessesAreFoundAndEnded) {
  const std::string image = "vc" + std::to_string(::getpid() % 1000000) + ".exe";
  const std::string program = (base_ / image).string();
  fs::copy_file("/bin/sleep", program);
  WriteLibrary({{"Trojan A", "nothing.exe", "ALPHA", 6, 10}, {"Trojan P", image, "BETA", 4, 0}});
  const pid_t child = ::fork();
  if (child == 0) {
    ::execl(program.c_str(), program.c_str(), "60", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::error_code error;
  while (fs::read_symlink("/proc/" + std::to_string(child) + "/exe", error).filename() != image &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();

  const std::string who = std::to_string(child) + " " + image;
  const Result found = Scan({"--library", library_, "--processes", "--no-summary", P("clean.exe")});
  EXPECT_EQ(found.code, 1);
  EXPECT_EQ(found.out, who + ": Trojan P FOUND\n");
  const Result killed = Scan({"--library", library_, "--processes", "--kill", P("clean.exe")});
  EXPECT_EQ(killed.code, 1);
  EXPECT_EQ(Findings(killed), (std::vector<std::string>{who + ": Trojan P FOUND", who + ": Killed."}));
  // Processes are not files: "Found" counts files, "Killed" processes.
  const std::vector<std::string> summary = Summary(killed);
  ASSERT_EQ(summary.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(summary.begin(), summary.end() - 1),
            (std::vector<std::string>{"Scanned files: 1", "Found: 0", "Removed: 0", "Killed: 1", "Skipped: 0",
                                      "Errors: 0"}));
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status));
  if (!WIFSIGNALED(status)) ::kill(child, SIGKILL);
}

}  // namespace
