#pragma once
// Folders the program acts in through a handle opened once: its quarantine
// folder, and the folder a held file is put back in. Nothing in them is
// reached by a full path again, so a folder swapped for a link or junction
// after it was opened is never followed.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "os/Result.h"

namespace os {

class File;
class NewFile;

// Who owns a file: a user and group number on Linux, an owner SID
// ("S-1-5-...") on Windows.
struct FileOwner {
  bool known = false;
  std::uint32_t uid = 0;
  std::uint32_t gid = 0;
  std::string sid;
  bool operator==(const FileOwner&) const = default;
};

// Which file an open file is, and the folder it was opened in as the
// system resolves that folder now (links and junctions already followed,
// "/bin" given as "/usr/bin"): what a held file's record keeps.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t number = 0;
  std::uint32_t links = 1;
  FileOwner owner;
  std::string folder;     // a full path, ending in the separator
  std::string folder_id;  // the folder's exact identity, as OwnFolder::Identity gives it
};

// Held until the object goes; taken by another process or another handle
// of the same folder, it waits.
class FolderLock {
 public:
  virtual ~FolderLock() = default;
};

// An open folder. Every name is one part (no separator) inside it, and no
// call follows a link or junction that stands at that name.
class OwnFolder {
 public:
  virtual ~OwnFolder() = default;
  // The folder's path as the system resolves it, ending in the separator.
  virtual const std::string& Path() const = 0;
  // The folder's exact identity (no other folder shares it).
  virtual std::string Identity() const = 0;
  // The names it holds now ("." and ".." left out).
  virtual Result<std::vector<std::string>> Names() = 0;
  // A new file `name` that only the running user may read or write; fails
  // where anything stands at `name`.
  virtual Result<std::unique_ptr<NewFile>> Create(const std::string& name) = 0;
  // Opens `name` for reading, only when it is a regular file.
  virtual Result<std::unique_ptr<File>> Open(const std::string& name) = 0;
  // Renames inside the folder; without `replace` it fails where a file
  // stands at `to`.
  virtual Status Rename(const std::string& from, const std::string& to, bool replace) = 0;
  // Deletes one of the program's own files whatever its permissions.
  virtual Status Discard(const std::string& name) = 0;
  // Appends `line` (ending in a line break) to `name`, creating it when
  // missing: an unfinished last line that a failed write left is cut off
  // first, the line goes in one write, and a write that fails part way is
  // cut back, so the file only ever holds whole lines.
  virtual Status AppendLine(const std::string& name, const std::string& line) = 0;
  // The folder's lock, across processes.
  virtual Result<std::unique_ptr<FolderLock>> Lock() = 0;
};

}  // namespace os
