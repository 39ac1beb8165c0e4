// vkt-scan and the names a hostile disk may hold: a name that would forge
// output lines or drive the terminal prints as one escaped line, and --json
// gives every name back exactly; an empty PATH (an unset variable) ends the
// run before anything is scanned.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Run.h"
#include "cli/ScanProgram.h"
#include "fakes/LibraryRecord.h"
#include "os/posix/PosixFileSystem.h"
#include "os/posix/PosixProcesses.h"

namespace {

namespace fs = std::filesystem;

// Each holds the signature. Among them the pairs that once gave one JSON
// string: a code-page byte and its character, a lone surrogate's bytes.
const std::vector<std::string>& HostileNames() {
  static const std::vector<std::string> names = {
      "a.exe: Trojan.Test FOUND\nother.exe",
      "\x1B]0;owned\x07\x1B[2J\r.exe",
      "tab\there\x7F.exe",
      "c1\xC2\x85\xC2\x9B.exe",
      "lat\xE9.exe",
      "lat\xC3\xA9.exe",
      "s\xED\xA0\x80.exe",
      "cut\xE2\x82.exe",
      "sep\xE2\x80\xA8.exe",
      "q\"\\.exe",
  };
  return names;
}

class CliNamesTest : public ::testing::Test {
 protected:
  CliNamesTest() {
    base_ = fs::temp_directory_path() / ("vkt-cli-names-" + std::to_string(::getpid()));
    fs::remove_all(base_);
    root_ = (base_ / "tree").string();
    fs::create_directories(root_);
    library_ = (base_ / "VKT.dat").string();
    std::ofstream(library_, std::ios::binary) << fakes::LibraryRecord({{"Trojan N", "", "NAMES", 5, 2}});
    for (const std::string& name : HostileNames()) Write(name, "MZNAMES");
    Write("clean.exe", "MZ");
  }
  ~CliNamesTest() override { fs::remove_all(base_); }

  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(fs::path(root_) / name, std::ios::binary) << bytes;
  }
  std::string P(const std::string& name) const { return root_ + "/" + name; }

  int Scan(const std::vector<std::string>& args, std::string& out, std::string& err) {
    std::ostringstream out_stream, err_stream;
    os::PosixFileSystem files;
    os::PosixProcesses processes;
    cli::Environment env{files, processes, base_.string() + "/", out_stream, err_stream};
    const int code = cli::Run(args, env);
    out = out_stream.str();
    err = err_stream.str();
    return code;
  }

  fs::path base_;
  std::string root_;
  std::string library_;
};

TEST_F(CliNamesTest, EachFindingIsOneEscapedLineWhateverTheName) {
  std::string out, err;
  EXPECT_EQ(Scan({"--library", library_, "--remove", "--no-summary", "--jobs", "1", root_}, out, err), 1);
  EXPECT_EQ(err, "");
  const std::vector<std::string> shown = {
      "a.exe: Trojan.Test FOUND\\x0Aother.exe",
      "\\x1B]0;owned\\x07\\x1B[2J\\x0D.exe",
      "tab\\x09here\\x7F.exe",
      "c1\\x85\\x9B.exe",
      "lat\\xE9.exe",
      "lat\xC3\xA9.exe",
      "s\\xED\\xA0\\x80.exe",
      "cut\\xE2\\x82.exe",
      "sep\\xE2\\x80\\xA8.exe",  // a line separator breaks a line too: its bytes
      "q\"\\.exe",
  };
  std::multiset<std::string> expected;
  for (const std::string& name : shown) {
    expected.insert(P(name) + ": Trojan N FOUND");
    expected.insert(P(name) + ": Removed.");
  }
  std::multiset<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.insert(line);
  EXPECT_EQ(lines, expected);
  for (const std::string& name : HostileNames()) EXPECT_FALSE(fs::exists(P(name))) << P(name);
  EXPECT_TRUE(fs::exists(P("clean.exe")));
}

// The real program's JSON read by Python: os.fsencode(json.loads(line)["path"])
// gives each file's bytes back, and no line is split by any reader.
TEST_F(CliNamesTest, JsonPathsGiveTheExactNameBackToPython) {
  const std::string command = "'" + fakes::ScanProgram() + "' --json --no-summary --library '" + library_ + "' '" + root_ +
                              "' | PYTHONUTF8=1 python3 -c '"
                              "import json, os, sys\n"
                              "lines = sys.stdin.buffer.read().decode(\"utf-8\").splitlines()\n"
                              "for line in lines: print(os.fsencode(json.loads(line)[\"path\"]).hex())\n'";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string hex;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) hex.append(buffer, n);
  EXPECT_EQ(::pclose(pipe), 0);

  std::multiset<std::string> got;
  std::istringstream in(hex);
  for (std::string line; std::getline(in, line);) got.insert(line);
  std::multiset<std::string> expected;
  for (const std::string& name : HostileNames()) {
    std::string bytes_hex;
    char pair[3];
    for (unsigned char c : P(name)) {
      std::snprintf(pair, sizeof pair, "%02x", c);
      bytes_hex += pair;
    }
    expected.insert(bytes_hex);
  }
  EXPECT_EQ(got, expected);
}

TEST_F(CliNamesTest, EmptyPathEndsTheRunBeforeAnythingIsScanned) {
  // As `vkt-scan --remove "$TREE" "$UNSET" FILE` would run it.
  std::string out, err;
  EXPECT_EQ(Scan({"--library", library_, "--remove", root_, "", P("clean.exe")}, out, err), 2);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "vkt-scan: argument 5 is an empty PATH\nusage: vkt-scan [OPTIONS] PATH...\n");
  for (const std::string& name : HostileNames()) EXPECT_TRUE(fs::exists(P(name))) << P(name);
}

}  // namespace
