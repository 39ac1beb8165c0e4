#include "engine/ProcessSweep.h"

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
  for (int i = 1; i <= library.EntryCount(); ++i) {
    const HackerEntry entry = library.Entry(i);
    for (int lookup = 0; lookup < kSweepLookups; ++lookup) {
      const std::uint32_t id = running.Find(entry.ProcessName);
      // Until a kill changes the list, every further look-up of this entry
      // would find nothing too.
      if (id == 0) break;
      switch (processes.Terminate(id, entry.ProcessName, true)) {
        case os::Termination::kTerminated:
          add_row(entry.Name, entry.ProcessName, "Killed");
          play_sound();
          running.Outdated();
          break;
        case os::Termination::kRefused:
          // Still listed as before: the next look-up finds it again.
          add_row(entry.Name, entry.ProcessName, "Failed");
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
