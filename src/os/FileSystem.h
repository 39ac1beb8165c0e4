#pragma once
// Files and folders as the program needs them: shared reads of a few bytes,
// directory searches, deletion and appending. Paths are 8-bit texts in the
// system's code page.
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

struct FoundEntry {
  std::string name;          // without folder
  std::uint32_t attributes;  // FILE_ATTRIBUTE_* bits as Windows gives them
};

inline constexpr std::uint32_t kAttributeReadOnly = 0x01;
inline constexpr std::uint32_t kAttributeDirectory = 0x10;
inline constexpr std::uint32_t kAttributeReparsePoint = 0x400;

// One directory search; the search is closed when the object goes.
class DirectorySearch {
 public:
  virtual ~DirectorySearch() = default;
  // The next entry, the first one included; false at the end.
  virtual bool Next(FoundEntry& entry) = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // The character that separates folders in this system's paths.
  virtual char Separator() const = 0;
  // Opens an existing file for reading, shared with readers and writers;
  // nullptr for a missing file, a folder or a file locked without sharing.
  virtual std::unique_ptr<File> OpenShared(const std::string& path) = 0;
  // Starts a search for `folder_and_pattern` (a folder ending in the
  // separator, then a pattern such as "*.exe"); nullptr when nothing matches
  // or the folder cannot be read.
  virtual std::unique_ptr<DirectorySearch> Search(const std::string& folder_and_pattern) = 0;
  // Deletes a file; false when it could not be deleted.
  virtual bool Remove(const std::string& path) = 0;
  // Appends bytes as they are (no newline translation), creating the file
  // when missing; false when it cannot be opened or written.
  virtual bool Append(const std::string& path, const std::string& bytes) = 0;
};

}  // namespace os
