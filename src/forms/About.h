#pragma once
// TAboutForm: the about box, one banner picture without a frame; a click
// anywhere on it closes it.
#include "ui/Application.h"
#include "ui/Controls.h"
#include "ui/Form.h"

namespace forms {

class TAboutForm : public ui::Form {
 public:
  explicit TAboutForm(ui::Application& app);

  ui::Picture Image1;

  void Image1Click();
};

}  // namespace forms
