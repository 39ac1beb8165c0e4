// The folder watch on Linux: one inotify watch per folder, and an eventfd
// that a signal handler or another thread writes to end the wait.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <unordered_map>

#include "os/FolderWatch.h"

namespace os {
namespace {

// The stop descriptor of the watch that interrupts stop; -1: none. A
// signal handler may only read it and write to it.
std::atomic<int> g_interrupt_fd{-1};

void OnInterrupt(int signal_number) {
  const int saved = errno;
  // The first stops the watch, which may have to finish its first scan
  // before it sees it; a second ends the program at once.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  ::sigaction(signal_number, &fallback, nullptr);
  const int fd = g_interrupt_fd.load();
  if (fd >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
  }
  errno = saved;
}

using Clock = std::chrono::steady_clock;

// How long a file that appeared by its name alone must stay unchanged
// before it is told, as on Windows.
constexpr auto kQuiet = std::chrono::milliseconds(50);

// Whether some program holds `path`, a regular file, open for writing: a
// read lease is refused while it does. Where the lease cannot be asked for
// (another user's file, for a run that is not root's), the file is taken as
// finished.
bool StillWritten(const std::string& path) {
  struct stat info;
  if (::fstatat(AT_FDCWD, path.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool leased = ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
  const bool written = !leased && errno == EAGAIN;
  if (leased) ::fcntl(fd, F_SETLEASE, F_UNLCK);
  ::close(fd);
  return written;
}

long long MaxUserWatches() {
  std::ifstream in("/proc/sys/fs/inotify/max_user_watches");
  long long limit = 0;
  in >> limit;
  return in ? limit : 0;
}

class InotifyWatch : public FolderWatch {
 public:
  InotifyWatch(int inotify, int stop) : inotify_(inotify), stop_(stop) {}
  ~InotifyWatch() override {
    int expected = stop_;
    g_interrupt_fd.compare_exchange_strong(expected, -1);
    ::close(inotify_);
    ::close(stop_);
  }
  InotifyWatch(const InotifyWatch&) = delete;
  InotifyWatch& operator=(const InotifyWatch&) = delete;

  bool WatchesTrees() const override { return false; }

  WatchAdded Add(const std::string& folder) override {
    // Closed after writing and moved in are what a check needs; a folder's
    // creation, arrival and departure keep the watches in step with the tree.
    // A file that only appears (a hard link, a file made nameless and linked
    // in) is told by its creation alone, and its writes show whether it is
    // still being written.
    // A folder deleted or moved away is told, for a watched tree's own
    // folder is then to be looked for again.
    constexpr std::uint32_t kMask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_MODIFY |
                                    IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;
    const int wd = ::inotify_add_watch(inotify_, folder.c_str(), kMask);
    if (wd < 0) {
      const int error = errno;
      if (error == ENOSPC) return {WatchAdded::Kind::kLimit, std::strerror(error), MaxUserWatches()};
      if (error == ENOENT || error == ENOTDIR) return {WatchAdded::Kind::kGone, std::strerror(error), 0};
      return {WatchAdded::Kind::kFailed, std::strerror(error), 0};
    }
    // Watching a folder again gives its watch again, under the latest name.
    if (const auto known = folders_.find(wd); known != folders_.end()) watches_.erase(known->second);
    folders_[wd] = folder;
    watches_[folder] = wd;
    return {};
  }

  void Remove(const std::string& folder) override { Forget(folder); }

  bool Wait(std::vector<FolderChange>& changes, int timeout_ms) override {
    pollfd waits[2] = {{stop_, POLLIN, 0}, {inotify_, POLLIN, 0}};
    for (;;) {
      const int ready = ::poll(waits, 2, UntilQuiet(timeout_ms));
      if (ready < 0 && errno == EINTR) continue;  // the handler's write is seen next time round
      if (ready == 0) {
        TellQuiet(changes);
        return true;
      }
      // A wait that fails would fail again at once: the watch ends rather
      // than spin.
      if (ready < 0) return false;
      break;
    }
    if (waits[0].revents) return false;
    // Aligned for the events the kernel writes into it.
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
      const ssize_t got = ::read(inotify_, buffer, sizeof buffer);
      if (got <= 0) break;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        Translate(*event, changes);
      }
      if (got < static_cast<ssize_t>(sizeof buffer / 2)) break;
    }
    TellQuiet(changes);
    return true;
  }

  void Stop() override {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(stop_, &one, sizeof one);
  }

  void StopOnInterrupt() override {
    g_interrupt_fd.store(stop_);
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
  }

 private:
  void Translate(const inotify_event& event, std::vector<FolderChange>& changes) {
    if (event.mask & IN_Q_OVERFLOW) {
      changes.push_back({FolderChange::Kind::kOverflow, {}});
      return;
    }
    const auto folder = folders_.find(event.wd);
    if (event.mask & IN_IGNORED) {
      // The folder is gone (or its watch was removed): its number may be
      // given to another folder.
      if (folder != folders_.end()) {
        const auto watch = watches_.find(folder->second);
        if (watch != watches_.end() && watch->second == event.wd) watches_.erase(watch);
        folders_.erase(folder);
      }
      return;
    }
    if (folder == folders_.end()) return;
    if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
      changes.push_back({FolderChange::Kind::kLost, folder->second});
      return;
    }
    if (event.len == 0) return;
    const std::string path = folder->second + event.name;
    if (event.mask & IN_ISDIR) {
      if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
        changes.push_back({FolderChange::Kind::kFolder, path + "/"});
      } else if (event.mask & IN_MOVED_FROM) {
        // Its watches would report its files under the old name: they go,
        // and come back under the new name if it stays in a watched tree.
        Forget(path + "/");
      }
      return;
    }
    if (event.mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) {
      appeared_.erase(path);
      changes.push_back({FolderChange::Kind::kFile, path});
    } else if (event.mask & IN_CREATE) {
      appeared_[path] = Clock::now();
    } else if (event.mask & IN_MODIFY) {
      if (const auto known = appeared_.find(path); known != appeared_.end()) known->second = Clock::now();
    }
  }

  // The wait's time-out, shortened to when the first file that appeared
  // has been quiet long enough.
  int UntilQuiet(int timeout_ms) const {
    if (appeared_.empty()) return timeout_ms;
    Clock::time_point first = Clock::time_point::max();
    for (const auto& [path, changed] : appeared_) first = std::min(first, changed + kQuiet);
    const long long left =
        std::max<long long>(1, std::chrono::ceil<std::chrono::milliseconds>(first - Clock::now()).count());
    return timeout_ms < 0 ? static_cast<int>(left) : static_cast<int>(std::min<long long>(left, timeout_ms));
  }

  // Tells the files that appeared and have been quiet long enough, unless
  // a program still holds them open for writing (then they wait for its
  // close, or for another quiet spell).
  void TellQuiet(std::vector<FolderChange>& changes) {
    const Clock::time_point now = Clock::now();
    for (auto it = appeared_.begin(); it != appeared_.end();) {
      if (now - it->second < kQuiet) {
        ++it;
      } else if (StillWritten(it->first)) {
        it->second = now;
        ++it;
      } else {
        changes.push_back({FolderChange::Kind::kFile, it->first});
        it = appeared_.erase(it);
      }
    }
  }

  void Forget(const std::string& tree) {
    for (auto it = watches_.lower_bound(tree); it != watches_.end() && it->first.compare(0, tree.size(), tree) == 0;) {
      ::inotify_rm_watch(inotify_, it->second);
      folders_.erase(it->second);
      it = watches_.erase(it);
    }
  }

  const int inotify_;
  const int stop_;
  std::unordered_map<int, std::string> folders_;  // by watch
  std::map<std::string, int> watches_;            // by folder, sorted so that a tree's folders come together
  // Files that appeared by a name but were not yet closed after writing or
  // moved in, with when they last changed.
  std::unordered_map<std::string, Clock::time_point> appeared_;
};

}  // namespace

std::unique_ptr<FolderWatch> MakeFolderWatch(std::string& reason) {
  const int inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify < 0) {
    const int error = errno;
    reason = std::strerror(error);
    if (error == EMFILE)
      reason += " (the system's limit of watching programs, fs.inotify.max_user_instances, is reached; raise it, "
                "e.g. with 'sysctl fs.inotify.max_user_instances=1024')";
    return nullptr;
  }
  const int stop = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (stop < 0) {
    reason = std::strerror(errno);
    ::close(inotify);
    return nullptr;
  }
  return std::make_unique<InotifyWatch>(inotify, stop);
}

}  // namespace os
