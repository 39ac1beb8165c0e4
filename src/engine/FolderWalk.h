#pragma once
// The folder walk that both scanners share: which entries of a folder are
// checked, which sub-folders are entered, and in what order.
//
// Each folder is listed once. Its selected files come first, in listing
// order; then its sub-folders, each as a whole sub-tree, depth first. The
// walk keeps its own stack, so a deep tree (thousands of levels) cannot
// exhaust the thread's stack. A folder that is already on
// the walk's current path (reached again through a link or a mount that
// the listing does not show as one) is not walked again: its identity, not
// its attributes, decides.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "os/FileSystem.h"

namespace engine {

// Which entries of a folder the files pass takes.
enum class FileSelection {
  kProgramFiles,  // "*.exe" as the system's search matches it, short names included
  kEveryEntry,    // "*.*": every entry, folders and "." and ".." included
  kEveryFile,     // every entry that is not a folder
};

bool Selects(FileSelection selection, const os::FolderEntry& entry);

// Whether a file's bytes may be read. A symbolic link is checked where its
// target really lies; a placeholder whose data is fetched on access (as
// cloud-synced files are) would be downloaded by reading it; a pipe, socket
// or device has no bytes of its own and may never answer. Offline files are
// read: any program may mark its own file offline, and only the file system
// itself sets the recall attributes.
bool MayOpen(const os::FolderEntry& entry);

// Whether the walk enters an entry: a folder other than "." and "..", and not
// a name surrogate (junction, symbolic link, mount point), which can lead
// back up the tree or onto another volume. Other reparse-point folders, such
// as cloud-synced ones, hold real files and are walked.
bool WalksInto(const os::FolderEntry& entry);

class FolderVisitor {
 public:
  virtual ~FolderVisitor() = default;
  // Asked before each selected file and each sub-folder; may wait (a paused
  // scan). False ends the whole walk at once.
  virtual bool KeepWalking() = 0;
  // The walk comes to `folder` (ending in the separator), the next in its
  // order; told once per folder, before it is opened.
  virtual void Reaching(const std::string& /*folder*/) {}
  // What the files pass of `folder` takes; asked once per folder, before it
  // is listed.
  virtual FileSelection SelectionFor(const std::string& folder) = 0;
  // A selected entry; `path` is the folder followed by the entry's name.
  // `folder` is the listing it came from, open for the call, to open the
  // entry inside the very folder that was listed.
  virtual void VisitFile(const std::string& path, const os::FolderEntry& entry, os::FolderListing& folder) = 0;
  // Whether to enter a sub-folder (`folder` ends in the separator).
  virtual bool EntersFolder(const std::string& /*folder*/) { return true; }
  // Whether to walk a folder now that it is open and its identity is known
  // (the walk's first folder included); false leaves it, and all below it,
  // out. Identity finds a folder however the path to it is spelled.
  virtual bool WalksListed(const std::string& /*folder*/, const os::FolderId& /*id*/) { return true; }
  // A folder that could not be listed, and why (gone, where it no longer
  // stands there); it yields no files and no sub-folders, and the walk goes
  // on.
  virtual void FolderUnreadable(const std::string& /*folder*/, const os::Status& /*why*/) {}
};

// Walks `folder` (ending in the separator) and every folder below it. False
// when the visitor ended the walk. `opened`: the folder, opened already
// (else it is opened by its path).
bool WalkFolderTree(os::FileSystem& files, const std::string& folder, FolderVisitor& visitor,
                    std::shared_ptr<os::Folder> opened = nullptr);

// A walk whose folders are listed by several threads at once, each folder
// by one of them: on a cold disk the time goes in waiting for the device,
// which answers many requests at once. The files of one folder still come
// in listing order, but the folders come in no set order.
//
// How a walk reaches its folders: the folder it is given is opened by its
// path, once; every folder below is opened by its name inside its parent's
// open folder, never following a link (os::Folder), so a folder swapped
// for a link after its parent was listed leads nowhere, and depth is not
// capped by the length of a path. A listed folder stays open, shared by its
// sub-folders still to walk, until the last of them is opened. So that a
// deep and wide tree cannot use up the process's descriptors, a walk keeps
// at most kHeldFolders of them open besides its first folder: above that,
// one is closed (those left open spread out over the way down), and opened
// again by name from the nearest open folder above it when one of its
// sub-folders comes to be walked, each folder on the way checked to be the
// one that was listed (else that sub-folder is unreadable: "the folder
// changed while it was walked"). The folders opened again stay open while
// the bound allows, so the walk back up a deep tree opens each folder
// again only a few times. Besides these, a walk has open the folder being
// listed and, with several threads, one or two more per thread; a scan
// with several PATHs holds each PATH's folder while its walk goes on.
inline constexpr std::size_t kHeldFolders = 64;

// A folder of such a walk that is still to be listed.
struct PendingFolder {
  struct Above;  // the folder it lies in, and those above that
  std::string folder;  // ends in the separator; only shown, never opened by
  std::string name;    // in the folder above; empty for the walk's first folder
  std::shared_ptr<Above> above;
  bool through_reparse_point = false;  // it, or a folder above it, is one
  std::shared_ptr<os::Folder> opened;  // the walk's first folder, where it was opened already
};

// The pending root of a walk of `folder` (ending in the separator);
// `opened`, the folder opened already (else it is opened by its path).
PendingFolder RootFolder(const std::string& folder, std::shared_ptr<os::Folder> opened = nullptr);

// Lists `pending` as WalkFolderTree does each folder: its selected files,
// then appends the sub-folders the visitor enters to `subfolders`, in
// listing order, to be listed in turn by any thread. The visitor is asked
// from every thread that lists. False when the visitor ended the walk.
bool WalkOneFolder(os::FileSystem& files, const PendingFolder& pending, FolderVisitor& visitor,
                   std::vector<PendingFolder>& subfolders);

// Opens the folder `relative` (names joined by `separator`, ending in it or
// empty for `root` itself) below `root` one name at a time, never following
// a link and refusing "." and "..": for a path that something other than a
// walk's listing reported (a watch).
os::Result<std::shared_ptr<os::Folder>> OpenBelow(const std::shared_ptr<os::Folder>& root,
                                                  const std::string& relative, char separator);

}  // namespace engine
