// The program's own folders on Windows: the quarantine folder and a
// restore's destination, held open without FILE_SHARE_DELETE so that
// neither they nor the folders above a destination can be renamed or
// swapped for a junction while they are held; every name in them is opened
// with FILE_FLAG_OPEN_REPARSE_POINT, so a link or junction planted at a
// name is met as itself, never followed.
#include <windows.h>
#include <sddl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "os/FileSystem.h"
#include "os/win32/Win32FileSystem.h"
#include "os/win32/Win32OwnFolder.h"
#include "os/win32/Win32Security.h"
#include "os/win32/WideText.h"

namespace os {
namespace {

using win32::LastError;

// The number of 100-ns ticks between 1601, where FILETIME counts from, and 1970, where the
// program's nanosecond times count from.
constexpr std::int64_t kFileTimeOf1970 = 116444736000000000LL;

// Divides nanoseconds since 1970 down to 100-ns ticks, shifts them to 1601 and splits the 64-bit
// count into its two halves; for example 1,000,000,050 ns becomes 10,000,000 ticks plus the
// offset, the last 50 ns dropped by the integer division.
FILETIME ToFileTime(std::int64_t ns) {
  const auto ticks = static_cast<std::uint64_t>(ns / 100 + kFileTimeOf1970);
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(ticks);
  time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return time;
}

// Joins the two halves back into one tick count before FromFileTicks turns it into nanoseconds
// since 1970.
std::int64_t FromFileTime(const FILETIME& time) {
  return win32::FromFileTicks(
      static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime));
}

// Only these attribute bits of a recorded mode are put back on a restored file by
// Win32NewFile::Finish; any other bit in the mode is dropped.
constexpr DWORD kSettableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                      FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY |
                                      FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// A handle closed when the object goes.
class Handle {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~Handle() { reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  // Both INVALID_HANDLE_VALUE and null count as no handle, so neither reset nor the destructor
  // ever closes either.
  bool ok() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  // Gives the handle up without closing it, for a new owner such as HeldFile, MutexLock or
  // Win32OwnFolder to close.
  HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
  void reset(HANDLE handle = INVALID_HANDLE_VALUE) {
    if (ok()) CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_;
};

// Opens `path` as itself: a link or junction at it is opened, not followed.
HANDLE OpenAsItself(const std::wstring& path, DWORD access, DWORD share, DWORD disposition, DWORD flags = 0,
                    SECURITY_ATTRIBUTES* security = nullptr) {
  return CreateFileW(path.c_str(), access, share, security, disposition,
                     flags | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// True also when the file's information cannot be read, so Lock refuses a lock file it cannot
// check.
bool IsReparsePoint(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  return !GetFileInformationByHandle(handle, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// A file being written under a new name: Write and Skip advance at_, SetFacts only records the
// facts, and Finish sets the size and, after SetFacts, the time and attributes, then closes the
// handle, so Finish must be the last call.
class Win32NewFile : public NewFile {
 public:
  explicit Win32NewFile(HANDLE handle) : handle_(handle) {}
  ~Win32NewFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  Win32NewFile(const Win32NewFile&) = delete;
  Win32NewFile& operator=(const Win32NewFile&) = delete;

  Status Write(const void* bytes, std::size_t count) override {
    const char* from = static_cast<const char*>(bytes);
    while (count > 0) {
      // At most 1 MiB per WriteFile keeps each count within a DWORD; a short write goes on from
      // where it stopped.
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 20));
      DWORD wrote = 0;
      if (!WriteFile(handle_, from, chunk, &wrote, nullptr)) return LastError();
      if (wrote == 0) return Status::Failed("nothing was written");
      from += wrote;
      count -= wrote;
      at_ += wrote;
    }
    return Status::Done();
  }

  // Moves the position forward without writing, so those bytes read as zeros once Finish sets the
  // end; at_ follows, so Finish knows where the file ends even when it ends in a skip.
  Status Skip(std::uint64_t count) override {
    LARGE_INTEGER by;
    by.QuadPart = static_cast<LONGLONG>(count);
    if (!SetFilePointerEx(handle_, by, nullptr, FILE_CURRENT)) return LastError();
    at_ += count;
    return Status::Done();
  }

  Status SetOwner(const FileOwner& owner) override {
    if (!owner.known || owner.sid.empty()) return Status::Failed("no owner recorded");
    return win32::SetOwnerAndAccess(handle_, win32::ToWide(owner.sid), false);
  }

  Status SetFacts(const FileFacts& facts) override {
    facts_ = facts;
    has_facts_ = true;
    return Status::Done();
  }

  Status Finish() override {
    Status status = Status::Done();
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(at_);
    // Setting the end at at_ makes a trailing Skip count: 10 bytes written and then 90 skipped
    // give a file of 100 bytes.
    if (!SetFilePointerEx(handle_, end, nullptr, FILE_BEGIN) || !SetEndOfFile(handle_)) status = LastError();
    // Each later step runs only while the earlier ones succeeded, and status keeps the first
    // error.
    if (status && has_facts_) {
      const FILETIME modified = ToFileTime(facts_.modified_ns);
      if (!SetFileTime(handle_, nullptr, nullptr, &modified)) status = LastError();
    }
    if (status && !FlushFileBuffers(handle_)) status = LastError();
    // Attributes come after the flush; the zeroed times in FILE_BASIC_INFO leave the file's times
    // unchanged, so the modified time set above is kept.
    if (status && has_facts_) {
      FILE_BASIC_INFO basic = {};
      const DWORD attributes = facts_.mode & kSettableAttributes;
      // Zero attributes would leave the file's attributes unchanged, so a mode with none of the
      // settable bits is written as FILE_ATTRIBUTE_NORMAL.
      basic.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
      if (!SetFileInformationByHandle(handle_, FileBasicInfo, &basic, sizeof basic)) status = LastError();
    }
    // The handle is closed even after an error; a close error is reported only when nothing failed
    // before, and the handle is marked closed so the destructor does not close it again.
    if (!CloseHandle(handle_) && status) status = LastError();
    handle_ = INVALID_HANDLE_VALUE;
    return status;
  }

 private:
  HANDLE handle_;
  std::uint64_t at_ = 0;
  FileFacts facts_;
  bool has_facts_ = false;
};

// A file of a held folder opened for reading and closed with the object; its removal goes through
// the folder's Discard.
class HeldFile : public File {
 public:
  explicit HeldFile(HANDLE handle) : handle_(handle) {}
  // Seeks and reads through the handle's single position, returning the bytes read, which is 0 at
  // or past the end and for a count of zero or less.
  Result<int> ReadAt(std::uint64_t offset, void* buffer, int count) override {
    if (count <= 0) return 0;
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(handle_.get(), at, nullptr, FILE_BEGIN)) return LastError();
    DWORD got = 0;
    if (!ReadFile(handle_.get(), buffer, static_cast<DWORD>(count), &got, nullptr)) return LastError();
    return static_cast<int>(got);
  }
  Status Remove() override { return Status::Failed("a held file is discarded through its folder"); }
  Result<FileFacts> Facts() override {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle_.get(), &info)) return LastError();
    return win32::FactsOf(info);
  }
  Result<FileIdentity> Identity() override {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle_.get(), &info)) return LastError();
    return win32::IdentityOf(handle_.get(), info);
  }

 private:
  Handle handle_;
};

class MutexLock : public FolderLock {
 public:
  explicit MutexLock(HANDLE file) : file_(file) {}
  // Unlocks the byte Lock locked before the member Handle closes the file, since a destructor's
  // body runs before its members are destroyed.
  ~MutexLock() override {
    OVERLAPPED at = {};
    UnlockFileEx(file_.get(), 0, 1, 0, &at);
  }

 private:
  Handle file_;
};

class Win32OwnFolder : public OwnFolder {
 public:
  Win32OwnFolder(HANDLE handle, std::wstring system_path, std::string path, std::string identity)
      : handle_(handle), system_path_(std::move(system_path)), path_(std::move(path)), identity_(std::move(identity)) {}

  const std::string& Path() const override { return path_; }
  std::string Identity() const override { return identity_; }

  // Lists the folder by matching "*" under the path, which ends in the separator; "." and ".." are
  // left out and names come back in the program's narrow form.
  Result<std::vector<std::string>> Names() override {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileExW((system_path_ + L"*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                     nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return LastError();
    std::vector<std::string> names;
    do {
      const std::wstring name = found.cFileName;
      if (name != L"." && name != L"..") names.push_back(win32::FromWide(name));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
  }

  Result<std::unique_ptr<NewFile>> Create(const std::string& name) override {
    std::wstring wide;
    if (!Name(name, wide)) return Status::Failed("not a name of this folder");
    // CREATE_NEW fails when anything, a link included, already has the name, and a share mode of 0
    // keeps others out of the file until it is closed.
    HANDLE handle = OpenAsItself(wide, GENERIC_WRITE | GENERIC_READ | WRITE_OWNER | WRITE_DAC | READ_CONTROL, 0,
                                 CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
    if (handle == INVALID_HANDLE_VALUE) return LastError();
    return std::unique_ptr<NewFile>(std::make_unique<Win32NewFile>(handle));
  }

  Result<std::unique_ptr<File>> Open(const std::string& name) override {
    std::wstring wide;
    if (!Name(name, wide)) return Status::Failed("not a name of this folder");
    // FILE_SHARE_DELETE lets Discard remove the name while this file is still open.
    Handle handle(OpenAsItself(wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING));
    if (!handle.ok()) return LastError();
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle.get(), &info)) return LastError();
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))
      return Status::Failed("not a regular file");
    return std::unique_ptr<File>(std::make_unique<HeldFile>(handle.release()));
  }

  Status Rename(const std::string& from, const std::string& to, bool replace) override {
    std::wstring wide_from, wide_to;
    if (!Name(from, wide_from) || !Name(to, wide_to)) return Status::Failed("not a name of this folder");
    // With replace false the move fails when `to` exists; MOVEFILE_WRITE_THROUGH returns only once
    // the move has been written to disk.
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!MoveFileExW(wide_from.c_str(), wide_to.c_str(), flags)) return LastError();
    return Status::Done();
  }

  Status Discard(const std::string& name) override {
    std::wstring wide;
    if (!Name(name, wide)) return Status::Failed("not a name of this folder");
    // Through a handle of the name itself: a link there is deleted as a link.
    Handle handle(OpenAsItself(wide, DELETE | FILE_WRITE_ATTRIBUTES, kShareAll, OPEN_EXISTING));
    if (!handle.ok()) return LastError();
    FILE_BASIC_INFO basic = {};
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;  // a read-only file cannot be deleted
    SetFileInformationByHandle(handle.get(), FileBasicInfo, &basic, sizeof basic);
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = TRUE;
    // The name is deleted once the last handle to it closes, here when `handle` goes at the end of
    // the method.
    if (!SetFileInformationByHandle(handle.get(), FileDispositionInfo, &disposition, sizeof disposition))
      return LastError();
    return Status::Done();
  }

  // Adds `line` after the file's last newline, cutting off a partial last line first, so `line`
  // should end in '\n' or the next call cuts it in turn; for example "a\nb" of 3 bytes is cut to 2
  // and `line` is written from there.
  Status AppendLine(const std::string& name, const std::string& line) override {
    std::wstring wide;
    if (!Name(name, wide)) return Status::Failed("not a name of this folder");
    Handle file(OpenAsItself(wide, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL));
    if (!file.ok()) return LastError();
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file.get(), &info)) return LastError();
    // A link, a folder or a file that has other names through hard links is refused.
    if ((info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) || info.nNumberOfLinks != 1)
      return Status::Failed("not a regular file with one name");
    const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    Result<std::uint64_t> whole = WholeLinesEnd(file.get(), size);
    if (!whole) return whole.status();
    if (!MoveTo(file.get(), *whole) || !SetEndOfFile(file.get())) return LastError();
    DWORD wrote = 0;
    if (WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &wrote, nullptr) && wrote == line.size())
      return Status::Done();
    // With nothing written the system's error is given; a write that stopped part way is reported
    // as a full disk.
    const Status failure = wrote == 0 ? LastError() : Status::Failed("the disk is full");
    // Cuts the partial write back off so the file again ends after whole lines; a failure of this
    // undo is not reported over the write's.
    if (MoveTo(file.get(), *whole)) SetEndOfFile(file.get());
    return failure;
  }

  // Lets one holder at a time have the folder through byte 0 of its file "lock", created when
  // missing; all share modes let every process open it, the exclusion comes from the byte lock
  // alone, and LockFileEx waits until another holder's MutexLock is gone.
  Result<std::unique_ptr<FolderLock>> Lock() override {
    std::wstring wide;
    if (!Name("lock", wide)) return Status::Failed("no lock file");
    Handle file(OpenAsItself(wide, GENERIC_READ | GENERIC_WRITE, kShareAll, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL));
    if (!file.ok()) return LastError();
    if (IsReparsePoint(file.get())) return Status::Failed("the lock file is a link");
    OVERLAPPED at = {};
    if (!LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) return LastError();
    return std::unique_ptr<FolderLock>(std::make_unique<MutexLock>(file.release()));
  }

 private:
  static constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

  // One part, never a path: a name with a separator or stream would leave
  // the folder.
  bool Name(const std::string& name, std::wstring& wide) const {
    // For example "a\b", "../x" and "f:s" are all refused.
    if (name.empty() || name == "." || name == ".." || name.find_first_of("\\/:") != std::string::npos) return false;
    std::wstring part;
    if (!win32::ToWide(name, part)) return false;
    wide = system_path_ + part;
    return true;
  }

  static bool MoveTo(HANDLE file, std::uint64_t offset) {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) != 0;
  }

  // Returns the offset just past the last '\n', or 0 when there is none, reading backwards in
  // blocks of 4096 bytes: for a 5000-byte file, bytes 904 to 5000 are searched first, then 0 to
  // 904.
  static Result<std::uint64_t> WholeLinesEnd(HANDLE file, std::uint64_t size) {
    char buffer[4096];
    std::uint64_t end = size;
    while (end > 0) {
      const std::uint64_t from = end > sizeof buffer ? end - sizeof buffer : 0;
      DWORD got = 0;
      if (!MoveTo(file, from) || !ReadFile(file, buffer, static_cast<DWORD>(end - from), &got, nullptr)) return LastError();
      // A short read means the size taken before no longer holds.
      if (got != end - from) return Status::Failed("the file changed while it was read");
      for (DWORD i = got; i > 0; --i)
        if (buffer[i - 1] == '\n') return from + i;
      end = from;
    }
    return std::uint64_t{0};
  }

  Handle handle_;
  std::wstring system_path_;  // "\\?\C:\...\", ending in the separator
  std::string path_;
  std::string identity_;
};

// Turns an open folder handle into a Win32OwnFolder; the handle is released to it only on success,
// so after any earlier failure the caller's Handle still closes it.
Result<std::unique_ptr<OwnFolder>> Hold(Handle& handle) {
  Result<std::string> path = win32::FinalPath(handle.get());
  if (!path) return path.status();
  // Both paths get a final separator so Name can append a part directly.
  if (path->back() != '\\') path->push_back('\\');
  Result<std::string> identity = win32::IdentityOf(handle.get());
  if (!identity) return identity.status();
  std::wstring system_path;
  if (!win32::ToSystemPath(*path, system_path)) return Status::Failed("a path that cannot be converted");
  if (system_path.back() != L'\\') system_path.push_back(L'\\');
  return std::unique_ptr<OwnFolder>(std::make_unique<Win32OwnFolder>(handle.release(), system_path, *path, *identity));
}

}  // namespace

namespace win32 {

Result<std::string> IdentityOf(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return LastError();
  // Volume serial and the two halves of the file index, in decimal and joined by colons, for
  // example "1234:0:56"; the same folder reached through another path gives the same string.
  return std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(info.nFileIndexHigh) + ":" +
         std::to_string(info.nFileIndexLow);
}

Result<std::string> FolderIdentityAt(const std::string& folder) {
  std::wstring system_path;
  if (!ToSystemPath(folder, system_path)) return Status::Failed("a path that cannot be converted");
  // Attribute access and every share mode let this open succeed while the folder is held elsewhere
  // without FILE_SHARE_DELETE.
  Handle handle(OpenAsItself(system_path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             OPEN_EXISTING));
  if (!handle.ok()) return LastError();
  return IdentityOf(handle.get());
}

// For example 116444736010000000 ticks, one second past 1970, give 1,000,000,000 ns.
std::int64_t FromFileTicks(std::int64_t ticks) { return (ticks - kFileTimeOf1970) * 100; }

// mode holds the raw attribute bits, and volume and number identify the file as IdentityOf does.
FileFacts FactsOf(const BY_HANDLE_FILE_INFORMATION& info) {
  FileFacts facts;
  facts.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  facts.mode = info.dwFileAttributes;
  facts.modified_ns = FromFileTime(info.ftLastWriteTime);
  facts.volume = info.dwVolumeSerialNumber;
  facts.number = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return facts;
}

FileIdentity IdentityOf(HANDLE handle, const BY_HANDLE_FILE_INFORMATION& info) {
  FileIdentity identity;
  identity.volume = info.dwVolumeSerialNumber;
  identity.number = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  identity.links = info.nNumberOfLinks;
  identity.owner.sid = OwnerSid(handle);
  // The owner counts as known only when its SID could be read.
  identity.owner.known = !identity.owner.sid.empty();
  return identity;
}

Result<std::string> FinalPath(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  // GetFinalPathNameByHandleW returns the length without the terminator when the path fits and the
  // size needed with it when not, so a length below the buffer's size means done; otherwise the
  // buffer grows to that length plus one and the call is repeated.
  for (;;) {
    const DWORD length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return LastError();
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(length + 1);
  }
  // Recorded and shown in the form a user writes: "C:\..." and
  // "\\server\share\...", not "\\?\C:\..." or "\\?\UNC\...".
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return "\\\\" + FromWide(path.substr(8));
  if (path.rfind(L"\\\\?\\", 0) == 0) return FromWide(path.substr(4));
  return FromWide(path);
}

}  // namespace win32

Result<std::unique_ptr<OwnFolder>> Win32FileSystem::OpenOwnFolder(const std::string& path, bool create) {
  std::wstring system_path;
  if (!win32::ToSystemPath(path, system_path)) return Status::Failed("a path that cannot be converted");
  if (create) {
    // The new folder gets the descriptor built for the running user; when the string cannot be
    // converted, the folder is made with default security and the checks below still run.
    const std::wstring sddl = win32::OwnFolderSddl(win32::RunningUserSid());
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    SECURITY_ATTRIBUTES security = {sizeof security, nullptr, FALSE};
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
      security.lpSecurityDescriptor = descriptor;
    const bool made = CreateDirectoryW(system_path.c_str(), &security) != 0;
    // The error is taken before LocalFree, which can change it, and restored for LastError to
    // report.
    const DWORD error = GetLastError();
    if (descriptor) LocalFree(descriptor);
    // A folder that already exists is accepted here and checked like any other below.
    if (!made && error != ERROR_ALREADY_EXISTS) {
      SetLastError(error);
      return LastError();
    }
  }
  // Held without FILE_SHARE_DELETE: the folder cannot be renamed away and
  // replaced while the run holds it.
  Handle handle(OpenAsItself(system_path, FILE_LIST_DIRECTORY | READ_CONTROL | SYNCHRONIZE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
  if (!handle.ok()) return LastError();
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle.get(), &info)) return LastError();
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return Status::Failed("not a real folder (a link, junction or file stands there)");
  // NotTheAdminsAlone gives an empty string when the folder passes and the reason otherwise.
  if (const std::string why = win32::NotTheAdminsAlone(handle.get()); !why.empty()) return Status::Failed(why);
  return Hold(handle);
}

Result<std::unique_ptr<OwnFolder>> Win32FileSystem::OpenFolderNoLinks(const std::string& path) {
  // Only absolute drive-letter paths such as "C:\a\b" are taken; the walk starts at the separator
  // after the drive.
  if (path.size() < 3 || path[1] != ':' || path[2] != '\\') return Status::Failed("not a drive-letter path");
  // Each folder on the way is held, so none can be renamed or replaced by
  // a junction before the next is opened inside it.
  std::vector<std::unique_ptr<Handle>> held;
  std::size_t end = 2;
  // Each turn takes the path up to and including the next separator: "C:\a\b" gives "C:\a\" and
  // then "C:\a\b", each opened as itself, checked and kept open.
  while (end != std::string::npos && end + 1 < path.size()) {
    end = path.find('\\', end + 1);
    const std::string prefix = path.substr(0, end == std::string::npos ? path.size() : end + 1);
    std::wstring system_path;
    if (!win32::ToSystemPath(prefix, system_path)) return Status::Failed("a path that cannot be converted");
    auto handle = std::make_unique<Handle>(
        OpenAsItself(system_path, FILE_LIST_DIRECTORY | READ_CONTROL | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     OPEN_EXISTING));
    if (!handle->ok()) return Status::Failed(prefix + ": " + win32::LastErrorText());
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle->get(), &info)) return LastError();
    const bool root = prefix.size() <= 3;
    if ((!root && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) ||
        !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      return Status::Failed(prefix + " is not a real folder (a link, junction or file)");
    held.push_back(std::move(handle));
  }
  if (held.empty()) return Status::Failed("no folder");
  // The last folder is handed to Hold; the folders above it close when `held` goes at return.
  return Hold(*held.back());
}

bool Win32FileSystem::MayTakeOver(const FileOwner& owner) {
  // An administrator may take over any file, another user only one whose recorded owner is that
  // user.
  return win32::RunsAsAdministrator() || (owner.known && win32::ToWide(owner.sid) == win32::RunningUserSid());
}

}  // namespace os
