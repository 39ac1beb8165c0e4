#pragma once
// `vkt-scan --quarantined DIR` and `vkt-scan --restore DIR [ID...]`, and
// the opening of DIR that `--move` shares with them.
#include <memory>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/Quarantine.h"
#include "cli/Run.h"

namespace cli {

// The quarantine folder `folder` as the user wrote it; the failure says why
// it cannot be used.
os::Result<std::unique_ptr<Quarantine>> OpenQuarantine(const std::string& folder, bool create, Environment& env,
                                                       std::uint64_t move_limit = UINT64_MAX);

// One line per held file, oldest first: "ID TIME PATH: ENTRY", or with
// `--json` its manifest record. The exit code.
int ListQuarantined(const std::string& folder, OutputFormat format, Environment& env);

// Puts back the files of `ids` (all when empty), one line each, where they
// were found or into `restore_to` when not empty, and drops those put back
// from the manifest. The exit code.
int RestoreQuarantined(const std::string& folder, const std::vector<std::string>& ids, const std::string& restore_to,
                       Environment& env);

}  // namespace cli
