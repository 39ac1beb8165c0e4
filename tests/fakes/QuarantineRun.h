#pragma once
// vkt-scan's quarantine commands run in-process, as the tests of the
// quarantine drive them.
#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Run.h"
#include "os/posix/PosixFileSystem.h"
#include "os/posix/PosixProcesses.h"

namespace fakes {

struct QuarantineRun {
  int code;
  std::string out, err;
};

// Runs vkt-scan with `args` in `folder`, so that paths are shown as given,
// on `files` (null: the real file system). A scan (neither --restore nor
// --quarantined) gets the library VKT.dat there, one job and `scan_options`.
inline QuarantineRun RunQuarantineCommand(const std::filesystem::path& folder, std::vector<std::string> args,
                                          os::FileSystem* files, const std::vector<std::string>& scan_options) {
  os::PosixFileSystem real;
  os::PosixProcesses processes;
  std::ostringstream out, err;
  cli::Environment env{files ? *files : real, processes, folder.string() + "/", out, err};
  const std::filesystem::path was = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  const bool scan = std::none_of(args.begin(), args.end(), [](const std::string& arg) {
    return arg == "--restore" || arg == "--quarantined";
  });
  if (scan) {
    args.insert(args.begin(), scan_options.begin(), scan_options.end());
    args.insert(args.begin(), {"--library", "VKT.dat", "--jobs", "1"});
  }
  const int code = cli::Run(args, env);
  std::filesystem::current_path(was);
  return {code, out.str(), err.str()};
}

}  // namespace fakes
