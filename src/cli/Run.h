#pragma once
// One run of vkt-scan, from its arguments to its exit code, over the
// services of the system it runs on.
#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "os/FileSystem.h"
#include "os/FolderWatch.h"
#include "os/Processes.h"

namespace cli {

struct Environment {
  os::FileSystem& files;
  os::Processes& processes;
  std::string program_folder;  // ends in the separator
  std::ostream& out;
  std::ostream& err;
  bool err_is_terminal = false;
  bool out_is_terminal = false;
  bool names_ignore_case = false;  // Windows names
  int cores = 1;
  std::istream* in = nullptr;  // standard input, read as the PATH "-" or a list
  // Folders (ending in the separator) that a walk never enters unless a
  // PATH names them: /proc/, /sys/ and /dev/ on Linux.
  std::vector<std::string> never_entered;
  // The system's folder watch for --watch; unset or null (with a reason):
  // none can be had.
  std::function<std::unique_ptr<os::FolderWatch>(std::string& reason)> make_watch;
  // Where the default library is looked for after program_folder (ending in
  // the separator): an installed program's data folder; empty: nowhere else.
  std::string installed_data_folder;
};

// 1 takes precedence: something was found. Else 2: something could not be
// checked as asked (a bad option, an unusable library, a PATH, file or
// folder that could not be read). Else 0.
inline constexpr int kExitClean = 0;
inline constexpr int kExitFound = 1;
inline constexpr int kExitFailed = 2;

int Run(const std::vector<std::string>& args, Environment& env);

}  // namespace cli
