#include "os/posix/PosixFileSystem.h"

#include "os/posix/SearchPattern.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace os {
namespace {

class PosixFile : public File {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override { ::close(fd_); }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  bool Seek(std::uint32_t offset) override {
    return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) != static_cast<off_t>(-1);
  }
  int Read(void* buffer, int count) override {
    if (count <= 0) return 0;
    int done = 0;
    while (done < count) {
      ssize_t got = ::read(fd_, static_cast<char*>(buffer) + done, static_cast<std::size_t>(count - done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<int>(got);
    }
    return done;
  }

 private:
  int fd_;
};

class PosixSearch : public DirectorySearch {
 public:
  explicit PosixSearch(std::vector<FoundEntry> entries) : entries_(std::move(entries)) {}
  bool Next(FoundEntry& entry) override {
    if (next_ >= entries_.size()) return false;
    entry = entries_[next_++];
    return true;
  }

 private:
  std::vector<FoundEntry> entries_;
  std::size_t next_ = 0;
};

std::uint32_t AttributesOf(const std::string& path) {
  struct stat link_info;
  if (::lstat(path.c_str(), &link_info) != 0) return 0;
  std::uint32_t attributes = 0;
  struct stat info = link_info;
  if (S_ISLNK(link_info.st_mode)) {
    attributes |= kAttributeReparsePoint;
    // A link to a folder shows as a folder, as a directory link does.
    if (::stat(path.c_str(), &info) != 0) info = link_info;
  }
  if (S_ISDIR(info.st_mode)) attributes |= kAttributeDirectory;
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
  return std::make_unique<PosixFile>(fd);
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
  std::vector<FoundEntry> found;
  while (dirent* item = ::readdir(dir)) {
    std::string name = item->d_name;
    // The root of a drive has no "." and ".." on Windows.
    if ((name == "." || name == "..") && folder == "/") continue;
    if (!MatchesSearchPattern(pattern, name)) continue;
    found.push_back({name, AttributesOf(folder + name)});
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
  std::size_t done = 0;
  bool ok = true;
  while (done < bytes.size()) {
    ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(wrote);
  }
  return ::close(fd) == 0 && ok;
}

}  // namespace os
