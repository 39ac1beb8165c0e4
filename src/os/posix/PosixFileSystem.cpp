#include "os/posix/PosixFileSystem.h"

#include "os/posix/SearchPattern.h"
#include "os/posix/WriteAll.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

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

class PosixSearch : public DirectorySearch {
 public:
  explicit PosixSearch(std::vector<FoundEntry> entries) : entries_(std::move(entries)) {}
  bool Next(FoundEntry& entry) override {
    if (next_ >= entries_.size()) return false;
    entry = std::move(entries_[next_++]);
    return true;
  }

 private:
  std::vector<FoundEntry> entries_;
  std::size_t next_ = 0;
};

// Looked up relative to the open folder: one name to resolve instead of the
// whole path for each entry.
std::uint32_t AttributesAt(int folder_fd, const char* name) {
  struct stat link_info;
  if (::fstatat(folder_fd, name, &link_info, AT_SYMLINK_NOFOLLOW) != 0) return 0;
  std::uint32_t attributes = 0;
  struct stat info = link_info;
  if (S_ISLNK(link_info.st_mode)) {
    attributes |= kAttributeReparsePoint;
    // A link to a folder shows as a folder, as a directory link does.
    if (::fstatat(folder_fd, name, &info, 0) != 0) info = link_info;
  }
  if (S_ISDIR(info.st_mode)) attributes |= kAttributeDirectory;
  // The read-only bit needs the mode, so even an entry whose type readdir
  // gives is looked up.
  if (!S_ISLNK(link_info.st_mode) && (link_info.st_mode & S_IWUSR) == 0)
    attributes |= kAttributeReadOnly;
  return attributes;
}

}  // namespace

std::unique_ptr<File> PosixFileSystem::OpenShared(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info;
  // Linux opens folders for reading; CreateFile without backup semantics
  // does not.
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<PosixFile>(fd, S_ISREG(info.st_mode));
}

std::unique_ptr<DirectorySearch> PosixFileSystem::Search(const std::string& folder_and_pattern) {
  const std::size_t cut = folder_and_pattern.rfind('/');
  const std::string folder =
      cut == std::string::npos ? std::string("./") : folder_and_pattern.substr(0, cut + 1);
  const std::string pattern =
      cut == std::string::npos ? folder_and_pattern : folder_and_pattern.substr(cut + 1);
  if (pattern.empty()) return nullptr;

  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return nullptr;
  const int folder_fd = ::dirfd(dir);
  const bool root = folder == "/";
  const SearchPattern matcher(pattern);
  std::vector<FoundEntry> found;
  while (dirent* item = ::readdir(dir)) {
    const std::string_view name = item->d_name;
    // The root of a drive has no "." and ".." on Windows.
    if (root && (name == "." || name == "..")) continue;
    if (!matcher.Matches(name)) continue;
    found.push_back({std::string(name), AttributesAt(folder_fd, item->d_name)});
  }
  ::closedir(dir);
  if (found.empty()) return nullptr;
  return std::make_unique<PosixSearch>(std::move(found));
}

bool PosixFileSystem::Remove(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return false;
  if (S_ISDIR(info.st_mode)) return false;
  // DeleteFile refuses a read-only file whoever asks; root would not be
  // stopped by the permission bits alone.
  if (!S_ISLNK(info.st_mode) && (info.st_mode & S_IWUSR) == 0) return false;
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

}  // namespace os
