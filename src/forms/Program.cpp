#include "forms/Program.h"

#include <exception>

#include "forms/About.h"
#include "forms/Coption.h"
#include "forms/Cprocess.h"
#include "forms/Cupdate.h"
#include "forms/Unit1.h"

namespace forms {

namespace {

// Ends a scan that is still running when it goes out of scope. Declared
// after the windows, it goes first: the scan thread is stopped and waited for
// while every window, and the settings it reads, still exist.
class EndScanBeforeWindowsGo {
 public:
  explicit EndScanBeforeWindowsGo(TMainForm& main) : main_(main) {}
  ~EndScanBeforeWindowsGo() { main_.EndScanForExit(); }
  EndScanBeforeWindowsGo(const EndScanBeforeWindowsGo&) = delete;
  EndScanBeforeWindowsGo& operator=(const EndScanBeforeWindowsGo&) = delete;

 private:
  TMainForm& main_;
};

}  // namespace

int RunProgram(ui::Application& app, os::Services& services) {
  try {
    app.SetTitle(kProgramTitle);
    TMainForm main_form(app, services);
    TAboutForm about_form(app);
    TOptionForm option_form(app, services);
    TUpdateForm update_form(app);
    TProcessForm process_form(app, services);
    main_form.AttachForms(about_form, option_form, option_form.Options, update_form,
                          process_form);
    EndScanBeforeWindowsGo end_scan_first(main_form);
    app.Run();
  } catch (const std::exception& error) {
    app.ShowError(error.what());
  } catch (...) {
    // Not one of ours: shown as an error without a message.
    app.ShowError("");
  }
  return 0;
}

}  // namespace forms
