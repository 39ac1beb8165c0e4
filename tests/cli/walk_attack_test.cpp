// The walk against a local user who swaps a folder of his own for a link
// to a folder outside the tree while root scans, and against a tree deeper
// than any path the system resolves: the walk never leaves the tree, finds
// what lies at any depth, and keeps few folders open on the way.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Run.h"
#include "engine/FolderWalk.h"
#include "fakes/Attacker.h"
#include "fakes/LibraryRecord.h"
#include "fakes/RealFiles.h"
#include "os/posix/PosixFileSystem.h"
#include "os/posix/PosixProcesses.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kHit = "MZ TROJ";  // "TROJ" at offset 3

class WalkAttackTest : public ::testing::Test {
 protected:
  WalkAttackTest() {
    base_ = fakes::FreshFolder("vkt-walk");
    fakes::Write(base_ / "VKT.dat", fakes::LibraryRecord({{"Trojan A", "ta.exe", "TROJ", 4, 3}}));
  }
  ~WalkAttackTest() override {
    // `rm` copes with trees deeper than any path; remove_all does not.
    const std::string command = "rm -rf '" + base_.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }

  struct Ran {
    int code;
    std::string out, err;
  };
  Ran Scan(std::vector<std::string> args) {
    os::PosixFileSystem files;
    os::PosixProcesses processes;
    std::ostringstream out, err;
    cli::Environment env{files, processes, base_.string() + "/", out, err};
    args.insert(args.begin(), {"--library", (base_ / "VKT.dat").string()});
    const int code = cli::Run(args, env);
    return {code, out.str(), err.str()};
  }

  fs::path base_;
};

TEST_F(WalkAttackTest, AFolderSwappedForALinkNeverLeadsTheWalkOutOfTheTree) {
  if (!fakes::CanActAsAnotherUser()) GTEST_SKIP() << "needs root, to act as the user nobody";
  const fs::path tree = base_ / "tree", d = tree / "d", victim = base_ / "victim";
  fakes::Write(victim / "v.exe", kHit);
  fs::create_directories(d / "sub");
  // Many entries listed after the folder widen the time between its
  // listing and its opening, which the swap races for.
  for (int i = 0; i < 300; ++i) fakes::Write(d / ("f" + std::to_string(i) + ".txt"), "");
  fs::create_directory_symlink(victim, d / "link");
  fakes::GiveToNobody(d);
  fakes::GiveToNobody(d / "sub");
  // The user's own folder: the sub-folder and the link trade places again
  // and again.
  const fakes::NobodyLoop swap([&] {
    ::syscall(SYS_renameat2, AT_FDCWD, (d / "sub").c_str(), AT_FDCWD, (d / "link").c_str(), RENAME_EXCHANGE);
  });
  ASSERT_TRUE(swap.Running());
  for (const char* jobs : {"1", "8"})
    for (int run = 0; run < 100; ++run) {
      SCOPED_TRACE(std::string("jobs ") + jobs + ", run " + std::to_string(run));
      const Ran ran = Scan({"--remove", "--jobs", jobs, tree.string()});
      ASSERT_TRUE(fs::exists(victim / "v.exe")) << ran.out;
      ASSERT_EQ(ran.out.find("v.exe"), std::string::npos) << ran.out;
      ASSERT_EQ(ran.code, ran.err.empty() ? 0 : 2) << ran.err;
    }
}

// `depth` folders "d" one in the other below `top`, every eighth with an
// empty folder "b" beside the next "d" (so that more levels than the
// process may hold open wait with a sub-folder still to walk), and a match
// at the bottom. Made through descriptors: the path is far longer than the
// system resolves.
void MakeDeepTree(const fs::path& top, int depth) {
  fs::create_directories(top);
  int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (int level = 0; level < depth; ++level) {
    if (level % 8 == 0) {
      ASSERT_EQ(::mkdirat(fd, "b", 0755), 0);
    }
    ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
    const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
    ::close(fd);
    ASSERT_GE(next, 0);
    fd = next;
  }
  const int file = ::openat(fd, "deep.exe", O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(file, 0);
  ASSERT_EQ(::write(file, kHit, 7), 7);
  ::close(file);
  ::close(fd);
}

// The process's limit of open descriptors lowered while the object lives:
// a walk that held a folder open per level would run out.
class FewDescriptors {
 public:
  explicit FewDescriptors(rlim_t most) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = most;
    ::setrlimit(RLIMIT_NOFILE, &lowered);
  }
  ~FewDescriptors() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  FewDescriptors(const FewDescriptors&) = delete;
  FewDescriptors& operator=(const FewDescriptors&) = delete;

 private:
  rlimit saved_{};
};

class DeepFiles : public engine::FolderVisitor {
 public:
  bool KeepWalking() override { return true; }
  engine::FileSelection SelectionFor(const std::string&) override { return engine::FileSelection::kProgramFiles; }
  void VisitFile(const std::string& path, const os::FolderEntry&, os::FolderListing&) override {
    found.push_back(path.substr(path.size() - 9));
    depth = static_cast<int>(path.size());
  }
  void FolderUnreadable(const std::string& folder, const os::Status& why) override {
    unreadable.push_back(folder.substr(folder.size() - 4) + ": " + why.reason());
  }
  std::vector<std::string> found, unreadable;
  int depth = 0;
};

TEST_F(WalkAttackTest, AMatchTenThousandFoldersDeepIsFoundWithFewDescriptorsOpen) {
  constexpr int kDepth = 10000;
  MakeDeepTree(base_ / "tree", kDepth);
  const std::string deep_shown =
      (base_ / "tree").string() + "/" + [] {
        std::string levels;
        for (int level = 0; level < kDepth; ++level) levels += "d/";
        return levels;
      }() + "deep.exe";
  const FewDescriptors few(256);
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(std::string("jobs ") + jobs);
    const Ran ran = Scan({"--jobs", jobs, (base_ / "tree").string()});
    EXPECT_EQ(ran.err, "");
    EXPECT_EQ(ran.code, 1);
    EXPECT_EQ(ran.out.substr(0, ran.out.find('\n')), deep_shown + ": Trojan A FOUND");
  }
  os::PosixFileSystem files;
  DeepFiles walk;
  EXPECT_TRUE(engine::WalkFolderTree(files, (base_ / "tree").string() + "/", walk));
  EXPECT_EQ(walk.found, std::vector<std::string>{"/deep.exe"});
  EXPECT_EQ(walk.unreadable, std::vector<std::string>{});
  EXPECT_EQ(walk.depth, static_cast<int>(deep_shown.size()));
}

}  // namespace
