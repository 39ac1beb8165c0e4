#include "cli/Watch.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <set>

#include "engine/FolderWalk.h"

namespace cli {
namespace {

using Clock = std::chrono::steady_clock;

// How often each tree's PATH is looked at again, to see that it still
// names the folder being watched.
constexpr auto kRootCheck = std::chrono::seconds(1);

// `setup`, as a watch scans with it.
ScanSetup WatchSetup(const ScanSetup& setup, ReportedFiles& reported) {
  ScanSetup watching = setup;
  watching.gone_is_no_error = true;
  watching.reported = &reported;
  return watching;
}

class TimedFormatter : public Formatter {
 public:
  explicit TimedFormatter(std::unique_ptr<Formatter> inner) : inner_(std::move(inner)) {}

  std::string File(const FileFinding& finding) const override {
    std::string line = inner_->File(finding);
    // One JSON object on one line: the time goes before its closing brace.
    const std::size_t close = line.rfind('}');
    if (close != std::string::npos)
      line.insert(close, ", \"time\": \"" + UtcTimeMillis(std::chrono::system_clock::now()) + "\"");
    return line;
  }
  std::string Process(const ProcessFinding& finding) const override { return inner_->Process(finding); }
  std::string Error(const std::string& path, const std::string& reason) const override {
    return inner_->Error(path, reason);
  }
  std::string Summary(const Counts& counts, double seconds) const override { return inner_->Summary(counts, seconds); }
  std::string LogStart(const std::string& time, const std::vector<std::string>& args) const override {
    return inner_->LogStart(time, args);
  }
  std::string LogNote(bool warning, const std::string& text) const override { return inner_->LogNote(warning, text); }
  std::string NotStarted(const std::string& text, const std::string& path) const override {
    return inner_->NotStarted(text, path);
  }

 private:
  std::unique_ptr<Formatter> inner_;
};

class Watcher;

// Adds a watch to every folder of a tree, each before it is listed, leaving
// out what the scan leaves out by name or place (excluded folders, the
// quarantine).
class WatchWalk : public engine::FolderVisitor {
 public:
  WatchWalk(Watcher& watcher, const WatchPath& root) : watcher_(watcher), root_(root) {}
  bool KeepWalking() override;
  engine::FileSelection SelectionFor(const std::string& folder) override;
  void VisitFile(const std::string&, const os::FolderEntry&, os::FolderListing&) override {}
  bool EntersFolder(const std::string& folder) override;

 private:
  Watcher& watcher_;
  const WatchPath& root_;
};

class Watcher {
 public:
  Watcher(const ScanSetup& setup, const std::vector<WatchPath>& paths, os::FolderWatch& watch)
      : setup_(setup),
        paths_(paths),
        watch_(watch),
        scanner_(WatchSetup(setup, reported_)),
        selection_(setup.all_files ? engine::FileSelection::kEveryFile : engine::FileSelection::kProgramFiles),
        separator_(setup.files.Separator()) {}

  WatchEnd Run(long long for_ms) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(for_ms);
    // The first scan, on all its jobs; each tree is watched before it is
    // listed.
    for (const WatchPath& path : paths_) {
      if (!path.error.empty()) {
        scanner_.ReportError(path.shown, path.error);
      } else if (!path.folder) {
        scanner_.ScanFile(path.path, path.shown);
      } else {
        // Opened once: whatever is reported below it is reached from here.
        roots_[&path] = OpenRoot(path);
        if (WatchTree(path, path.path, RootFolder(path))) scanner_.ScanFolder(path.path, path.shown, RootFolder(path));
      }
      if (limit_reached_) break;
    }
    scanner_.Finish();
    if (!limit_reached_) {
      const std::size_t trees = static_cast<std::size_t>(
          std::count_if(paths_.begin(), paths_.end(), [](const WatchPath& p) { return p.folder && p.error.empty(); }));
      if (trees == 0) {
        setup_.console.Message("no folder to watch");
      } else {
        setup_.console.Message("watching " + std::to_string(trees) + (trees == 1 ? " folder tree" : " folder trees") +
                               " for new files");
        Loop(for_ms > 0 ? &end : nullptr);
      }
    }
    scanner_.Finish();
    return {scanner_.CountsSoFar(), limit_reached_};
  }

  // From the tree walk.
  bool Stopped() const { return limit_reached_; }
  bool Excluded(const std::string& shown) const { return setup_.exclude.Excludes(shown); }
  std::string Shown(const WatchPath& root, const std::string& path) const {
    return root.shown + path.substr(root.path.size());
  }
  // Whether `folder` is watched, or is left out; false once the watch can
  // take no more.
  bool Watch(const std::string& folder) {
    if (setup_.quarantine && setup_.quarantine->Holds(folder, {})) return false;
    const os::WatchAdded added = watch_.Add(folder);
    switch (added.kind) {
      case os::WatchAdded::Kind::kDone:
        ++watched_;
        return true;
      case os::WatchAdded::Kind::kGone:
        return false;
      case os::WatchAdded::Kind::kLimit:
        limit_reached_ = true;
        setup_.console.Message(WatchLimitMessage(added.limit, watched_));
        return false;
      case os::WatchAdded::Kind::kFailed:
        scanner_.ReportError(folder, "cannot be watched: " + added.reason);
        return false;
    }
    return false;
  }

 private:
  // A tree's own folder, opened by its PATH, and which folder it is.
  struct Root {
    std::shared_ptr<os::Folder> folder;  // null while none stands there
    std::string id;
  };

  // As the user named it: through whatever links it holds.
  Root OpenRoot(const WatchPath& path) const { return Opened(setup_.files.OpenFolder(path.path)); }

  // Its last part only as a folder of its own, never through a link or
  // junction that whoever may write the folder above put in its place: the
  // watch, and its remedies, would reach any folder of the system.
  Root OpenRootItself(const WatchPath& path) const {
    if (path.path.size() < 2) return OpenRoot(path);  // the system's root
    const std::size_t cut = path.path.find_last_of(std::string{'/', separator_}, path.path.size() - 2);
    const std::string name = cut == std::string::npos ? "" : path.path.substr(cut + 1, path.path.size() - cut - 2);
    if (name.empty() || name.find(':') != std::string::npos) return OpenRoot(path);  // a drive's root
    const os::Result<std::shared_ptr<os::Folder>> above = setup_.files.OpenFolder(path.path.substr(0, cut + 1));
    if (!above) return {};
    return Opened((*above)->OpenFolder(name));
  }

  static Root Opened(const os::Result<std::shared_ptr<os::Folder>>& opened) {
    if (!opened) return {};
    const os::Result<std::string> id = (*opened)->ExactId();
    if (!id) return {};
    return {*opened, *id};
  }

  // The PATH `root`'s folder, as opened when the watch began or came back;
  // null where it could not be (its walk then says why) or is gone.
  std::shared_ptr<os::Folder> RootFolder(const WatchPath& root) const {
    const auto found = roots_.find(&root);
    return found == roots_.end() ? nullptr : found->second.folder;
  }

  // The user watches a path, not a folder: it is the one place a PATH is
  // looked at again. Where it no longer names the folder being watched
  // (deleted, moved away, replaced; `lost`: its watch ended), that
  // folder's watch ends, and whatever folder stands there next is watched
  // and scanned whole.
  void CheckRoot(const WatchPath& path, bool lost) {
    Root& root = roots_[&path];
    if (root.folder && !lost) {
      const Root now = OpenRoot(path);
      if (now.folder && now.id == root.id) return;
    }
    if (root.folder) {
      watch_.Remove(path.path);
      root = {};
      Say(path.shown, "gone; waiting for it");
      // A PATH inside it lost its watches with it.
      for (const WatchPath& inner : paths_)
        if (inner.folder && inner.error.empty() && inner.path.size() > path.path.size() &&
            inner.path.compare(0, path.path.size(), path.path) == 0)
          CheckRoot(inner, true);
    }
    Root back = OpenRootItself(path);
    if (!back.folder) return;
    root = std::move(back);
    Say(path.shown, "back; scanning it");
    if (WatchTree(path, path.path, root.folder)) scanner_.ScanFolder(path.path, path.shown, root.folder);
  }

  void CheckRoots() {
    for (const WatchPath& path : paths_) {
      if (path.folder && path.error.empty()) CheckRoot(path, false);
      if (limit_reached_) return;
    }
    next_root_check_ = Clock::now() + kRootCheck;
  }

  // On standard error and in the log, but no error of the scan.
  void Say(const std::string& shown, const std::string& what) {
    setup_.console.Error(shown, what);
    setup_.console.LogOnly(setup_.format.LogNote(true, shown + ": " + what));
  }

  // Watches `folder`, a folder of `root`'s tree (`opened`, null where it is
  // the root that could not be opened), and all below it; false when it is
  // not watched (left out, gone, or the limit reached).
  bool WatchTree(const WatchPath& root, const std::string& folder, std::shared_ptr<os::Folder> opened) {
    if (watch_.WatchesTrees()) {
      if (folder == root.path) Watch(folder);
      return !limit_reached_;
    }
    if (setup_.quarantine && setup_.quarantine->Holds(folder, {})) return false;
    WatchWalk walk(*this, root);
    engine::WalkFolderTree(setup_.files, folder, walk, std::move(opened));
    return !limit_reached_;
  }

  void Loop(const Clock::time_point* end) {
    std::vector<os::FolderChange> changes;
    next_root_check_ = Clock::now() + kRootCheck;
    for (;;) {
      const Clock::time_point now = Clock::now();
      if (end && now >= *end) return;
      if (now >= next_root_check_) {
        CheckRoots();
        if (limit_reached_) return;
      }
      const Clock::time_point wake = end ? std::min(*end, next_root_check_) : next_root_check_;
      const int timeout_ms = static_cast<int>(
          std::max<long long>(0, std::chrono::ceil<std::chrono::milliseconds>(wake - Clock::now()).count()));
      changes.clear();
      if (!watch_.Wait(changes, timeout_ms)) return;
      // One change per name and batch: a name written twice while the
      // last batch was checked is checked once, as it is now. After a
      // rescan only a tree's lost watch is news.
      std::set<std::string> seen;
      bool rescanned = false;
      for (const os::FolderChange& change : changes) {
        if (change.kind == os::FolderChange::Kind::kOverflow) {
          if (!rescanned) Rescan();
          rescanned = true;
          continue;
        }
        if (rescanned && change.kind != os::FolderChange::Kind::kLost) continue;
        if (!seen.insert(change.path).second) continue;
        Take(change);
        if (limit_reached_) return;
      }
    }
  }

  void Rescan() {
    setup_.console.Message("too many changes at once for the system to tell them all; scanning the watched "
                           "folders again");
    // A tree whose folder is gone waits for it to come back.
    for (const WatchPath& path : paths_)
      if (const std::shared_ptr<os::Folder> root = RootFolder(path); root && WatchTree(path, path.path, root))
        scanner_.ScanFolder(path.path, path.shown, root);
  }

  // The PATH whose tree holds `path`: the deepest, where trees nest.
  const WatchPath* RootOf(const std::string& path) const {
    const WatchPath* root = nullptr;
    for (const WatchPath& candidate : paths_)
      if (candidate.folder && candidate.error.empty() && path.size() > candidate.path.size() &&
          path.compare(0, candidate.path.size(), candidate.path) == 0 &&
          (!root || candidate.path.size() > root->path.size()))
        root = &candidate;
    return root;
  }

  // Whether a walk of `root` would leave `shown` out by an --exclude of it
  // or of a folder between.
  bool ExcludedOnTheWay(const WatchPath& root, const std::string& shown) const {
    if (setup_.exclude.Empty()) return false;
    for (std::size_t at = shown.find_first_of(std::string{'/', separator_}, root.shown.size()); at != std::string::npos;
         at = shown.find_first_of(std::string{'/', separator_}, at + 1))
      if (at + 1 < shown.size() && Excluded(shown.substr(0, at + 1))) return true;
    return Excluded(shown);
  }

  void Take(const os::FolderChange& change) {
    if (change.kind == os::FolderChange::Kind::kLost) {
      // A tree's own folder is looked for at once; any other folder's end
      // comes with its parent's changes.
      for (const WatchPath& path : paths_)
        if (path.folder && path.error.empty() && path.path == change.path) CheckRoot(path, true);
      return;
    }
    const WatchPath* root = RootOf(change.path);
    if (!root) return;
    const std::string shown = Shown(*root, change.path);
    if (ExcludedOnTheWay(*root, shown)) return;
    const std::string folder = change.path.substr(0, change.path.find_last_of(std::string{'/', separator_},
                                                                              change.path.size() - 2) + 1);
    // The quarantine's own files are not checked again, whatever moved them.
    if (setup_.quarantine && setup_.quarantine->Holds(folder, {})) return;
    switch (change.kind) {
      case os::FolderChange::Kind::kFolder:
        TakeFolder(*root, change.path, shown);
        return;
      case os::FolderChange::Kind::kLocked:
        scanner_.ReportError(shown, "still in use by another program; not checked");
        return;
      case os::FolderChange::Kind::kFile:
        TakeFile(*root, change.path, shown);
        return;
      case os::FolderChange::Kind::kOverflow:
      case os::FolderChange::Kind::kLost:
        return;
    }
  }

  // The folder that holds `path` (a reported name of `root`'s tree),
  // opened name by name from the root's open folder without following a
  // link: a folder swapped for one since leads nowhere. Null where the way
  // is gone or is no longer a plain folder's; a walk would not enter it
  // either.
  std::shared_ptr<os::Folder> FolderOf(const WatchPath& root, const std::string& path) {
    const std::shared_ptr<os::Folder> top = RootFolder(root);
    if (!top) return nullptr;
    const std::size_t cut = path.find_last_of(std::string{'/', separator_});
    if (cut == std::string::npos || cut + 1 < root.path.size()) return nullptr;
    os::Result<std::shared_ptr<os::Folder>> opened =
        engine::OpenBelow(top, path.substr(root.path.size(), cut + 1 - root.path.size()), separator_);
    return opened ? *opened : nullptr;
  }

  static std::string NameOf(const std::string& path, char separator) {
    return path.substr(path.find_last_of(std::string{'/', separator}) + 1);
  }

  void TakeFolder(const WatchPath& root, const std::string& folder, const std::string& shown) {
    if (setup_.quarantine && setup_.quarantine->Holds(folder, {})) return;
    const std::string path = folder.substr(0, folder.size() - 1);
    const std::shared_ptr<os::Folder> parent = FolderOf(root, path);
    if (!parent) return;
    os::Result<std::shared_ptr<os::Folder>> opened = parent->OpenFolder(NameOf(path, separator_));
    if (!opened) return;
    if (WatchTree(root, folder, *opened)) scanner_.ScanFolder(folder, shown, *opened);
  }

  void TakeFile(const WatchPath& root, const std::string& path, const std::string& shown) {
    // Gone again before its turn: nothing to check, and no error either.
    const std::shared_ptr<os::Folder> folder = FolderOf(root, path);
    if (!folder) return;
    const std::string name = NameOf(path, separator_);
    const os::Result<os::FolderEntry> entry = folder->Lookup(name);
    if (!entry) return;
    if (entry->attributes & os::kAttributeDirectory) {
      if (engine::WalksInto(*entry)) TakeFolder(root, path + separator_, shown + separator_);
      return;
    }
    if (!engine::Selects(selection_, *entry)) return;
    if (!engine::MayOpen(*entry)) {
      scanner_.CountSkipped();
      return;
    }
    os::Result<std::unique_ptr<os::File>> opened = folder->OpenFile(name);
    // What keeps it from being read is said as a scan says it; unless it
    // is gone.
    if (!opened && !folder->Lookup(name)) return;
    scanner_.ScanOpened(path, shown, std::move(opened));
  }

  const ScanSetup& setup_;
  const std::vector<WatchPath>& paths_;
  os::FolderWatch& watch_;
  ReportedFiles reported_;  // before the scanner, which uses it
  Scanner scanner_;
  const engine::FileSelection selection_;
  const char separator_;
  long long watched_ = 0;
  bool limit_reached_ = false;
  std::map<const WatchPath*, Root> roots_;  // each tree's, by its PATH
  Clock::time_point next_root_check_;
};

bool WatchWalk::KeepWalking() { return !watcher_.Stopped(); }

engine::FileSelection WatchWalk::SelectionFor(const std::string& folder) {
  watcher_.Watch(folder);
  // Files are the scan's; this walk wants the folders.
  return engine::FileSelection::kProgramFiles;
}

bool WatchWalk::EntersFolder(const std::string& folder) { return !watcher_.Excluded(watcher_.Shown(root_, folder)); }

}  // namespace

WatchEnd WatchPaths(const ScanSetup& setup, const std::vector<WatchPath>& paths, os::FolderWatch& watch,
                    long long for_ms) {
  Watcher watcher(setup, paths, watch);
  return watcher.Run(for_ms);
}

std::unique_ptr<Formatter> WithFindingTimes(std::unique_ptr<Formatter> format) {
  return std::make_unique<TimedFormatter>(std::move(format));
}

std::string WatchLimitMessage(long long limit, long long watched) {
  const std::string now = limit > 0 ? " (now " + std::to_string(limit) + ")" : "";
  const std::string raised = std::to_string(std::max<long long>(524288, limit * 2));
  return "cannot watch more folders: the system's limit of watched folders, fs.inotify.max_user_watches" + now +
         ", is reached after " + std::to_string(watched) +
         " folders of this watch; raise it, e.g. with 'sysctl fs.inotify.max_user_watches=" + raised +
         "' (kept across restarts in a file of /etc/sysctl.d/), or watch fewer folders";
}

}  // namespace cli
