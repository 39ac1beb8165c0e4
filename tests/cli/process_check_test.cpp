// vkt-scan's process check over a fake process list: what a kill came to,
// and how a failed one is written in text and JSON.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/Formats.h"
#include "cli/ProcessCheck.h"
#include "fakes/FakeOs.h"
#include "fakes/LibraryRecord.h"

namespace {

std::string Written(const cli::ProcessFinding& finding, cli::OutputFormat format) {
  cli::ScanRequest request;
  request.format = format;
  request.kill = true;
  return cli::MakeFormatter(request)->Process(finding);
}

TEST(CliProcessCheck, EachKillIsReportedWithWhatItCameTo) {
  const engine::HackerLibrary library =
      fakes::Library({{"Back Door", "bd.exe", "", 0, 0}, {"Sub7", "server.exe", "", 0, 0}});
  fakes::FakeProcesses processes;
  processes.running = {{"[System Process]", 0}, {"bd.exe", 30}, {"server.exe", 44},
                       {"server.exe", 45},       {"bd.exe", 46}};
  processes.outliving = {44};
  processes.unkillable = {45};
  // 46 ends on its own after the snapshot.
  processes.after_snapshot = [&] { processes.running.pop_back(); };

  std::vector<std::string> text, json;
  ASSERT_TRUE(cli::CheckProcesses(library, processes, true, [&](const cli::ProcessFinding& finding) {
    text.push_back(Written(finding, cli::OutputFormat::kText));
    json.push_back(Written(finding, cli::OutputFormat::kJsonLines));
  }));
  EXPECT_EQ(text, (std::vector<std::string>{
                      "30 bd.exe: Back Door FOUND\n30 bd.exe: Killed.\n",
                      "44 server.exe: Sub7 FOUND\n"
                      "44 server.exe: Not killed (still running after it was terminated).\n",
                      "45 server.exe: Sub7 FOUND\n45 server.exe: Not killed (Access is denied).\n",
                      "46 bd.exe: Back Door FOUND\n46 bd.exe: Not killed (no longer running under that name).\n",
                  }));
  EXPECT_EQ(json[0], "{\"pid\": 30, \"image\": \"bd.exe\", \"entry\": \"Back Door\", \"number\": 1, "
                     "\"action\": \"killed\"}\n");
  EXPECT_EQ(json[1], "{\"pid\": 44, \"image\": \"server.exe\", \"entry\": \"Sub7\", \"number\": 2, "
                     "\"action\": \"failed\", \"reason\": \"still running after it was terminated\"}\n");
  // Each process is waited for once, for the whole wait.
  EXPECT_EQ(processes.terminate_calls,
            (std::vector<fakes::FakeProcesses::TerminateCall>{
                {30, "bd.exe", true}, {44, "server.exe", true}, {45, "server.exe", true}, {46, "bd.exe", true}}));
}

// With several libraries, a process is checked against each library's
// entries in the order the libraries were given, each finding tagged with
// its library and its entry's number there; a kill ends the checks of that
// process at its first finding, whichever library it is in.
TEST(CliProcessCheck, EveryLibraryIsCheckedInItsOrder) {
  const engine::HackerLibrary a = fakes::Library({{"Back Door", "bd.exe", "", 0, 0}});
  const engine::HackerLibrary b =
      fakes::Library({{"Sub7", "server.exe", "", 0, 0}, {"Back Door 2", "bd.exe", "", 0, 0}});
  const std::vector<cli::TaggedLibrary> libraries = {{&a, "/l/A.dat", "A.dat"}, {&b, "/l/B.dat", "B.dat"}};
  fakes::FakeProcesses processes;
  processes.running = {{"[System Process]", 0}, {"bd.exe", 30}, {"server.exe", 44}};

  const auto run = [&](bool kill) {
    std::vector<std::string> text;
    EXPECT_TRUE(cli::CheckProcesses(libraries, processes, kill, [&](const cli::ProcessFinding& finding) {
      cli::ScanRequest request;
      request.kill = kill;
      text.push_back(cli::MakeFormatter(request)->Process(finding));
    }));
    return text;
  };
  EXPECT_EQ(run(false), (std::vector<std::string>{
                            "30 bd.exe: Back Door FOUND (A.dat)\n",
                            "30 bd.exe: Back Door 2 FOUND (B.dat)\n",
                            "44 server.exe: Sub7 FOUND (B.dat)\n",
                        }));
  EXPECT_EQ(run(true), (std::vector<std::string>{
                           "30 bd.exe: Back Door FOUND (A.dat)\n30 bd.exe: Killed.\n",
                           "44 server.exe: Sub7 FOUND (B.dat)\n44 server.exe: Killed.\n",
                       }));
  EXPECT_EQ(processes.terminate_calls.size(), 2u);
}

}  // namespace
