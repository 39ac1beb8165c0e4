#pragma once
// A main window on the headless backend and the fake system, with stand-ins
// for the windows it opens, and helpers to plant a library and files.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fakes/FakeOs.h"
#include "fakes/LibraryRecord.h"
#include "forms/Unit1.h"
#include "settings/Options.h"
#include "ui/headless/HeadlessApplication.h"

namespace mainwin_test {

using fakes::LibraryEntry;

// The 384-byte record of VKT.dat.
inline std::string LibraryBytes(const std::vector<LibraryEntry>& entries) {
  return fakes::LibraryRecord(entries);
}

inline const std::vector<LibraryEntry> kTwoEntries = {
    {"NetSpy", "netspy.exe", "NSPY", 4, 0},
    {"BackDoor", "bd.exe", "BDOR", 4, 4},
};

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class MainWindowTest : public ::testing::Test {
 protected:
  fakes::FakeSystem sys;
  ui::HeadlessApplication app;
  settings::Options options;
  std::unique_ptr<forms::TMainForm> form;
  // Stand-ins for the windows the main window opens; created after it, as
  // the first form registered is the main window.
  std::unique_ptr<ui::Form> about, option, update, process;

  void PlantLibrary(const std::vector<LibraryEntry>& entries = kTwoEntries) {
    WriteFile(sys.Folder() / "VKT.dat", LibraryBytes(entries));
  }

  forms::TMainForm& Create() {
    form = std::make_unique<forms::TMainForm>(app, sys.services);
    about = std::make_unique<ui::Form>(app, "AboutForm", "", 461, 189);
    option = std::make_unique<ui::Form>(app, "OptionForm", "Option", 400, 300);
    update = std::make_unique<ui::Form>(app, "UpdateForm", "Update", 400, 300);
    process = std::make_unique<ui::Form>(app, "ProcessForm", "Process", 400, 300);
    form->AttachForms(*about, *option, options, *update, *process);
    return *form;
  }

  // The library present and the window created and shown.
  forms::TMainForm& CreateShown(const std::vector<LibraryEntry>& entries = kTwoEntries) {
    PlantLibrary(entries);
    Create();
    app.Run();
    return *form;
  }

  std::vector<std::string> Row(int index) const { return form->ListView1.Rows().at(index); }

  // Pumps until the scan thread has sent its scan-over and ended.
  void FinishScan() {
    ASSERT_TRUE(app.PumpUntil([&] { return !form->ScanThreadAlive(); }));
  }
};

}  // namespace mainwin_test
