#include "engine/FolderWalk.h"

#include <vector>

#include "engine/SearchPattern.h"

namespace engine {
namespace {

constexpr std::uint32_t kPlaceholderAttributes =
    os::kAttributeOffline | os::kAttributeRecallOnOpen | os::kAttributeRecallOnDataAccess;

bool IsLink(const os::FolderEntry& entry) {
  return (entry.attributes & os::kAttributeReparsePoint) && os::IsNameSurrogate(entry.reparse_tag);
}

bool IsDotEntry(const std::string& name) { return name == "." || name == ".."; }

// One folder of the walk whose files are done and whose sub-folders are
// being walked.
struct Level {
  std::string folder;
  std::vector<std::string> subfolders;
  std::size_t next = 0;
};

// The files pass of `folder`; pushes the folder's level with the sub-folders
// to walk. False when the visitor ended the walk.
bool ListFolder(os::FileSystem& files, const std::string& folder, FolderVisitor& visitor,
                std::vector<Level>& stack) {
  const FileSelection selection = visitor.SelectionFor(folder);
  std::unique_ptr<os::FolderListing> listing = files.List(folder);
  if (!listing) {
    visitor.FolderUnreadable(folder, files.LastFailure());
    return true;
  }
  Level level{folder, {}, 0};
  os::FolderEntry entry;
  std::string path;
  while (listing->Next(entry)) {
    if (Selects(selection, entry)) {
      if (!visitor.KeepWalking()) return false;
      path.assign(folder).append(entry.name);
      visitor.VisitFile(path, entry);
    }
    if (WalksInto(entry)) level.subfolders.push_back(std::move(entry.name));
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
  return !(entry.attributes & kPlaceholderAttributes) && !IsLink(entry);
}

bool WalksInto(const os::FolderEntry& entry) {
  return (entry.attributes & os::kAttributeDirectory) && !IsDotEntry(entry.name) && !IsLink(entry);
}

bool WalkFolderTree(os::FileSystem& files, const std::string& folder, FolderVisitor& visitor) {
  std::vector<Level> stack;
  if (!ListFolder(files, folder, visitor, stack)) return false;
  const char separator = files.Separator();
  std::string subfolder;
  while (!stack.empty()) {
    Level& top = stack.back();
    if (top.next == top.subfolders.size()) {
      stack.pop_back();
      continue;
    }
    if (!visitor.KeepWalking()) return false;
    subfolder.assign(top.folder).append(top.subfolders[top.next++]).push_back(separator);
    if (!visitor.EntersFolder(subfolder)) continue;
    if (!ListFolder(files, subfolder, visitor, stack)) return false;
  }
  return true;
}

}  // namespace engine
