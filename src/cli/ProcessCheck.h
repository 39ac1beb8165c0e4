#pragma once
// The running processes' image names against the library.
#include <functional>
#include <vector>

#include "cli/Finding.h"
#include "engine/HackerLibrary.h"
#include "os/Processes.h"

namespace cli {

// Every process whose image name equals an entry's process name (letter case
// included, as the process sweep compares), once for each such entry in
// library order; with `kill`, the process is ended at its first finding.
// False when no snapshot could be taken.
bool CheckProcesses(const engine::HackerLibrary& library, os::Processes& processes, bool kill,
                    const std::function<void(const ProcessFinding&)>& report);

}  // namespace cli
