#include "engine/FolderWalk.h"

#include <vector>

#include "engine/SearchPattern.h"

namespace engine {
namespace {

constexpr std::uint32_t kUnreadableAttributes =
    os::kAttributeRecallOnOpen | os::kAttributeRecallOnDataAccess | os::kAttributeDevice;

bool IsLink(const os::FolderEntry& entry) {
  return (entry.attributes & os::kAttributeReparsePoint) && os::IsNameSurrogate(entry.reparse_tag);
}

bool IsDotEntry(const std::string& name) { return name == "." || name == ".."; }

// A sub-folder still to walk.
struct Subfolder {
  std::string name;
  bool through_reparse_point;  // it, or a folder above it, is one
};

// One folder of the walk whose files are done and whose sub-folders are
// being walked.
struct Level {
  std::string folder;
  os::FolderId id;
  bool through_reparse_point;
  std::vector<Subfolder> subfolders;
  std::size_t next = 0;
};

// Whether `folder`, just listed as `id`, is one of the folders the walk is
// inside of. Where the listing's id is not exact (one drive letter may span
// several file systems whose numbers coincide), a match is believed only
// when the full identities agree too, and only below a reparse point: no
// other way leads back to a folder on such a system, and a folder that is
// wrongly taken for one above it would go unscanned.
bool IsOnPath(os::FileSystem& files, const std::vector<Level>& stack, const std::string& folder, os::FolderId id,
              bool through_reparse_point) {
  if (!id.known) return false;
  for (const Level& level : stack) {
    if (!(level.id == id)) continue;
    if (id.exact) return true;
    if (!through_reparse_point) continue;
    const os::Result<std::string> mine = files.ExactId(folder);
    const os::Result<std::string> theirs = files.ExactId(level.folder);
    if (mine && theirs && *mine == *theirs) return true;
  }
  return false;
}

// The files pass of `folder`; pushes the folder's level with the sub-folders
// to walk. False when the visitor ended the walk.
bool ListFolder(os::FileSystem& files, const std::string& folder, bool through_reparse_point,
                FolderVisitor& visitor, std::vector<Level>& stack) {
  const FileSelection selection = visitor.SelectionFor(folder);
  os::Result<std::unique_ptr<os::FolderListing>> listed = files.List(folder);
  if (!listed) {
    visitor.FolderUnreadable(folder, listed.reason());
    return true;
  }
  os::FolderListing& listing = **listed;
  // A loop would list the same files again and again, without end.
  if (IsOnPath(files, stack, folder, listing.Id(), through_reparse_point)) return true;
  if (!visitor.WalksListed(folder, listing.Id())) return true;
  Level level{folder, listing.Id(), through_reparse_point, {}, 0};
  os::FolderEntry entry;
  std::string path;
  while (listing.Next(entry)) {
    if (Selects(selection, entry)) {
      if (!visitor.KeepWalking()) return false;
      path.assign(folder).append(entry.name);
      visitor.VisitFile(path, entry, listing);
    }
    if (WalksInto(entry))
      level.subfolders.push_back(
          {std::move(entry.name), through_reparse_point || (entry.attributes & os::kAttributeReparsePoint) != 0});
  }
  stack.push_back(std::move(level));
  return true;
}

}  // namespace

bool Selects(FileSelection selection, const os::FolderEntry& entry) {
  switch (selection) {
    case FileSelection::kProgramFiles: {
      static const SearchPattern kProgramPattern("*.exe");
      return kProgramPattern.Matches(entry.name) ||
             (!entry.short_name.empty() && kProgramPattern.Matches(entry.short_name));
    }
    case FileSelection::kEveryEntry:
      return true;
    case FileSelection::kEveryFile:
      return !(entry.attributes & os::kAttributeDirectory);
  }
  return false;
}

bool MayOpen(const os::FolderEntry& entry) {
  return !(entry.attributes & kUnreadableAttributes) && !IsLink(entry);
}

bool WalksInto(const os::FolderEntry& entry) {
  return (entry.attributes & os::kAttributeDirectory) && !IsDotEntry(entry.name) && !IsLink(entry);
}

bool WalkFolderTree(os::FileSystem& files, const std::string& folder, FolderVisitor& visitor) {
  std::vector<Level> stack;
  if (!ListFolder(files, folder, false, visitor, stack)) return false;
  const char separator = files.Separator();
  std::string path;
  while (!stack.empty()) {
    Level& top = stack.back();
    if (top.next == top.subfolders.size()) {
      stack.pop_back();
      continue;
    }
    if (!visitor.KeepWalking()) return false;
    const Subfolder& subfolder = top.subfolders[top.next++];
    path.assign(top.folder).append(subfolder.name).push_back(separator);
    if (!visitor.EntersFolder(path)) continue;
    // `top` may move when the stack grows.
    const bool through_reparse_point = subfolder.through_reparse_point;
    if (!ListFolder(files, path, through_reparse_point, visitor, stack)) return false;
  }
  return true;
}

}  // namespace engine
