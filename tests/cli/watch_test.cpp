// vkt-scan --watch: files that arrive after the scan, seen through the
// real inotify watch, a scripted one for what the system cannot be made to
// do on demand (overflow, the watch limit), and the real program ended by
// a signal. Every wait is for a line, with a time-out that fails the test.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <regex>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/Run.h"
#include "cli/ScanProgram.h"
#include "fakes/LibraryRecord.h"
#include "fakes/RealFiles.h"
#include "os/FolderWatch.h"
#include "os/posix/PosixFileSystem.h"
#include "os/posix/PosixProcesses.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kPatience = 20s;  // a wait longer than this is a failure

const std::string kHit = "MZ" + std::string(8, '.') + std::string("ALPHA\0tail", 10);

// Standard output or error of a run on another thread: what was written
// so far, and a wait for a line.
class Sink : public std::streambuf {
 public:
  std::string Text() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }
  // Waits until the text holds `line` as a whole line `times` times.
  bool WaitFor(const std::string& line, int times = 1) {
    std::unique_lock<std::mutex> lock(mutex_);
    return grew_.wait_for(lock, kPatience, [&] { return Count(line) >= times; });
  }
  // Waits until the text holds `part` anywhere; gives the line that holds it.
  std::string WaitForPart(const std::string& part) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!grew_.wait_for(lock, kPatience, [&] { return text_.find(part) != std::string::npos; })) return {};
    const std::size_t at = text_.find(part);
    const std::size_t start = text_.rfind('\n', at);
    const std::size_t begin = start == std::string::npos ? 0 : start + 1;
    return text_.substr(begin, text_.find('\n', at) - begin);
  }
  int Count(const std::string& line) const {
    int n = 0;
    for (std::size_t at = text_.find(line + "\n"); at != std::string::npos; at = text_.find(line + "\n", at + 1))
      n += at == 0 || text_[at - 1] == '\n';
    return n;
  }

 protected:
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) Add(std::string(1, static_cast<char>(c)));
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    Add(std::string(s, static_cast<std::size_t>(n)));
    return n;
  }

 private:
  void Add(const std::string& more) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      text_ += more;
    }
    grew_.notify_all();
  }
  mutable std::mutex mutex_;
  std::condition_variable grew_;
  std::string text_;
};

// Changes told by the test, for what a real watch cannot be made to do.
class ScriptedWatch : public os::FolderWatch {
 public:
  explicit ScriptedWatch(bool trees = false) : trees_(trees) {}
  bool WatchesTrees() const override { return trees_; }
  os::WatchAdded Add(const std::string& folder) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (limit_ > 0 && static_cast<int>(added_.size()) == limit_) return {os::WatchAdded::Kind::kLimit, "", 8192};
    added_.push_back(folder);
    return {};
  }
  void Remove(const std::string& folder) override {
    std::lock_guard<std::mutex> lock(mutex_);
    removed_.push_back(folder);
  }
  bool Wait(std::vector<os::FolderChange>& changes, int timeout_ms) override {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto ready = [&] { return stopped_ || !queued_.empty(); };
    if (timeout_ms < 0)
      changed_.wait(lock, ready);
    else
      changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready);
    if (stopped_) return false;
    changes.assign(queued_.begin(), queued_.end());
    queued_.clear();
    return true;
  }
  void Stop() override { Tell({}, true); }
  void StopOnInterrupt() override {}

  void Tell(std::vector<os::FolderChange> changes, bool stop = false) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queued_.insert(queued_.end(), changes.begin(), changes.end());
      stopped_ = stopped_ || stop;
    }
    changed_.notify_all();
  }
  void LimitAt(int folders) { limit_ = folders; }
  std::vector<std::string> Added() {
    std::lock_guard<std::mutex> lock(mutex_);
    return added_;
  }
  std::vector<std::string> Removed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return removed_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<os::FolderChange> queued_;
  std::vector<std::string> added_, removed_;
  bool stopped_ = false;
  int limit_ = 0;
  const bool trees_;
};

class CliWatchTest : public ::testing::Test {
 protected:
  CliWatchTest() {
    base_ = fakes::FreshFolder("vkt-watch");
    root_ = (base_ / "tree").string();
    fs::create_directories(root_);
    fs::create_directories(base_ / "outside");
    library_ = (base_ / "VKT.dat").string();
    fakes::Write(library_, fakes::LibraryRecord({{"Trojan A", "", "ALPHA", 6, 10}}));
    fakes::Write(P("clean.exe"), "MZ nothing");
  }
  ~CliWatchTest() override {
    Stop();
    fs::remove_all(base_);
  }

  std::string P(const std::string& relative) const { return root_ + "/" + relative; }
  std::string O(const std::string& relative) const { return (base_ / "outside" / relative).string(); }
  static std::string Hit(const std::string& path) { return path + ": Trojan A FOUND"; }

  // Runs vkt-scan on its own thread with `watch` (null: the real one) and
  // waits until it watches.
  void Start(std::vector<std::string> args, os::FolderWatch* watch = nullptr) {
    args.insert(args.begin(), {"--watch", "--library", library_});
    args.push_back(root_);
    out_stream_ = std::make_unique<std::ostream>(&out_);
    err_stream_ = std::make_unique<std::ostream>(&err_);
    thread_ = std::thread([this, args, watch] {
      os::PosixFileSystem files;
      os::PosixProcesses processes;
      cli::Environment env{files, processes, base_.string() + "/", *out_stream_, *err_stream_};
      env.cores = 2;
      env.make_watch = [this, watch](std::string& reason) -> std::unique_ptr<os::FolderWatch> {
        if (watch) return std::make_unique<Borrowed>(*watch, running_);
        std::unique_ptr<os::FolderWatch> real = os::MakeFolderWatch(reason);
        running_ = real.get();
        return real;
      };
      code_ = cli::Run(args, env);
      running_ = nullptr;
    });
  }
  bool Watching() { return err_.WaitFor("vkt-scan: watching 1 folder tree for new files"); }
  // Stops the watch and waits for the run's end. Called once the run
  // watches, or (after a failure) while its watch is still being made.
  void Stop() {
    if (!thread_.joinable()) return;
    while (code_.load() == -1) {
      if (os::FolderWatch* watch = running_.load()) {
        watch->Stop();
        break;
      }
      std::this_thread::yield();
    }
    thread_.join();
  }
  std::vector<std::string> SummaryLines() const {
    const std::string out = out_.Text();
    const std::size_t blank = out.find("\n\n");
    std::vector<std::string> lines;
    if (blank == std::string::npos) return lines;
    std::istringstream in(out.substr(blank + 2));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (!lines.empty()) lines.pop_back();  // the time
    return lines;
  }
  static void Summary(const std::vector<std::string>& lines, int files, int found, int errors) {
    EXPECT_EQ(lines, (std::vector<std::string>{"Scanned files: " + std::to_string(files), "Found: " + std::to_string(found),
                                               "Removed: 0", "Skipped: 0", "Errors: " + std::to_string(errors)}));
  }

  // A scripted watch's owner keeps it; the run gets a stand-in.
  class Borrowed : public os::FolderWatch {
   public:
    Borrowed(os::FolderWatch& watch, std::atomic<os::FolderWatch*>& running) : watch_(watch), running_(running) {
      running_ = &watch_;
    }
    bool WatchesTrees() const override { return watch_.WatchesTrees(); }
    os::WatchAdded Add(const std::string& folder) override { return watch_.Add(folder); }
    void Remove(const std::string& folder) override { watch_.Remove(folder); }
    bool Wait(std::vector<os::FolderChange>& changes, int timeout_ms) override { return watch_.Wait(changes, timeout_ms); }
    void Stop() override { watch_.Stop(); }
    void StopOnInterrupt() override {}

   private:
    os::FolderWatch& watch_;
    std::atomic<os::FolderWatch*>& running_;
  };

  fs::path base_;
  std::string root_, library_;
  Sink out_, err_;
  std::unique_ptr<std::ostream> out_stream_, err_stream_;
  std::thread thread_;
  std::atomic<os::FolderWatch*> running_{nullptr};
  std::atomic<int> code_{-1};
};

// Whatever way a file arrives, it is checked once it is complete, under
// the name it arrived by.
TEST_F(CliWatchTest, ChecksWhatArrivesByAnyWay) {
  fakes::Write(P("sub/rename-me.txt"), kHit);
  fakes::Write(O("moved.exe"), kHit);
  fakes::Write(O("pkg/deep/packed.exe"), kHit);
  fs::create_directories(P("cache"));
  Start({"--jobs", "2", "--exclude", "cache", "--exclude", "*.tmp.exe"});
  ASSERT_TRUE(Watching()) << err_.Text();

  {
    // Written in pieces: the signature only in the last one, so a check
    // before the close would find nothing and count a clean file.
    const int fd = ::open(P("pieces.exe").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (std::size_t at = 0; at < kHit.size(); at += 4)
      ASSERT_EQ(::write(fd, kHit.data() + at, std::min<std::size_t>(4, kHit.size() - at)),
                static_cast<ssize_t>(std::min<std::size_t>(4, kHit.size() - at)));
    ::close(fd);
  }
  ASSERT_TRUE(out_.WaitFor(Hit(P("pieces.exe")))) << out_.Text();

  fs::rename(O("moved.exe"), P("moved.exe"));
  ASSERT_TRUE(out_.WaitFor(Hit(P("moved.exe")))) << out_.Text();

  fs::rename(P("sub/rename-me.txt"), P("sub/renamed.exe"));
  ASSERT_TRUE(out_.WaitFor(Hit(P("sub/renamed.exe")))) << out_.Text();

  // A folder made after the watch began, a file in it at once.
  fakes::Write(P("new/later/made.exe"), kHit);
  ASSERT_TRUE(out_.WaitFor(Hit(P("new/later/made.exe")))) << out_.Text();

  // A folder moved in whole brings files that no event names.
  fs::rename(O("pkg"), P("pkg"));
  ASSERT_TRUE(out_.WaitFor(Hit(P("pkg/deep/packed.exe")))) << out_.Text();

  // A watched folder renamed: its files are named by its new name.
  fs::rename(P("sub"), P("sub2"));
  fakes::Write(P("sub2/after.exe"), kHit);
  ASSERT_TRUE(out_.WaitFor(Hit(P("sub2/after.exe")))) << out_.Text();

  // Not a program file, or left out, at once or by a folder on the way,
  // old or new: not checked.
  fakes::Write(P("notes.txt"), kHit);
  fakes::Write(P("x.tmp.exe"), kHit);
  fakes::Write(P("cache/old-folder.exe"), kHit);
  fakes::Write(P("new/cache/new-folder.exe"), kHit);
  fakes::Write(P("last.exe"), kHit);
  ASSERT_TRUE(out_.WaitFor(Hit(P("last.exe")))) << out_.Text();

  Stop();
  EXPECT_EQ(code_, 1);
  const std::string out = out_.Text();
  EXPECT_EQ(out_.Count(Hit(P("pieces.exe"))), 1) << out;
  for (const char* left_out : {"notes.txt", "x.tmp.exe", "cache/"}) EXPECT_EQ(out.find(left_out), std::string::npos) << out;
  EXPECT_EQ(out.find(": Trojan A FOUND\n\n"), out.rfind(": Trojan A FOUND\n")) << "the summary comes last";
  EXPECT_EQ(err_.Text(), "vkt-scan: watching 1 folder tree for new files\n");
}

// A file that only appears by a name (a second name of a file outside, a
// nameless file linked in) is never closed after writing there: it is
// checked once it has been quiet, and not while its writer still holds it.
TEST_F(CliWatchTest, FilesLinkedInAreChecked) {
  fakes::Write(O("evil.bin"), kHit);
  Start({"--jobs", "1"});
  ASSERT_TRUE(Watching()) << err_.Text();

  fs::create_hard_link(O("evil.bin"), P("h.exe"));
  ASSERT_TRUE(out_.WaitFor(Hit(P("h.exe")))) << out_.Text();

  const int fd = ::open(root_.c_str(), O_TMPFILE | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, kHit.data(), 4), 4);
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  ASSERT_EQ(::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, P("t.exe").c_str(), AT_SYMLINK_FOLLOW), 0);
  // Still open for writing: it waits, however quiet it is.
  fakes::Write(P("first.exe"), kHit);
  ASSERT_TRUE(out_.WaitFor(Hit(P("first.exe")))) << out_.Text();
  std::this_thread::sleep_for(200ms);  // long past the quiet time: what must not happen has had its chance
  ASSERT_EQ(::write(fd, kHit.data() + 4, kHit.size() - 4), static_cast<ssize_t>(kHit.size() - 4));
  ::close(fd);
  ASSERT_TRUE(out_.WaitFor(Hit(P("t.exe")))) << out_.Text();

  Stop();
  EXPECT_EQ(code_, 1);
  // Checked once each, and the nameless file only when whole: a check
  // while it held four bytes would have counted a clean file.
  EXPECT_EQ(out_.Count(Hit(P("t.exe"))), 1);
  Summary(SummaryLines(), 4, 3, 0);
}

// Files and folders gone before their turn (every build's temporary
// ones) are no errors of a watch, at whatever step they are found gone.
TEST_F(CliWatchTest, WhatIsGoneBeforeItsTurnIsNoError) {
  Start({"--jobs", "2"});
  ASSERT_TRUE(Watching()) << err_.Text();
  for (int i = 0; i < 300; ++i) {
    const std::string path = P("brief" + std::to_string(i) + ".exe");
    fakes::Write(path, "MZ");
    fs::remove(path);
  }
  for (int round = 0; round < 8; ++round) {
    for (int i = 0; i < 50; ++i) fakes::Write(P("tmp/" + std::to_string(i) + "/a/b/x.exe"), "MZ");
    fs::remove_all(P("tmp"));
  }
  fakes::Write(P("marker.exe"), kHit);
  ASSERT_TRUE(out_.WaitFor(Hit(P("marker.exe")))) << out_.Text();
  Stop();
  EXPECT_EQ(code_, 1);
  EXPECT_EQ(err_.Text(), "vkt-scan: watching 1 folder tree for new files\n");
  const std::vector<std::string> summary = SummaryLines();
  ASSERT_EQ(summary.size(), 5u);
  EXPECT_EQ(summary[4], "Errors: 0");
}

// The watched PATH is looked at again: a tree moved away or deleted is
// said, what arrives in its old folder is no longer the PATH's, and a
// folder that stands there again is watched and scanned whole.
TEST_F(CliWatchTest, ATreeGoneAndBackIsSaidAndWatchedAgain) {
  Start({"--jobs", "1"});
  ASSERT_TRUE(Watching()) << err_.Text();
  const std::string gone = "vkt-scan: " + root_ + "/: gone; waiting for it";
  const std::string back = "vkt-scan: " + root_ + "/: back; scanning it";

  fs::rename(root_, base_ / "away");
  ASSERT_TRUE(err_.WaitFor(gone)) << err_.Text();
  fakes::Write(base_ / "away" / "left-behind.exe", kHit);
  // A whole new tree moved into its place at once.
  fakes::Write(base_ / "staging" / "new" / "came.exe", kHit);
  fs::rename(base_ / "staging", root_);
  ASSERT_TRUE(err_.WaitFor(back)) << err_.Text();
  ASSERT_TRUE(out_.WaitFor(Hit(P("new/came.exe")))) << out_.Text();
  // Files come whole, by a rename: the scan of a tree that came back may
  // still run, and would count a file it met half written.
  const auto arrive = [&](const std::string& name) {
    fakes::Write(O(name), kHit);
    fs::rename(O(name), P(name));
  };
  arrive("later.exe");
  ASSERT_TRUE(out_.WaitFor(Hit(P("later.exe")))) << out_.Text();

  fs::remove_all(root_);
  ASSERT_TRUE(err_.WaitFor(gone, 2)) << err_.Text();
  fs::create_directories(root_);
  ASSERT_TRUE(err_.WaitFor(back, 2)) << err_.Text();
  arrive("last.exe");
  ASSERT_TRUE(out_.WaitFor(Hit(P("last.exe")))) << out_.Text();

  Stop();
  EXPECT_EQ(code_, 1);
  EXPECT_EQ(out_.Text().find("left-behind"), std::string::npos) << out_.Text();
  EXPECT_EQ(err_.Text(), "vkt-scan: watching 1 folder tree for new files\n" + gone + "\n" + back + "\n" + gone +
                             "\n" + back + "\n");
  Summary(SummaryLines(), 4, 3, 0);
}

// The whole watch's summary and exit code; --watch-for ends it by itself.
TEST_F(CliWatchTest, EndsAfterItsTimeWithTheWholeSummary) {
  fakes::Write(P("first.exe"), kHit);
  Start({"--jobs", "1", "--watch-for", "0.3"});
  thread_.join();
  EXPECT_EQ(code_, 1);
  EXPECT_EQ(out_.Text().substr(0, out_.Text().find('\n')), Hit(P("first.exe")));
  Summary(SummaryLines(), 2, 1, 0);
}

// What the system cannot be made to do on demand, scripted: changes lost
// (everything is scanned again), a file gone before its turn, a finding's
// time in JSON, the quarantine left unwatched.
TEST_F(CliWatchTest, LostChangesRescanTheTreesAndJsonTellsTheTime) {
  ScriptedWatch watch;
  Start({"--jobs", "1", "--json", "--move", P("q")}, &watch);
  ASSERT_TRUE(Watching()) << err_.Text();
  for (const std::string& folder : watch.Added()) EXPECT_NE(folder, P("q/"));

  fakes::Write(P("silent/unseen.exe"), kHit);  // no change told for it
  watch.Tell({{os::FolderChange::Kind::kFile, P("never-there.exe")}, {os::FolderChange::Kind::kOverflow, {}}});
  ASSERT_TRUE(err_.WaitFor("vkt-scan: too many changes at once for the system to tell them all; scanning the "
                           "watched folders again"));
  const std::string line = out_.WaitForPart("unseen.exe");
  EXPECT_TRUE(std::regex_search(line, std::regex(R"("path": ".*/silent/unseen.exe".*"action": "moved".*)"
                                                 R"("time": "\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z"\}$)")))
      << line;
  Stop();
  EXPECT_EQ(code_, 1);
  EXPECT_NE(out_.Text().find("\"errors\": 0"), std::string::npos) << out_.Text();
}

// A tree's PATH looked at again never follows a link that whoever may
// write the folder above put in its place: the watch, and its remedies,
// would reach any folder of the system.
TEST_F(CliWatchTest, ALinkPutWhereTheTreeStoodIsNeverWatched) {
  fakes::Write(O("secret/hit.exe"), kHit);
  ScriptedWatch watch;
  Start({"--jobs", "1", "--remove"}, &watch);
  ASSERT_TRUE(Watching()) << err_.Text();
  const std::string rescan =
      "vkt-scan: too many changes at once for the system to tell them all; scanning the watched folders again";
  fs::remove_all(root_);
  fs::create_directory_symlink(O("secret"), root_);
  // Told in order: the rescan's line comes once the tree was looked for.
  watch.Tell({{os::FolderChange::Kind::kLost, root_ + "/"}, {os::FolderChange::Kind::kOverflow, {}}});
  ASSERT_TRUE(err_.WaitFor(rescan)) << err_.Text();
  fs::remove(root_);
  fs::create_directories(root_);
  watch.Tell({{os::FolderChange::Kind::kLost, root_ + "/"}});
  ASSERT_TRUE(err_.WaitFor("vkt-scan: " + root_ + "/: back; scanning it")) << err_.Text();
  Stop();
  EXPECT_TRUE(fs::exists(O("secret/hit.exe")));
  EXPECT_EQ(out_.Text().find("hit.exe"), std::string::npos) << out_.Text();
  EXPECT_EQ(err_.Text(), "vkt-scan: watching 1 folder tree for new files\nvkt-scan: " + root_ +
                             "/: gone; waiting for it\n" + rescan + "\nvkt-scan: " + root_ + "/: back; scanning it\n");
}

// A rescan after lost changes reports what changed since, not every old
// finding again; a tree whose watch ended by itself is looked for and
// watched anew (where the system watches whole trees, as on Windows).
TEST_F(CliWatchTest, ARescanReportsOnlyWhatChangedAndALostTreeIsWatchedAnew) {
  fakes::Write(P("old.exe"), kHit);
  ScriptedWatch watch(true);
  Start({"--jobs", "2"}, &watch);
  ASSERT_TRUE(Watching()) << err_.Text();
  const std::string rescan =
      "vkt-scan: too many changes at once for the system to tell them all; scanning the watched folders again";
  // Each rescan is told apart (each said before the next comes), and each
  // file comes whole, by a rename, whichever scan sees it first.
  watch.Tell({{os::FolderChange::Kind::kOverflow, {}}});
  ASSERT_TRUE(err_.WaitFor(rescan, 1));
  fakes::Write(O("new.exe"), kHit);
  fs::rename(O("new.exe"), P("new.exe"));
  watch.Tell({{os::FolderChange::Kind::kOverflow, {}}});
  ASSERT_TRUE(err_.WaitFor(rescan, 2));
  ASSERT_TRUE(out_.WaitFor(Hit(P("new.exe")))) << out_.Text();
  fakes::Write(O("old.exe"), kHit + "changed");
  fs::rename(O("old.exe"), P("old.exe"));
  watch.Tell({{os::FolderChange::Kind::kOverflow, {}}});
  ASSERT_TRUE(err_.WaitFor(rescan, 3));
  ASSERT_TRUE(out_.WaitFor(Hit(P("old.exe")), 2)) << out_.Text();

  watch.Tell({{os::FolderChange::Kind::kLost, root_ + "/"}});
  ASSERT_TRUE(err_.WaitFor("vkt-scan: " + root_ + "/: back; scanning it")) << err_.Text();
  Stop();
  EXPECT_EQ(code_, 1);
  EXPECT_EQ(watch.Removed(), std::vector<std::string>{root_ + "/"});
  // The first scan, three rescans and the return each add the tree.
  EXPECT_EQ(watch.Added(), std::vector<std::string>(5, root_ + "/"));
  // clean.exe at each of the five scans, each version of a hit once.
  EXPECT_EQ(out_.Count(Hit(P("new.exe"))), 1);
  Summary(SummaryLines(), 8, 3, 0);
}

// Where the system watches whole trees (Windows): one watch per PATH, a
// new folder scanned all the same (it may have come with its files), and a
// file its writer kept locked is an error.
TEST_F(CliWatchTest, TreeWatchScansNewFoldersAndReportsLockedFiles) {
  ScriptedWatch watch(true);
  Start({"--jobs", "1"}, &watch);
  ASSERT_TRUE(Watching()) << err_.Text();
  EXPECT_EQ(watch.Added(), std::vector<std::string>{root_ + "/"});

  fakes::Write(P("came/whole.exe"), kHit);
  fakes::Write(P("locked.exe"), kHit);
  watch.Tell({{os::FolderChange::Kind::kFolder, P("came/")}, {os::FolderChange::Kind::kLocked, P("locked.exe")}});
  ASSERT_TRUE(out_.WaitFor(Hit(P("came/whole.exe")))) << out_.Text();
  ASSERT_TRUE(err_.WaitFor("vkt-scan: " + P("locked.exe") + ": still in use by another program; not checked"));
  Stop();
  EXPECT_EQ(code_, 1);
  EXPECT_EQ(watch.Added(), std::vector<std::string>{root_ + "/"});
  Summary(SummaryLines(), 2, 1, 1);
}

// The system's limit of watches is named, with how to raise it.
TEST_F(CliWatchTest, WatchLimitIsExplainedAndFails) {
  ScriptedWatch watch;
  watch.LimitAt(2);
  fakes::Write(P("a/x.exe"), "MZ");
  fakes::Write(P("b/y.exe"), "MZ");
  Start({"--jobs", "1"}, &watch);
  thread_.join();
  EXPECT_EQ(code_, 2);
  const std::string err = err_.Text();
  EXPECT_NE(err.find("vkt-scan: cannot watch more folders: the system's limit of watched folders, "
                     "fs.inotify.max_user_watches (now 8192), is reached after 2 folders of this watch; raise it, "
                     "e.g. with 'sysctl fs.inotify.max_user_watches=524288'"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("watching"), std::string::npos) << err;
}

TEST(CliWatchOptions, MisusesAreUsageErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {{"--watch", "-"}, "option --watch cannot watch standard input ('-')"},
      {{"--watch", "-f", "list", "x"}, "option --watch watches PATHs, not a --file-list"},
      {{"--watch", "--processes"}, "option --watch needs a PATH to watch"},
      {{"--watch-for", "5", "x"}, "option --watch-for needs --watch"},
      {{"--watch", "--watch-for", "0", "x"}, "option --watch-for needs a positive number of seconds, not '0'"},
      {{"--watch", "--watch-for=-3", "x"}, "option --watch-for needs a positive number of seconds, not '-3'"},
      {{"--watch", "--watch-for", "1h", "x"}, "option --watch-for needs a positive number of seconds, not '1h'"},
      {{"--watch", "--watch-for", "nan", "x"}, "option --watch-for needs a positive number of seconds, not 'nan'"},
      {{"--watch", "--quarantined", "q"}, "option --quarantined scans nothing"},
  };
  for (const Case& c : cases) {
    const cli::ParsedCommandLine parsed = cli::ParseCommandLine(c.args);
    EXPECT_EQ(parsed.action, cli::ParsedCommandLine::Action::kError) << c.error;
    EXPECT_EQ(parsed.error, c.error);
  }
  const cli::ParsedCommandLine parsed = cli::ParseCommandLine({"--watch", "--watch-for", "1.5", "x"});
  ASSERT_EQ(parsed.action, cli::ParsedCommandLine::Action::kScan);
  EXPECT_EQ(parsed.request.watch_for_ms, 1500);
}

// The real program: SIGTERM ends the watch with its summary.
TEST(CliWatchProgram, SignalEndsTheWatchWithItsSummary) {
  const fs::path base = fs::temp_directory_path() / ("vkt-watch-program-" + std::to_string(::getpid()));
  fs::remove_all(base);
  fakes::Write(base / "VKT.dat", fakes::LibraryRecord({{"Trojan A", "", "ALPHA", 6, 10}}));
  fs::create_directories(base / "tree");
  const std::string program = fakes::ScanProgram();
  int out[2], err[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    const std::string library = (base / "VKT.dat").string(), tree = (base / "tree").string();
    ::execl(program.c_str(), program.c_str(), "--watch", "--library", library.c_str(), tree.c_str(), nullptr);
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  // Reads `fd` until `text` has come or the patience is spent.
  const auto read_until = [](int fd, std::string& got, const std::string& text) {
    const auto give_up = std::chrono::steady_clock::now() + kPatience;
    char buffer[4096];
    while (got.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
      pollfd wait{fd, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&wait, 1, static_cast<int>(left.count())) <= 0) return false;
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) return false;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  };
  std::string out_text, err_text;
  EXPECT_TRUE(read_until(err[0], err_text, "watching 1 folder tree for new files\n")) << err_text;
  fakes::Write(base / "tree" / "late.exe", kHit);
  EXPECT_TRUE(read_until(out[0], out_text, ": Trojan A FOUND\n")) << out_text;
  ::kill(child, SIGTERM);
  EXPECT_TRUE(read_until(out[0], out_text, " s\n")) << out_text;
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(out[0]);
  ::close(err[0]);
  fs::remove_all(base);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_TRUE(std::regex_match(out_text, std::regex(".*/tree/late.exe: Trojan A FOUND\n\nScanned files: 1\nFound: 1\n"
                                                    "Removed: 0\nSkipped: 0\nErrors: 0\nTime: \\d+\\.\\d{3} s\n")))
      << out_text;
}

}  // namespace

// A reported name is reached from the watched folder one folder at a time,
// never through a link: a folder swapped for a link to outside the tree
// between the change and its turn leads nowhere, reported file or folder.
TEST_F(CliWatchTest, AReportedNameBehindAFolderSwappedForALinkIsNeverReached) {
  ScriptedWatch watch;
  Start({"--jobs", "1", "--remove"}, &watch);
  ASSERT_TRUE(Watching()) << err_.Text();
  fakes::Write(O("v.exe"), kHit);
  fakes::Write(O("deeper/w.exe"), kHit);
  fs::create_directory_symlink(base_ / "outside", P("d"));
  fakes::Write(P("after.exe"), kHit);
  watch.Tell({{os::FolderChange::Kind::kFile, P("d/v.exe")},
              {os::FolderChange::Kind::kFolder, P("d/deeper/")},
              {os::FolderChange::Kind::kFolder, P("d/")},
              {os::FolderChange::Kind::kFile, P("after.exe")}});
  // The changes of a batch are taken in order: the last one's finding
  // follows whatever the others did.
  ASSERT_TRUE(out_.WaitFor(Hit(P("after.exe")))) << out_.Text();
  Stop();
  EXPECT_TRUE(fs::exists(O("v.exe")));
  EXPECT_TRUE(fs::exists(O("deeper/w.exe")));
  EXPECT_EQ(out_.Text().find(P("d/")), std::string::npos) << out_.Text();
  EXPECT_EQ(err_.Text().find(P("d/")), std::string::npos) << err_.Text();
}
