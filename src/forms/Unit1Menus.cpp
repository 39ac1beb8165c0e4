// The main window's popup menus, the tool buttons that lead to the other
// windows, and the commands that hand a file or an address to the system.
#include "forms/Artwork.h"
#include "forms/Unit1.h"

namespace forms {

namespace {

// Pictures of the menu strip.
constexpr int kMenuBegin = 0;
constexpr int kMenuStop = 1;
constexpr int kMenuScanFolder = 2;
constexpr int kMenuScanFile = 3;
constexpr int kMenuFirewall = 4;
constexpr int kMenuUpdate = 5;
constexpr int kMenuOption = 6;
constexpr int kMenuHelp = 7;
constexpr int kMenuWebsite = 8;
constexpr int kNoPicture = -1;

}  // namespace

const char* TMainForm::WebsiteAddress() { return "http://www.vekturon.example/"; }

void TMainForm::BuildMenus() {
  // One 16 by 16 image list serves all three popup menus; each menu receives it through SetImages
  // before its items are added, and the kMenu constants above are indexes into it.
  const ui::ImageList pictures{art::kMenu16, 16, 16, art::kMenu16Count};

  mnuScan.SetImages(pictures);

  // Add returns a reference to the new item, whose address is kept in a member so that the scan
  // code can later enable, disable or recaption it.
  Begin1 = &mnuScan.Add("Begin1", "&Begin", kMenuBegin);
  // Each handler captures this, so the menus must not fire after the form is gone.
  Begin1->OnClick = [this] { Begin1Click(); };

  Pause1 = &mnuScan.Add("Pause1", "&Pause", kNoPicture);
  // Pause and Stop start disabled, matching the idle state that SetIdleControls restores after
  // every scan.
  mnuScan.SetItemEnabled(*Pause1, false);
  Pause1->OnClick = [this] { Pause1Click(); };

  Stop1 = &mnuScan.Add("Stop1", "S&top", kMenuStop);
  mnuScan.SetItemEnabled(*Stop1, false);
  Stop1->OnClick = [this] { Stop1Click(); };

  mnuScan.AddSeparator();

  ScanFolder1 = &mnuScan.Add("ScanFolder1", "Scan &Folder...", kMenuScanFolder);
  ScanFolder1->OnClick = [this] { ScanFolder1Click(); };

  ScanFile1 = &mnuScan.Add("ScanFile1", "&Scan File...", kMenuScanFile);
  ScanFile1->OnClick = [this] { ScanFile1Click(); };

  mnuScan.AddSeparator();

  // kNoPicture (-1) leaves an item without an image, as for Pause, Exit, Process Manager Pro and
  // About.
  Exit1 = &mnuScan.Add("Exit1", "E&xit", kNoPicture);
  Exit1->OnClick = [this] { Exit1Click(); };

  mnuTools.SetImages(pictures);

  FireWall1 = &mnuTools.Add("FireWall1", "&Firewall...", kMenuFirewall);
  FireWall1->OnClick = [this] { FireWall1Click(); };

  Update1 = &mnuTools.Add("Update1", "&Update...", kMenuUpdate);
  Update1->OnClick = [this] { Update1Click(); };

  mnuTools.AddSeparator();

  P1 = &mnuTools.Add("P1", "Process &Manager Pro", kNoPicture);
  P1->OnClick = [this] { P1Click(); };

  mnuTools.AddSeparator();

  Option1 = &mnuTools.Add("Option1", "&Option...", kMenuOption);
  Option1->OnClick = [this] { Option1Click(); };

  mnuHelp.SetImages(pictures);

  HelpTopic1 = &mnuHelp.Add("HelpTopic1", "&Help", kMenuHelp);
  HelpTopic1->OnClick = [this] { HelpTopic1Click(); };

  mnuHelp.AddSeparator();

  Website1 = &mnuHelp.Add("Website1", "Our &Website...", kMenuWebsite);
  Website1->OnClick = [this] { Website1Click(); };

  About1 = &mnuHelp.Add("About1", "&About...", kNoPicture);
  About1->OnClick = [this] { About1Click(); };
}

// The menu's top-left corner goes to the button's bottom-left corner.
void TMainForm::PopupUnder(ui::PopupMenu& menu, ui::Control& button) {
  // Point (0, height) in the button's own coordinates is its bottom-left corner; for a button 24
  // high that is (0, 24). It is converted to screen coordinates before Popup places the menu
  // there.
  ui::Point corner = App().ClientToScreen(button, {0, button.Bounds().height});
  App().Popup(menu, corner);
}

void TMainForm::btnScan1Click() { PopupUnder(mnuScan, btnScan1); }
void TMainForm::btnToolsClick() { PopupUnder(mnuTools, btnTools); }
void TMainForm::btnHelpClick() { PopupUnder(mnuHelp, btnHelp); }

// The firewall is a separate file in the program's folder, handed to the shell to open.
void TMainForm::FireWall1Click() { services_.shell.Open(services_.ProgramFile("Firewall.exe")); }

// A menu item and its tool button share one handler, so both paths behave alike.
void TMainForm::Update1Click() { btnUpdateClick(); }

void TMainForm::btnUpdateClick() {
  // A child form that was never made leaves the command doing nothing rather than dereferencing
  // null.
  if (update_form_) update_form_->ShowModal();
}

void TMainForm::P1Click() {
  if (process_form_) process_form_->ShowModal();
}

void TMainForm::Option1Click() {
  if (option_form_) option_form_->ShowModal();
}

void TMainForm::btnOptionClick() { Option1Click(); }

void TMainForm::HelpTopic1Click() { btnHelp1Click(); }

void TMainForm::btnHelp1Click() { services_.shell.Open(services_.ProgramFile("Help.chm")); }

void TMainForm::Website1Click() { btnWebsiteClick(); }

void TMainForm::btnWebsiteClick() { services_.shell.Open(WebsiteAddress()); }

void TMainForm::About1Click() {
  if (about_form_) about_form_->ShowModal();
}

// The same ending that the after-scan exit action uses.
void TMainForm::Exit1Click() { EndProgram(); }

}  // namespace forms
