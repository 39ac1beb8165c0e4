// The sweep against real processes: children started from a copy of a
// system program under a library image name.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "engine/ProcessSweep.h"
#include "os/posix/PosixProcesses.h"

namespace {

namespace fs = std::filesystem;
using Row = std::tuple<std::string, std::string, std::string>;

class RealSweepTest : public ::testing::Test {
 protected:
  RealSweepTest() {
    folder_ = fs::temp_directory_path() / ("vkt-sweep-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    // At most 14 characters, unique to this run.
    image_ = "vk" + std::to_string(::getpid() % 1000000) + ".exe";
    fs::copy_file("/bin/sleep", folder_ / image_, fs::copy_options::overwrite_existing);
  }
  ~RealSweepTest() override {
    for (pid_t child : children_) {
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
    }
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // Starts the copy and waits until the child runs it.
  pid_t StartChild() {
    const std::string path = (folder_ / image_).string();
    pid_t child = ::fork();
    if (child == 0) {
      ::execl(path.c_str(), path.c_str(), "60", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    children_.push_back(child);
    const auto link = "/proc/" + std::to_string(child) + "/exe";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::error_code error;
    while (fs::read_symlink(link, error).filename() != image_) {
      if (std::chrono::steady_clock::now() > deadline) ADD_FAILURE() << "child never ran";
      if (std::chrono::steady_clock::now() > deadline) break;
      std::this_thread::yield();
    }
    return child;
  }

  std::vector<Row> Sweep(const std::string& process_name) {
    engine::HackerLibrary library;
    auto& image = library.MutableImage();
    const std::int16_t count = 1;
    std::memcpy(image.data() + 76, &count, 2);
    std::memcpy(image.data() + 103, "Test Trojan", 12);
    std::memcpy(image.data() + 253, process_name.c_str(), process_name.size() + 1);
    std::vector<Row> rows;
    engine::SweepProcesses(
        library, processes_,
        [&](const std::string& name, const std::string& image_name, const std::string& state) {
          rows.emplace_back(name, image_name, state);
        },
        [&] { ++sounds_; });
    return rows;
  }

  // A watchdog: runs the copy and, each time it ends, starts it again at
  // once, `restarts` times; then exits with the number of copies that died
  // of SIGKILL. A copy dies with its watchdog.
  pid_t StartWatchdog(int restarts) {
    const std::string path = (folder_ / image_).string();
    const pid_t watchdog = ::fork();
    if (watchdog == 0) {
      int killed = 0;
      for (int run = 0; run <= restarts; ++run) {
        const pid_t copy = ::fork();
        if (copy == 0) {
          ::prctl(PR_SET_PDEATHSIG, SIGKILL);
          ::execl(path.c_str(), path.c_str(), "60", static_cast<char*>(nullptr));
          ::_exit(127);
        }
        int status = 0;
        if (copy < 0 || ::waitpid(copy, &status, 0) != copy) ::_exit(100);
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ++killed;
      }
      ::_exit(killed);
    }
    children_.push_back(watchdog);
    return watchdog;
  }

  // Waits until a snapshot lists a process of the copy.
  void AwaitCopy() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<os::ProcessEntry> entries;
    while (std::chrono::steady_clock::now() < deadline) {
      ASSERT_TRUE(processes_.Snapshot(entries));
      for (const os::ProcessEntry& entry : entries)
        if (entry.exe_file == image_) return;
      std::this_thread::yield();
    }
    FAIL() << "the copy never ran";
  }

  static bool DiedOfKill(pid_t child) {
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return false;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

  fs::path folder_;
  std::string image_;
  std::vector<pid_t> children_;
  os::PosixProcesses processes_;
  int sounds_ = 0;
};

TEST_F(RealSweepTest, SnapshotStartsWithTheIdleStandInAndListsUs) {
  std::vector<os::ProcessEntry> entries;
  ASSERT_TRUE(processes_.Snapshot(entries));
  ASSERT_GE(entries.size(), 2u);
  EXPECT_EQ(entries[0].exe_file, "[System Process]");
  EXPECT_EQ(entries[0].id, 0u);
  bool found_self = false;
  for (auto& entry : entries)
    if (entry.id == static_cast<std::uint32_t>(::getpid()))
      found_self = entry.exe_file == "integration_tests";
  EXPECT_TRUE(found_self);
}

TEST_F(RealSweepTest, KillsEveryRunningProcessOfTheImageName) {
  pid_t first = StartChild();
  pid_t second = StartChild();
  EXPECT_EQ(Sweep(image_), (std::vector<Row>{{"Test Trojan", image_, "Killed"},
                                             {"Test Trojan", image_, "Killed"}}));
  EXPECT_EQ(sounds_, 2);
  EXPECT_TRUE(DiedOfKill(first));
  EXPECT_TRUE(DiedOfKill(second));
  children_.clear();
}

TEST_F(RealSweepTest, OtherLetterCaseLeavesTheProcessRunning) {
  std::string upper = image_;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  pid_t child = StartChild();
  EXPECT_TRUE(Sweep(upper).empty());
  EXPECT_EQ(::waitpid(child, nullptr, WNOHANG), 0);  // still running
}

TEST_F(RealSweepTest, TerminateEndsOnlyAProcessStillRunningUnderTheName) {
  const pid_t child = StartChild();
  const auto id = static_cast<std::uint32_t>(child);
  const os::TerminateResult not_running{os::Termination::kNotRunning, os::kNotRunningReason};
  EXPECT_EQ(processes_.Terminate(id, "other.exe", true, os::kEndWait), not_running);
  EXPECT_EQ(::waitpid(child, nullptr, WNOHANG), 0);  // still running
  EXPECT_EQ(processes_.Terminate(id, image_, true, os::kEndWait), os::TerminateResult{os::Termination::kTerminated});
  // Dead, though not yet reaped: nothing to terminate any more.
  EXPECT_EQ(processes_.Terminate(id, image_, true, os::kEndWait), not_running);
  EXPECT_TRUE(DiedOfKill(child));
  children_.clear();
  EXPECT_EQ(processes_.Terminate(0, "[System Process]", true, os::kEndWait), not_running);
}

TEST_F(RealSweepTest, CopiesAWatchdogRestartsAtOnceAreCaughtByLaterLookups) {
  // Several restarts: a sweep that looks again only once after a kill may
  // catch one copy that is quick enough, but not all of them.
  const pid_t watchdog = StartWatchdog(4);
  AwaitCopy();
  EXPECT_EQ(Sweep(image_), std::vector<Row>(5, Row("Test Trojan", image_, "Killed")));
  EXPECT_EQ(sounds_, 5);
  int status = 0;
  ASSERT_EQ(::waitpid(watchdog, &status, 0), watchdog);
  children_.clear();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 5);  // every copy died of the sweep's kill
}

}  // namespace
