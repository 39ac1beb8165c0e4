// vkt-scan.exe: the console scanner on Windows. The arguments are taken
// wide and turned into UTF-8, so any file name the disk holds can be named.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <iostream>
#include <thread>

#include "cli/Run.h"
#include "os/FolderWatch.h"
#include "os/ProgramFolder.h"
#include "os/win32/WideText.h"
#include "os/win32/Win32FileSystem.h"
#include "os/win32/Win32Processes.h"

int wmain(int argc, wchar_t** argv) {
  // Standard input is checked as bytes: text mode would drop carriage
  // returns and stop at the first 0x1A.
  _setmode(_fileno(stdin), _O_BINARY);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(os::win32::FromWide(std::wstring(argv[i])));
  os::Win32FileSystem files;
  os::Win32Processes processes;
  cli::Environment env{files, processes, os::ProgramFolder(), std::cout, std::cerr};
  env.err_is_terminal = _isatty(_fileno(stderr)) != 0;
  env.out_is_terminal = _isatty(_fileno(stdout)) != 0;
  env.names_ignore_case = true;
  env.cores = static_cast<int>(std::thread::hardware_concurrency());
  env.in = &std::cin;
  // Ctrl+C, Ctrl+Break and a closed console end a watch with its summary.
  env.make_watch = [](std::string& reason) {
    std::unique_ptr<os::FolderWatch> watch = os::MakeFolderWatch(reason);
    if (watch) watch->StopOnInterrupt();
    return watch;
  };
  const int code = cli::Run(args, env);
  std::cout.flush();
  return code;
}
