#include "engine/ProcessSweep.h"

#include <chrono>
#include <set>
#include <utility>
#include <vector>

namespace engine {

namespace {

// The id of the first entry after the first whose image name is
// `image_name`, byte for byte, or 0.
std::uint32_t FirstNamed(const std::vector<os::ProcessEntry>& entries,
                         const std::string& image_name) {
  // An empty name would otherwise match a snapshot entry without an image
  // name; no real program runs under an empty name.
  if (image_name.empty()) return 0;
  // The first entry is the system's idle process and is never compared.
  for (std::size_t k = 1; k < entries.size(); ++k) {
    if (entries[k].exe_file == image_name) return entries[k].id;
  }
  return 0;
}

// The running processes as the last snapshot listed them. A snapshot
// costs a walk over every process (tens of milliseconds under Wine), so a
// new one is taken only once the last is known to be out of date.
class ProcessList {
 public:
  explicit ProcessList(os::Processes& processes) : processes_(processes) {}

  std::uint32_t Find(const std::string& image_name) {
    if (!current_) {
      // A snapshot that cannot be taken finds nothing.
      if (!processes_.Snapshot(entries_)) entries_.clear();
      current_ = true;
    }
    return FirstNamed(entries_, image_name);
  }
  void Outdated() { current_ = false; }

 private:
  os::Processes& processes_;
  std::vector<os::ProcessEntry> entries_;
  bool current_ = false;
};

}  // namespace

std::uint32_t FindProcessByImageName(os::Processes& processes, const std::string& image_name) {
  std::vector<os::ProcessEntry> entries;
  if (!processes.Snapshot(entries)) return 0;
  return FirstNamed(entries, image_name);
}

void SweepProcesses(const HackerLibrary& library, os::Processes& processes,
                    const std::function<void(const std::string&, const std::string&,
                                             const std::string&)>& add_row,
                    const std::function<void()>& play_sound) {
  ProcessList running(processes);
  // Processes (id and image name) that outlived their kill and its wait:
  // found again, they are told to end once more but not waited for, so a
  // process that will not die costs the sweep one wait, not one per look-up.
  std::set<std::pair<std::uint32_t, std::string>> outlived;
  for (int i = 1; i <= library.EntryCount(); ++i) {
    const HackerEntry entry = library.Entry(i);
    // Once a process of the entry was killed, a watchdog may start a new
    // copy at any moment: from then on each look-up lists the processes
    // anew, so a copy that comes back during the look-ups is caught.
    bool killed = false;
    for (int lookup = 0; lookup < kSweepLookups; ++lookup) {
      if (killed) running.Outdated();
      const std::uint32_t id = running.Find(entry.ProcessName);
      if (id == 0) {
        // Until something of the entry was killed, every further look-up
        // would find nothing too.
        if (!killed) break;
        continue;
      }
      const bool waited = outlived.contains({id, entry.ProcessName});
      const os::TerminateResult result = processes.Terminate(
          id, entry.ProcessName, true, waited ? std::chrono::milliseconds(0) : os::kEndWait);
      switch (result.outcome) {
        case os::Termination::kTerminated:
          add_row(entry.Name, entry.ProcessName, "Killed");
          play_sound();
          killed = true;
          break;
        case os::Termination::kRefused:
          // Still listed as before: the next look-up finds it again.
          add_row(entry.Name, entry.ProcessName, "Failed");
          break;
        case os::Termination::kOutlived:
          // It may yet end, or end and be restarted, as a killed one may.
          add_row(entry.Name, entry.ProcessName, "Failed");
          outlived.insert({id, entry.ProcessName});
          killed = true;
          break;
        case os::Termination::kNotRunning:
          // The list was out of date: what runs under the name now, if
          // anything, is for the next look-up to find.
          add_row(entry.Name, entry.ProcessName, "Failed");
          running.Outdated();
          break;
      }
    }
  }
}

}  // namespace engine
