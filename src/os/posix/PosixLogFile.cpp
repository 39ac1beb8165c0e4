// The log of vkt-scan --log on Linux: opened once, never through a link,
// and only when it is the admin's own; opened again by its name after a
// SIGHUP, as logrotate's postrotate asks.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "os/posix/PosixFileSystem.h"

namespace os {
namespace {

// How many SIGHUPs have come; a signal handler may only touch a lock-free
// atomic.
std::atomic<unsigned> hangups{0};
static_assert(std::atomic<unsigned>::is_always_lock_free);

void OnHangup(int) { hangups.fetch_add(1, std::memory_order_relaxed); }

// SIGHUP would otherwise end the program: from the first log on, it asks
// for the logs to be opened again instead.
void ReopenOnHangup() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    struct sigaction action {};
    action.sa_handler = OnHangup;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGHUP, &action, nullptr);
  });
}

// Opens the log at `path` under the rules of FileSystem::OpenLog.
Result<int> OpenChecked(const std::string& path) {
  // O_NOFOLLOW: a link as the last part fails (ELOOP) rather than being
  // created or written through; O_NONBLOCK: a pipe put there never stalls
  // the open.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                        0666);
  if (fd < 0) {
    if (errno == ELOOP) return Status::Failed("a symbolic link, not a regular file");
    return Status::Failed(std::strerror(errno));
  }
  struct stat info;
  const char* broken = nullptr;
  if (::fstat(fd, &info) != 0)
    broken = std::strerror(errno);
  else if (!S_ISREG(info.st_mode))
    broken = "not a regular file";
  else if (info.st_nlink != 1)
    broken = "a file with other names (hard links)";
  else if (info.st_uid != ::geteuid() && info.st_uid != 0)
    broken = "owned by another user";
  if (broken) {
    ::close(fd);
    return Status::Failed(broken);
  }
  return fd;
}

class PosixLogFile : public LogFile {
 public:
  PosixLogFile(std::string path, int fd, unsigned hangups_seen)
      : path_(std::move(path)), fd_(fd), hangups_seen_(hangups_seen) {}
  ~PosixLogFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  PosixLogFile(const PosixLogFile&) = delete;
  PosixLogFile& operator=(const PosixLogFile&) = delete;

  bool Append(const std::string& bytes) override {
    if (const unsigned now = hangups.load(std::memory_order_relaxed); now != hangups_seen_) {
      hangups_seen_ = now;
      if (fd_ >= 0) ::close(fd_);
      const Result<int> reopened = OpenChecked(path_);
      fd_ = reopened ? *reopened : -1;
    }
    if (fd_ < 0) return false;
    const char* from = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
      const ssize_t wrote = ::write(fd_, from, left);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) return false;
      from += wrote;
      left -= static_cast<std::size_t>(wrote);
    }
    return true;
  }

 private:
  const std::string path_;
  int fd_;
  unsigned hangups_seen_;
};

}  // namespace

Result<std::unique_ptr<LogFile>> PosixFileSystem::OpenLog(const std::string& path) {
  ReopenOnHangup();
  const unsigned seen = hangups.load(std::memory_order_relaxed);
  const Result<int> fd = OpenChecked(path);
  if (!fd) return fd.status();
  return std::unique_ptr<LogFile>(std::make_unique<PosixLogFile>(path, *fd, seen));
}

}  // namespace os
