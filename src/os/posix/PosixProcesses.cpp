#include "os/posix/PosixProcesses.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace os {

namespace {

constexpr const char kDeletedSuffix[] = " (deleted)";

// The state letter of /proc/<id>/stat, and the kernel's short name of the
// process from it; state 0 when the process is gone.
char ProcessState(std::uint32_t id, std::string* short_name = nullptr) {
  std::ifstream stat("/proc/" + std::to_string(id) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  // The name in parentheses may itself hold blanks and parentheses.
  const auto open = line.find('(');
  const auto close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open ||
      close + 2 >= line.size())
    return 0;
  if (short_name) *short_name = line.substr(open + 1, close - open - 1);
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
  const char state = ProcessState(id, &name);
  if (state == 0 || state == 'Z' || state == 'X') return {};
  return name;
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

bool PosixProcesses::Terminate(std::uint32_t id, bool) {
  if (id == 0 || id > static_cast<std::uint32_t>(INT32_MAX)) return false;
  if (::kill(static_cast<pid_t>(id), SIGKILL) != 0) return false;
  // SIGKILL is delivered asynchronously; wait (bounded) until the process
  // is a zombie or gone, as TerminateProcess leaves nothing to find.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    const char state = ProcessState(id);
    if (state == 0 || state == 'Z' || state == 'X') return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace os
