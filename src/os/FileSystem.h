#pragma once
// Files and folders as the program needs them: shared reads of a few bytes,
// folder listings, deletion and appending. Paths are UTF-8 texts; only the
// system's own implementation converts them to what its calls take.
#include <cstdint>
#include <memory>
#include <string>

namespace os {

// An open file, released when the object goes.
class File {
 public:
  virtual ~File() = default;
  // Moves the read position to `offset` bytes from the start; a position at
  // or past the end is allowed and reads nothing.
  virtual bool Seek(std::uint32_t offset) = 0;
  // Reads up to `count` bytes; returns how many were read (0 at the end or
  // on failure).
  virtual int Read(void* buffer, int count) = 0;
};

inline constexpr std::uint32_t kAttributeReadOnly = 0x01;
inline constexpr std::uint32_t kAttributeDirectory = 0x10;
inline constexpr std::uint32_t kAttributeReparsePoint = 0x400;
inline constexpr std::uint32_t kAttributeOffline = 0x1000;
inline constexpr std::uint32_t kAttributeRecallOnOpen = 0x40000;
inline constexpr std::uint32_t kAttributeRecallOnDataAccess = 0x400000;

inline constexpr std::uint32_t kReparseTagMountPoint = 0xA0000003;  // junctions and mount points
inline constexpr std::uint32_t kReparseTagSymlink = 0xA000000C;

// Whether a reparse point stands for another name (junction, symbolic link,
// mount point) rather than holding data of its own kind.
constexpr bool IsNameSurrogate(std::uint32_t reparse_tag) { return (reparse_tag & 0x20000000u) != 0; }

// One entry of a folder listing.
struct FolderEntry {
  std::string name;        // the long name, without folder
  std::string short_name;  // the 8.3 name kept beside a long one; empty when there is none
  std::uint32_t attributes = 0;   // FILE_ATTRIBUTE_* bits as Windows gives them
  std::uint32_t reparse_tag = 0;  // the reparse point's kind, when the attributes mark one
};

// Every entry of one folder, in the system's order; the listing is closed
// when the object goes.
class FolderListing {
 public:
  virtual ~FolderListing() = default;
  // The next entry, the first one included; false at the end.
  virtual bool Next(FolderEntry& entry) = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // The character that separates folders in this system's paths.
  virtual char Separator() const = 0;
  // Opens an existing file for reading, shared with readers and writers;
  // nullptr for a missing file, a folder or a file locked without sharing.
  virtual std::unique_ptr<File> OpenShared(const std::string& path) = 0;
  // Lists `folder` (ending in the separator): every entry, with "." and ".."
  // where the system has them. An empty folder gives an empty listing;
  // nullptr only when the folder cannot be read.
  virtual std::unique_ptr<FolderListing> List(const std::string& folder) = 0;
  // Deletes a file; false when it could not be deleted.
  virtual bool Remove(const std::string& path) = 0;
  // Appends bytes as they are (no newline translation), creating the file
  // when missing; false when it cannot be opened or written.
  virtual bool Append(const std::string& path, const std::string& bytes) = 0;
  // Why the calling thread's latest call above failed, in the system's own
  // words; ask right after the failure.
  virtual std::string LastFailure() const = 0;

  // Around a scan thread's work: a 32-bit program on 64-bit Windows is shown
  // a redirected System32 unless it asks otherwise for the thread; the scan
  // must see the disk as it is. Each Begin is paired with one End on the
  // same thread.
  virtual void BeginRealFolderView() {}
  virtual void EndRealFolderView() {}
};

}  // namespace os
