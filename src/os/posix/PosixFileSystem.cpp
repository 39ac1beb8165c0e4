#include "os/posix/PosixFileSystem.h"

#include "os/posix/PosixFolder.h"
#include "os/posix/WriteAll.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace os {
namespace {

Status Failure(int error) {
  return error == ENOENT ? Status::Gone(std::strerror(error)) : Status::Failed(std::strerror(error));
}

// Flags of every open of a file to check: never wait for a pipe's writer,
// never take a terminal as the process's own, never follow a final link
// (a link is checked where it really lies, as its own entry).
constexpr int kCheckOpenFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC;

FileFacts FactsOf(const struct stat& info) {
  FileFacts facts;
  facts.size = static_cast<std::uint64_t>(info.st_size);
  facts.mode = static_cast<std::uint32_t>(info.st_mode & 07777);
  facts.modified_ns = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  facts.volume = static_cast<std::uint64_t>(info.st_dev);
  facts.number = static_cast<std::uint64_t>(info.st_ino);
  facts.changed_ns = static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
  return facts;
}

bool IsSpecial(mode_t mode) { return S_ISFIFO(mode) || S_ISSOCK(mode) || S_ISCHR(mode) || S_ISBLK(mode); }

// An open folder, shared by its listings, the files opened through it and
// the walk that has sub-folders of it still to open, so that a file can
// still be deleted from the folder it was found in after the listing has
// ended. Its entries are read through a directory stream made on the same
// descriptor when it is listed: opens relative to the descriptor do not
// move the stream.
class HeldFolder {
 public:
  explicit HeldFolder(int fd) : fd_(fd) {}
  ~HeldFolder() {
    if (dir_)
      ::closedir(dir_);
    else
      ::close(fd_);
  }
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;
  int fd() const { return fd_; }
  // The folder's entries from the first, for its one listing; null (errno
  // set) when the stream cannot be made.
  DIR* Entries() {
    dir_ = ::fdopendir(fd_);
    return dir_;
  }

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
    if (::fstat(fd_, &opened) != 0) return Failure(errno);
    // DeleteFile refuses a read-only file whoever asks; root would not be
    // stopped by the permission bits alone.
    if ((opened.st_mode & S_IWUSR) == 0) return Failure(EACCES);
    // The name may be swapped between the look and the unlink: it is taken
    // aside first, and only what was taken aside and proves to be the
    // checked file is unlinked; anything else goes back.
    const std::string aside = AsideName();
    if (::renameat2(folder_->fd(), name_.c_str(), folder_->fd(), aside.c_str(), RENAME_NOREPLACE) != 0)
      return Failure(errno);
    if (!Names(folder_->fd(), aside, opened)) return PutBack(folder_->fd(), aside);
    if (::unlinkat(folder_->fd(), aside.c_str(), 0) != 0) {
      const Status failure = Failure(errno);
      (void)::renameat2(folder_->fd(), aside.c_str(), folder_->fd(), name_.c_str(), RENAME_NOREPLACE);
      return failure;
    }
    struct stat after;
    if (::fstat(fd_, &after) != 0) return Failure(errno);
    if (after.st_nlink >= opened.st_nlink) return Status::Failed(kNotTheCheckedFile);
    return Status::Done();
  }

  Result<FileFacts> Facts() override {
    struct stat info;
    if (::fstat(fd_, &info) != 0) return Failure(errno);
    return FactsOf(info);
  }

  Result<FileIdentity> Identity() override {
    struct stat info, folder;
    if (::fstat(fd_, &info) != 0 || ::fstat(folder_->fd(), &folder) != 0) return Failure(errno);
    Result<std::string> path = PathOfDescriptor(folder_->fd());
    if (!path) return path.status();
    FileIdentity identity;
    identity.volume = static_cast<std::uint64_t>(info.st_dev);
    identity.number = static_cast<std::uint64_t>(info.st_ino);
    identity.links = static_cast<std::uint32_t>(info.st_nlink);
    identity.owner = {true, info.st_uid, info.st_gid, {}};
    identity.folder = *path;
    identity.folder_id = IdentityOf(folder);
    return identity;
  }

  Result<Renamed> MoveInto(OwnFolder& folder, const std::string& name) override {
    struct stat opened;
    if (::fstat(fd_, &opened) != 0) return Failure(errno);
    const int into = PosixFolderDescriptor(folder);
    if (into < 0) return Status::Failed("not a folder of this system");
    // Never over a file that stands at the target: it would be lost.
    if (::renameat2(folder_->fd(), name_.c_str(), into, name.c_str(), RENAME_NOREPLACE) != 0)
      return errno == EXDEV ? Result<Renamed>(Renamed::kOtherVolume) : Result<Renamed>(Failure(errno));
    // A link or another file swapped in after the look arrived instead.
    if (!Names(into, name, opened)) return PutBack(into, name);
    return Renamed::kDone;
  }

  Status MakeInert() override {
    struct stat info;
    if (::fstat(fd_, &info) != 0) return Failure(errno);
    // The owner first: a chown as root would otherwise leave a window where
    // the mode is set but the file still another user's.
    if ((info.st_uid != ::geteuid() || info.st_gid != ::getegid()) && ::fchown(fd_, ::geteuid(), ::getegid()) != 0)
      return Failure(errno);
    if (::fchmod(fd_, 0400) != 0) return Failure(errno);
    return Status::Done();
  }

  Result<std::uint64_t> NextData(std::uint64_t offset) override {
    const off_t data = ::lseek(fd_, static_cast<off_t>(offset), SEEK_DATA);
    if (data >= 0) return static_cast<std::uint64_t>(data);
    if (errno != ENXIO) return offset;  // the file system does not tell holes
    struct stat info;
    if (::fstat(fd_, &info) != 0) return Failure(errno);
    return std::max(offset, static_cast<std::uint64_t>(info.st_size));
  }

 private:
  // Whether `name` in `folder` is the file `opened` describes.
  static bool Names(int folder, const std::string& name, const struct stat& opened) {
    struct stat named;
    return ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
           named.st_ino == opened.st_ino;
  }

  // What a rename took that was not the checked file goes back where it was.
  Status PutBack(int folder, const std::string& name) const {
    if (::renameat2(folder, name.c_str(), folder_->fd(), name_.c_str(), RENAME_NOREPLACE) != 0)
      return Status::Failed(std::string(kNotTheCheckedFile) + "; what took its place is left as " + name + ": " +
                            std::strerror(errno));
    return Status::Failed(kNotTheCheckedFile);
  }

  // A name of the file's own folder that nothing else uses.
  std::string AsideName() const {
    static std::atomic<unsigned> count{0};
    return ".vkt-removing-" + std::to_string(::getpid()) + "-" + std::to_string(count++);
  }

  static constexpr const char* kNotTheCheckedFile = "the name no longer names the file that was checked";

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

unsigned char TypeOf(mode_t mode) {
  if (S_ISDIR(mode)) return DT_DIR;
  if (S_ISLNK(mode)) return DT_LNK;
  if (IsSpecial(mode)) return DT_FIFO;
  return DT_REG;
}

// Marks `entry` with what a listing tells of an entry of `type`.
void SetType(FolderEntry& entry, unsigned char type) {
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
    default:
      entry.attributes = kAttributeDevice;
      break;
  }
}

FolderId IdOf(const struct stat& info) {
  FolderId id;
  id.quick = static_cast<std::uint64_t>(info.st_ino);
  id.volume = static_cast<std::uint64_t>(info.st_dev);
  id.known = true;
  id.exact = true;
  return id;
}

std::string ExactIdOf(const struct stat& info) {
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

// Reads the folder as it goes: one open directory per folder level, and no
// look-up for an entry whose type the directory itself records.
class PosixListing : public FolderListing {
 public:
  PosixListing(std::shared_ptr<HeldFolder> folder, DIR* entries, bool root)
      : folder_(std::move(folder)), entries_(entries), root_(root) {
    struct stat info;
    if (::fstat(folder_->fd(), &info) == 0) id_ = IdOf(info);
  }
  PosixListing(const PosixListing&) = delete;
  PosixListing& operator=(const PosixListing&) = delete;

  bool Next(FolderEntry& entry) override {
    while (dirent* item = ::readdir(entries_)) {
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
      if (type == DT_UNKNOWN)
        // Left for the open to find out, which never waits or follows.
        entry.attributes = kUntyped;
      else
        SetType(entry, type);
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
    return TypeOf(info.st_mode);
  }

  std::shared_ptr<HeldFolder> folder_;
  DIR* entries_;  // the folder's, read by this listing alone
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

// Flags of every open of a folder below the one a walk was given: never
// through a link, and only a folder.
constexpr int kSubfolderOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;

// The names a folder's own entry may not be opened by: they lead up or
// nowhere, not to a folder the listing showed.
bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

class PosixFolder : public Folder {
 public:
  PosixFolder(std::shared_ptr<HeldFolder> folder, bool root) : folder_(std::move(folder)), root_(root) {}

  Result<std::unique_ptr<FolderListing>> List() override {
    std::shared_ptr<HeldFolder> listed = folder_;
    if (listed_.exchange(true)) {
      // Listed before, and perhaps still being listed on another thread: a
      // listing of its own, on a descriptor of the same folder.
      const int fd = ::openat(folder_->fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) return Failure(errno);
      listed = std::make_shared<HeldFolder>(fd);
    }
    DIR* entries = listed->Entries();
    if (!entries) return Failure(errno);
    return std::unique_ptr<FolderListing>(std::make_unique<PosixListing>(std::move(listed), entries, root_));
  }

  Result<std::shared_ptr<Folder>> OpenFolder(const std::string& name) override {
    if (!IsPlainName(name)) return Failure(EINVAL);
    const int fd = ::openat(folder_->fd(), name.c_str(), kSubfolderOpenFlags);
    if (fd < 0) {
      // O_NOFOLLOW on a link: ELOOP, or ENOTDIR with O_DIRECTORY.
      const int error = errno;
      struct stat info;
      if ((error == ELOOP || error == ENOTDIR) &&
          ::fstatat(folder_->fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))
        return Status::Failed("a symbolic link, not a folder");
      return Failure(error);
    }
    return std::shared_ptr<Folder>(std::make_shared<PosixFolder>(std::make_shared<HeldFolder>(fd), false));
  }

  Result<std::unique_ptr<File>> OpenFile(const std::string& name) override {
    if (!IsPlainName(name)) return Failure(EINVAL);
    return OpenIn(folder_, name, false);
  }

  Result<FolderEntry> Lookup(const std::string& name) override {
    if (!IsPlainName(name)) return Failure(EINVAL);
    struct stat info;
    if (::fstatat(folder_->fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return Failure(errno);
    FolderEntry entry;
    entry.name = name;
    entry.file_id = static_cast<std::uint64_t>(info.st_ino);
    SetType(entry, TypeOf(info.st_mode));
    return entry;
  }

  Result<FolderId> Id() override {
    struct stat info;
    if (::fstat(folder_->fd(), &info) != 0) return Failure(errno);
    return IdOf(info);
  }

  Result<std::string> ExactId() override {
    struct stat info;
    if (::fstat(folder_->fd(), &info) != 0) return Failure(errno);
    return ExactIdOf(info);
  }

 private:
  std::shared_ptr<HeldFolder> folder_;
  bool root_;  // "/", which like a drive's root lists no "." and ".."
  std::atomic<bool> listed_{false};  // folder_'s own stream is taken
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
  Result<std::shared_ptr<Folder>> opened = OpenFolder(folder);
  if (!opened) return opened.status();
  return (*opened)->List();
}

Result<std::shared_ptr<Folder>> PosixFileSystem::OpenFolder(const std::string& folder) {
  Result<std::shared_ptr<HeldFolder>> held = HoldFolder(folder);
  if (!held) return held.status();
  return std::shared_ptr<Folder>(std::make_shared<PosixFolder>(std::move(*held), folder == "/"));
}

Result<std::string> PosixFileSystem::ExactId(const std::string& folder) {
  struct stat info;
  if (::stat(folder.empty() ? "." : folder.c_str(), &info) != 0) return Failure(errno);
  return ExactIdOf(info);
}

Result<FolderEntry> PosixFileSystem::Lookup(const std::string& path) {
  // One look-up in the folder, not the listing of a folder that may hold
  // many thousands.
  auto [folder, name] = SplitName(path);
  Result<std::shared_ptr<HeldFolder>> held = HoldFolder(folder);
  if (!held) return held.status();
  return PosixFolder(std::move(*held), false).Lookup(name);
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
  int fd =
      ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW, 0666);
  if (fd < 0) return false;
  return WriteAllAndClose(fd, bytes);
}

}  // namespace os
