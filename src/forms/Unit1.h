#pragma once
// TMainForm: the main window. It owns the hacker library, the scan state,
// the scan thread while one exists, the drive tree and the result list, and
// reaches the program's other windows and the outside programs through its
// menus and tool buttons.
//
// How a scan meets the window: a scan command fills the ScanState and starts
// a TScanThread; the thread reports through three window messages, sent
// synchronously (WMHackerFound, WMKillFailed, WMScanOver) and handled here
// on the GUI thread while the thread waits, and through its progress
// record, which WMScanProgress shows at most ten times a second. The main window
// alone formats its status panels (ShowScanFigures). At most one scan thread exists: a scan command while one still
// exists (running, paused, or ending after Stop) is refused.
#include <memory>
#include <string>

#include "engine/HackerLibrary.h"
#include "forms/Cscanthread.h"
#include "forms/ScanState.h"
#include "os/Services.h"
#include "settings/Options.h"
#include "ui/Application.h"
#include "ui/Controls.h"
#include "ui/Form.h"

namespace forms {

inline constexpr char kProgramTitle[] = "Vekturon 2003 Build 1.2";
inline constexpr char kOpenDialogFilter[] =
    "Program Files|*.exe;*.dll;*.com;*.ocx;*.bat;*.vxd;*.drv;*.scr;*.fon|"
    "Web Files|*.htm;*.html;*.asp;*.aspx;*.js;*.vbs|All Files|*.*";

// GetDriveType's result as text, indexed by it.
extern const char* const DriveTypeName[7];

class TMainForm : public ui::Form {
 public:
  TMainForm(ui::Application& app, os::Services& services);
  // Stops a scan that is still running and waits for it first.
  ~TMainForm() override;

  // The windows created after this one, kept for the whole run. `options` is
  // the settings record, which lives in the options dialog.
  void AttachForms(ui::Form& about, ui::Form& option, settings::Options& options,
                   ui::Form& update, ui::Form& process);

  // Asks a running scan to stop and waits until its thread has ended,
  // handling what it still sends meanwhile; its scan-over then shows nothing.
  // Called once the message loop is over, before any window goes.
  void EndScanForExit();

  // --- Controls -------------------------------------------------------------
  ui::GroupBox GroupBox1;
  // The small pictures lie on the caption picture; made before it, they
  // stand above it (a window's first child is the top one).
  ui::Picture imgMin;
  ui::Picture imgClose;
  ui::Picture Image1;
  ui::CoolBar CoolBar2;
  ui::ToolBar ToolBar1;
  ui::FlatButton btnScan1;
  ui::FlatButton btnTools;
  ui::FlatButton btnHelp;
  ui::ToolBar ToolBar2;
  ui::ToolButton* btnScanFile = nullptr;
  ui::ToolButton* btnScanFolder = nullptr;
  ui::ToolButton* btnScan = nullptr;
  ui::ToolButton* btnStop = nullptr;
  ui::ToolButton* btnUpdate = nullptr;
  ui::ToolButton* btnOption = nullptr;
  ui::ToolButton* btnWebsite = nullptr;
  ui::ToolButton* btnHelp1 = nullptr;
  ui::Label Label1;
  ui::Panel Panel1;
  ui::TreeView TreeView1;
  ui::Splitter Splitter1;
  ui::ListView ListView1;
  ui::StatusBar StatusBar1;

  ui::PopupMenu mnuScan;
  ui::MenuItem* Begin1 = nullptr;
  ui::MenuItem* Pause1 = nullptr;
  ui::MenuItem* Stop1 = nullptr;
  ui::MenuItem* ScanFolder1 = nullptr;
  ui::MenuItem* ScanFile1 = nullptr;
  ui::MenuItem* Exit1 = nullptr;
  ui::PopupMenu mnuTools;
  ui::MenuItem* FireWall1 = nullptr;
  ui::MenuItem* Update1 = nullptr;
  ui::MenuItem* P1 = nullptr;
  ui::MenuItem* Option1 = nullptr;
  ui::PopupMenu mnuHelp;
  ui::MenuItem* HelpTopic1 = nullptr;
  ui::MenuItem* Website1 = nullptr;
  ui::MenuItem* About1 = nullptr;

  // --- Members --------------------------------------------------------------
  engine::HackerLibrary HackerLibrary;
  ScanState Scan;
  // The thread of the running or the last scan; released when the next scan
  // starts or the program ends.
  std::unique_ptr<TScanThread> ScanThread;
  ui::TreeNode* MyComputer = nullptr;

  // True while a scan thread exists that has not ended.
  bool ScanThreadAlive() const { return ScanThread && !ScanThread->Finished(); }

  // --- Start-up and frame ---------------------------------------------------
  void FormCreate();
  void FormShow();
  void FormMouseDown(ui::MouseButton button);
  void Image1MouseDown(ui::MouseButton button);
  void imgMinClick();
  void imgCloseClick();

  // --- Drive tree -----------------------------------------------------------
  void BuildDriveTree();
  std::string ReadVolumeLabel(const std::string& root);
  bool IsDriveTicked(const ui::TreeNode* node) const;
  void SetDriveTicked(ui::TreeNode* node, bool ticked);
  void CollectTickedDrives();
  void TreeView1MouseDown();

  // --- Result list, process sweep -------------------------------------------
  void AddResultRow(const std::string& program, const std::string& file,
                    const std::string& state);
  void SweepProcesses();

  // --- Scan control ---------------------------------------------------------
  void btnScanClick();
  void Begin1Click();
  void btnScanFileClick();
  void ScanFile1Click();
  void btnScanFolderClick();
  void ScanFolder1Click();
  void StartScan(ScanKind kind);
  void Pause1Click();
  void btnStopClick();
  void Stop1Click();
  void WMHackerFound(std::intptr_t entry_index);
  void WMKillFailed(std::intptr_t entry_index);
  void WMScanOver();
  void WMScanProgress();
  void ShowScanFigures(const ScanFigures& figures);

  // --- Scan log and after-scan action ---------------------------------------
  void WriteScanLog();
  void RunAfterScanAction();
  bool IsWindowsNT();
  bool ExitWindowsWithPrivilege(bool reboot);
  void ExitWindowsPlain(bool reboot);

  // --- Menus and outside commands -------------------------------------------
  void btnScan1Click();
  void btnToolsClick();
  void btnHelpClick();
  void FireWall1Click();
  void Update1Click();
  void btnUpdateClick();
  void P1Click();
  void Option1Click();
  void btnOptionClick();
  void HelpTopic1Click();
  void btnHelp1Click();
  void Website1Click();
  void btnWebsiteClick();
  void About1Click();
  void Exit1Click();

  // The maker's home page, opened by the website commands.
  static const char* WebsiteAddress();

 private:
  void BuildControls();
  void BuildMenus();
  void PopupUnder(ui::PopupMenu& menu, ui::Control& button);
  void SetScanningControls();
  void SetIdleControls();
  void PlayAlertSound();
  // Tells the program to end. Never waits for the scan thread: it may be
  // called inside the thread's own scan-over message.
  void EndProgram();

  os::Services& services_;
  ui::Form* about_form_ = nullptr;
  ui::Form* option_form_ = nullptr;
  ui::Form* update_form_ = nullptr;
  ui::Form* process_form_ = nullptr;
  settings::Options* options_ = nullptr;
  bool ending_ = false;
};

}  // namespace forms
