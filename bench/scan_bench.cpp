// The scan engine as the program runs it: a TScanThread walking one folder
// tree for program files, the main thread pumping its hand-overs as the GUI
// thread does, the progress it posts shown on a status bar, every hit
// handled.
// Prints "files N hits H seconds S" like the floor, then the peak resident
// size before the scan began and after it ("idle_kb I peak_kb P").
// With --no-read-ahead the scan thread reads alone, as where the file
// system allows no reading ahead.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/HackerLibrary.h"
#include "forms/Cscanthread.h"
#include "os/posix/PosixFileSystem.h"
#include "settings/Options.h"
#include "ui/Controls.h"
#include "ui/Form.h"
#include "ui/headless/HeadlessApplication.h"

namespace {

long PeakKilobytes() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

class WithoutReadAhead : public os::PosixFileSystem {
 public:
  int ReadAheadThreads(const std::string&) const override { return 0; }
};

}  // namespace

int main(int argc, char** argv) {
  const bool alone = argc == 4 && std::strcmp(argv[1], "--no-read-ahead") == 0;
  if (argc != 3 && !alone) {
    std::fprintf(stderr, "usage: %s [--no-read-ahead] library-folder/ tree-folder\n", argv[0]);
    return 2;
  }
  argv += argc - 3;
  os::PosixFileSystem reading_ahead;
  WithoutReadAhead reading_alone;
  os::FileSystem& files = alone ? static_cast<os::FileSystem&>(reading_alone) : reading_ahead;
  engine::HackerLibrary library;
  if (!engine::LoadHackerLibrary(library, files, argv[1])) {
    std::fprintf(stderr, "cannot read %sVKT.dat\n", argv[1]);
    return 1;
  }
  ui::HeadlessApplication app;
  ui::Form form(app, "MainForm", "Vekturon", 595, 440);
  ui::StatusBar status(&form, "StatusBar1", {0, 421, 595, 19}, {{"", 150}, {"", 100}, {"", 345}});
  long messages = 0;
  for (unsigned m : {forms::WM_HACKER_FOUND, forms::WM_KILL_FAILED})
    form.HandleMessage(m, [&](std::uintptr_t, std::intptr_t) { ++messages; });
  form.HandleMessage(forms::WM_SCAN_OVER, [](std::uintptr_t, std::intptr_t) {});
  forms::ScanState state;
  form.HandleMessage(forms::WM_SCAN_PROGRESS, [&](std::uintptr_t, std::intptr_t) {
    if (auto figures = state.Progress.Take()) {
      status.SetPanelText(0, "Files : " + std::to_string(figures->files));
      status.SetPanelText(1, "Found : " + std::to_string(figures->hits));
      status.SetPanelText(2, "Path : " + figures->path);
    }
  });

  state.Kind = forms::kScanFolder;
  state.FolderPath = argv[2];
  settings::Options options;
  options.ScanFileType = 1;
  options.Found = 3;  // report, never delete: the tree serves every round

  const long idle_kb = PeakKilobytes();
  const auto start = std::chrono::steady_clock::now();
  {
    forms::TScanThread thread({state, library, options, files, app, form});
    thread.Start();
    app.PumpUntil([&] { return thread.Finished(); }, std::chrono::hours(1));
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("files %d hits %d seconds %.4f idle_kb %ld peak_kb %ld\n", state.FilesScanned,
              state.HitsFound, took.count(), idle_kb, PeakKilobytes());
  return messages == state.HitsFound ? 0 : 1;
}
