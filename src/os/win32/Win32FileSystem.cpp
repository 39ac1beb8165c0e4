#include "os/win32/Win32FileSystem.h"

#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cwchar>
#include <utility>
#include <vector>

#include "os/win32/WideText.h"
#include "os/win32/Win32OwnFolder.h"
#include "os/win32/Win32Security.h"

namespace os {
namespace {

// The failure of the call that has just failed, in the system's words.
using win32::LastError;

// The failure of a call whose path could not be converted, as the system
// would report a name it cannot take.
Status BadName() {
  SetLastError(ERROR_NO_UNICODE_TRANSLATION);
  return LastError();
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A rename's failure, telling a target on another volume apart.
Result<Renamed> RenameOutcome(bool renamed) {
  if (renamed) return Renamed::kDone;
  if (GetLastError() == ERROR_NOT_SAME_DEVICE) return Renamed::kOtherVolume;
  return LastError();
}

// The 128-bit file id with its volume's serial (FILE_ID_INFO), which the
// headers declare only for Windows 8 and later; older systems refuse the
// call.
struct FileIdRecord {
  ULONGLONG VolumeSerialNumber;
  BYTE FileId[16];
};
constexpr auto kFileIdInfo = static_cast<FILE_INFO_BY_HANDLE_CLASS>(18);

class Win32File : public File {
 public:
  explicit Win32File(HANDLE handle) : handle_(handle) {}
  ~Win32File() override { CloseHandle(handle_); }
  Win32File(const Win32File&) = delete;
  Win32File& operator=(const Win32File&) = delete;

  Result<int> ReadAt(std::uint64_t offset, void* buffer, int count) override {
    // A seek and a plain read rather than a read given its position: under
    // Wine the positioned read costs about five times as much (some 30 µs
    // a call), and one file is only ever read by one thread at a time.
    if (count <= 0) return 0;
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(handle_, at, nullptr, FILE_BEGIN)) return LastError();
    // Only disk files are opened, where a read gives less than was asked
    // only at the end of the file.
    DWORD got = 0;
    if (!ReadFile(handle_, buffer, static_cast<DWORD>(count), &got, nullptr)) return LastError();
    return static_cast<int>(got);
  }

  Status Remove() override {
    // The check never asks for delete rights (a file the user may read but
    // not delete is still checked); they are asked of this very file only
    // now, and the deletion goes through it, not through its name.
    HANDLE deleter = ReOpenFile(handle_, DELETE, kShareAll, 0);
    if (deleter == INVALID_HANDLE_VALUE) return LastError();
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = TRUE;
    const bool deleted =
        SetFileInformationByHandle(deleter, FileDispositionInfo, &disposition, sizeof disposition) != 0;
    const Status status = deleted ? Status::Done() : LastError();
    CloseHandle(deleter);
    return status;
  }

  Result<FileFacts> Facts() override {
    BY_HANDLE_FILE_INFORMATION info;
    FILE_BASIC_INFO times;
    if (!GetFileInformationByHandle(handle_, &info) ||
        !GetFileInformationByHandleEx(handle_, FileBasicInfo, &times, sizeof times))
      return LastError();
    FileFacts facts = win32::FactsOf(info);
    facts.changed_ns = win32::FromFileTicks(times.ChangeTime.QuadPart);
    return facts;
  }

  Result<FileIdentity> Identity() override {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle_, &info)) return LastError();
    FileIdentity identity = win32::IdentityOf(handle_, info);
    const Result<std::string> path = win32::FinalPath(handle_);
    if (!path) return path.status();
    identity.folder = path->substr(0, path->find_last_of('\\') + 1);
    const Result<std::string> folder_id = win32::FolderIdentityAt(identity.folder);
    if (!folder_id) return folder_id.status();
    identity.folder_id = *folder_id;
    return identity;
  }

  Result<Renamed> MoveInto(OwnFolder& folder, const std::string& name) override {
    std::wstring system_path;
    if (!win32::ToSystemPath(folder.Path() + name, system_path)) return BadName();
    // As Remove: the right to rename is asked of this very file, and the
    // rename goes through it, never through its old name, so what arrives
    // is the file that was checked.
    HANDLE mover = ReOpenFile(handle_, DELETE, kShareAll, 0);
    if (mover == INVALID_HANDLE_VALUE) return LastError();
    const std::size_t name_bytes = system_path.size() * sizeof(wchar_t);
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name_bytes);
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = FALSE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(name_bytes);
    std::memcpy(rename->FileName, system_path.data(), name_bytes);
    const Result<Renamed> outcome = RenameOutcome(
        SetFileInformationByHandle(mover, FileRenameInfo, rename, static_cast<DWORD>(buffer.size())) != 0);
    CloseHandle(mover);
    if (outcome && *outcome == Renamed::kDone) moved_to_ = system_path;
    return outcome;
  }

  Status MakeInert() override {
    // The runner's, with the quarantine folder's protected access list, and
    // read-only; taking ownership needs the privilege an admin holds. A new
    // access list is made from the one in force, which must be readable.
    constexpr DWORD kRights = WRITE_OWNER | WRITE_DAC | READ_CONTROL | FILE_WRITE_ATTRIBUTES;
    // Wine sets security by the name a file was opened under, which a move
    // has taken away: a moved file is opened again by its new name.
    HANDLE changer = moved_to_.empty() ? INVALID_HANDLE_VALUE : OpenMoved(moved_to_, kRights);
    if (changer == INVALID_HANDLE_VALUE) changer = ReOpenFile(handle_, kRights, kShareAll, 0);
    if (changer == INVALID_HANDLE_VALUE) return LastError();
    // Taken over first, then read-only: Wine refuses a new access list on
    // a file it has already made read-only.
    Status status = win32::SetOwnerAndAccess(changer, win32::RunningUserSid(), true);
    FILE_BASIC_INFO basic = {};
    basic.FileAttributes = FILE_ATTRIBUTE_READONLY;
    if (status && !SetFileInformationByHandle(changer, FileBasicInfo, &basic, sizeof basic)) status = LastError();
    CloseHandle(changer);
    return status;
  }

 private:
  // The file a move has just put at `path`, a name of the quarantine
  // folder: nobody but the runner can put anything there, and the move was
  // made under the folder's lock, so the name holds this very file.
  static HANDLE OpenMoved(const std::wstring& path, DWORD rights) {
    return CreateFileW(path.c_str(), rights, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  }

  HANDLE handle_;
  std::wstring moved_to_;  // the system path MoveInto gave it
};

// A file opened for its check: only a disk file holds bytes to check; a
// pipe or console may never answer a read.
Result<std::unique_ptr<File>> Checked(HANDLE handle) {
  auto file = std::make_unique<Win32File>(handle);
  if (GetFileType(handle) != FILE_TYPE_DISK) return Status::Failed("not a regular file");
  return std::unique_ptr<File>(std::move(file));
}

// A file named by its path, opened for its check.
Result<std::unique_ptr<File>> OpenChecked(const std::string& path) {
  std::wstring system_path;
  if (!win32::ToSystemPath(path, system_path)) return BadName();
  HANDLE handle = CreateFileW(system_path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  return Checked(handle);
}

// An open handle, closed when the last of its users goes: a folder is
// shared by its listings, the files and folders opened through it, and a
// walk that has sub-folders of it still to open.
class HeldHandle {
 public:
  explicit HeldHandle(HANDLE handle) : handle_(handle) {}
  ~HeldHandle() { CloseHandle(handle_); }
  HeldHandle(const HeldHandle&) = delete;
  HeldHandle& operator=(const HeldHandle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// Opens `name` inside the open folder `folder` with the system's own call,
// which names a file relative to a handle: no path is resolved again, and
// FILE_OPEN_REPARSE_POINT opens a link or junction standing at the name as
// itself, never what it leads to.
Result<HANDLE> OpenRelative(HANDLE folder, const std::string& name, ACCESS_MASK access, ULONG options) {
  std::wstring wide;
  if (!win32::ToWide(name, wide)) return BadName();
  // One name of this folder: no separator, nothing that leads up or stays.
  if (wide.empty() || wide == L"." || wide == L".." || wide.find_first_of(L"\\/") != std::wstring::npos ||
      wide.size() > 32767) {
    SetLastError(ERROR_INVALID_NAME);
    return LastError();
  }
  UNICODE_STRING text;
  text.Buffer = wide.data();
  text.Length = static_cast<USHORT>(wide.size() * sizeof(wchar_t));
  text.MaximumLength = text.Length;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, folder, nullptr);
  IO_STATUS_BLOCK io;
  HANDLE handle = nullptr;
  const NTSTATUS status = NtOpenFile(&handle, access | SYNCHRONIZE, &attributes, &io, kShareAll,
                                     options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT);
  if (status < 0) {
    SetLastError(RtlNtStatusToDosError(status));
    return LastError();
  }
  return handle;
}

// The file attributes and reparse tag of an open file or folder.
Result<FILE_ATTRIBUTE_TAG_INFO> AttributesOf(HANDLE handle) {
  FILE_ATTRIBUTE_TAG_INFO info;
  if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info)) return LastError();
  return info;
}

// The full identity of an open folder, which no other folder shares.
Result<std::string> ExactIdOf(HANDLE handle) {
  // The 128-bit id with the volume's 64-bit serial tells folders apart even
  // where one drive letter spans several file systems; the older 64-bit
  // index serves volumes that do not give it.
  FileIdRecord full;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandleEx(handle, kFileIdInfo, &full, sizeof full)) {
    std::string id(reinterpret_cast<const char*>(&full.VolumeSerialNumber), sizeof full.VolumeSerialNumber);
    id.append(reinterpret_cast<const char*>(&full.FileId), sizeof full.FileId);
    return id;
  }
  if (GetFileInformationByHandle(handle, &info))
    return std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(info.nFileIndexHigh) + ":" +
           std::to_string(info.nFileIndexLow);
  return LastError();
}

// A folder's id as a listing gives it when the listing has no "." entry.
Result<FolderId> IndexIdOf(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return LastError();
  FolderId id;
  id.quick = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  id.known = true;
  return id;
}

// The listing of a folder opened as a handle: each entry comes with its
// file id, which tells a folder met again through a link without a further
// call per folder.
class Win32Listing : public FolderListing {
 public:
  // `drive_root`: the folder is a drive's root, which lists "." and ".."
  // under some file systems (Wine's mapped drives) and not under others:
  // left out, a drive gives the same entries wherever it lies.
  Win32Listing(std::shared_ptr<HeldHandle> folder, bool drive_root)
      : folder_(std::move(folder)), drive_root_(drive_root) {}
  Win32Listing(const Win32Listing&) = delete;
  Win32Listing& operator=(const Win32Listing&) = delete;

  // Reads the first entries; false (with the system's reason kept) when
  // the folder cannot be listed.
  Status Start() {
    if (!Fill()) return failure_;
    // The folder's own id is that of its "." entry, which comes first; a
    // drive's root has none and is asked once.
    for (std::size_t at = 0;;) {
      const auto* item = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer_.data() + at);
      if (!empty_ && item->FileNameLength == sizeof(wchar_t) && item->FileName[0] == L'.') {
        id_.quick = static_cast<std::uint64_t>(item->FileId.QuadPart);
        id_.known = true;
        return Status::Done();
      }
      if (empty_ || item->NextEntryOffset == 0) break;
      at += item->NextEntryOffset;
    }
    if (const Result<FolderId> id = IndexIdOf(folder_->get())) id_ = *id;
    return Status::Done();
  }

  bool Next(FolderEntry& entry) override {
    do {
      if (!NextOfAll(entry)) return false;
    } while (drive_root_ && (entry.name == "." || entry.name == ".."));
    return true;
  }

  Result<std::unique_ptr<File>> Open(const FolderEntry& entry) override {
    const Result<HANDLE> opened = OpenRelative(folder_->get(), entry.name, FILE_GENERIC_READ, FILE_NON_DIRECTORY_FILE);
    if (!opened) return opened.status();
    return Checked(*opened);
  }

  FolderId Id() const override { return id_; }

 private:
  static constexpr std::size_t kBatchDone = static_cast<std::size_t>(-1);

  // The next entry, "." and ".." included.
  bool NextOfAll(FolderEntry& entry) {
    if (empty_) return false;
    if (at_ == kBatchDone) {
      if (!Fill() || empty_) return false;
    }
    const auto* item = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer_.data() + at_);
    at_ = item->NextEntryOffset ? at_ + item->NextEntryOffset : kBatchDone;
    entry.name = win32::FromWide(item->FileName, item->FileNameLength / sizeof(wchar_t));
    entry.short_name = win32::FromWide(item->ShortName, static_cast<std::size_t>(item->ShortNameLength) / sizeof(wchar_t));
    entry.attributes = item->FileAttributes;
    // For a reparse point, the field that would hold the size of the
    // extended attributes holds the reparse tag.
    entry.reparse_tag = (item->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? item->EaSize : 0;
    entry.file_id = static_cast<std::uint64_t>(item->FileId.QuadPart);
    return true;
  }

  // The next batch of entries; `empty_` once there are none.
  bool Fill() {
    buffer_.resize(64 * 1024);
    if (!GetFileInformationByHandleEx(folder_->get(), FileIdBothDirectoryInfo, buffer_.data(),
                                      static_cast<DWORD>(buffer_.size()))) {
      const DWORD error = GetLastError();
      if (error == ERROR_NO_MORE_FILES || error == ERROR_FILE_NOT_FOUND) {
        empty_ = true;
        return true;
      }
      failure_ = LastError();
      return false;
    }
    at_ = 0;
    return true;
  }

  std::shared_ptr<HeldHandle> folder_;  // read by this listing alone
  bool drive_root_;
  std::vector<unsigned char> buffer_;
  std::size_t at_ = 0;
  bool empty_ = false;
  FolderId id_;
  Status failure_ = Status::Done();
};

HANDLE OpenFolderByPath(const std::wstring& system_path) {
  return CreateFileW(system_path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

class Win32Folder : public Folder {
 public:
  explicit Win32Folder(HANDLE handle, bool drive_root = false)
      : folder_(std::make_shared<HeldHandle>(handle)), drive_root_(drive_root) {}

  Result<std::unique_ptr<FolderListing>> List() override {
    // A handle keeps its place in its folder's listing: a folder listed
    // before, perhaps still on another thread, is listed through a handle
    // of its own, opened through this one.
    std::shared_ptr<HeldHandle> listed = folder_;
    if (listed_.exchange(true)) {
      HANDLE again = ReOpenFile(folder_->get(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, kShareAll,
                                FILE_FLAG_BACKUP_SEMANTICS);
      if (again == INVALID_HANDLE_VALUE) return LastError();
      listed = std::make_shared<HeldHandle>(again);
    }
    auto listing = std::make_unique<Win32Listing>(std::move(listed), drive_root_);
    if (const Status started = listing->Start(); !started) return started;
    return std::unique_ptr<FolderListing>(std::move(listing));
  }

  Result<std::shared_ptr<Folder>> OpenFolder(const std::string& name) override {
    // As FILE_FLAG_BACKUP_SEMANTICS asks: an admin's backup right reaches
    // folders its access list would keep from him.
    const Result<HANDLE> opened = OpenRelative(folder_->get(), name, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                               FILE_DIRECTORY_FILE | FILE_OPEN_FOR_BACKUP_INTENT);
    if (!opened) return opened.status();
    auto folder = std::make_shared<Win32Folder>(*opened);
    // A junction or link was opened as itself: it stands for another
    // folder, which is walked, if at all, where it really lies.
    const Result<FILE_ATTRIBUTE_TAG_INFO> kind = AttributesOf(*opened);
    if (!kind) return kind.status();
    if ((kind->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsNameSurrogate(kind->ReparseTag))
      return Status::Failed("a junction or link, not a folder");
    return std::shared_ptr<Folder>(std::move(folder));
  }

  Result<std::unique_ptr<File>> OpenFile(const std::string& name) override {
    const Result<HANDLE> opened = OpenRelative(folder_->get(), name, FILE_GENERIC_READ, FILE_NON_DIRECTORY_FILE);
    if (!opened) return opened.status();
    return Checked(*opened);
  }

  Result<FolderEntry> Lookup(const std::string& name) override {
    const Result<HANDLE> opened = OpenRelative(folder_->get(), name, FILE_READ_ATTRIBUTES, 0);
    if (!opened) return opened.status();
    const HeldHandle held(*opened);
    const Result<FILE_ATTRIBUTE_TAG_INFO> kind = AttributesOf(held.get());
    if (!kind) return kind.status();
    FolderEntry entry;
    entry.name = name;
    entry.attributes = kind->FileAttributes;
    entry.reparse_tag = (kind->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? kind->ReparseTag : 0;
    entry.short_name = ShortNameOf(held.get());
    return entry;
  }

  Result<FolderId> Id() override { return IndexIdOf(folder_->get()); }

  Result<std::string> ExactId() override { return ExactIdOf(folder_->get()); }

 private:
  // The 8.3 name kept beside a long one, as a listing gives it; empty when
  // there is none or the volume does not tell.
  static std::string ShortNameOf(HANDLE handle) {
    struct {
      ULONG length;
      wchar_t name[16];
    } alternate = {};
    IO_STATUS_BLOCK io;
    if (NtQueryInformationFile(handle, &io, &alternate, sizeof alternate,
                               static_cast<FILE_INFORMATION_CLASS>(FileAlternateNameInformation)) < 0)
      return {};
    return win32::FromWide(alternate.name, std::min<std::size_t>(alternate.length / sizeof(wchar_t), 16));
  }

  std::shared_ptr<HeldHandle> folder_;
  std::atomic<bool> listed_{false};  // folder_'s own place in the listing is taken
  const bool drive_root_;
};

}  // namespace

Result<std::unique_ptr<File>> Win32FileSystem::OpenShared(const std::string& path) { return OpenChecked(path); }

Result<std::unique_ptr<FolderListing>> Win32FileSystem::List(const std::string& folder) {
  Result<std::shared_ptr<Folder>> opened = OpenFolder(folder);
  if (!opened) return opened.status();
  return (*opened)->List();
}

Result<std::shared_ptr<Folder>> Win32FileSystem::OpenFolder(const std::string& folder) {
  std::wstring system_path;
  if (!win32::ToSystemPath(folder, system_path)) return BadName();
  HANDLE handle = OpenFolderByPath(system_path);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  // "\\?\X:\", as a drive's root comes in whichever way it was written.
  const bool drive_root = system_path.size() == 7 && system_path.compare(0, 4, L"\\\\?\\") == 0 &&
                          system_path[5] == L':' && system_path[6] == L'\\';
  return std::shared_ptr<Folder>(std::make_shared<Win32Folder>(handle, drive_root));
}

Result<FolderEntry> Win32FileSystem::Lookup(const std::string& path) {
  // A search for the one name gives what a listing gives for it, the short
  // name and the reparse tag included, without listing the whole folder.
  std::wstring system_path;
  if (!win32::ToSystemPath(path, system_path)) return BadName();
  // A wildcard would search for other names; no file's name holds one.
  if (path.find_first_of("*?", path.find_last_of("\\/") + 1) != std::string::npos)
    return Status::Failed("not a file name");
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileExW(system_path.c_str(), FindExInfoStandard, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return LastError();
  FindClose(search);
  FolderEntry entry;
  entry.name = win32::FromWide(std::wstring(found.cFileName));
  entry.short_name = win32::FromWide(std::wstring(found.cAlternateFileName));
  entry.attributes = found.dwFileAttributes;
  entry.reparse_tag = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? found.dwReserved0 : 0;
  return entry;
}

int Win32FileSystem::ReadAheadThreads(const std::string& folder) const {
  // Only on a fixed local drive: on a network drive each extra open is a
  // round trip to the server, on removable and optical media it is the
  // medium's time, and what is mounted below the folder (a mount point)
  // is never walked into. A folder whose drive cannot be told gets none.
  std::wstring wide;
  if (!win32::ToWide(folder, wide) || wide.empty()) return 0;
  std::wstring volume(wide.size() + 2, L'\0');
  if (!GetVolumePathNameW(wide.c_str(), volume.data(), static_cast<DWORD>(volume.size()))) return 0;
  return GetDriveTypeW(volume.c_str()) == DRIVE_FIXED ? 8 : 0;
}

Result<std::string> Win32FileSystem::ExactId(const std::string& folder) {
  std::wstring system_path;
  if (!win32::ToSystemPath(folder, system_path)) return BadName();
  HANDLE handle = OpenFolderByPath(system_path);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  const HeldHandle held(handle);
  return ExactIdOf(handle);
}

Result<std::string> Win32FileSystem::FullPath(const std::string& path) {
  std::wstring wide;
  if (!win32::ToWide(path, wide) || wide.empty()) return BadName();
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return LastError();
    if (length < full.size()) {
      full.resize(length);
      return win32::FromWide(full);
    }
    full.resize(length);
  }
}

bool Win32FileSystem::Append(const std::string& path, const std::string& bytes) {
  std::wstring system_path;
  if (!win32::ToSystemPath(path, system_path)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return false;
  }
  // A link or junction in the file's place is opened itself and refused,
  // never written through.
  HANDLE handle = CreateFileW(system_path.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  bool ok = GetFileInformationByHandle(handle, &info) && !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
  std::size_t done = 0;
  while (ok && done < bytes.size()) {
    DWORD wrote = 0;
    ok = WriteFile(handle, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &wrote, nullptr) &&
         wrote > 0;
    done += wrote;
  }
  return CloseHandle(handle) && ok;
}

#if defined(_WIN64)
// A 64-bit program sees System32 as it is.
void Win32FileSystem::BeginRealFolderView() {}
void Win32FileSystem::EndRealFolderView() {}
#else
namespace {

using DisableCall = BOOL(WINAPI*)(PVOID* old_value);
using RevertCall = BOOL(WINAPI*)(PVOID old_value);
thread_local PVOID redirection_state = nullptr;
thread_local bool redirection_off = false;

// Looked up at run time: the calls exist only where WOW64 does, and a static
// import would keep the program from loading on 32-bit Windows.
template <typename Call>
Call Kernel32Call(const char* name) {
  HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  return kernel32 ? reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(kernel32, name))) : nullptr;
}

}  // namespace

void Win32FileSystem::BeginRealFolderView() {
  static const DisableCall disable = Kernel32Call<DisableCall>("Wow64DisableWow64FsRedirection");
  if (disable && !redirection_off) redirection_off = disable(&redirection_state) != 0;
}

void Win32FileSystem::EndRealFolderView() {
  static const RevertCall revert = Kernel32Call<RevertCall>("Wow64RevertWow64FsRedirection");
  if (revert && redirection_off) revert(redirection_state);
  redirection_off = false;
}
#endif

}  // namespace os
