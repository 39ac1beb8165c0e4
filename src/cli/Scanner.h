#pragma once
// The scan of files and folder trees behind vkt-scan.
//
// How it works: with one job the calling thread walks each tree with the
// engine's folder walk and checks every file itself, so findings come in
// walk order. With more, that many worker threads share one stack of work:
// a folder to list, whose files the thread that lists it checks (opened in
// the folder it listed, with the type the listing told), and whose
// sub-folders it pushes for any thread to take; or a batch of files named
// by the user, pushed by the calling thread through a bound. On a cold disk
// nearly all the time is waiting for the device, which answers many
// requests at once, so the jobs are many more than the cores. A file's
// check (and removal) is independent of every other file's, so the workers
// need nothing from each other. Each file's lines are written together
// through the console; the counts are atomic, so the summary is exact
// whatever the interleaving.
//
// The walk hands the scanner every entry of each folder, so that what it
// leaves out (links, devices, folders on another file system) is counted
// as skipped; with the first entry of a folder comes the folder's
// identity, by which a folder on another file system (--one-file-system)
// or a system folder (/proc on Linux) is left out, files and sub-folders.
#include <atomic>
#include <deque>
#include <istream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli/Console.h"
#include "cli/Finding.h"
#include "cli/Formats.h"
#include "cli/PathFilter.h"
#include "cli/Quarantine.h"
#include "cli/ProcessCheck.h"
#include "cli/ReportedFiles.h"
#include "engine/HackerLibrary.h"
#include "engine/SignatureCheck.h"
#include "os/FileSystem.h"

namespace cli {

// The disk as it is for the calling thread while the object lives (a 32-bit
// program on 64-bit Windows is otherwise shown a redirected System32).
class RealFolderView {
 public:
  explicit RealFolderView(os::FileSystem& files) : files_(files) { files_.BeginRealFolderView(); }
  ~RealFolderView() { files_.EndRealFolderView(); }
  RealFolderView(const RealFolderView&) = delete;
  RealFolderView& operator=(const RealFolderView&) = delete;

 private:
  os::FileSystem& files_;
};

// Jobs when none are asked for: enough reads in flight to keep a disk busy
// (a cold scan's time is the device's, not the processor's; beyond about 32
// a solid-state disk answers little faster), or one per core where there
// are more.
int DefaultJobs(int cores);

struct ScanSetup {
  // Checked in this order, each with all its entries.
  const std::vector<TaggedLibrary>& libraries;
  os::FileSystem& files;
  const Formatter& format;
  Console& console;
  const PathFilter& exclude;
  bool all_files = false;
  bool remove = false;
  int jobs = 1;
  // --move: where matching files go instead of being deleted; never scanned.
  Quarantine* quarantine = nullptr;
  std::string quarantine_shown;  // the folder as the user wrote it, with its separator
  // Folders on another file system than their PATH are left out.
  bool one_file_system = false;
  // Folders left out wherever a walk meets them (/proc, /sys and /dev on
  // Linux), by identity; a PATH that names one is walked.
  std::vector<os::FolderId> never_entered;
  // A watch's: a file or folder gone before it could be read is no error
  // (every build's temporary folders come and go), and a file already
  // reported, unchanged, is neither reported nor counted again.
  bool gone_is_no_error = false;
  ReportedFiles* reported = nullptr;
};

class WorkStack;

class Scanner {
 public:
  explicit Scanner(const ScanSetup& setup);
  ~Scanner();  // finishes
  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;

  // `folder` ends in the separator and is the full path the system is
  // given; `shown`, also ending in the separator, is how the user wrote it,
  // which every path below it is printed with. `opened`: the folder, opened
  // already (else it is opened by its path, this once).
  void ScanFolder(const std::string& folder, const std::string& shown, std::shared_ptr<os::Folder> opened = nullptr);
  // A file named by the user: checked whatever its name.
  void ScanFile(const std::string& path, const std::string& shown);
  // Standard input, read forward as far as the library's windows reach and
  // checked at once on this thread.
  void ScanStream(std::istream& in, const std::string& shown);
  // Waits until every handed-out file is checked.
  void Finish();
  // A file or folder that could not be checked (`shown` as the user wrote
  // it; empty when the error is about no file): said on standard error, in
  // JSON on standard output too, and counted.
  void ReportError(const std::string& shown, const std::string& reason);
  // Likewise for a failure of the system; nothing at all for one that
  // found a file gone, where that is no error.
  void ReportFailure(const std::string& shown, const os::Status& why);

  // A file the caller opened (one a watch reported and the caller selected),
  // checked at once on the calling thread as any file is.
  void ScanOpened(const std::string& path, const std::string& shown, os::File& file) {
    engine::PlannedFile planned(read_plan_, file);
    Check(path, shown, planned);
  }
  // Likewise, where the opening may have failed: counted and said as a
  // file of a walk that cannot be opened.
  void ScanOpened(const std::string& path, const std::string& shown, os::Result<std::unique_ptr<os::File>> opened) {
    Check(path, shown, std::move(opened));
  }
  // Something the caller left out as a walk leaves it out (a link, a device).
  void CountSkipped() { ++skipped_; }

  Counts CountsSoFar() const;
  std::string CurrentFolder() const;

  // A file to check: where the system finds it, and how it is printed.
  struct Target {
    std::string path;
    std::string shown;
  };

 private:
  class Walker;
  // A PATH's walk. Its volume is set when the PATH itself is listed, before
  // any of its sub-folders is handed to a worker, and only read after.
  struct Root {
    std::string path, shown;
    bool listed = false;
    std::uint64_t volume = 0;
  };
  friend class WorkStack;
  void Dispatch(Target target);
  void Check(const Target& target);
  void Check(const std::string& path, const std::string& shown, os::Result<std::unique_ptr<os::File>> opened);
  void Check(const std::string& path, const std::string& shown, os::File& file);
  bool MoveAway(FileFinding& finding, const std::string& path, os::File& file, const std::string& library,
                std::string& warning);
  void WorkerLoop();
  // The windows of every library's entries.
  std::vector<engine::Window> Windows() const;
  void SetCurrentFolder(const std::string& folder);

  struct Library {
    const TaggedLibrary& tagged;
    engine::Signatures signatures;
  };

  ScanSetup setup_;
  std::vector<Library> libraries_;
  engine::ReadPlan read_plan_;
  std::atomic<long long> files_{0}, found_{0}, findings_{0}, removed_{0}, moved_{0}, skipped_{0}, errors_{0};
  mutable std::mutex folder_mutex_;
  std::string current_folder_;
  std::unique_ptr<WorkStack> work_;
  std::deque<Root> roots_;  // of the walks handed to the workers; never moved
  std::vector<Target> batch_;
  std::vector<std::thread> workers_;
};

}  // namespace cli
