// The program's entry point: the real OS services and the Win32 windows,
// handed to the start-up order.
#include <windows.h>

#include "forms/Program.h"
#include "os/ProgramFolder.h"
#include "os/Services.h"
#include "os/win32/Win32Clock.h"
#include "os/win32/Win32Drives.h"
#include "os/win32/Win32FileSystem.h"
#include "os/win32/Win32IniFile.h"
#include "os/win32/Win32Power.h"
#include "os/win32/Win32Processes.h"
#include "os/win32/Win32RunKey.h"
#include "os/win32/Win32Shell.h"
#include "os/win32/Win32TaskScheduler.h"
#include "ui/win32/Win32Application.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // An empty card reader or disc drive is an empty drive to the scan, not a
  // "No Disk" box that holds the scan thread (and exit) until answered. The
  // bits already set stay set.
  SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  // The program takes no arguments and ends with 0 on every path, also when
  // something escapes that start-up could not show.
  try {
    os::Win32FileSystem files;
    os::Win32IniFiles ini;
    os::Win32Processes processes;
    os::Win32Drives drives;
    os::Win32Shell shell;
    os::Win32RunKey run_key;
    os::Win32TaskScheduler scheduler;
    os::Win32Clock clock;
    os::Win32Power power;
    os::Services services{files, ini,       processes, drives, shell,
                          run_key, scheduler, clock,   power,  os::ProgramFolder()};
    ui::Win32Application app(instance);
    forms::RunProgram(app, services);
  } catch (...) {
    // Nothing is left to show it with; the debugger's output still hears of it.
    OutputDebugStringW(L"Vekturon: error escaped start-up\n");
  }
  return 0;
}
