#pragma once
// Files and folders as the program needs them: shared reads of a few bytes,
// folder listings, deletion of what was checked and appending. Paths are
// UTF-8 texts; only the system's own implementation converts them to what
// its calls take.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "os/OwnFolder.h"
#include "os/Result.h"

namespace os {

// What a file is besides its bytes, as far as a move into quarantine and
// back keeps it.
struct FileFacts {
  std::uint64_t size = 0;
  // Linux permission bits, or the FILE_ATTRIBUTE_* bits on Windows.
  std::uint32_t mode = 0;
  std::int64_t modified_ns = 0;  // last write, in nanoseconds since 1970 (UTC)
  // Which file this is (0 and 0 where the system does not tell), and when
  // its facts last changed: a file whose four agree is taken as unchanged.
  std::uint64_t volume = 0;
  std::uint64_t number = 0;
  std::int64_t changed_ns = 0;
};

// How a rename ended when it did not fail: done, or not possible because the
// target lies on another volume (so the bytes must be copied instead).
enum class Renamed { kDone, kOtherVolume };

// A file being written, created by OwnFolder::Create.
class NewFile {
 public:
  virtual ~NewFile() = default;
  virtual Status Write(const void* bytes, std::size_t count) = 0;
  // Leaves `count` bytes of zeros unwritten (a hole where the system has
  // them) before what is written next.
  virtual Status Skip(std::uint64_t count) = 0;
  // Gives the file to `owner` (where the running user may).
  virtual Status SetOwner(const FileOwner& owner) = 0;
  // The permissions or attributes and the modification time the file gets
  // when it is finished.
  virtual Status SetFacts(const FileFacts& facts) = 0;
  // Puts the bytes on the disk (not only in the system's cache) and closes
  // the file; nothing is written after it.
  virtual Status Finish() = 0;
};

// An open file, released when the object goes. What is read or deleted
// through it is the very file that was opened, whatever its name names by
// then: the files a scan meets are written by the programs it hunts, which
// may swap a name or a folder between the check and the deletion.
class File {
 public:
  virtual ~File() = default;
  // Reads up to `count` bytes from `offset` on; fewer only where the file
  // ends (a position at or past the end reads nothing). Fails, with the
  // system's reason, when the bytes cannot be read: a device error, or a
  // pipe or folder that took the file's place.
  virtual Result<int> ReadAt(std::uint64_t offset, void* buffer, int count) = 0;
  // Deletes the file that was opened, refusing what DeleteFile refuses (a
  // read-only file); never deletes another file that has taken its name.
  virtual Status Remove() = 0;
  // The opened file's size, permissions or attributes and modification time.
  virtual Result<FileFacts> Facts() { return Status::Failed("not supported"); }
  // Which file this is, who owns it and where it was found.
  virtual Result<FileIdentity> Identity() { return Status::Failed("not supported"); }
  // Gives the file that was opened the name `name` in `folder`, under the
  // same rule as Remove: never another file that has taken its name (what
  // arrived is checked, and put back when it is not this file). Never
  // replaces a file at `name`. kOtherVolume when `folder` lies on another
  // volume, where a rename cannot take it.
  virtual Result<Renamed> MoveInto(OwnFolder& /*folder*/, const std::string& /*name*/) {
    return Status::Failed("not supported");
  }
  // Takes the file over so that it cannot be run or changed by another
  // user: the running user's, readable by it alone.
  virtual Status MakeInert() { return Status::Failed("not supported"); }
  // Where the next bytes that are not a hole start, at `offset` or later
  // (the size when only a hole follows); `offset` where the system does not
  // tell holes.
  virtual Result<std::uint64_t> NextData(std::uint64_t offset) { return offset; }
};

inline constexpr std::uint32_t kAttributeReadOnly = 0x01;
inline constexpr std::uint32_t kAttributeDirectory = 0x10;
// A pipe, socket or device: no file with bytes of its own, and opening one
// may wait for a writer that never comes.
inline constexpr std::uint32_t kAttributeDevice = 0x40;
inline constexpr std::uint32_t kAttributeReparsePoint = 0x400;
inline constexpr std::uint32_t kAttributeOffline = 0x1000;
inline constexpr std::uint32_t kAttributeRecallOnOpen = 0x40000;
inline constexpr std::uint32_t kAttributeRecallOnDataAccess = 0x400000;

inline constexpr std::uint32_t kReparseTagMountPoint = 0xA0000003;  // junctions and mount points
inline constexpr std::uint32_t kReparseTagSymlink = 0xA000000C;

// Whether a reparse point stands for another name (junction, symbolic link,
// mount point) rather than holding data of its own kind.
constexpr bool IsNameSurrogate(std::uint32_t reparse_tag) { return (reparse_tag & 0x20000000u) != 0; }

// A log of the admin's, open for appending for as long as the object lives.
class LogFile {
 public:
  virtual ~LogFile() = default;
  // Appends the bytes as they are (no newline translation); false when they
  // could not all be written.
  virtual bool Append(const std::string& bytes) = 0;
};

// One entry of a folder listing.
struct FolderEntry {
  std::string name;        // the long name, without folder
  std::string short_name;  // the 8.3 name kept beside a long one; empty when there is none
  std::uint32_t attributes = 0;   // FILE_ATTRIBUTE_* bits as Windows gives them
  std::uint32_t reparse_tag = 0;  // the reparse point's kind, when the attributes mark one
  // Which file or folder this is on its volume (0: not told), as the listing
  // gives it without a call per entry.
  std::uint64_t file_id = 0;
};

// Who a folder is: the same folder always gives the same identity. Unless
// `exact`, two different folders may share a `quick` id (one drive letter
// may span several file systems whose numbers coincide), so a match is
// confirmed before it is believed.
struct FolderId {
  std::uint64_t volume = 0;  // where the system gives it with the listing
  std::uint64_t quick = 0;
  bool known = false;
  bool exact = false;
  bool operator==(const FolderId&) const = default;
};

// Every entry of one folder, in the system's order; the listing is closed
// when the object goes.
class FolderListing {
 public:
  virtual ~FolderListing() = default;
  // The next entry, the first one included; false at the end.
  virtual bool Next(FolderEntry& entry) = 0;
  // Opens an entry of this listing as OpenShared does, inside the folder
  // that was listed even when its path has been renamed or swapped since.
  virtual Result<std::unique_ptr<File>> Open(const FolderEntry& entry) = 0;
  // The listed folder's identity, as far as it is known without a further
  // call to the system.
  virtual FolderId Id() const = 0;
};

// An open folder. Whatever is listed, opened or looked up through it lies in
// this very folder, whatever its path names by now, and a link or junction
// standing at a name is never followed: a walk goes down from the folder it
// was given one name at a time, so that no folder swapped for a link after
// its parent was listed can lead it out of the tree, and no path grows too
// long for the system to resolve. Used by several threads at once.
class Folder {
 public:
  virtual ~Folder() = default;
  // Lists the folder from its first entry, as FileSystem::List does; one
  // listing at a time.
  virtual Result<std::unique_ptr<FolderListing>> List() = 0;
  // Opens the sub-folder `name` (a name listed here: no separator, not "."
  // or ".."). Fails when what stands there is a link, a junction or a mount
  // point, or no folder at all.
  virtual Result<std::shared_ptr<Folder>> OpenFolder(const std::string& name) = 0;
  // Opens the file `name` as FileSystem::OpenShared does.
  virtual Result<std::unique_ptr<File>> OpenFile(const std::string& name) = 0;
  // The entry `name` as a listing of this folder would give it.
  virtual Result<FolderEntry> Lookup(const std::string& name) = 0;
  // This folder's identity as a listing of it gives it (FolderListing::Id),
  // asked of the open folder itself.
  virtual Result<FolderId> Id() = 0;
  // As FileSystem::ExactId, of this very folder.
  virtual Result<std::string> ExactId() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // The character that separates folders in this system's paths.
  virtual char Separator() const = 0;
  // How many threads may read ahead of a scan of `folder` (ending in the
  // separator), calling this object at once: 0 for none, as where waiting
  // for the device is not what a scan's time goes in, where an extra open
  // costs a network or a removable medium, or where the object is not for
  // several threads.
  virtual int ReadAheadThreads(const std::string& /*folder*/) const { return 0; }
  // Opens an existing regular file for reading, shared with readers,
  // writers and deleters, without ever waiting (a pipe would block a plain
  // open for good) and without following a final link. Anything that is not
  // a regular file fails, as do a missing file and one locked without
  // sharing.
  virtual Result<std::unique_ptr<File>> OpenShared(const std::string& path) = 0;
  // Lists `folder` (ending in the separator): every entry, with "." and ".."
  // where the system has them. An empty folder gives an empty listing.
  virtual Result<std::unique_ptr<FolderListing>> List(const std::string& folder) = 0;
  // Opens `folder` (a full path ending in the separator), which the system
  // resolves this once; what lies below it is reached through the result.
  virtual Result<std::shared_ptr<Folder>> OpenFolder(const std::string& folder) = 0;
  // The entry that `path` (full, of a file or folder, without a final
  // separator) has in its folder's listing, as a listing would give it,
  // for a name that a watch reported rather than a listing. Fails when
  // nothing has that name.
  virtual Result<FolderEntry> Lookup(const std::string& path) {
    const std::size_t cut = path.find_last_of(std::string{'/', Separator()});
    if (cut == std::string::npos) return Status::Failed("not a full path");
    Result<std::unique_ptr<FolderListing>> listed = List(path.substr(0, cut + 1));
    if (!listed) return listed.status();
    const std::string name = path.substr(cut + 1);
    for (FolderEntry entry; (*listed)->Next(entry);)
      if (entry.name == name) return entry;
    return Status::Failed("not found");
  }
  // The full identity of `folder` (ending in the separator), which no other
  // folder shares; costs more than a listing's `Id`.
  virtual Result<std::string> ExactId(const std::string& folder) = 0;
  // `path` made absolute once, as the system reads it (relative to the
  // current folder, "." and ".." resolved, trailing dots and blanks trimmed
  // where the system trims them), so that names listed below it can be
  // appended and taken literally. Systems that never rewrite a path give
  // it as it is.
  virtual Result<std::string> FullPath(const std::string& path) { return path; }
  // Appends bytes as they are (no newline translation), creating the file
  // when missing; false when it cannot be opened or written.
  virtual bool Append(const std::string& path, const std::string& bytes) = 0;
  // Opens the log `path` (full) once for appending, creating it when
  // missing. Its last part is never followed as a link, and a log that
  // exists must be a regular file with one name, owned by the running user
  // or the system's administrators: in a folder that others may write, a
  // planted link, hard link or file of theirs would have an admin's run
  // write what they chose where they chose. Fails saying which rule it
  // broke. Where the system rotates logs by a signal (SIGHUP), the log is
  // opened again by its name, under the same rules, at the first write
  // after the signal.
  virtual Result<std::unique_ptr<LogFile>> OpenLog(const std::string& path) {
    class ByName : public LogFile {
     public:
      ByName(FileSystem& files, std::string path) : files_(files), path_(std::move(path)) {}
      bool Append(const std::string& bytes) override { return files_.Append(path_, bytes); }

     private:
      FileSystem& files_;
      std::string path_;
    };
    return std::unique_ptr<LogFile>(std::make_unique<ByName>(*this, path));
  }

  // The program's own folder (a quarantine) at `path`, made when missing
  // if `create` (not its parents; only its owner may enter it). An existing
  // folder is used only when it is a real folder (no link or junction),
  // owned by the running user or the system's administrators, and writable
  // by nobody else; otherwise the reason why not.
  virtual Result<std::unique_ptr<OwnFolder>> OpenOwnFolder(const std::string& /*path*/, bool /*create*/) {
    return Status::Failed("not supported");
  }
  // The folder at `path` (full, plain), each part opened inside the one
  // before without following a link or junction.
  virtual Result<std::unique_ptr<OwnFolder>> OpenFolderNoLinks(const std::string& /*path*/) {
    return Status::Failed("not supported");
  }
  // Whether the running user may make a file of `owner`'s its own (and give
  // it back later).
  virtual bool MayTakeOver(const FileOwner& /*owner*/) { return false; }

  // Around a scan thread's work: a 32-bit program on 64-bit Windows is shown
  // a redirected System32 unless it asks otherwise for the thread; the scan
  // must see the disk as it is. Each Begin is paired with one End on the
  // same thread.
  virtual void BeginRealFolderView() {}
  virtual void EndRealFolderView() {}
};

}  // namespace os
