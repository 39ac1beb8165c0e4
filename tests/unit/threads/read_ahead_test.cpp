// The read-ahead on its own, on real temporary folders: the test plays the
// scan, telling it each folder the scan's walk comes to.
#include "engine/ReadAhead.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fakes/WatchedFolders.h"
#include "os/posix/PosixFileSystem.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The real POSIX files, recording the folders listed, in order, and the
// files read; a "cold" file takes `cold` at its first read, as from a disk.
class WatchedFiles : public fakes::WatchedFolders {
 public:
  int ReadAheadThreads(const std::string& folder) const override { return threads_for(folder); }

  std::vector<std::string> Listed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return listed_;
  }
  std::set<std::string> Read() {
    std::lock_guard<std::mutex> lock(mutex_);
    return read_;
  }

  std::function<int(const std::string&)> threads_for = [](const std::string&) { return 8; };
  // Cold unless told otherwise: on a warm tree the readers soon rest.
  std::chrono::microseconds cold{2ms};

 private:
  class File : public os::File {
   public:
    File(WatchedFiles& files, std::string path, std::unique_ptr<os::File> inner)
        : files_(files), path_(std::move(path)), inner_(std::move(inner)) {}
    os::Result<int> ReadAt(std::uint64_t offset, void* buffer, int count) override {
      bool first;
      {
        std::lock_guard<std::mutex> lock(files_.mutex_);
        first = files_.read_.insert(path_).second;
      }
      if (first) std::this_thread::sleep_for(files_.cold);
      return inner_->ReadAt(offset, buffer, count);
    }
    os::Status Remove() override { return inner_->Remove(); }

   private:
    WatchedFiles& files_;
    std::string path_;
    std::unique_ptr<os::File> inner_;
  };

  void Listing(const std::string& folder) override {
    std::lock_guard<std::mutex> lock(mutex_);
    listed_.push_back(folder);
  }
  std::unique_ptr<os::File> Opened(const std::string& path, std::unique_ptr<os::File> file) override {
    return std::make_unique<File>(*this, path, std::move(file));
  }

  std::mutex mutex_;
  std::vector<std::string> listed_;
  std::set<std::string> read_;
};

// The folders a scan's walk comes to, in its order.
class WalkOrder : public engine::FolderVisitor {
 public:
  bool KeepWalking() override { return true; }
  void Reaching(const std::string& folder) override { folders.push_back(folder); }
  engine::FileSelection SelectionFor(const std::string&) override { return engine::FileSelection::kProgramFiles; }
  void VisitFile(const std::string&, const os::FolderEntry&, os::FolderListing&) override {}
  std::vector<std::string> folders;
};

bool WaitFor(const std::function<bool()>& condition) {
  for (const auto deadline = std::chrono::steady_clock::now() + 20s; !condition();) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

class ReadAheadTest : public ::testing::Test {
 protected:
  ReadAheadTest() {
    root_ = fs::temp_directory_path() / ("vkt-read-ahead-" + std::to_string(::getpid()) + "-" +
                                         std::to_string(counter_++));
    fs::remove_all(root_);
  }
  ~ReadAheadTest() override { fs::remove_all(root_); }

  // `count` folders below `top`, nested and side by side, each with a
  // program file and a file the scan of program files leaves.
  std::string MakeTree(const std::string& top, int count) {
    const fs::path base = root_ / top;
    for (int i = 0; i < count; ++i) {
      fs::path folder = base;
      for (int depth = i % 3, at = i; depth >= 0; --depth, at /= 3) folder /= "d" + std::to_string(at);
      fs::create_directories(folder);
      std::ofstream(folder / "p.exe") << "MZ program";
      std::ofstream(folder / "n.txt") << "text";
    }
    return base.string() + "/";
  }
  std::vector<std::string> Walk(const std::string& top) {
    os::PosixFileSystem plain;
    WalkOrder order;
    engine::WalkFolderTree(plain, top, order);
    return order.folders;
  }
  engine::ReadAhead::Setup Setup(int threads, int ahead) {
    return {files, {{0, 8}, {4000, 8}}, [] { return engine::FileSelection::kProgramFiles; }, threads, ahead};
  }

  static inline int counter_ = 0;
  fs::path root_;
  WatchedFiles files;
};

// One reader lists exactly the folders of the scan's order from its folder
// to `ahead` folders in front of it, never one behind it and never one
// further, and reads the program files in each.
TEST_F(ReadAheadTest, ReadsTheFoldersInFrontOfTheScanInItsOrder) {
  const std::string top = MakeTree("tree", 30);
  const std::vector<std::string> order = Walk(top);
  const auto up_to = [&](std::size_t end) {
    return std::vector<std::string>(order.begin(), order.begin() + std::min(end, order.size()));
  };
  const std::size_t ahead = 3;
  engine::ReadAhead read_ahead(Setup(1, ahead), {top});
  // Before the scan began, in front of its first folder.
  ASSERT_TRUE(WaitFor([&] { return files.Listed() == up_to(ahead + 1); })) << files.Listed().size();
  for (std::size_t at = 0; at < order.size(); ++at) {
    read_ahead.Entering(order[at]);
    ASSERT_TRUE(WaitFor([&] { return files.Listed() == up_to(at + ahead + 1); }))
        << "scan in " << order[at] << ", read ahead " << files.Listed().size();
  }
  std::set<std::string> programs;
  for (const std::string& folder : order)
    if (fs::exists(folder + "p.exe")) programs.insert(folder + "p.exe");
  EXPECT_EQ(files.Read(), programs);
}

// Readers behind the scan (it came to a folder they had not yet reached)
// list only the folders on the way down to it, each known from the last,
// and leave those it passed.
TEST_F(ReadAheadTest, ReadersBehindTheScanTakeOnlyTheWayToIt) {
  const std::string top = MakeTree("tree", 60);
  const std::vector<std::string> order = Walk(top);
  std::string deep;
  for (const std::string& folder : order)
    if (folder.size() > deep.size() && &folder - order.data() > 30) deep = folder;
  std::vector<std::string> way;
  for (const std::string& folder : order)
    if (deep.rfind(folder, 0) == 0) way.push_back(folder);
  ASSERT_GE(way.size(), 4u);
  // Eight readers, none in front of the scan's folder: the walk's first
  // folder, then where the scan is, and the way to it in order.
  engine::ReadAhead read_ahead(Setup(8, 0), {top});
  ASSERT_TRUE(WaitFor([&] { return files.Listed().size() == 1; }));
  read_ahead.Entering(deep);
  ASSERT_TRUE(WaitFor([&] { return files.Listed().size() == way.size(); }));
  EXPECT_EQ(files.Listed(), way);
}

// Below a root where the file system allows no reading ahead (a network or
// removable drive), nothing is listed or read; below the next root all is.
TEST_F(ReadAheadTest, LeavesRootsWhereItIsNotAllowed) {
  const std::string removable = MakeTree("removable", 10);
  const std::string fixed = MakeTree("fixed", 10);
  files.threads_for = [&](const std::string& folder) { return folder == removable ? 0 : 8; };
  engine::ReadAhead read_ahead(Setup(2, 4), {removable, fixed});
  for (const std::string& folder : Walk(removable)) read_ahead.Entering(folder);
  std::set<std::string> programs;
  for (const std::string& folder : Walk(fixed)) {
    read_ahead.Entering(folder);
    if (fs::exists(folder + "p.exe")) programs.insert(folder + "p.exe");
    ASSERT_TRUE(WaitFor([&] {
      const std::set<std::string> read = files.Read();
      return std::includes(read.begin(), read.end(), programs.begin(), programs.end());
    })) << folder;
  }
  EXPECT_EQ(files.Read().size(), programs.size());
  for (const std::string& folder : files.Listed()) EXPECT_EQ(folder.rfind(removable, 0), std::string::npos) << folder;
}

// On a cold disk the readers read all in front of the scan; where the files
// come from the cache they soon rest, and the scan waiting for its own files
// wakes them.
TEST_F(ReadAheadTest, RestsWhileFilesComeFromTheCache) {
  const std::string top = MakeTree("tree", 200);
  const std::vector<std::string> order = Walk(top);
  {
    engine::ReadAhead read_ahead(Setup(4, 1000), {top});
    read_ahead.Entering(order[0]);
    ASSERT_TRUE(WaitFor([&] { return files.Listed().size() == order.size(); }));
    EXPECT_FALSE(read_ahead.Resting());
  }
  files.cold = 0ms;
  const std::size_t listed_cold = files.Listed().size();
  engine::ReadAhead read_ahead(Setup(4, 1000), {top});
  read_ahead.Entering(order[0]);
  ASSERT_TRUE(WaitFor([&] { return read_ahead.Resting(); }));
  EXPECT_LT(files.Listed().size() - listed_cold, order.size() / 2);
  // Still resting while the scan's files come fast.
  for (std::size_t at = 1; at < 100; ++at) {
    read_ahead.Entering(order[at]);
    read_ahead.Checked(1us);
  }
  EXPECT_TRUE(read_ahead.Resting());
  const std::size_t at_wake = files.Listed().size();
  for (int i = 0; i < 4; ++i) read_ahead.Checked(1s);
  // Woken, they take the walk up again where the scan is: the way down to
  // its folder, and what lies in front of it. (A folder a reader took just
  // before they rested may be listed late on a busy machine.)
  const auto where_the_scan_is = [&](const std::string& folder) {
    return order[99].rfind(folder, 0) == 0 || std::find(order.begin() + 99, order.end(), folder) != order.end();
  };
  ASSERT_TRUE(WaitFor([&] {
    const std::vector<std::string> listed = files.Listed();
    return std::count_if(listed.begin() + at_wake, listed.end(), where_the_scan_is) >= 3;
  }));
}

}  // namespace
