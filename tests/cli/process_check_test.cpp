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

}  // namespace
