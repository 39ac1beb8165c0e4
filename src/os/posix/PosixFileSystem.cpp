#include "os/posix/PosixFileSystem.h"

#include "os/posix/WriteAll.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <cstring>

namespace os {
namespace {

class PosixFile : public File {
 public:
  // `positioned`: reads go to a remembered position with pread, one call
  // per read instead of a seek and a read. Only for regular files; the rest
  // (pipes, devices) keep the descriptor's own position.
  PosixFile(int fd, bool positioned) : fd_(fd), positioned_(positioned) {}
  ~PosixFile() override { ::close(fd_); }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  bool Seek(std::uint32_t offset) override {
    if (positioned_) {
      position_ = static_cast<off_t>(offset);
      return true;
    }
    return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) != static_cast<off_t>(-1);
  }
  int Read(void* buffer, int count) override {
    if (count <= 0) return 0;
    int done = 0;
    while (done < count) {
      char* into = static_cast<char*>(buffer) + done;
      const std::size_t wanted = static_cast<std::size_t>(count - done);
      ssize_t got = positioned_ ? ::pread(fd_, into, wanted, position_) : ::read(fd_, into, wanted);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<int>(got);
      if (positioned_) position_ += got;
    }
    return done;
  }

 private:
  int fd_;
  bool positioned_;
  off_t position_ = 0;
};

// Reads the folder as it goes: one open directory per folder level, and no
// look-up for an entry whose type the directory itself records.
class PosixListing : public FolderListing {
 public:
  PosixListing(DIR* dir, bool root) : dir_(dir), root_(root) {}
  ~PosixListing() override { ::closedir(dir_); }
  PosixListing(const PosixListing&) = delete;
  PosixListing& operator=(const PosixListing&) = delete;

  bool Next(FolderEntry& entry) override {
    while (dirent* item = ::readdir(dir_)) {
      const std::string_view name = item->d_name;
      // The root of a drive has no "." and ".." on Windows.
      if (root_ && (name == "." || name == "..")) continue;
      entry.name.assign(name);
      entry.short_name.clear();
      entry.attributes = 0;
      entry.reparse_tag = 0;
      unsigned char type = item->d_type;
      if (type == DT_UNKNOWN) type = TypeAt(item->d_name);
      if (type == DT_DIR) {
        entry.attributes = kAttributeDirectory;
      } else if (type == DT_LNK) {
        // What a link leads to is walked or checked where it really lies,
        // so whether it names a folder is not looked up.
        entry.attributes = kAttributeReparsePoint;
        entry.reparse_tag = kReparseTagSymlink;
      }
      return true;
    }
    return false;
  }

 private:
  // Some file systems leave the type out of their directory entries.
  unsigned char TypeAt(const char* name) const {
    struct stat info;
    if (::fstatat(::dirfd(dir_), name, &info, AT_SYMLINK_NOFOLLOW) != 0) return DT_UNKNOWN;
    if (S_ISDIR(info.st_mode)) return DT_DIR;
    if (S_ISLNK(info.st_mode)) return DT_LNK;
    return DT_REG;
  }

  DIR* dir_;
  bool root_;
};

}  // namespace

std::unique_ptr<File> PosixFileSystem::OpenShared(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info;
  // Linux opens folders for reading; CreateFile without backup semantics
  // does not.
  const bool stated = ::fstat(fd, &info) == 0;
  if (!stated || S_ISDIR(info.st_mode)) {
    const int failure = stated ? EISDIR : errno;
    ::close(fd);
    errno = failure;
    return nullptr;
  }
  return std::make_unique<PosixFile>(fd, S_ISREG(info.st_mode));
}

std::unique_ptr<FolderListing> PosixFileSystem::List(const std::string& folder) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return nullptr;
  return std::make_unique<PosixListing>(dir, folder == "/");
}

bool PosixFileSystem::Remove(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return false;
  // DeleteFile refuses a folder, and a read-only file whoever asks; root
  // would not be stopped by the permission bits alone. The reason is the one
  // the system would give for each.
  if (S_ISDIR(info.st_mode)) {
    errno = EISDIR;
    return false;
  }
  if (!S_ISLNK(info.st_mode) && (info.st_mode & S_IWUSR) == 0) {
    errno = EACCES;
    return false;
  }
  return ::unlink(path.c_str()) == 0;
}

bool PosixFileSystem::Append(const std::string& path, const std::string& bytes) {
  struct stat info;
  if (::stat(path.c_str(), &info) == 0 && (S_ISDIR(info.st_mode) || (info.st_mode & S_IWUSR) == 0))
    return false;
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  return WriteAllAndClose(fd, bytes);
}

std::string PosixFileSystem::LastFailure() const { return std::strerror(errno); }

}  // namespace os
