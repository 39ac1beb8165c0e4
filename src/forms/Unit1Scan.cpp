// The main window's side of a scan: the scan commands, pause and stop, the
// scan thread's messages, the summary, the scan log and the after-scan
// action.
#include <string>

#include "forms/Unit1.h"
#include "os/Power.h"

namespace forms {

namespace {

constexpr int kFilesPanel = 0;
constexpr int kFoundPanel = 1;
constexpr int kPathPanel = 2;

std::string FilesText(std::int32_t files) { return "Files : " + std::to_string(files); }
std::string FoundText(std::int32_t hits) { return "Found : " + std::to_string(hits); }

constexpr char kPauseCaption[] = "&Pause";
constexpr char kContinueCaption[] = "&Continue";

constexpr std::int16_t kAfterScanExit = 2;
constexpr std::int16_t kAfterScanReboot = 3;
constexpr std::int16_t kAfterScanShutdown = 4;

}  // namespace

// ---- Scan commands -----------------------------------------------------------
//
// Each command refuses to do anything while a scan thread still exists: the
// thread reads the targets and writes the counters without a lock, so a
// second scan must not touch them until the first has ended.

void TMainForm::btnScanClick() {
  if (ScanThreadAlive()) return;
  CollectTickedDrives();
  if (Scan.TickedDriveCount == 0) {
    App().ShowMessageBox("Please select hard with you want to scan!", "Message",
                     ui::kMbIconInformation);
    return;
  }
  StartScan(kScanDrives);
}

void TMainForm::Begin1Click() { btnScanClick(); }

void TMainForm::btnScanFileClick() {
  if (ScanThreadAlive()) return;
  std::optional<std::string> chosen = App().OpenFileDialog(kOpenDialogFilter);
  if (!chosen || chosen->empty()) return;
  // The dialog has no owner, so a scan may have been started meanwhile.
  if (ScanThreadAlive()) return;
  Scan.TargetFile = *chosen;
  StartScan(kScanFile);
}

void TMainForm::ScanFile1Click() { btnScanFileClick(); }

void TMainForm::btnScanFolderClick() {
  if (ScanThreadAlive()) return;
  std::string folder = App().BrowseForFolder(*this, "Please Select a Folder to Scan");
  if (folder.empty() || ScanThreadAlive()) return;
  Scan.FolderPath = folder;
  StartScan(kScanFolder);
}

void TMainForm::ScanFolder1Click() { btnScanFolderClick(); }

void TMainForm::StartScan(ScanKind kind) {
  if (ScanThreadAlive() || ending_ || !options_) return;
  // The ended thread of the previous scan goes now.
  ScanThread.reset();

  CollectTickedDrives();
  ListView1.Clear();
  Scan.FilesScanned = 0;
  Scan.HitsFound = 0;
  Scan.Progress.Reset();
  StatusBar1.SetPanelText(kFilesPanel, FilesText(0));
  StatusBar1.SetPanelText(kFoundPanel, FoundText(0));
  SetScanningControls();
  Scan.Kind = kind;
  // Its rows stand first in the emptied list, before the scan's hits.
  SweepProcesses();

  ScanThread = std::make_unique<TScanThread>(TScanThread::Context{
      Scan, HackerLibrary, *options_, services_.files, App(), *this});
  ScanThread->Start();
}

void TMainForm::Pause1Click() {
  if (!ScanThread) return;
  if (Pause1->Caption() == kPauseCaption) {
    mnuScan.SetItemCaption(*Pause1, kContinueCaption);
    mnuScan.SetItemEnabled(*Stop1, true);
    ScanThread->Pause();
  } else {
    mnuScan.SetItemCaption(*Pause1, kPauseCaption);
    mnuScan.SetItemEnabled(*Stop1, true);
    ScanThread->Continue();
  }
}

void TMainForm::btnStopClick() {
  SetIdleControls();
  // Not waited for: the thread ends at its next check and its scan-over
  // message then closes the scan as a finished one.
  if (ScanThread) ScanThread->Terminate();
}

void TMainForm::Stop1Click() { btnStopClick(); }

void TMainForm::SetScanningControls() {
  btnScan->SetEnabled(false);
  btnStop->SetEnabled(true);
  mnuScan.SetItemEnabled(*Pause1, true);
  mnuScan.SetItemEnabled(*Begin1, false);
  mnuScan.SetItemEnabled(*Stop1, true);
}

void TMainForm::SetIdleControls() {
  btnScan->SetEnabled(true);
  btnStop->SetEnabled(false);
  mnuScan.SetItemEnabled(*Pause1, false);
  mnuScan.SetItemEnabled(*Begin1, true);
  mnuScan.SetItemEnabled(*Stop1, false);
  // A one-file scan is not held by a pause and may end while the item
  // reads "&Continue"; the next scan must start with "&Pause".
  mnuScan.SetItemCaption(*Pause1, kPauseCaption);
}

// ---- The scan thread's messages --------------------------------------------------

// Only the scan thread, while it waits for the handler, may have these
// handled: a stray or forged message at another time would list a row that
// no scan found, or end a scan that never ran with a log record and the
// after-scan action (which may shut the computer down).

void TMainForm::WMHackerFound(std::intptr_t entry_index) {
  if (!ScanThreadAlive()) return;
  ShowScanFigures({Scan.FilesScanned, Scan.HitsFound, Scan.CurrentFile});
  if (entry_index < 1 || entry_index > HackerLibrary.EntryCount()) return;
  AddResultRow(HackerLibrary.Entry(static_cast<int>(entry_index)).Name, Scan.CurrentFile,
               Scan.Verdict);
  PlayAlertSound();
}

void TMainForm::WMScanProgress() {
  if (!ScanThreadAlive()) return;
  if (std::optional<ScanFigures> figures = Scan.Progress.Take()) ShowScanFigures(*figures);
}

void TMainForm::ShowScanFigures(const ScanFigures& figures) {
  StatusBar1.SetPanelText(kFilesPanel, FilesText(figures.files));
  StatusBar1.SetPanelText(kFoundPanel, FoundText(figures.hits));
  StatusBar1.SetPanelText(kPathPanel, "Path : " + figures.path);
}

void TMainForm::WMKillFailed(std::intptr_t entry_index) {
  if (!ScanThreadAlive()) return;
  ShowScanFigures({Scan.FilesScanned, Scan.HitsFound, Scan.CurrentFile});
  if (entry_index < 1 || entry_index > HackerLibrary.EntryCount()) return;
  AddResultRow(HackerLibrary.Entry(static_cast<int>(entry_index)).Name, Scan.CurrentFile,
               Scan.Verdict);
}

void TMainForm::WMScanOver() {
  // A scan stopped because the program ends reports nothing.
  if (ending_ || !ScanThreadAlive()) return;

  // The panels hold the final counts, equal to the summary's.
  StatusBar1.SetPanelText(kFilesPanel, FilesText(Scan.FilesScanned));
  StatusBar1.SetPanelText(kFoundPanel, FoundText(Scan.HitsFound));
  StatusBar1.SetPanelText(kPathPanel, "Scan Over!");
  SetIdleControls();

  std::string summary = "Total scan " + std::to_string(Scan.FilesScanned) + " files,";
  if (Scan.HitsFound != 0)
    summary += "Found " + std::to_string(Scan.HitsFound) + " hacker or trojan!";
  else
    summary += "Not found any hacker or trojan!";
  App().ShowMessageBox(summary, "Scan Over", ui::kMbIconInformation);

  WriteScanLog();
  // The box has no owner: the user may have closed the program while it
  // was open, and then no reboot or shut-down may follow.
  if (ending_) return;
  RunAfterScanAction();
}

// ---- Scan log and after-scan action ------------------------------------------------

void TMainForm::WriteScanLog() {
  os::SystemTime now = services_.clock.NowUtc();
  std::string record = "Date :" + std::to_string(now.month) + "/" + std::to_string(now.day) +
                       "/" + std::to_string(now.year) + " " + std::to_string(now.hour) + ":" +
                       std::to_string(now.minute) + "\r\n";
  record += "Files:" + std::to_string(Scan.FilesScanned) + "\r\n";
  record += "Found:" + std::to_string(Scan.HitsFound) + "\r\n";
  record += "\r\n";
  // A log that cannot be written to ends the scan all the same, silently.
  services_.files.Append(services_.ProgramFile("scan.log"), record);
}

void TMainForm::RunAfterScanAction() {
  const std::int16_t action = options_ ? options_->ScanOver.load() : 1;
  if (action == kAfterScanExit) {
    EndProgram();
  } else if (action == kAfterScanReboot || action == kAfterScanShutdown) {
    // The program is told to end first, so it ends even when the system
    // refuses to go down.
    EndProgram();
    const bool reboot = action == kAfterScanReboot;
    if (IsWindowsNT())
      ExitWindowsWithPrivilege(reboot);
    else
      ExitWindowsPlain(reboot);
  }
}

bool TMainForm::IsWindowsNT() { return services_.power.IsWindowsNT(); }

bool TMainForm::ExitWindowsWithPrivilege(bool reboot) {
  if (!services_.power.EnableShutdownPrivilege()) return false;
  services_.power.EndSession(reboot ? os::kExitReboot : os::kExitShutdownPowerOff);
  return true;
}

void TMainForm::ExitWindowsPlain(bool reboot) {
  services_.power.EndSession(reboot ? os::kExitReboot : os::kExitShutdownPowerOff);
}

}  // namespace forms
