#pragma once
// TProcessForm: lists the running processes with their descriptions from
// Process.ini and terminates the one the user selects.
#include <string>

#include "os/Services.h"
#include "ui/Application.h"
#include "ui/Controls.h"
#include "ui/Form.h"

namespace forms {

class TProcessForm : public ui::Form {
 public:
  TProcessForm(ui::Application& app, os::Services& services);

  ui::ListView processListView;
  ui::FlatButton btnRefurbish;
  ui::PushButton btnKillProcess;
  ui::Bevel Bevel1;
  ui::PushButton Button1;

  void FormShow();
  void btnRefurbishClick();
  void processListViewClick();
  void btnKillProcessClick();
  void Button1Click();

  // The description Process.ini gives `image_name`, or "Unknown". The file
  // is read afresh on every call, so edits show at the next refresh.
  std::string ReadProcessDescription(const std::string& image_name);

 private:
  os::Services& services_;
};

}  // namespace forms
