#include "os/posix/PosixProcesses.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

namespace os {

namespace {

constexpr const char kDeletedSuffix[] = " (deleted)";

// The state letter of /proc/<id>/stat, and the kernel's short name of the
// process from it; state 0 when the process is gone.
char ProcessState(std::uint32_t id, std::string& short_name) {
  std::ifstream stat("/proc/" + std::to_string(id) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  // The name in parentheses may itself hold blanks and parentheses.
  const auto open = line.find('(');
  const auto close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open ||
      close + 2 >= line.size())
    return 0;
  short_name = line.substr(open + 1, close - open - 1);
  return line[close + 2];
}

// The file name of a live process's image, or empty for a process that is
// gone or a zombie. Only zombies, kernel threads and other users' processes
// lack a readable executable link, so the common case costs one readlink.
std::string ImageName(std::uint32_t id) {
  char target[4096];
  const std::string proc_dir = "/proc/" + std::to_string(id);
  const ssize_t length = ::readlink((proc_dir + "/exe").c_str(), target, sizeof target - 1);
  if (length > 0) {
    std::string path(target, static_cast<std::size_t>(length));
    const std::string deleted = kDeletedSuffix;
    if (path.size() > deleted.size() && path.ends_with(deleted))
      path.resize(path.size() - deleted.size());
    return path.substr(path.rfind('/') + 1);
  }
  std::string name;
  const char state = ProcessState(id, name);
  if (state == 0 || state == 'Z' || state == 'X') return {};
  return name;
}

// Through the system calls themselves: the C library's header of these
// lacks C++ linkage in some versions.
int PidfdOpen(pid_t id) { return static_cast<int>(::syscall(SYS_pidfd_open, id, 0u)); }
int PidfdKill(int pidfd) {
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0u));
}

// SIGKILL is delivered asynchronously: whether the process behind `pidfd`
// died within `end_wait`, as TerminateProcess leaves nothing to find.
TerminateResult AwaitEnd(int pidfd, std::chrono::milliseconds end_wait) {
  using std::chrono::milliseconds;
  const auto deadline = std::chrono::steady_clock::now() + end_wait;
  pollfd ended{pidfd, POLLIN, 0};
  for (;;) {
    const auto left = std::chrono::ceil<milliseconds>(deadline - std::chrono::steady_clock::now());
    const int ready = ::poll(&ended, 1, static_cast<int>(std::max(left, milliseconds(0)).count()));
    if (ready > 0) return {Termination::kTerminated, {}};
    if (ready == 0) return {Termination::kOutlived, kOutlivedReason};
    if (errno != EINTR) return {Termination::kOutlived, std::strerror(errno)};
  }
}

bool IsNumber(const char* text) {
  if (!*text) return false;
  for (; *text; ++text)
    if (*text < '0' || *text > '9') return false;
  return true;
}

}  // namespace

bool PosixProcesses::Snapshot(std::vector<ProcessEntry>& entries) {
  DIR* proc = ::opendir("/proc");
  if (!proc) return false;
  entries.clear();
  std::vector<std::uint32_t> ids;
  while (dirent* entry = ::readdir(proc)) {
    if (IsNumber(entry->d_name)) ids.push_back(static_cast<std::uint32_t>(std::stoul(entry->d_name)));
  }
  ::closedir(proc);
  std::sort(ids.begin(), ids.end());
  entries.push_back({"[System Process]", 0});
  for (std::uint32_t id : ids) {
    std::string name = ImageName(id);
    if (name.empty()) continue;  // a zombie, or ended while we looked
    entries.push_back({std::move(name), id});
  }
  return true;
}

TerminateResult PosixProcesses::Terminate(std::uint32_t id, const std::string& image_name, bool,
                                          std::chrono::milliseconds end_wait) {
  const TerminateResult not_running{Termination::kNotRunning, kNotRunningReason};
  if (id == 0 || id > static_cast<std::uint32_t>(INT32_MAX)) return not_running;
  // A pidfd stays bound to the process it was opened for: should that one
  // end and its id go to another, the signal through it fails instead of
  // reaching the newcomer. So a name read while it is open, followed by a
  // signal that arrives, belongs to the process the signal ended.
  const int process = PidfdOpen(static_cast<pid_t>(id));
  if (process < 0) {
    // EINVAL: the id is a thread's, not a process's.
    if (errno == ESRCH || errno == EINVAL) return not_running;
    return {Termination::kRefused, std::strerror(errno)};
  }
  TerminateResult result = not_running;
  if (!image_name.empty() && ImageName(id) == image_name) {
    if (PidfdKill(process) == 0) {
      result = AwaitEnd(process, end_wait);
    } else if (errno == EPERM) {
      result = {Termination::kRefused, std::strerror(errno)};
    }
  }
  ::close(process);
  return result;
}

}  // namespace os
