#pragma once
// A local user with no rights, planting files for an admin who runs the
// tools as root: the child processes here give up root for the user
// "nobody" before they act, so that only what such a user may do is done.
#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace fakes {

inline constexpr uid_t kNobody = 65534;
inline constexpr gid_t kNoGroup = 65534;

// Whether this process may act as another user (it runs as root). Tests of
// attacks by another user are skipped, saying so, where it may not.
inline bool CanActAsAnotherUser() { return ::geteuid() == 0; }

// Gives `path` (a folder or file the test made) to the user "nobody", as a
// folder of that user's own would be.
inline void GiveToNobody(const std::filesystem::path& path) {
  if (::chown(path.c_str(), kNobody, kNoGroup) != 0) std::abort();
}

namespace detail {
// Becomes "nobody" for good; a child that cannot must not act as root.
inline void BecomeNobody() {
  if (::setgroups(0, nullptr) != 0 || ::setresgid(kNoGroup, kNoGroup, kNoGroup) != 0 ||
      ::setresuid(kNobody, kNobody, kNobody) != 0)
    ::_exit(126);
}
}  // namespace detail

// Runs `act` as "nobody" in a child process and waits for it; true when the
// child ended with `act` returning true.
inline bool AsNobody(const std::function<bool()>& act) {
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    detail::BecomeNobody();
    ::_exit(act() ? 0 : 1);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// `step` run again and again as "nobody" in a child process, as an
// attacker's race loop would, until the object goes.
class NobodyLoop {
 public:
  explicit NobodyLoop(const std::function<void()>& step) {
    child_ = ::fork();
    if (child_ == 0) {
      detail::BecomeNobody();
      for (;;) step();
    }
  }
  ~NobodyLoop() {
    if (child_ <= 0) return;
    ::kill(child_, SIGKILL);
    int status = 0;
    while (::waitpid(child_, &status, 0) < 0) {
    }
  }
  NobodyLoop(const NobodyLoop&) = delete;
  NobodyLoop& operator=(const NobodyLoop&) = delete;
  bool Running() const { return child_ > 0; }

 private:
  pid_t child_ = -1;
};

// A small file system of its own (tmpfs) mounted at a fresh folder, for
// moves onto another volume and for a disk that fills up; unmounted when
// the object goes. `Mounted()` is false where this process may not mount.
class SmallVolume {
 public:
  SmallVolume(const std::filesystem::path& at, const std::string& size) : at_(at) {
    std::filesystem::create_directories(at_);
    const std::string options = "size=" + size + ",mode=0755";
    mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallVolume() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  SmallVolume(const SmallVolume&) = delete;
  SmallVolume& operator=(const SmallVolume&) = delete;
  bool Mounted() const { return mounted_; }
  const std::filesystem::path& Path() const { return at_; }

 private:
  std::filesystem::path at_;
  bool mounted_ = false;
};

}  // namespace fakes
