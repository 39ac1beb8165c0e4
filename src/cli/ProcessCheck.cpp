#include "cli/ProcessCheck.h"

namespace cli {
namespace {

// Ends a process found in a snapshot. The id may have been reused since the
// snapshot; the process manager is gaining a check of the image name for
// that, and this is the one call to switch when it lands.
bool EndProcess(os::Processes& processes, const os::ProcessEntry& process) {
  return processes.Terminate(process.id, true);
}

}  // namespace

bool CheckProcesses(const engine::HackerLibrary& library, os::Processes& processes, bool kill,
                    const std::function<void(const ProcessFinding&)>& report) {
  std::vector<os::ProcessEntry> snapshot;
  if (!processes.Snapshot(snapshot)) return false;
  const int count = library.EntryCount();
  for (const os::ProcessEntry& process : snapshot) {
    // Id 0 is the system's idle entry, never a program.
    if (process.id == 0) continue;
    for (int i = 1; i <= count; ++i) {
      const engine::HackerEntry entry = library.Entry(i);
      if (entry.ProcessName.empty() || entry.ProcessName != process.exe_file) continue;
      ProcessFinding finding{process.id, process.exe_file, entry.Name, i, Action::kFound};
      if (kill) finding.action = EndProcess(processes, process) ? Action::kRemoved : Action::kFailed;
      report(finding);
      if (kill) break;
    }
  }
  return true;
}

}  // namespace cli
