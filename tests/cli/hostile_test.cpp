// Files planted by the programs a scan hunts, to stall it, fool it or turn
// its deletions against other files: pipes, sockets, devices, folders named
// like programs, standard input, and names swapped between the check and
// the deletion. Each run of the real program has a time-out of its own; a
// run that needs it has hung.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/Run.h"
#include "cli/ScanProgram.h"
#include "fakes/LibraryRecord.h"
#include "fakes/RealFiles.h"
#include "os/posix/PosixFileSystem.h"
#include "os/posix/PosixProcesses.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kHit = "MZ TROJ";  // "TROJ" at offset 3

using fakes::Read;
using fakes::Write;

class HostileFilesTest : public ::testing::Test {
 protected:
  HostileFilesTest() {
    base_ = fs::temp_directory_path() / ("vkt-hostile-" + std::to_string(::getpid()) + "-" + Serial());
    fs::remove_all(base_);
    fs::create_directories(base_ / "tree");
    std::ofstream(base_ / "VKT.dat", std::ios::binary)
        << fakes::LibraryRecord({{"Trojan A", "ta.exe", "TROJ", 4, 3}});
  }
  ~HostileFilesTest() override { fs::remove_all(base_); }

  static std::string Serial() {
    static int serial = 0;
    return std::to_string(++serial);
  }
  fs::path Tree() const { return base_ / "tree"; }

  struct Run {
    int code;
    std::string out, err;
  };
  // The real program, given `stdin_from` as standard input, ended after 20 s.
  Run Program(const std::string& args, const std::string& stdin_from = "/dev/null") {
    const fs::path out = base_ / "out", err = base_ / "err";
    const std::string command = "cd '" + base_.string() + "' && timeout 20 '" + fakes::ScanProgram() + "' --library '" +
                                (base_ / "VKT.dat").string() + "' " + args + " <" + stdin_from + " >'" +
                                out.string() + "' 2>'" + err.string() + "'";
    const int status = std::system(command.c_str());
    return {WEXITSTATUS(status), Read(out), Read(err)};
  }

  fs::path base_;
};

TEST_F(HostileFilesTest, SpecialFilesInAWalkAreNeverOpenedAndTheScanEnds) {
  Write(Tree() / "hit.exe", kHit);
  Write(Tree() / "x.exe" / "inner.exe", kHit);  // a folder named like a program
  ASSERT_EQ(::mkfifo((Tree() / "pipe.exe").c_str(), 0644), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, (Tree() / "sock.exe").c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Where the test may make one (root outside a container that forbids it).
  (void)::mknod((Tree() / "dev.exe").c_str(), S_IFCHR | 0644, makedev(1, 3));
  fs::create_symlink("hit.exe", Tree() / "link.exe");

  for (const char* options : {"--jobs 1", "--jobs 3", "--all-files --jobs 1"}) {
    SCOPED_TRACE(options);
    const Run run = Program(std::string(options) + " --no-summary tree");
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "tree/hit.exe: Trojan A FOUND\ntree/x.exe/inner.exe: Trojan A FOUND\n");
    EXPECT_EQ(run.err, "");
  }
  ::close(sock);
}

// A named special file is an error the run names; the other PATHs are
// checked all the same.
TEST_F(HostileFilesTest, ANamedSpecialFileIsAnErrorAndTheOtherPathsAreScanned) {
  Write(Tree() / "hit.exe", kHit);
  ASSERT_EQ(::mkfifo((base_ / "pipe.exe").c_str(), 0644), 0);
  fs::create_symlink("tree/hit.exe", base_ / "link.exe");
  struct Case {
    std::string args, stdin_from;
    int code;
    std::string out, err;
  };
  const std::vector<Case> cases = {
      {"pipe.exe tree", "/dev/null", 1, "tree/hit.exe: Trojan A FOUND\n", "vkt-scan: pipe.exe: not a regular file\n"},
      {"link.exe", "/dev/null", 2, "", "vkt-scan: link.exe: a symbolic link, not a regular file\n"},
      {"/dev/null", "/dev/null", 2, "", "vkt-scan: /dev/null: not a regular file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Run run = Program("--no-summary " + c.args, c.stdin_from);
    EXPECT_EQ(run.code, c.code);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
  }
  // A pipe as the library is refused before anything is scanned.
  const std::string command = "cd '" + base_.string() + "' && timeout 20 '" + fakes::ScanProgram() +
                              "' --library pipe.exe tree >/dev/null 2>'" + (base_ / "err").string() + "'";
  EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 2);
  EXPECT_EQ(Read(base_ / "err"), "vkt-scan: cannot read the library pipe.exe: not a regular file\n");
}

// A pipe on standard input is read forward with "-"; named as /dev/stdin it
// is a pipe like any other, never a clean file.
TEST_F(HostileFilesTest, StandardInputIsReadAsAStreamOnlyThroughTheDash) {
  Write(base_ / "hit.bin", kHit);
  const Run dash = Program("--no-summary -", (base_ / "hit.bin").string());
  EXPECT_EQ(dash.code, 1);
  EXPECT_EQ(dash.out, "-: Trojan A FOUND\n");
  const std::string command = "cd '" + base_.string() + "' && cat hit.bin | timeout 20 '" + fakes::ScanProgram() +
                              "' --library VKT.dat /dev/stdin >/dev/null 2>'" + (base_ / "err").string() + "'";
  EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 2);
  EXPECT_NE(Read(base_ / "err"), "");
  const std::string piped = "cd '" + base_.string() + "' && cat hit.bin | timeout 20 '" + fakes::ScanProgram() +
                            "' --library VKT.dat --no-summary - >'" + (base_ / "out").string() + "'";
  EXPECT_EQ(WEXITSTATUS(std::system(piped.c_str())), 1);
  EXPECT_EQ(Read(base_ / "out"), "-: Trojan A FOUND\n");
}

// A folder holding a matching file is swapped, again and again, with a link
// to another folder holding a clean file of the same name. Deleting by name
// once removed the clean file in about one run of five; the deletion must
// only ever remove the file that was read and matched.
TEST_F(HostileFilesTest, ASwappedFolderNeverTurnsARemovalOntoAnotherFile) {
  const fs::path target = Tree() / "target", other = base_ / "other", swap = Tree() / "swap";
  Write(other / "a.exe", "MZ clean");
  fs::create_directories(target);
  fs::create_directory_symlink(other, swap);
  // The matching file is put back through the folder itself, whichever name
  // it has at the moment.
  const int real = ::open(target.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(real, 0);
  std::atomic<bool> running{true};
  std::thread swapper([&] {
    while (running)
      ::syscall(SYS_renameat2, AT_FDCWD, target.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE);
  });
  int removed = 0;
  std::string failure;
  for (int round = 0; round < 300 && failure.empty(); ++round) {
    const int hit = ::openat(real, "a.exe", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_EQ(::write(hit, kHit, std::strlen(kHit)), static_cast<ssize_t>(std::strlen(kHit)));
    ::close(hit);
    std::ostringstream out, err;
    os::PosixFileSystem files;
    os::PosixProcesses processes;
    cli::Environment env{files, processes, base_.string() + "/", out, err};
    const std::string jobs = round % 2 ? "1" : "2";
    cli::Run({"--library", (base_ / "VKT.dat").string(), "--remove", "--no-summary", "--jobs", jobs,
              Tree().string(), (Tree() / "target" / "a.exe").string()},
             env);
    if (out.str().find("Removed.") != std::string::npos) ++removed;
    if (Read(other / "a.exe") != "MZ clean") failure = "round " + std::to_string(round) + "\n" + out.str() + err.str();
  }
  running = false;
  swapper.join();
  ::close(real);
  EXPECT_EQ(failure, "");
  EXPECT_GT(removed, 0);
}

}  // namespace
