#pragma once
// The program's start-up: the windows in their order, then the message loop.
#include "os/Services.h"
#include "ui/Application.h"

namespace forms {

// Titles the application, creates the main window (whose creation handler
// builds the drive tree, loads the library and sweeps the processes), then
// the about box, the options dialog, the update wizard and the process
// manager without showing them, and runs the message loop. An error that
// escapes is shown in the standard error box. Always returns 0.
int RunProgram(ui::Application& app, os::Services& services);

}  // namespace forms
