#include "cli/ProcessCheck.h"

namespace cli {
namespace {

// Ends a process found in a snapshot, only while its id still names a
// process of the image name the snapshot gave: the id may have been reused.
void EndProcess(os::Processes& processes, const os::ProcessEntry& process, ProcessFinding& finding) {
  const os::TerminateResult result = processes.Terminate(process.id, process.exe_file, true, os::kEndWait);
  if (result.outcome == os::Termination::kTerminated) {
    finding.action = Action::kRemoved;
  } else {
    finding.action = Action::kFailed;
    finding.reason = result.reason;
  }
}

}  // namespace

bool CheckProcesses(const std::vector<TaggedLibrary>& libraries, os::Processes& processes, bool kill,
                    const std::function<void(const ProcessFinding&)>& report) {
  std::vector<os::ProcessEntry> snapshot;
  if (!processes.Snapshot(snapshot)) return false;
  for (const os::ProcessEntry& process : snapshot) {
    // Id 0 is the system's idle entry, never a program.
    if (process.id == 0) continue;
    bool settled = false;
    for (const TaggedLibrary& tagged : libraries) {
      const int count = tagged.library->EntryCount();
      for (int i = 1; i <= count && !settled; ++i) {
        const engine::HackerEntry entry = tagged.library->Entry(i);
        if (entry.ProcessName.empty() || entry.ProcessName != process.exe_file) continue;
        ProcessFinding finding{process.id, process.exe_file, entry.Name, i, Action::kFound, {}, tagged.path,
                               tagged.name};
        if (kill) EndProcess(processes, process, finding);
        report(finding);
        settled = kill;
      }
      if (settled) break;
    }
  }
  return true;
}

bool CheckProcesses(const engine::HackerLibrary& library, os::Processes& processes, bool kill,
                    const std::function<void(const ProcessFinding&)>& report) {
  return CheckProcesses({TaggedLibrary{&library, {}, {}}}, processes, kill, report);
}

}  // namespace cli
