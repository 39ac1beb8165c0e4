// The main window: its controls, start-up, the frame and the drive tree.
// Scan control and the after-scan steps are in Unit1Scan.cpp, the menus and
// outside commands in Unit1Menus.cpp.
#include "forms/Unit1.h"

#include "engine/ProcessSweep.h"
#include "forms/Artwork.h"

namespace forms {

namespace {

// Every control stands in GroupBox1, which sits 7 pixels above the client
// area to hide its top edge; places are given in client coordinates.
constexpr int kGroupTop = -7;
// Subtracting kGroupTop (-7) adds 7 to y. For example, InGroup(547, 5, 19, 18) puts imgMin at y 12
// inside GroupBox1, which is 5 pixels below the top of the client area.
ui::Rect InGroup(int x, int y, int width, int height) {
  return {x, y - kGroupTop, width, height};
}

// Indexes into art::kDrives16, the tree's image list. BuildDriveTree uses them as each node's
// picture.
constexpr int kDrivePictureComputer = 0;
constexpr int kDrivePictureDisk = 1;
constexpr int kDrivePictureCdRom = 2;
constexpr int kDrivePictureFloppy = 3;
constexpr int kDrivePictureRamDisk = 4;

constexpr char kLibraryFailText[] = "Load VKT.dat file fail!";
constexpr char kLibraryFailTitle[] = "Error";

}  // namespace

// The index is the drive type number. BuildDriveTree turns a number outside 0..6 into an empty
// name, which then matches no case, so that drive is skipped.
const char* const DriveTypeName[7] = {"Unknown",      "Invalid directory", "Removable disk",
                                      "Fixed disk",   "Network disk",      "CD ROM",
                                      "RAM disk"};

// GroupBox1 starts 7 pixels above the client area and is 445 tall, so its bottom edge lands at
// 438, the form's height. Controls are built in member order, which keeps imgMin and imgClose
// above Image1.
TMainForm::TMainForm(ui::Application& app, os::Services& services)
    : ui::Form(app, "MainForm", kProgramTitle, 593, 438),
      GroupBox1(this, "GroupBox1", {0, kGroupTop, 593, 445}),
      imgMin(&GroupBox1, "imgMin", InGroup(547, 5, 19, 18), art::kMinimize),
      imgClose(&GroupBox1, "imgClose", InGroup(567, 4, 19, 18), art::kClose),
      Image1(&GroupBox1, "Image1", InGroup(0, 0, 593, 39), art::kCaption),
      CoolBar2(&GroupBox1, "CoolBar2", InGroup(1, 41, 593, 71)),
      ToolBar1(&CoolBar2, "ToolBar1", {0, 0, 589, 25}),
      btnScan1(&ToolBar1, "btnScan1", {0, 0, 55, 23}),
      btnTools(&ToolBar1, "btnTools", {55, 0, 55, 23}),
      btnHelp(&ToolBar1, "btnHelp", {110, 0, 55, 23}),
      ToolBar2(&CoolBar2, "ToolBar2", {0, 27, 589, 44}),
      // No size: the label takes the size of its text.
      Label1(&CoolBar2, "Label1", {466, 8, 0, 0}),
      Panel1(&GroupBox1, "Panel1", InGroup(1, 111, 592, 327)),
      TreeView1(&Panel1, "TreeView1", {1, 1, 144, 306}),
      Splitter1(&Panel1, "Splitter1", {145, 1, 3, 306}),
      ListView1(&Panel1, "ListView1", {148, 1, 443, 306},
                {{"Hacker Program", 100}, {"Filename", 200}, {"State", 50}}),
      StatusBar1(&Panel1, "StatusBar1", {1, 307, 590, 19},
                 {{"Files : 0", 100}, {"Found : 0", 100}, {"Path : ", 200}}),
      mnuScan(*this, "mnuScan"),
      mnuTools(*this, "mnuTools"),
      mnuHelp(*this, "mnuHelp"),
      services_(services) {
  // FormCreate runs last because it fills TreeView1 and the result list, and these must already
  // have their settings and handlers.
  BuildControls();
  BuildMenus();
  // Controls and members are complete here, as the creation handler needs.
  FormCreate();
}

// RunProgram's guard has already called EndScanForExit. Calling it again finds ScanThread empty,
// so reset does nothing and only ending_ is set.
TMainForm::~TMainForm() { EndScanForExit(); }

void TMainForm::BuildControls() {
  SetBorder(ui::BorderStyle::Line);
  SetPosition(ui::FormPosition::ScreenCenter);
  OnShow = [this](ui::Form&) { FormShow(); };
  OnMouseDown = [this](ui::Control&, ui::MouseButton button, int, int) { FormMouseDown(button); };
  // The thread passes the library entry index in the second message parameter. The first parameter
  // is ignored by all four handlers.
  HandleMessage(WM_HACKER_FOUND, [this](std::uintptr_t, std::intptr_t i) { WMHackerFound(i); });
  HandleMessage(WM_KILL_FAILED, [this](std::uintptr_t, std::intptr_t i) { WMKillFailed(i); });
  HandleMessage(WM_SCAN_OVER, [this](std::uintptr_t, std::intptr_t) { WMScanOver(); });
  HandleMessage(WM_SCAN_PROGRESS, [this](std::uintptr_t, std::intptr_t) { WMScanProgress(); });

  GroupBox1.flat = true;

  Image1.OnMouseDown = [this](ui::Control&, ui::MouseButton button, int, int) {
    Image1MouseDown(button);
  };

  imgMin.SetHint("Minimize");
  imgMin.OnClick = [this](ui::Control&) { imgMinClick(); };

  imgClose.SetHint("Close");
  imgClose.OnClick = [this](ui::Control&) { imgCloseClick(); };

  CoolBar2.band_width = 589;
  CoolBar2.min_band_height = 40;

  ToolBar1.button_height = 23;
  ToolBar1.button_width = 55;
  ToolBar1.flat = true;

  btnScan1.SetCaption("&Scan");
  btnScan1.OnClick = [this](ui::Control&) { btnScan1Click(); };

  btnTools.SetCaption("&Tools");
  btnTools.OnClick = [this](ui::Control&) { btnToolsClick(); };

  btnHelp.SetCaption("&Help");
  btnHelp.OnClick = [this](ui::Control&) { btnHelpClick(); };

  ToolBar2.flat = true;
  ToolBar2.button_width = 39;
  ToolBar2.button_height = 38;
  // Each AddButton call below gives an index into this 32x32 image list: 0 through 7, in the order
  // the buttons appear.
  ToolBar2.SetImages({art::kTools32, 32, 32, art::kTools32Count});

  btnScanFile = &ToolBar2.AddButton("btnScanFile", 0, "Scan Files");
  btnScanFile->OnClick = [this](ui::Control&) { btnScanFileClick(); };

  btnScanFolder = &ToolBar2.AddButton("btnScanFolder", 1, "Scan Folder");
  btnScanFolder->OnClick = [this](ui::Control&) { btnScanFolderClick(); };

  ToolBar2.AddSeparator();

  btnScan = &ToolBar2.AddButton("btnScan", 2, "Begin Scan");
  btnScan->OnClick = [this](ui::Control&) { btnScanClick(); };

  btnStop = &ToolBar2.AddButton("btnStop", 3, "Stop");
  // Disabled at creation, because no scan exists yet to stop.
  btnStop->SetEnabled(false);
  btnStop->OnClick = [this](ui::Control&) { btnStopClick(); };

  ToolBar2.AddSeparator();

  btnUpdate = &ToolBar2.AddButton("btnUpdate", 4, "Online Update");
  btnUpdate->OnClick = [this](ui::Control&) { btnUpdateClick(); };

  btnOption = &ToolBar2.AddButton("btnOption", 5, "Option");
  btnOption->OnClick = [this](ui::Control&) { btnOptionClick(); };

  ToolBar2.AddSeparator();

  btnWebsite = &ToolBar2.AddButton("btnWebsite", 6, "Our Website");
  btnWebsite->OnClick = [this](ui::Control&) { btnWebsiteClick(); };

  btnHelp1 = &ToolBar2.AddButton("btnHelp1", 7, "Help");
  btnHelp1->OnClick = [this](ui::Control&) { btnHelp1Click(); };

  Label1.SetCaption("Hacker Lib : 06/05/2003");

  TreeView1.SetImages({art::kDrives16, 16, 16, art::kDrives16Count});
  TreeView1.indent = 35;
  TreeView1.show_root_lines = false;
  // Drive captions can be edited by the user. This is why CollectTickedDrives checks each caption
  // for a usable colon.
  TreeView1.label_editing = true;
  TreeView1.OnMouseDown = [this](ui::Control&, ui::MouseButton, int, int) {
    TreeView1MouseDown();
  };
}

// ---- Start-up and frame ------------------------------------------------------

void TMainForm::FormCreate() {
  // Before any node exists, so that every node gets its box.
  TreeView1.SetCheckBoxes(true);
  BuildDriveTree();
  TreeView1.FullExpand();

  // On a load failure, Abort ends the program. Retry shows the box once more and then ends the
  // program. Ignore carries on with the library as it stands.
  if (!engine::LoadHackerLibrary(HackerLibrary, services_.files, services_.program_folder)) {
    const unsigned type = ui::kMbAbortRetryIgnore | ui::kMbIconHand;
    int answer = App().ShowMessageBox(kLibraryFailText, kLibraryFailTitle, type);
    if (answer == ui::kIdRetry) {
      // The library is not read again: the second answer ends the program
      // whatever it is.
      App().ShowMessageBox(kLibraryFailText, kLibraryFailTitle, type);
      // EndProgram only asks the application to stop. FormCreate still goes on to SweepProcesses
      // before returning.
      EndProgram();
    } else if (answer == ui::kIdAbort) {
      EndProgram();
    }
  }

  // Whatever the answer was: with the empty library it does nothing.
  SweepProcesses();
}

void TMainForm::FormShow() {
  // options_ stays null until AttachForms has run, so a showing before that loads nothing.
  if (!options_) return;
  try {
    // The options are re-read from Option.ini every time the window is shown. Only settings::Error
    // is caught here; any other exception goes on to RunProgram's handler.
    settings::LoadOptions(*options_, services_.ini, services_.ProgramFile("Option.ini"));
  } catch (const settings::Error& error) {
    App().ShowError(error.what());
  }
}

void TMainForm::AttachForms(ui::Form& about, ui::Form& option, settings::Options& options,
                            ui::Form& update, ui::Form& process) {
  about_form_ = &about;
  option_form_ = &option;
  options_ = &options;
  update_form_ = &update;
  process_form_ = &process;
}

// A left press on the bare form starts a window drag. This stands in for the caption bar, since
// the form is drawn with a line border.
void TMainForm::FormMouseDown(ui::MouseButton button) {
  if (button != ui::MouseButton::Left) return;
  App().DragWindow(*this);
}

void TMainForm::Image1MouseDown(ui::MouseButton button) {
  if (button != ui::MouseButton::Left) return;
  App().DragWindow(*this);
}

void TMainForm::imgMinClick() { App().Minimize(*this); }

void TMainForm::imgCloseClick() { EndProgram(); }

// ending_ is set before the thread is told to terminate. Nothing here waits for the thread; the
// join happens later, in EndScanForExit.
void TMainForm::EndProgram() {
  ending_ = true;
  if (ScanThread) ScanThread->Terminate();
  App().Terminate();
}

void TMainForm::EndScanForExit() {
  ending_ = true;
  // The destructor of the thread object stops it, handles what it still
  // sends and joins it.
  ScanThread.reset();
}

// ---- Drive tree --------------------------------------------------------------

void TMainForm::BuildDriveTree() {
  // The root node is given no check box. It only holds the drives, and CollectTickedDrives reads
  // just its children.
  MyComputer = TreeView1.AddChild(nullptr, "My Computer");
  TreeView1.SetNodeImages(MyComputer, kDrivePictureComputer, kDrivePictureComputer);
  TreeView1.SetStateImage(MyComputer, ui::kNoCheckBox);

  // An empty root string stops the walk. Roots after it are not looked at.
  for (const std::string& root : services_.drives.LogicalDriveRoots()) {
    if (root.empty()) break;
    int type = services_.drives.Type(root);
    const std::string type_name =
        type >= 0 && type < static_cast<int>(std::size(DriveTypeName)) ? DriveTypeName[type] : "";
    // The drive is the root without its last character, so "C:\" becomes "C:".
    const std::string drive = root.substr(0, root.size() - 1);

    std::string caption;
    int picture = 0;
    if (type_name == "Fixed disk" || type_name == "Network disk") {
      // A volume label "SYSTEM" on root "C:\" gives the caption "SYSTEM (C:)". Network drives get
      // their label in the same way as fixed ones.
      caption = ReadVolumeLabel(root) + " (" + drive + ")";
      picture = kDrivePictureDisk;
    } else if (type_name == "CD ROM") {
      caption = "CD-ROM (" + drive + ")";
      picture = kDrivePictureCdRom;
    } else if (type_name == "Removable disk") {
      caption = "Floppy Driver (" + drive + ")";
      picture = kDrivePictureFloppy;
    } else if (type_name == "RAM disk") {
      caption = "RAM disk (" + drive + ")";
      picture = kDrivePictureRamDisk;
    } else {
      continue;
    }

    ui::TreeNode* node = TreeView1.AddChild(MyComputer, caption);
    TreeView1.SetNodeImages(node, picture, picture);
    TreeView1.SetStateImage(node, picture);
    // Every drive that is listed starts out ticked.
    SetDriveTicked(node, true);
  }
}

std::string TMainForm::ReadVolumeLabel(const std::string& root) {
  return services_.drives.VolumeLabel(root);
}

bool TMainForm::IsDriveTicked(const ui::TreeNode* node) const {
  // Any state other than kUnchecked counts as ticked, including a state that is still a picture
  // index.
  return node->state_image != ui::kUnchecked;
}

void TMainForm::SetDriveTicked(ui::TreeNode* node, bool ticked) {
  TreeView1.SetStateImage(node, ticked ? ui::kChecked : ui::kUnchecked);
}

void TMainForm::CollectTickedDrives() {
  // The ticks as the tree shows them, also those another program set.
  TreeView1.TakeShownState();
  // All slots are cleared first, so drives left over from an earlier scan cannot stay in the list.
  Scan.TickedDriveCount = 0;
  for (int slot = 1; slot <= kDriveSlots; ++slot) Scan.DriveRoots[slot].clear();

  if (MyComputer) {
    for (const auto& child : MyComputer->children) {
      if (!IsDriveTicked(child.get())) continue;
      // Past the last slot the further drives are left out.
      if (Scan.TickedDriveCount >= kDriveSlots) break;
      // A caption the user edited may have lost its colon, or start with
      // it: such a node names no drive.
      const std::string& caption = child->caption;
      // The drive is the one character before the first colon, plus the colon. In "SYSTEM (C:)"
      // the colon is at 9, so substr(8, 2) gives "C:". A caption such as "a:b (C:)" would yield
      // "a:".
      std::size_t colon = caption.find(':');
      if (colon == std::string::npos || colon == 0) continue;
      ++Scan.TickedDriveCount;
      Scan.DriveRoots[Scan.TickedDriveCount] = caption.substr(colon - 1, 2);
    }
  }

  // Straight insertion over all 20 slots: the empty slots come first, the
  // drives after them in ascending order. std::string compares bytes as
  // unsigned values, a prefix first.
  for (int i = 2; i <= kDriveSlots; ++i) {
    // For example, if slots 1 and 2 hold "D:" and "C:" and slots 3 to 20 are empty, the result is
    // 18 empty slots, then "C:" in 19 and "D:" in 20. TickedDriveCount stays at 2.
    std::string text = std::move(Scan.DriveRoots[i]);
    int j = i - 1;
    while (j >= 1 && Scan.DriveRoots[j] > text) {
      Scan.DriveRoots[j + 1] = std::move(Scan.DriveRoots[j]);
      --j;
    }
    Scan.DriveRoots[j + 1] = std::move(text);
  }
}

// A press anywhere in the tree while a node is selected calls EndEdit(true) on the tree before the
// press is handled any further.
void TMainForm::TreeView1MouseDown() {
  if (TreeView1.Selected()) TreeView1.EndEdit(true);
}

// ---- Result list, process sweep ------------------------------------------------

void TMainForm::AddResultRow(const std::string& program, const std::string& file,
                             const std::string& state) {
  // The three strings fill the columns Hacker Program, Filename and State, in that order.
  ListView1.AddRow({program, file, state});
}

// Each running process that engine::SweepProcesses matches against the library is reported through
// the first callback and becomes a result row. The second callback plays the alert sound.
void TMainForm::SweepProcesses() {
  engine::SweepProcesses(
      HackerLibrary, services_.processes,
      [this](const std::string& name, const std::string& image, const std::string& state) {
        AddResultRow(name, image, state);
      },
      [this] { PlayAlertSound(); });
}

// The sound file is looked up in the program's own folder.
void TMainForm::PlayAlertSound() { services_.shell.PlaySoundFile(services_.ProgramFile("beep.wav")); }

}  // namespace forms
