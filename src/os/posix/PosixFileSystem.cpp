#include "os/posix/PosixFileSystem.h"

#include "os/posix/WriteAll.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace os {
namespace {

Status Failure(int error) { return Status::Failed(std::strerror(error)); }

// Flags of every open of a file to check: never wait for a pipe's writer,
// never take a terminal as the process's own, never follow a final link
// (a link is checked where it really lies, as its own entry).
constexpr int kCheckOpenFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC;

// A rename's failure, telling a target on another volume apart.
Result<Renamed> RenameOutcome(int result) {
  if (result == 0) return Renamed::kDone;
  if (errno == EXDEV) return Renamed::kOtherVolume;
  return Failure(errno);
}

FileFacts FactsOf(const struct stat& info) {
  FileFacts facts;
  facts.size = static_cast<std::uint64_t>(info.st_size);
  facts.mode = static_cast<std::uint32_t>(info.st_mode & 07777);
  facts.modified_ns = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  return facts;
}

bool IsSpecial(mode_t mode) { return S_ISFIFO(mode) || S_ISSOCK(mode) || S_ISCHR(mode) || S_ISBLK(mode); }

// An open folder, shared by its listing and the files opened through it,
// so that a file can still be deleted from the folder it was found in after
// the listing has ended.
class HeldFolder {
 public:
  explicit HeldFolder(int fd) : fd_(fd) {}
  explicit HeldFolder(DIR* dir) : fd_(::dirfd(dir)), dir_(dir) {}
  ~HeldFolder() {
    if (dir_)
      ::closedir(dir_);
    else
      ::close(fd_);
  }
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;
  int fd() const { return fd_; }
  // The folder's entries, read as they go; only where it was opened to be
  // listed. Reading them moves nothing that opens through `fd` rely on.
  DIR* dir() const { return dir_; }

 private:
  int fd_;
  DIR* dir_ = nullptr;
};

class PosixFile : public File {
 public:
  PosixFile(int fd, std::shared_ptr<HeldFolder> folder, std::string name)
      : fd_(fd), folder_(std::move(folder)), name_(std::move(name)) {}
  ~PosixFile() override { ::close(fd_); }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  Result<int> ReadAt(std::uint64_t offset, void* buffer, int count) override {
    int done = 0;
    while (done < count) {
      char* into = static_cast<char*>(buffer) + done;
      const ssize_t got = ::pread(fd_, into, static_cast<std::size_t>(count - done),
                                  static_cast<off_t>(offset) + done);
      if (got < 0 && errno == EINTR) continue;
      // A pipe or folder that took the file's place fails here (ESPIPE,
      // EISDIR): reported, never taken for an empty file.
      if (got < 0) return Failure(errno);
      if (got == 0) break;
      done += static_cast<int>(got);
    }
    return done;
  }

  Status Remove() override {
    struct stat opened;
    if (const Status same = StillNamed(opened); !same) return same;
    // DeleteFile refuses a read-only file whoever asks; root would not be
    // stopped by the permission bits alone.
    if ((opened.st_mode & S_IWUSR) == 0) return Failure(EACCES);
    if (::unlinkat(folder_->fd(), name_.c_str(), 0) != 0) return Failure(errno);
    return Status::Done();
  }

  Result<FileFacts> Facts() override {
    struct stat info;
    if (::fstat(fd_, &info) != 0) return Failure(errno);
    return FactsOf(info);
  }

  Result<Renamed> MoveTo(const std::string& path) override {
    struct stat opened;
    if (const Status same = StillNamed(opened); !same) return same;
    // Never over a file that stands at the target: it would be lost.
    return RenameOutcome(::renameat2(folder_->fd(), name_.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE));
  }

 private:
  // Whether the name in the folder the file was opened in (whatever path
  // leads to that folder now) still names the file that was read.
  Status StillNamed(struct stat& opened) const {
    struct stat named;
    if (::fstat(fd_, &opened) != 0) return Failure(errno);
    if (::fstatat(folder_->fd(), name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return Failure(errno);
    if (named.st_dev != opened.st_dev || named.st_ino != opened.st_ino)
      return Status::Failed("the name no longer names the file that was checked");
    return Status::Done();
  }

  int fd_;
  std::shared_ptr<HeldFolder> folder_;
  std::string name_;
};

// Opens `name` inside `folder` for a check. `known_regular`: the listing
// already said it is a regular file, so a pipe or folder swapped in since
// is left to the read to report; otherwise its type is asked first, so
// that a pipe or device is never opened at all.
Result<std::unique_ptr<File>> OpenIn(const std::shared_ptr<HeldFolder>& folder, const std::string& name,
                                     bool known_regular) {
  if (!known_regular) {
    struct stat info;
    if (::fstatat(folder->fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return Failure(errno);
    if (S_ISDIR(info.st_mode)) return Failure(EISDIR);
    if (S_ISLNK(info.st_mode)) return Status::Failed("a symbolic link, not a regular file");
    if (!S_ISREG(info.st_mode)) return Status::Failed("not a regular file");
  }
  const int fd = ::openat(folder->fd(), name.c_str(), kCheckOpenFlags);
  if (fd < 0) return Failure(errno);
  return std::unique_ptr<File>(std::make_unique<PosixFile>(fd, folder, name));
}

// Reads the folder as it goes: one open directory per folder level, and no
// look-up for an entry whose type the directory itself records.
class PosixListing : public FolderListing {
 public:
  PosixListing(std::shared_ptr<HeldFolder> folder, bool root) : folder_(std::move(folder)), root_(root) {
    struct stat info;
    if (::fstat(folder_->fd(), &info) == 0) {
      id_.quick = static_cast<std::uint64_t>(info.st_ino);
      id_.volume = static_cast<std::uint64_t>(info.st_dev);
      id_.known = true;
      id_.exact = true;
    }
  }
  PosixListing(const PosixListing&) = delete;
  PosixListing& operator=(const PosixListing&) = delete;

  bool Next(FolderEntry& entry) override {
    while (dirent* item = ::readdir(folder_->dir())) {
      const std::string_view name = item->d_name;
      // The root of a drive has no "." and ".." on Windows.
      if (root_ && (name == "." || name == "..")) continue;
      entry.name.assign(name);
      entry.short_name.clear();
      entry.attributes = 0;
      entry.reparse_tag = 0;
      entry.file_id = item->d_ino;
      unsigned char type = item->d_type;
      if (type == DT_UNKNOWN) type = TypeAt(item->d_name);
      switch (type) {
        case DT_REG:
          break;
        case DT_DIR:
          entry.attributes = kAttributeDirectory;
          break;
        case DT_LNK:
          // What a link leads to is walked or checked where it really lies,
          // so whether it names a folder is not looked up.
          entry.attributes = kAttributeReparsePoint;
          entry.reparse_tag = kReparseTagSymlink;
          break;
        case DT_UNKNOWN:
          // Left for the open to find out, which never waits or follows.
          entry.attributes = kUntyped;
          break;
        default:
          entry.attributes = kAttributeDevice;
          break;
      }
      return true;
    }
    return false;
  }

  Result<std::unique_ptr<File>> Open(const FolderEntry& entry) override {
    return OpenIn(folder_, entry.name, entry.attributes == 0);
  }

  FolderId Id() const override { return id_; }

 private:
  // An entry whose type could not be told; it is opened like a file named
  // by the user. Not a Windows attribute: the bit is reserved there.
  static constexpr std::uint32_t kUntyped = 0x80000000u;

  // Some file systems leave the type out of their directory entries.
  unsigned char TypeAt(const char* name) const {
    struct stat info;
    if (::fstatat(folder_->fd(), name, &info, AT_SYMLINK_NOFOLLOW) != 0) return DT_UNKNOWN;
    if (S_ISDIR(info.st_mode)) return DT_DIR;
    if (S_ISLNK(info.st_mode)) return DT_LNK;
    if (IsSpecial(info.st_mode)) return DT_FIFO;
    return DT_REG;
  }

  std::shared_ptr<HeldFolder> folder_;
  bool root_;
  FolderId id_;
};

// The folder part of `path` (through its last '/') and the name after it.
std::pair<std::string, std::string> SplitName(const std::string& path) {
  const std::size_t cut = path.rfind('/');
  if (cut == std::string::npos) return {".", path};
  return {path.substr(0, cut + 1), path.substr(cut + 1)};
}

Result<std::shared_ptr<HeldFolder>> HoldFolder(const std::string& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Failure(errno);
  return std::make_shared<HeldFolder>(fd);
}

class PosixNewFile : public NewFile {
 public:
  explicit PosixNewFile(int fd) : fd_(fd) {}
  ~PosixNewFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  PosixNewFile(const PosixNewFile&) = delete;
  PosixNewFile& operator=(const PosixNewFile&) = delete;

  Status Write(const void* bytes, std::size_t count) override {
    const char* from = static_cast<const char*>(bytes);
    while (count > 0) {
      const ssize_t wrote = ::write(fd_, from, count);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote < 0) return Failure(errno);
      if (wrote == 0) return Failure(EIO);
      from += wrote;
      count -= static_cast<std::size_t>(wrote);
    }
    return Status::Done();
  }

  Status Finish() override {
    const int synced = ::fsync(fd_) == 0 ? 0 : errno;
    const int closed = ::close(fd_) == 0 ? 0 : errno;
    fd_ = -1;
    if (synced || closed) return Failure(synced ? synced : closed);
    return Status::Done();
  }

 private:
  int fd_;
};

}  // namespace

Result<std::unique_ptr<File>> PosixFileSystem::OpenShared(const std::string& path) {
  auto [folder, name] = SplitName(path);
  if (name.empty()) return Failure(EISDIR);
  Result<std::shared_ptr<HeldFolder>> held = HoldFolder(folder);
  if (!held) return held.status();
  return OpenIn(*held, name, false);
}

Result<std::unique_ptr<FolderListing>> PosixFileSystem::List(const std::string& folder) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return Failure(errno);
  auto held = std::make_shared<HeldFolder>(dir);
  return std::unique_ptr<FolderListing>(std::make_unique<PosixListing>(std::move(held), folder == "/"));
}

Result<std::string> PosixFileSystem::ExactId(const std::string& folder) {
  struct stat info;
  if (::stat(folder.empty() ? "." : folder.c_str(), &info) != 0) return Failure(errno);
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

Result<FolderEntry> PosixFileSystem::Lookup(const std::string& path) {
  // One lstat, not the listing of a folder that may hold many thousands.
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return Failure(errno);
  FolderEntry entry;
  entry.name = path.substr(path.find_last_of('/') + 1);
  entry.file_id = static_cast<std::uint64_t>(info.st_ino);
  if (S_ISDIR(info.st_mode)) {
    entry.attributes = kAttributeDirectory;
  } else if (S_ISLNK(info.st_mode)) {
    entry.attributes = kAttributeReparsePoint;
    entry.reparse_tag = kReparseTagSymlink;
  } else if (!S_ISREG(info.st_mode)) {
    entry.attributes = kAttributeDevice;
  }
  return entry;
}

Result<std::string> PosixFileSystem::FullPath(const std::string& path) {
  // Only made absolute: ".." is left to the system, which resolves it
  // after any link before it, as the relative path would be.
  if (!path.empty() && path[0] == '/') return path;
  std::string folder(256, '\0');
  while (!::getcwd(folder.data(), folder.size())) {
    if (errno != ERANGE) return Failure(errno);
    folder.resize(folder.size() * 2);
  }
  folder.resize(std::strlen(folder.c_str()));
  if (folder.back() != '/') folder.push_back('/');
  return folder + path;
}

bool PosixFileSystem::Append(const std::string& path, const std::string& bytes) {
  struct stat info;
  if (::stat(path.c_str(), &info) == 0 && (S_ISDIR(info.st_mode) || (info.st_mode & S_IWUSR) == 0))
    return false;
  // Never through a link put in the file's place.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW, 0666);
  if (fd < 0) return false;
  return WriteAllAndClose(fd, bytes);
}

Result<std::unique_ptr<NewFile>> PosixFileSystem::CreateNew(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) return Failure(errno);
  return std::unique_ptr<NewFile>(std::make_unique<PosixNewFile>(fd));
}

Status PosixFileSystem::MakeFolder(const std::string& folder) {
  if (::mkdir(folder.c_str(), 0700) == 0) return Status::Done();
  const int error = errno;
  struct stat info;
  if (error == EEXIST && ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return Status::Done();
  return Failure(error == EEXIST ? ENOTDIR : error);
}

Result<Renamed> PosixFileSystem::Rename(const std::string& from, const std::string& to, bool replace) {
  return RenameOutcome(
      ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), replace ? 0u : static_cast<unsigned>(RENAME_NOREPLACE)));
}

Status PosixFileSystem::SetFacts(const std::string& path, const FileFacts& facts) {
  struct timespec times[2];
  times[0].tv_nsec = UTIME_OMIT;
  times[0].tv_sec = 0;
  times[1].tv_sec = static_cast<time_t>(facts.modified_ns / 1000000000);
  times[1].tv_nsec = static_cast<long>(facts.modified_ns % 1000000000);
  if (times[1].tv_nsec < 0) {
    times[1].tv_nsec += 1000000000;
    --times[1].tv_sec;
  }
  if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) return Failure(errno);
  if (::fchmodat(AT_FDCWD, path.c_str(), static_cast<mode_t>(facts.mode & 07777), 0) != 0) return Failure(errno);
  return Status::Done();
}

Status PosixFileSystem::MakeInert(const std::string& path) {
  if (::fchmodat(AT_FDCWD, path.c_str(), 0400, 0) != 0) return Failure(errno);
  return Status::Done();
}

Status PosixFileSystem::Discard(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return Failure(errno);
  return Status::Done();
}

}  // namespace os
