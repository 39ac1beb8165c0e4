/*
 * Implements the program's own folders on Linux, each held by an open directory descriptor. Every
 * file operation inside a folder uses the *at calls relative to that descriptor, so renaming or
 * replacing the folder's path later does not redirect them. OpenOwnFolder and OpenFolderNoLinks
 * open the descriptor under their ownership and link rules, then hand it to Held, which records
 * the resolved path and the device:inode identity in a PosixOwnFolder. That folder creates files
 * as PosixNewFile, opens them for reading as HeldFile, appends lines, renames, discards, and takes
 * an exclusive flock through FlockHeld. Descriptor keeps a raw descriptor closed on every early
 * return until it is released to an owning object.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "os/FileSystem.h"
#include "os/posix/PosixFileSystem.h"
#include "os/posix/PosixFolder.h"

namespace os {
namespace {

Status Failure(int error) { return Status::Failed(std::strerror(error)); }

// A descriptor closed when the object goes.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // After release, the object holds -1, so its destructor closes nothing and the new owner is
  // responsible for the descriptor.
  int release() { return std::exchange(fd_, -1); }
  // OpenFolderNoLinks uses reset to step down a path, closing each parent folder once its child is
  // open.
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// Writes a file sequentially. at_ counts every byte written or skipped, so it is the file's
// intended size when Finish runs.
class PosixNewFile : public NewFile {
 public:
  explicit PosixNewFile(int fd) : fd_(fd) {}
  ~PosixNewFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  PosixNewFile(const PosixNewFile&) = delete;
  PosixNewFile& operator=(const PosixNewFile&) = delete;

  // Loops until every byte is out and retries on EINTR. A write that returns zero is reported as
  // EIO so the loop cannot spin.
  Status Write(const void* bytes, std::size_t count) override {
    const char* from = static_cast<const char*>(bytes);
    while (count > 0) {
      const ssize_t wrote = ::write(fd_, from, count);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote < 0) return Failure(errno);
      if (wrote == 0) return Failure(EIO);
      from += wrote;
      count -= static_cast<std::size_t>(wrote);
      at_ += static_cast<std::uint64_t>(wrote);
    }
    return Status::Done();
  }

  // Seeks forward without writing, so the skipped range reads as zeros. Write 10 bytes, then Skip
  // 90: at_ is 100 but the file holds 10 bytes until Finish truncates it to 100.
  Status Skip(std::uint64_t count) override {
    if (count == 0) return Status::Done();
    if (::lseek(fd_, static_cast<off_t>(count), SEEK_CUR) < 0) return Failure(errno);
    at_ += count;
    return Status::Done();
  }

  // Fails rather than guessing when no owner was recorded.
  Status SetOwner(const FileOwner& owner) override {
    if (!owner.known) return Status::Failed("no owner recorded");
    if (::fchown(fd_, owner.uid, owner.gid) != 0) return Failure(errno);
    return Status::Done();
  }

  // Only stores the facts; Finish applies them once the size is final.
  Status SetFacts(const FileFacts& facts) override {
    facts_ = facts;
    return Status::Done();
  }

  // The steps run in order and stop at the first failure, and the first error is the one reported.
  // The descriptor is closed and set to -1 in every case, so the destructor never closes it a
  // second time.
  Status Finish() override {
    // A hole at the end is no write: the size says where the file ends.
    int failed = ::ftruncate(fd_, static_cast<off_t>(at_)) == 0 ? 0 : errno;
    if (!failed && facts_) failed = Apply(*facts_);
    if (!failed && ::fsync(fd_) != 0) failed = errno;
    if (::close(fd_) != 0 && !failed) failed = errno;
    fd_ = -1;
    if (failed) return Failure(failed);
    return Status::Done();
  }

 private:
  // The mode and time, last: a size set after would move the time.
  int Apply(const FileFacts& facts) {
    // The access time is left untouched (UTIME_OMIT). Integer division truncates toward zero, so a
    // time before 1970 gives a negative remainder that borrows a second: -1500000000 ns splits
    // into -1 s and -500000000 ns, which becomes -2 s and 500000000 ns.
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(facts.modified_ns / 1000000000);
    times[1].tv_nsec = static_cast<long>(facts.modified_ns % 1000000000);
    if (times[1].tv_nsec < 0) {
      times[1].tv_nsec += 1000000000;
      --times[1].tv_sec;
    }
    // Only the permission, set-id and sticky bits are passed on.
    if (::fchmod(fd_, static_cast<mode_t>(facts.mode & 07777)) != 0) return errno;
    if (::futimens(fd_, times) != 0) return errno;
    return 0;
  }

  int fd_;
  std::uint64_t at_ = 0;
  std::optional<FileFacts> facts_;  // set when the file is finished
};

// A file of the program's own folder, opened for reading.
class HeldFile : public File {
 public:
  explicit HeldFile(int fd) : fd_(fd) {}
  ~HeldFile() override { ::close(fd_); }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  // Makes one pread at the given offset, retried on EINTR. A short count, or 0 at end of file, is
  // returned as is, and the file position is never moved.
  Result<int> ReadAt(std::uint64_t offset, void* buffer, int count) override {
    for (;;) {
      const ssize_t got = ::pread(fd_, buffer, static_cast<std::size_t>(count), static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return Failure(errno);
      return static_cast<int>(got);
    }
  }
  Status Remove() override { return Status::Failed("a held file is discarded through its folder"); }
  Result<FileFacts> Facts() override {
    struct stat info;
    if (::fstat(fd_, &info) != 0) return Failure(errno);
    FileFacts facts;
    facts.size = static_cast<std::uint64_t>(info.st_size);
    facts.mode = static_cast<std::uint32_t>(info.st_mode & 07777);
    // The time is whole nanoseconds since the epoch: 2 s and 5 ns give 2000000005.
    facts.modified_ns = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return facts;
  }
  Result<FileIdentity> Identity() override {
    struct stat info;
    if (::fstat(fd_, &info) != 0) return Failure(errno);
    FileIdentity identity;
    identity.volume = static_cast<std::uint64_t>(info.st_dev);
    identity.number = static_cast<std::uint64_t>(info.st_ino);
    identity.links = static_cast<std::uint32_t>(info.st_nlink);
    // The owner is always known here, because it comes straight from the inode.
    identity.owner = {true, info.st_uid, info.st_gid, {}};
    return identity;
  }

 private:
  int fd_;
};

class FlockHeld : public FolderLock {
 public:
  // The lock lasts as long as this object; the only way to unlock is to destroy it.
  explicit FlockHeld(int fd) : fd_(fd) {}
  ~FlockHeld() override { ::close(fd_); }  // closing the description releases the lock
  FlockHeld(const FlockHeld&) = delete;
  FlockHeld& operator=(const FlockHeld&) = delete;

 private:
  int fd_;
};

class PosixOwnFolder : public OwnFolder {
 public:
  // Owns fd_ for its whole life. path_ and identity_ are fixed at opening and do not follow the
  // folder if it is moved.
  PosixOwnFolder(int fd, std::string path, std::string identity)
      : fd_(fd), path_(std::move(path)), identity_(std::move(identity)) {}
  ~PosixOwnFolder() override { ::close(fd_); }
  PosixOwnFolder(const PosixOwnFolder&) = delete;
  PosixOwnFolder& operator=(const PosixOwnFolder&) = delete;

  int fd() const { return fd_; }
  const std::string& Path() const override { return path_; }
  std::string Identity() const override { return identity_; }

  Result<std::vector<std::string>> Names() override {
    // Opening "." afresh, instead of handing fd_ to fdopendir, is needed because fdopendir takes
    // over the descriptor and closedir would close it. It also starts reading from the beginning
    // each time.
    const int listed = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return Failure(errno);
    DIR* dir = ::fdopendir(listed);
    if (!dir) {
      const Status failure = Failure(errno);
      ::close(listed);
      return failure;
    }
    std::vector<std::string> names;
    // errno is zeroed first because readdir returns null both at the end and on failure; only
    // errno tells the two apart.
    errno = 0;
    while (dirent* item = ::readdir(dir)) {
      const std::string name = item->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    const int error = errno;
    ::closedir(dir);
    if (error) return Failure(error);
    return names;
  }

  Result<std::unique_ptr<NewFile>> Create(const std::string& name) override {
    // O_EXCL fails if any entry already has the name, a link included, so this never writes into
    // an existing file. The 0600 mode is further narrowed by the umask.
    const int fd =
        ::openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) return Failure(errno);
    return std::unique_ptr<NewFile>(std::make_unique<PosixNewFile>(fd));
  }

  Result<std::unique_ptr<File>> Open(const std::string& name) override {
    // O_NONBLOCK keeps a FIFO placed under the name from stalling the open. Anything that is not a
    // regular file is refused after fstat, and the Descriptor closes it.
    Descriptor fd(::openat(fd_, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) return errno == ELOOP ? Status::Failed("a link, not a regular file") : Failure(errno);
    struct stat info;
    if (::fstat(fd.get(), &info) != 0) return Failure(errno);
    if (!S_ISREG(info.st_mode)) return Status::Failed("not a regular file");
    return std::unique_ptr<File>(std::make_unique<HeldFile>(fd.release()));
  }

  Status Rename(const std::string& from, const std::string& to, bool replace) override {
    // Both names are relative to this folder. Without replace, RENAME_NOREPLACE makes an existing
    // target fail with EEXIST instead of being overwritten.
    const unsigned flags = replace ? 0u : static_cast<unsigned>(RENAME_NOREPLACE);
    if (::renameat2(fd_, from.c_str(), fd_, to.c_str(), flags) != 0) return Failure(errno);
    return Status::Done();
  }

  Status Discard(const std::string& name) override {
    // Flags 0 removes only non-folders; naming a folder fails.
    if (::unlinkat(fd_, name.c_str(), 0) != 0) return Failure(errno);
    return Status::Done();
  }

  Status AppendLine(const std::string& name, const std::string& line) override {
    // Before appending, any unfinished tail after the last '\n' is cut off, so a line torn by an
    // earlier write never joins the new one. For contents "a\nb" (3 bytes), WholeLinesEnd gives 2,
    // the file becomes "a\n", and the line follows. A file with other hard links is refused.
    Descriptor fd(::openat(fd_, name.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                           0600));
    if (fd.get() < 0) return Failure(errno);
    struct stat info;
    if (::fstat(fd.get(), &info) != 0) return Failure(errno);
    if (!S_ISREG(info.st_mode) || info.st_nlink != 1) return Status::Failed("not a regular file with one name");
    Result<off_t> whole = WholeLinesEnd(fd.get(), info.st_size);
    if (!whole) return whole.status();
    if (*whole != info.st_size && ::ftruncate(fd.get(), *whole) != 0) return Failure(errno);
    // The line goes out in a single write, and a short write counts as failure.
    const ssize_t wrote = ::write(fd.get(), line.data(), line.size());
    if (wrote == static_cast<ssize_t>(line.size())) return Status::Done();
    const Status failure = wrote < 0 ? Failure(errno) : Failure(ENOSPC);
    // What is left is cut off before the next line anyway.
    [[maybe_unused]] const int cut = ::ftruncate(fd.get(), *whole);
    return failure;
  }

  Result<std::unique_ptr<FolderLock>> Lock() override {
    // A description of its own: a lock on the shared one would not keep out
    // another OwnFolder of this process.
    const int fd = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Failure(errno);
    // Blocks until the exclusive lock is free and retries when a signal interrupts the wait.
    while (::flock(fd, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      const Status failure = Failure(errno);
      ::close(fd);
      return failure;
    }
    return std::unique_ptr<FolderLock>(std::make_unique<FlockHeld>(fd));
  }

 private:
  // Where the last whole line of a file of `size` bytes ends.
  static Result<off_t> WholeLinesEnd(int fd, off_t size) {
    char buffer[4096];
    off_t end = size;
    while (end > 0) {
      // Scans backward in 4096-byte blocks, last block first; a short read is reported as EIO. For
      // size 5000, bytes 904–4999 are read first, then 0–903. If no '\n' is found anywhere, the
      // result is 0 and the whole file is cut.
      const off_t from = end > static_cast<off_t>(sizeof buffer) ? end - static_cast<off_t>(sizeof buffer) : 0;
      const ssize_t got = ::pread(fd, buffer, static_cast<std::size_t>(end - from), from);
      if (got < 0 && errno == EINTR) continue;
      if (got != end - from) return got < 0 ? Failure(errno) : Failure(EIO);
      for (ssize_t i = got; i > 0; --i)
        if (buffer[i - 1] == '\n') return from + i;
      end = from;
    }
    return off_t{0};
  }

  int fd_;
  std::string path_;
  std::string identity_;
};

Result<std::unique_ptr<OwnFolder>> Held(int fd) {
  // Takes ownership at once, so every failure below still closes fd.
  Descriptor held(fd);
  struct stat info;
  if (::fstat(fd, &info) != 0) return Failure(errno);
  Result<std::string> path = PathOfDescriptor(fd);
  if (!path) return path.status();
  return std::unique_ptr<OwnFolder>(std::make_unique<PosixOwnFolder>(held.release(), *path, IdentityOf(info)));
}

}  // namespace

// Returns -1 for any OwnFolder that is not a PosixOwnFolder. The descriptor stays owned by the
// folder.
int PosixFolderDescriptor(OwnFolder& folder) {
  auto* posix = dynamic_cast<PosixOwnFolder*>(&folder);
  return posix ? posix->fd() : -1;
}

Result<std::string> PathOfDescriptor(int fd) {
  // Reads the /proc/self/fd link, doubling the buffer until the result is shorter than it.
  // readlink does not report truncation, so a result that fills the buffer exactly is retried: a
  // 300-byte path fills 256 bytes, then fits in 512. "/" itself already ends in '/' and gets
  // nothing more.
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::string path(256, '\0');
  for (;;) {
    const ssize_t length = ::readlink(link.c_str(), path.data(), path.size());
    if (length < 0) return Failure(errno);
    if (static_cast<std::size_t>(length) < path.size()) {
      path.resize(static_cast<std::size_t>(length));
      break;
    }
    path.resize(path.size() * 2);
  }
  struct stat info;
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && path.back() != '/') path.push_back('/');
  return path;
}

// Device and inode numbers joined by ':', as in "2049:131". Equal strings mean the same folder on
// the same device.
std::string IdentityOf(const struct stat& info) { return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino); }

Result<std::unique_ptr<OwnFolder>> PosixFileSystem::OpenOwnFolder(const std::string& path, bool create) {
  if (path.empty()) return Status::Failed("no folder");
  // EEXIST accepts an entry of any kind; the open below then rejects a file or a link. The folder
  // must belong to the running user or root and must not be group- or world-writable, which a new
  // 0700 folder satisfies.
  if (create && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return Failure(errno);
  // The last part may be another user's link; it is never followed.
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ELOOP || errno == ENOTDIR) return Status::Failed("not a real folder (a link or a file stands there)");
    return Failure(errno);
  }
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) return Failure(errno);
  if (info.st_uid != ::geteuid() && info.st_uid != 0)
    return Status::Failed("owned by user " + std::to_string(info.st_uid) + ", neither the running user nor root");
  if (info.st_mode & (S_IWGRP | S_IWOTH)) return Status::Failed("writable by users other than its owner");
  return Held(fd.release());
}

Result<std::unique_ptr<OwnFolder>> PosixFileSystem::OpenFolderNoLinks(const std::string& path) {
  // Walks down from "/" one part at a time with O_NOFOLLOW, so a link anywhere in the path makes
  // it fail, not only in the last part. Empty parts from "//" or a trailing '/' are skipped, so
  // "/srv//data/" opens "srv", then "data". No ownership check is made here, and "/" alone holds
  // the root.
  if (path.empty() || path[0] != '/') return Status::Failed("not an absolute path");
  Descriptor at(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (at.get() < 0) return Failure(errno);
  std::size_t start = 1;
  while (start < path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    if (part == "." || part == "..") return Status::Failed("not a plain path");
    const int next = ::openat(at.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      if (errno == ELOOP || errno == ENOTDIR) return Status::Failed(part + " is not a real folder (a link or a file)");
      return Status::Failed(part + ": " + std::strerror(errno));
    }
    at.reset(next);
  }
  return Held(at.release());
}

bool PosixFileSystem::MayTakeOver(const FileOwner& owner) {
  // Root may take over any owner. Any other user may take over only a file whose owner was
  // recorded and matches the effective user id.
  return ::geteuid() == 0 || (owner.known && owner.uid == ::geteuid());
}

}  // namespace os
