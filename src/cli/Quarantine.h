#pragma once
// The quarantine folder of `vkt-scan --move`: matching files are taken out
// of the way instead of deleted, named by an ID of their own (no program's
// extension, read-only where the system has such a mode) and recorded in a
// manifest of one JSON line each, from which they can be put back.
//
// How it works: a file is renamed into the folder through the very file
// that was checked; where the folder is on another volume, its bytes are
// copied from the open file, put on the disk and read back, and only a
// copy that matches lets the original be deleted (again through the open
// file). Takes from several scan threads are one at a time.
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "cli/Formats.h"
#include "os/FileSystem.h"

namespace cli {

// One file held in quarantine, as its manifest line records it.
struct QuarantineRecord {
  std::string id;
  std::string path;  // where it was found: a full path
  std::uint64_t size = 0;
  std::string sha256;  // 64 lower-case hex digits
  std::uint32_t mode = 0;  // permission bits, or Windows attributes
  std::int64_t modified_ns = 0;  // since 1970, UTC
  std::string entry;  // the library entry that matched
  int number = 0;     // its number in its library
  std::string library;
  std::string moved;  // when, UTC, as "YYYY-MM-DDTHH:MM:SSZ"
  bool operator==(const QuarantineRecord&) const = default;
};

// The record as one manifest line (with its newline), and back; false for a
// line that is not such a record. Names keep every byte (`encoding`).
std::string ManifestLine(const QuarantineRecord& record, NameEncoding encoding);
bool ParseManifestLine(const std::string& line, NameEncoding encoding, QuarantineRecord& record);

// What a take came to.
struct Taken {
  os::Status status = os::Status::Done();  // failed: the file is where it was
  std::string id;                          // when done
  // When done but something after the move failed (the manifest line, the
  // read-only mode): the file is held, and this says what is wrong.
  std::string warning;
};

class Quarantine {
 public:
  // `folder` is a full path; it is created when missing (not its parents)
  // if `create`.
  static os::Result<std::unique_ptr<Quarantine>> Open(os::FileSystem& files, std::string folder, bool create);

  const std::string& Folder() const { return folder_; }
  std::string PathOf(const std::string& id) const { return folder_ + id; }

  // Whether `folder` (ending in the separator), whose listing gave `id`, is
  // this quarantine folder, whatever path leads to it.
  bool Holds(const std::string& folder, const os::FolderId& id);

  // Moves `file`, opened and checked at `path`, into the quarantine. The
  // file is never lost: on failure it stays where it was.
  Taken Take(os::File& file, const std::string& path, const std::string& entry, int number,
             const std::string& library);

  // The manifest's records, oldest first; `bad_lines` gets the numbers of
  // lines that are not records (they are kept as they are).
  os::Result<std::vector<QuarantineRecord>> Records(std::vector<int>& bad_lines);

  // Puts a held file back at its original path, with its bytes, mode or
  // attributes and modification time; refuses where anything stands there.
  os::Status Restore(const QuarantineRecord& record);

  // Drops the records of `ids` from the manifest.
  os::Status Forget(const std::set<std::string>& ids);

 private:
  Quarantine(os::FileSystem& files, std::string folder, std::string identity, os::FolderId id);
  os::Result<std::string> ManifestText();
  std::string FreeId(const std::string& digest);

  os::FileSystem& files_;
  const std::string folder_;
  const std::string identity_;
  const os::FolderId id_;  // as a listing gives it, to compare cheaply first
  std::mutex mutex_;
};

// Which name the manifest is kept under in the folder.
inline constexpr const char* kManifestName = "manifest.jsonl";

}  // namespace cli
