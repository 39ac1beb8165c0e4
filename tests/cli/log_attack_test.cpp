// The log of an admin's run in a folder another user writes: whatever that
// user plants in the log's place (a link to a file of the system's, a file
// of their own, a second name of another file) is refused before anything
// is scanned, and a name swapped during the run changes nothing written.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/ScanProgram.h"
#include "fakes/Attacker.h"
#include "fakes/LibraryRecord.h"
#include "fakes/RealFiles.h"
#include "os/posix/PosixFileSystem.h"

namespace {

namespace fs = std::filesystem;
using fakes::Read;
using fakes::Write;

class LogAttackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fakes::CanActAsAnotherUser()) GTEST_SKIP() << "needs root, to let the user nobody plant files";
    base_ = fakes::FreshFolder("vkt-log-attack");
    ::chmod(base_.c_str(), 0755);
    Write(base_ / "VKT.dat", fakes::LibraryRecord({{"Trojan A", "ta.exe", "TROJ", 4, 3}}));
    Write(base_ / "tree" / "hit.exe", "MZ TROJ");
    Write(base_ / "etc" / "profile.d" / "keep", "");
    Write(base_ / "etc" / "passwd", "root:x:0:0\n");
    fs::create_directories(base_ / "logs");
    fakes::GiveToNobody(base_ / "logs");  // the folder of a user's own
  }
  void TearDown() override {
    if (!base_.empty()) fs::remove_all(base_);
  }

  struct Ran {
    int code;
    std::string out, err;
  };
  // The real program as root in `base_`, removing what it finds.
  Ran Program(const std::string& args) {
    const fs::path out = base_ / "out", err = base_ / "err";
    const std::string command = "cd '" + base_.string() + "' && timeout 20 '" + fakes::ScanProgram() + "' --library '" +
                                (base_ / "VKT.dat").string() + "' " + args + " >'" + out.string() + "' 2>'" +
                                err.string() + "'";
    const int status = std::system(command.c_str());
    return {WEXITSTATUS(status), Read(out), Read(err)};
  }

  fs::path base_;
};

TEST_F(LogAttackTest, WhatAnotherUserPlantsInTheLogsPlaceIsRefusedBeforeAnythingIsScanned) {
  const std::string log = (base_ / "logs" / "scan.log").string();
  const std::string zz = (base_ / "etc" / "profile.d" / "zz.sh").string();
  const std::string passwd = (base_ / "etc" / "passwd").string();
  struct Case {
    const char* what;
    std::function<bool()> plant;  // run as nobody
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"a dangling link to a file the shell runs", [&] { return ::symlink(zz.c_str(), log.c_str()) == 0; },
       "a symbolic link, not a regular file"},
      {"a link to a file of the system's", [&] { return ::symlink(passwd.c_str(), log.c_str()) == 0; },
       "a symbolic link, not a regular file"},
      {"a file of the user's own",
       [&] {
         Write(log, "");
         return fs::exists(log);
       },
       "owned by another user"},
      {"a folder", [&] { return ::mkdir(log.c_str(), 0777) == 0; }, "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(log);
    ASSERT_TRUE(fakes::AsNobody(c.plant));
    const Ran ran = Program("--log logs/scan.log --remove tree");
    EXPECT_EQ(ran.code, 2);
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ran.err, "vkt-scan: logs/scan.log: the log cannot be written (" + c.reason + ")\n");
    EXPECT_FALSE(fs::exists(zz));
    EXPECT_EQ(Read(passwd), "root:x:0:0\n");
    EXPECT_TRUE(fs::exists(base_ / "tree" / "hit.exe"));  // nothing was scanned
  }

  // A second name of a file: whose file it is cannot be told by its name.
  fs::remove_all(log);
  fs::create_hard_link(passwd, log);
  const Ran ran = Program("--log logs/scan.log --remove tree");
  EXPECT_EQ(ran.code, 2);
  EXPECT_EQ(ran.err, "vkt-scan: logs/scan.log: the log cannot be written (a file with other names (hard links))\n");
  EXPECT_EQ(Read(passwd), "root:x:0:0\n");

  // The admin's own log there is written.
  fs::remove_all(log);
  const Ran clean = Program("--log logs/scan.log --no-summary tree");
  EXPECT_EQ(clean.code, 1);
  EXPECT_EQ(clean.out, "tree/hit.exe: Trojan A FOUND\n");
  EXPECT_NE(Read(log).find("\ntree/hit.exe: Trojan A FOUND\n"), std::string::npos) << Read(log);
}

// The log is written through what was opened; only a SIGHUP (logrotate's
// postrotate) opens its name again, under the same rules.
TEST_F(LogAttackTest, ANameSwappedDuringTheRunChangesNothingUntilARotationOpensItAgain) {
  os::PosixFileSystem files;
  const fs::path log = base_ / "logs" / "scan.log";
  const fs::path passwd = base_ / "etc" / "passwd";
  os::Result<std::unique_ptr<os::LogFile>> opened = files.OpenLog(log.string());
  ASSERT_TRUE(opened) << opened.reason();
  os::LogFile& file = **opened;
  ASSERT_TRUE(file.Append("one\n"));

  // The user moves the log away and links its name to a file of the system's.
  ASSERT_TRUE(fakes::AsNobody([&] {
    return ::rename(log.c_str(), (base_ / "logs" / "old.log").c_str()) == 0 &&
           ::symlink(passwd.c_str(), log.c_str()) == 0;
  }));
  ASSERT_TRUE(file.Append("two\n"));
  EXPECT_EQ(Read(base_ / "logs" / "old.log"), "one\ntwo\n");
  EXPECT_EQ(Read(passwd), "root:x:0:0\n");

  // A rotation's signal opens the name again: the link is refused there too.
  ASSERT_EQ(::raise(SIGHUP), 0);
  EXPECT_FALSE(file.Append("three\n"));
  EXPECT_EQ(Read(passwd), "root:x:0:0\n");

  // As logrotate leaves it: the old log renamed, no file at the name.
  fs::remove(log);
  ASSERT_EQ(::raise(SIGHUP), 0);
  EXPECT_TRUE(file.Append("four\n"));
  EXPECT_EQ(Read(log), "four\n");
  EXPECT_EQ(Read(base_ / "logs" / "old.log"), "one\ntwo\n");
}

}  // namespace
