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
  bool through_reparse_point = false;
  std::vector<Subfolder> subfolders;
  std::size_t next = 0;
};

// Whether `folder`, just listed as `id`, is `other`, listed as `other_id`,
// a folder the walk is inside of. Where the listing's id is not exact (one
// drive letter may span several file systems whose numbers coincide), a
// match is believed only when the full identities agree too, and only below
// a reparse point: no other way leads back to a folder on such a system,
// and a folder that is wrongly taken for one above it would go unscanned.
bool SameFolder(os::FileSystem& files, const std::string& folder, os::FolderId id, bool through_reparse_point,
                const std::string& other, os::FolderId other_id) {
  if (!id.known || !(other_id == id)) return false;
  if (id.exact) return true;
  if (!through_reparse_point) return false;
  const os::Result<std::string> mine = files.ExactId(folder);
  const os::Result<std::string> theirs = files.ExactId(other);
  return mine && theirs && *mine == *theirs;
}

// The files pass of `folder`: visits its selected files and gives its
// identity and the sub-folders to walk. `on_path` tells whether the listed
// folder is one the walk is inside of; a loop would list the same files
// again and again, without end, so such a folder yields nothing. False when
// the visitor ended the walk.
template <typename OnPath>
bool ListFolder(os::FileSystem& files, const std::string& folder, bool through_reparse_point,
                FolderVisitor& visitor, const OnPath& on_path, Level& level) {
  level.folder = folder;
  level.through_reparse_point = through_reparse_point;
  const FileSelection selection = visitor.SelectionFor(folder);
  os::Result<std::unique_ptr<os::FolderListing>> listed = files.List(folder);
  if (!listed) {
    visitor.FolderUnreadable(folder, listed.reason());
    return true;
  }
  os::FolderListing& listing = **listed;
  level.id = listing.Id();
  if (on_path(level.id)) return true;
  if (!visitor.WalksListed(folder, level.id)) return true;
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
  return true;
}

// One level of the sequential walk: pushed once its files are done.
bool ListOnStack(os::FileSystem& files, const std::string& folder, bool through_reparse_point,
                 FolderVisitor& visitor, std::vector<Level>& stack) {
  Level level;
  const auto on_path = [&](os::FolderId id) {
    for (const Level& above : stack)
      if (SameFolder(files, folder, id, through_reparse_point, above.folder, above.id)) return true;
    return false;
  };
  if (!ListFolder(files, folder, through_reparse_point, visitor, on_path, level)) return false;
  // A folder without sub-folders is done once its files are.
  if (!level.subfolders.empty()) stack.push_back(std::move(level));
  return true;
}

}  // namespace

// A folder on the path of a pending one, and the folders above it.
struct PendingFolder::Above {
  std::string folder;
  os::FolderId id;
  std::shared_ptr<const Above> above;
};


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
  if (!ListOnStack(files, folder, false, visitor, stack)) return false;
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
    if (!ListOnStack(files, path, through_reparse_point, visitor, stack)) return false;
  }
  return true;
}

PendingFolder RootFolder(const std::string& folder) { return {folder, nullptr, false}; }

bool WalkOneFolder(os::FileSystem& files, const PendingFolder& pending, FolderVisitor& visitor,
                   std::vector<PendingFolder>& subfolders) {
  if (!visitor.KeepWalking()) return false;
  Level level;
  const auto on_path = [&](os::FolderId id) {
    for (const PendingFolder::Above* above = pending.above.get(); above; above = above->above.get())
      if (SameFolder(files, pending.folder, id, pending.through_reparse_point, above->folder, above->id))
        return true;
    return false;
  };
  if (!ListFolder(files, pending.folder, pending.through_reparse_point, visitor, on_path, level)) return false;
  if (level.subfolders.empty()) return true;
  auto here =
      std::make_shared<const PendingFolder::Above>(PendingFolder::Above{pending.folder, level.id, pending.above});
  const char separator = files.Separator();
  for (Subfolder& subfolder : level.subfolders) {
    std::string path = pending.folder + subfolder.name + separator;
    if (!visitor.EntersFolder(path)) continue;
    subfolders.push_back({std::move(path), here, subfolder.through_reparse_point});
  }
  return true;
}

}  // namespace engine
