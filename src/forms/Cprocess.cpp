#include "forms/Cprocess.h"

#include <charconv>
#include <cstdint>
#include <vector>

#include "forms/Artwork.h"

namespace forms {

namespace {
const char kCaption[] = "Process Manager ";
const char kKillFailed[] = "Can't Kill Process!";
const char kMessageTitle[] = "Message";
const char kDescriptionFile[] = "Process.ini";
const char kSection[] = "Process";
const char kUnknown[] = "Unknown";
// The Chinese word for refresh; kept as UTF-8, which the Win32 backend shows
// through the wide API.
const char kRefreshHint[] = "刷新";
constexpr int kProcessColumn = 0;
constexpr int kIdColumn = 1;
// A pause after a kill, so that the process has left the next snapshot.
constexpr unsigned kAfterKillPause = 500;
}  // namespace

TProcessForm::TProcessForm(ui::Application& app, os::Services& services)
    : ui::Form(app, "ProcessForm", kCaption, 433, 358),
      processListView(this, "processListView", {8, 8, 417, 265},
                      {{"Process", 100}, {"ID", 50}, {"Description", 240}}),
      btnRefurbish(this, "btnRefurbish", {8, 279, 23, 27}, art::kRefresh),
      btnKillProcess(this, "btnKillProcess", {40, 280, 75, 25}),
      Bevel1(this, "Bevel1", {8, 312, 417, 2}),
      Button1(this, "Button1", {352, 325, 75, 25}),
      services_(services) {
  SetBorder(ui::BorderStyle::Dialog);
  SetPosition(ui::FormPosition::OwnerCenter);
  OnShow = [this](ui::Form&) { FormShow(); };

  processListView.row_select = true;
  processListView.OnClick = [this](ui::Control&) { processListViewClick(); };

  btnRefurbish.SetHint(kRefreshHint);
  btnRefurbish.OnClick = [this](ui::Control&) { btnRefurbishClick(); };

  btnKillProcess.SetCaption("&Kill Process");
  btnKillProcess.SetEnabled(false);
  btnKillProcess.OnClick = [this](ui::Control&) { btnKillProcessClick(); };

  Button1.SetCaption("&OK");
  Button1.OnClick = [this](ui::Control&) { Button1Click(); };
}

void TProcessForm::FormShow() { btnRefurbishClick(); }

void TProcessForm::btnRefurbishClick() {
  processListView.Clear();
  std::vector<os::ProcessEntry> entries;
  if (services_.processes.Snapshot(entries)) {
    // The first entry is the idle process, which is nothing a user can end.
    for (std::size_t i = 1; i < entries.size(); ++i) {
      const os::ProcessEntry& entry = entries[i];
      processListView.AddRow(
          {entry.exe_file, std::to_string(entry.id), ReadProcessDescription(entry.exe_file)});
    }
  }
  processListView.SetFocus();
}

void TProcessForm::processListViewClick() {
  btnKillProcess.SetEnabled(processListView.SelectedIndex() >= 0);
}

void TProcessForm::btnKillProcessClick() {
  int selected = processListView.SelectedIndex();
  if (selected < 0) return;
  const std::vector<std::string>& row = processListView.Rows()[selected];
  const std::string& id_text = row[kIdColumn];
  std::uint32_t id = 0;
  auto [end, error] = std::from_chars(id_text.data(), id_text.data() + id_text.size(), id);
  if (error != std::errc() || end != id_text.data() + id_text.size()) return;

  // The row may be minutes old and its id by now another program's: only
  // a process still running under the listed name is ended. One that
  // outlives the wait for its end was not killed either.
  if (services_.processes.Terminate(id, row[kProcessColumn], false, os::kEndWait).outcome !=
      os::Termination::kTerminated)
    App().ShowMessageBox(kKillFailed, kMessageTitle, ui::kMbOk | ui::kMbIconInformation);
  App().Sleep(kAfterKillPause);
  btnKillProcess.SetEnabled(false);
  processListView.SetFocus();
  btnRefurbish.Click();
}

void TProcessForm::Button1Click() { Close(); }

std::string TProcessForm::ReadProcessDescription(const std::string& image_name) {
  auto ini = services_.ini.Open(services_.ProgramFile(kDescriptionFile));
  return ini->ReadString(kSection, image_name, kUnknown);
}

}  // namespace forms
