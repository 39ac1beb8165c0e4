// vkt-scan on Linux: a Windows disk scanned from a rescue system, or any tree.
#include <unistd.h>

#include <iostream>
#include <thread>

#include "cli/Run.h"
#include "os/FolderWatch.h"
#include "os/ProgramFolder.h"
#include "os/posix/PosixFileSystem.h"
#include "os/posix/PosixProcesses.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  os::PosixFileSystem files;
  os::PosixProcesses processes;
  cli::Environment env{files, processes, os::ProgramFolder(), std::cout, std::cerr};
  env.err_is_terminal = ::isatty(STDERR_FILENO) == 1;
  env.out_is_terminal = ::isatty(STDOUT_FILENO) == 1;
  env.cores = static_cast<int>(std::thread::hardware_concurrency());
  env.in = &std::cin;
  env.installed_data_folder = os::InstalledDataFolder();
  // The kernel's views of processes, devices and itself: no files to check,
  // and reading some of them blocks or never ends.
  env.never_entered = {"/proc/", "/sys/", "/dev/"};
  // Ctrl+C and SIGTERM end a watch with its summary, not the program.
  env.make_watch = [](std::string& reason) {
    std::unique_ptr<os::FolderWatch> watch = os::MakeFolderWatch(reason);
    if (watch) watch->StopOnInterrupt();
    return watch;
  };
  const int code = cli::Run(std::vector<std::string>(argv + 1, argv + argc), env);
  std::cout.flush();
  return code;
}
