#include "forms/Program.h"

#include <exception>

#include "forms/About.h"
#include "forms/Coption.h"
#include "forms/Cprocess.h"
#include "forms/Cupdate.h"
#include "forms/Unit1.h"

namespace forms {

namespace {

// The application-wide instances, set for as long as the windows live.
// Declared after the windows, it goes first: a scan still running is ended
// while every window, and the settings it reads, still exist.
struct Instances {
  Instances(TMainForm& main, TAboutForm& about, TOptionForm& option, TUpdateForm& update,
            TProcessForm& process)
      : main_(main) {
    MainForm = &main;
    AboutForm = &about;
    OptionForm = &option;
    UpdateForm = &update;
    ProcessForm = &process;
  }
  ~Instances() {
    main_.EndScanForExit();
    MainForm = nullptr;
    AboutForm = nullptr;
    OptionForm = nullptr;
    UpdateForm = nullptr;
    ProcessForm = nullptr;
  }
  Instances(const Instances&) = delete;
  Instances& operator=(const Instances&) = delete;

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
    Instances instances(main_form, about_form, option_form, update_form, process_form);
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
