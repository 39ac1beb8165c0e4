#include "engine/FolderWalk.h"

#include <mutex>
#include <set>
#include <tuple>
#include <utility>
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

// How long a folder at `depth` is kept open when the walk must close some:
// the folders at depths divisible by higher powers of two are kept the
// longest, so that those left open lie spread out over the way down like
// the marks of a ruler, and opening a closed one again takes a few steps
// from the nearest open one above it, never a walk from the top. (Closing
// always the one nearest the top instead makes the way back up a deep tree
// open folders again in quadratic time.)
std::size_t Rank(std::size_t depth) {
  std::size_t rank = 0;
  for (; depth % 2 == 0 && rank < 64; depth /= 2) ++rank;
  return rank;
}

}  // namespace

// The folders of one walk held open for sub-folders still to open through
// them, its first folder aside, the first to close first.
struct HeldFolders {
  std::mutex mutex;
  std::set<std::tuple<std::size_t, std::size_t, PendingFolder::Above*>> open;  // rank, depth
};

// A listed folder of a walk with sub-folders still to walk, and the folders
// above it: the way back to it from any open folder above, and what the
// walk is inside of when it lists one of them.
struct PendingFolder::Above {
  std::string name;  // in the folder above; empty for the walk's first folder
  os::FolderId id;   // as listed
  std::shared_ptr<Above> above;
  std::size_t depth = 0;
  std::shared_ptr<HeldFolders> walk;
  // Guarded by walk->mutex.
  std::shared_ptr<os::Folder> open;  // null while closed
  std::size_t unopened = 0;          // sub-folders still to open through it

  Above() = default;
  Above(const Above&) = delete;
  Above& operator=(const Above&) = delete;
  ~Above() {
    if (open && depth > 0) {
      std::lock_guard<std::mutex> lock(walk->mutex);
      walk->open.erase({Rank(depth), depth, this});
    }
    // One by one: the chain of a deep walk would otherwise be undone in as
    // deep a recursion.
    std::shared_ptr<Above> next = std::move(above);
    while (next && next.use_count() == 1) next = std::move(next->above);
  }
};

namespace {

using Above = PendingFolder::Above;

// Keeps `folder` open for `node`; beyond the bound, closes the open folder
// of the lowest rank other than `node`, which is about to be used. The
// walk's first folder, opened by its path, stays open while anything below
// it waits.
void Hold(Above& node, std::shared_ptr<os::Folder> folder) {
  node.open = std::move(folder);
  if (node.depth == 0) return;
  auto& open = node.walk->open;
  open.insert({Rank(node.depth), node.depth, &node});
  while (open.size() > kHeldFolders) {
    auto closing = open.begin();
    if (std::get<2>(*closing) == &node) ++closing;
    std::get<2>(*closing)->open.reset();
    open.erase(closing);
  }
}

void Close(Above& node) {
  if (!node.open || node.depth == 0) return;
  node.open.reset();
  node.walk->open.erase({Rank(node.depth), node.depth, &node});
}

// `node`'s folder, opened again where it was closed: name by name from the
// nearest open folder above, each checked to be the folder that was listed,
// so that a folder renamed or swapped meanwhile is never taken for it.
os::Result<std::shared_ptr<os::Folder>> Reach(Above& node) {
  std::vector<Above*> closed;
  Above* from = &node;
  for (; from && !from->open; from = from->above.get()) closed.push_back(from);
  if (!from) return os::Status::Failed("the folder changed while it was walked");
  std::shared_ptr<os::Folder> folder = from->open;
  for (auto level = closed.rbegin(); level != closed.rend(); ++level) {
    os::Result<std::shared_ptr<os::Folder>> opened = folder->OpenFolder((*level)->name);
    if (!opened) return opened.status();
    const os::Result<os::FolderId> id = (*opened)->Id();
    if (!id || !(*level)->id.known || !(*id == (*level)->id))
      return os::Status::Failed("the folder changed while it was walked");
    folder = std::move(*opened);
    Hold(**level, folder);
  }
  return folder;
}

// Opens the folder `pending` stands for: the walk's first by its path, any
// other by its name in the folder above.
os::Result<std::shared_ptr<os::Folder>> OpenPending(os::FileSystem& files, const PendingFolder& pending) {
  if (pending.opened) return pending.opened;
  if (!pending.above) return files.OpenFolder(pending.folder);
  Above& parent = *pending.above;
  os::Result<std::shared_ptr<os::Folder>> reached = os::Status::Failed("");
  {
    std::lock_guard<std::mutex> lock(parent.walk->mutex);
    reached = Reach(parent);
  }
  os::Result<std::shared_ptr<os::Folder>> opened = reached ? (*reached)->OpenFolder(pending.name) : reached;
  std::lock_guard<std::mutex> lock(parent.walk->mutex);
  if (--parent.unopened == 0) Close(parent);
  return opened;
}

// Whether `folder`, just listed as `id`, is `other`, a folder the walk is
// inside of. Where the listing's id is not exact (one drive letter may span
// several file systems whose numbers coincide), a match is believed only
// when the full identities agree too, and only below a reparse point: no
// other way leads back to a folder on such a system, and a folder that is
// wrongly taken for one above it would go unscanned.
bool SameFolder(os::Folder& folder, os::FolderId id, bool through_reparse_point, Above& other) {
  if (!id.known || !(other.id == id)) return false;
  if (id.exact) return true;
  if (!through_reparse_point) return false;
  const os::Result<std::string> mine = folder.ExactId();
  if (!mine) return false;
  std::lock_guard<std::mutex> lock(other.walk->mutex);
  const os::Result<std::shared_ptr<os::Folder>> reached = Reach(other);
  if (!reached) return false;
  const os::Result<std::string> theirs = (*reached)->ExactId();
  return theirs && *mine == *theirs;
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

bool WalkFolderTree(os::FileSystem& files, const std::string& folder, FolderVisitor& visitor,
                    std::shared_ptr<os::Folder> opened) {
  // Last in, first out, each folder's sub-folders pushed in reverse: the
  // first sub-folder is walked first, as a whole sub-tree.
  std::vector<PendingFolder> stack{RootFolder(folder, std::move(opened))};
  std::vector<PendingFolder> subfolders;
  while (!stack.empty()) {
    const PendingFolder pending = std::move(stack.back());
    stack.pop_back();
    subfolders.clear();
    if (!WalkOneFolder(files, pending, visitor, subfolders)) return false;
    for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it) stack.push_back(std::move(*it));
  }
  return true;
}

PendingFolder RootFolder(const std::string& folder, std::shared_ptr<os::Folder> opened) {
  return {folder, {}, nullptr, false, std::move(opened)};
}

bool WalkOneFolder(os::FileSystem& files, const PendingFolder& pending, FolderVisitor& visitor,
                   std::vector<PendingFolder>& subfolders) {
  if (!visitor.KeepWalking()) return false;
  visitor.Reaching(pending.folder);
  const FileSelection selection = visitor.SelectionFor(pending.folder);
  os::Result<std::shared_ptr<os::Folder>> opened = OpenPending(files, pending);
  if (!opened) {
    visitor.FolderUnreadable(pending.folder, opened.status());
    return true;
  }
  os::Folder& folder = **opened;
  os::Result<std::unique_ptr<os::FolderListing>> listed = folder.List();
  if (!listed) {
    visitor.FolderUnreadable(pending.folder, listed.status());
    return true;
  }
  os::FolderListing& listing = **listed;
  const os::FolderId id = listing.Id();
  // A loop would list the same files again and again, without end, so a
  // folder the walk is inside of yields nothing.
  for (Above* above = pending.above.get(); above; above = above->above.get())
    if (above->id == id && SameFolder(folder, id, pending.through_reparse_point, *above)) return true;
  if (!visitor.WalksListed(pending.folder, id)) return true;
  std::vector<Subfolder> found;
  os::FolderEntry entry;
  std::string path;
  while (listing.Next(entry)) {
    if (Selects(selection, entry)) {
      if (!visitor.KeepWalking()) return false;
      path.assign(pending.folder).append(entry.name);
      visitor.VisitFile(path, entry, listing);
    }
    if (WalksInto(entry))
      found.push_back({std::move(entry.name),
                       pending.through_reparse_point || (entry.attributes & os::kAttributeReparsePoint) != 0});
  }
  if (found.empty()) return true;
  auto here = std::make_shared<Above>();
  here->name = pending.name;
  here->id = id;
  here->above = pending.above;
  here->depth = pending.above ? pending.above->depth + 1 : 0;
  here->walk = pending.above ? pending.above->walk : std::make_shared<HeldFolders>();
  const char separator = files.Separator();
  std::size_t entered = 0;
  for (Subfolder& subfolder : found) {
    std::string sub_path = pending.folder + subfolder.name + separator;
    if (!visitor.EntersFolder(sub_path)) continue;
    subfolders.push_back({std::move(sub_path), std::move(subfolder.name), here, subfolder.through_reparse_point});
    ++entered;
  }
  if (entered == 0) return true;
  std::lock_guard<std::mutex> lock(here->walk->mutex);
  here->unopened = entered;
  Hold(*here, std::move(*opened));
  return true;
}

os::Result<std::shared_ptr<os::Folder>> OpenBelow(const std::shared_ptr<os::Folder>& root,
                                                  const std::string& relative, char separator) {
  std::shared_ptr<os::Folder> folder = root;
  const std::string separators{'/', separator};
  for (std::size_t at = 0; at < relative.size();) {
    const std::size_t end = relative.find_first_of(separators, at);
    if (end == std::string::npos) return os::Status::Failed("not a folder's path");
    const std::string name = relative.substr(at, end - at);
    if (name.empty() || IsDotEntry(name)) return os::Status::Failed("not a plain path below the watched folder");
    os::Result<std::shared_ptr<os::Folder>> opened = folder->OpenFolder(name);
    if (!opened) return opened.status();
    folder = std::move(*opened);
    at = end + 1;
  }
  return folder;
}

}  // namespace engine
