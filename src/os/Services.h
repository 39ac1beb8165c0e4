#pragma once
// Everything the program asks of the operating system, in one place that the
// windows are given. main() binds the real services; tests bind fakes.
#include <string>

#include "os/Clock.h"
#include "os/Drives.h"
#include "os/FileSystem.h"
#include "os/IniFile.h"
#include "os/Power.h"
#include "os/Processes.h"
#include "os/Registry.h"
#include "os/Shell.h"
#include "os/TaskScheduler.h"

namespace os {

struct Services {
  FileSystem& files;
  IniFiles& ini;
  Processes& processes;
  Drives& drives;
  Shell& shell;
  RunKey& run_key;
  TaskScheduler& scheduler;
  Clock& clock;
  Power& power;
  // The executable's folder, ending in the separator; every data file lies
  // there.
  std::string program_folder;

  std::string ProgramFile(const std::string& file_name) const { return program_folder + file_name; }
};

}  // namespace os
