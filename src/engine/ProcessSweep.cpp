#include "engine/ProcessSweep.h"

#include <vector>

namespace engine {

std::uint32_t FindProcessByImageName(os::Processes& processes, const std::string& image_name) {
  std::vector<os::ProcessEntry> entries;
  if (!processes.Snapshot(entries)) return 0;
  // An empty name would otherwise match a snapshot entry without an image
  // name; no real program runs under an empty name.
  if (image_name.empty()) return 0;
  // The first entry is the system's idle process and is never compared.
  for (std::size_t k = 1; k < entries.size(); ++k) {
    if (entries[k].exe_file == image_name) return entries[k].id;
  }
  return 0;
}

void SweepProcesses(const HackerLibrary& library, os::Processes& processes,
                    const std::function<void(const std::string&, const std::string&,
                                             const std::string&)>& add_row,
                    const std::function<void()>& play_sound) {
  for (int i = 1; i <= library.EntryCount(); ++i) {
    const HackerEntry entry = library.Entry(i);
    // A fixed number of look-ups, even when nothing is found: a process
    // started while the sweep runs is still caught.
    for (int lookup = 0; lookup < kSweepLookups; ++lookup) {
      const std::uint32_t id = FindProcessByImageName(processes, entry.ProcessName);
      if (id == 0) continue;
      if (processes.Terminate(id, entry.ProcessName, true) == os::Termination::kTerminated) {
        add_row(entry.Name, entry.ProcessName, "Killed");
        play_sound();
      } else {
        add_row(entry.Name, entry.ProcessName, "Failed");
      }
    }
  }
}

}  // namespace engine
