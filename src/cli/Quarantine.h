#pragma once
// The quarantine folder of `vkt-scan --move`: matching files are taken out
// of the way instead of deleted, named by an ID of their own (no program's
// extension, the running user's and readable by it alone) and recorded in a
// manifest of one JSON line each, from which they can be put back.
//
// How it works: the folder is opened once, and trusted only when it is the
// running user's (or the administrators') and nobody else may write it;
// every act in it goes through that open folder. A file is renamed in
// through the very file that was checked, and what arrived is checked to be
// that file. Where the folder is on another volume, or the file cannot be
// made the runner's alone (another user's file for a runner who is not
// root, a file with other names), its bytes are copied from the open file,
// put on the disk and read back, and only a copy that matches lets the
// found name go. Takes from several scan threads are one at a time, and
// every change of the manifest holds the folder's lock, which other runs
// take too.
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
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
  // Who owned it; not known in records of older runs.
  os::FileOwner owner;
  // The folder it was found in, as the system resolved it, and that
  // folder's identity; empty in records of older runs.
  std::string folder;
  std::string folder_id;
  bool operator==(const QuarantineRecord&) const = default;
};

// The record as one manifest line (with its newline), and back; false for a
// line that is not such a record. Names keep every byte (`encoding`).
std::string ManifestLine(const QuarantineRecord& record, NameEncoding encoding);
bool ParseManifestLine(const std::string& line, NameEncoding encoding, QuarantineRecord& record);

// Why `path` may not be restored to as it is recorded, or empty when it may:
// a full path without ".", ".." or empty parts; with `windows`, a
// drive-letter path only, without device names, streams, or parts that end
// in a dot or blank.
std::string RestorePathProblem(const std::string& path, bool windows);

// `path` as a record keeps it: on Windows in the form a user writes
// ("C:\..." for "\\?\C:\...", "\\server\..." for "\\?\UNC\server\...").
std::string RecordedPath(const std::string& path, bool windows);

// Whether `id` is one this program gives a held file.
bool IsHeldId(const std::string& id);

// The longest manifest line; a file whose record would be longer is not
// moved, and a longer line is no record.
inline constexpr std::size_t kMaxRecordBytes = 1 << 20;

// The size a move limit is written in ("4G", "512K", "1000").
std::string SizeText(std::uint64_t bytes);

// What a take came to.
struct Taken {
  os::Status status = os::Status::Done();  // failed: the file is where it was
  std::string id;                          // when done
  // Held as a copy, the found name removed where it could be; other names
  // of the file still hold its bytes.
  bool copy = false;
  std::uint32_t other_names = 0;
  // When done but something after the move failed (the manifest line, the
  // read-only mode): the file is held, and this says what is wrong.
  std::string warning;
};

class Quarantine {
 public:
  // `folder` is a full path; it is created when missing (not its parents)
  // if `create`. Files larger than `move_limit` bytes are not taken.
  static os::Result<std::unique_ptr<Quarantine>> Open(os::FileSystem& files, std::string folder, bool create,
                                                      std::uint64_t move_limit = UINT64_MAX);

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

  // Puts a held file back where it was found (into `into` instead, when
  // given), after checking the record and the held bytes; refuses where
  // anything stands there.
  os::Status Restore(const QuarantineRecord& record, os::OwnFolder* into = nullptr);

  // Drops the records of `ids` from the manifest, keeping every other line,
  // those other runs append meanwhile included.
  os::Status Forget(const std::set<std::string>& ids);

 private:
  Quarantine(os::FileSystem& files, std::unique_ptr<os::OwnFolder> folder, os::FolderId id, std::string exact_id,
             std::uint64_t move_limit);
  std::string NextId(const std::string& digest);
  os::Status CopyIn(os::File& from, const std::string& id, const std::string& sha256);
  os::Status PutBack(const QuarantineRecord& record, os::File& held, os::OwnFolder& into);

  os::FileSystem& files_;
  const std::unique_ptr<os::OwnFolder> folder_;
  // Who the folder is, as a walk tells folders apart: the listing's id to
  // compare cheaply first, then the exact one.
  const os::FolderId id_;
  const std::string exact_id_;
  const std::uint64_t move_limit_;
  std::mutex mutex_;
  // For each digest, the copy number the next file with it gets: the folder
  // is listed once, so identical copies cost no probing.
  std::unordered_map<std::string, unsigned> next_copy_;
};

// Which name the manifest is kept under in the folder.
inline constexpr const char* kManifestName = "manifest.jsonl";

}  // namespace cli
