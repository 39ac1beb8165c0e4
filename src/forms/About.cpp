#include "forms/About.h"

#include "forms/Artwork.h"

namespace forms {

TAboutForm::TAboutForm(ui::Application& app)
    : ui::Form(app, "AboutForm", "About", 461, 189),
      Image1(this, "Image1", {0, 0, 461, 189}, art::kAboutBanner) {
  // The banner is the whole window: no frame, no caption, no buttons, and
  // so nothing that answers the keyboard.
  SetBorder(ui::BorderStyle::None);
  SetPosition(ui::FormPosition::ScreenCenter);

  Image1.OnClick = [this](ui::Control&) { Image1Click(); };
}

void TAboutForm::Image1Click() { Close(); }

}  // namespace forms
