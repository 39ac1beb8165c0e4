// The process sweep over a fake process list: which processes die, in what
// order, and which rows and sounds that gives.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "engine/ProcessSweep.h"
#include "fakes/FakeOs.h"
#include "fakes/LibraryRecord.h"

namespace {

using Row = std::tuple<std::string, std::string, std::string>;

// Writes entry i's name and image name into the library's record image.
void SetEntry(engine::HackerLibrary& library, int i, const std::string& name,
              const std::string& process) {
  fakes::PutEntry(library.MutableImage().data(), i, {name, process, "", 0, 0});
}

void SetCount(engine::HackerLibrary& library, std::int16_t count) {
  fakes::PutCount(library.MutableImage().data(), count);
}

struct Sweep {
  engine::HackerLibrary library;
  fakes::FakeProcesses processes;
  std::vector<Row> rows;
  int sounds = 0;

  void Run() {
    engine::SweepProcesses(
        library, processes,
        [&](const std::string& name, const std::string& image, const std::string& state) {
          rows.emplace_back(name, image, state);
        },
        [&] { ++sounds; });
  }
};

TEST(FindProcessByImageName, ComparesExactNamesAfterTheFirstEntry) {
  struct Case {
    const char* what;
    std::vector<os::ProcessEntry> running;
    const char* name;
    std::uint32_t id;
  };
  const Case cases[] = {
      {"first of two with the name", {{"idle", 0}, {"a.exe", 7}, {"x.exe", 8}, {"a.exe", 9}}, "a.exe", 7},
      {"the first entry is never compared", {{"a.exe", 4}, {"x.exe", 8}}, "a.exe", 0},
      {"letter case matters", {{"idle", 0}, {"TROJAN.EXE", 5}}, "trojan.exe", 0},
      {"a path never matches a bare name", {{"idle", 0}, {"C:\\WIN\\a.exe", 5}}, "a.exe", 0},
      {"no prefix match", {{"idle", 0}, {"a.exe.bak", 5}, {"a.ex", 6}}, "a.exe", 0},
      {"an empty name matches nothing", {{"idle", 0}, {"", 5}}, "", 0},
      {"an empty snapshot", {}, "a.exe", 0},
  };
  for (const Case& c : cases) {
    fakes::FakeProcesses processes;
    processes.running = c.running;
    EXPECT_EQ(engine::FindProcessByImageName(processes, c.name), c.id) << c.what;
    EXPECT_EQ(processes.snapshots, 1) << c.what;
    EXPECT_TRUE(processes.terminate_calls.empty()) << c.what;
  }
}

TEST(FindProcessByImageName, FailedSnapshotFindsNothing) {
  fakes::FakeProcesses processes;
  processes.running = {{"idle", 0}, {"a.exe", 7}};
  processes.snapshot_fails = true;
  EXPECT_EQ(engine::FindProcessByImageName(processes, "a.exe"), 0u);
}

TEST(SweepProcesses, KillsEveryProcessOfAnEntryInSnapshotOrderWithSound) {
  Sweep sweep;
  SetCount(sweep.library, 2);
  SetEntry(sweep.library, 1, "Back Door", "bd.exe");
  SetEntry(sweep.library, 2, "Netbus", "patch.exe");
  sweep.processes.running = {
      {"[System Process]", 0}, {"bd.exe", 30}, {"explorer.exe", 31}, {"patch.exe", 32}, {"bd.exe", 12}};
  sweep.Run();

  EXPECT_EQ(sweep.rows, (std::vector<Row>{{"Back Door", "bd.exe", "Killed"},
                                          {"Back Door", "bd.exe", "Killed"},
                                          {"Netbus", "patch.exe", "Killed"}}));
  EXPECT_EQ(sweep.sounds, 3);
  EXPECT_EQ(sweep.processes.terminate_calls,
            (std::vector<fakes::FakeProcesses::TerminateCall>{
                {30, "bd.exe", true}, {12, "bd.exe", true}, {32, "patch.exe", true}}));
  EXPECT_EQ(sweep.processes.snapshots, 200);
  ASSERT_EQ(sweep.processes.running.size(), 2u);
  EXPECT_EQ(sweep.processes.running[1].exe_file, "explorer.exe");
}

TEST(SweepProcesses, UnkillableProcessGivesAFailedRowInEveryLookupWithoutSound) {
  Sweep sweep;
  SetCount(sweep.library, 1);
  SetEntry(sweep.library, 1, "Sub7", "server.exe");
  sweep.processes.running = {{"[System Process]", 0}, {"server.exe", 44}};
  sweep.processes.unkillable = {44};
  sweep.Run();

  ASSERT_EQ(sweep.rows.size(), 100u);
  for (const Row& row : sweep.rows) EXPECT_EQ(row, Row("Sub7", "server.exe", "Failed"));
  EXPECT_EQ(sweep.sounds, 0);
  EXPECT_EQ(sweep.processes.terminate_calls.size(), 100u);
}

TEST(SweepProcesses, AnIdThatMovedOnToAnotherProgramIsAFailedKill) {
  Sweep sweep;
  SetCount(sweep.library, 1);
  SetEntry(sweep.library, 1, "Sub7", "server.exe");
  sweep.processes.running = {{"[System Process]", 0}, {"server.exe", 44}, {"server.exe", 45}};
  // Between the snapshot and the kill, 44 ends and its id goes to another
  // program.
  sweep.processes.after_snapshot = [&] {
    sweep.processes.running[1].exe_file = "notepad.exe";
    sweep.processes.after_snapshot = nullptr;
  };
  sweep.Run();

  EXPECT_EQ(sweep.rows, (std::vector<Row>{{"Sub7", "server.exe", "Failed"},
                                          {"Sub7", "server.exe", "Killed"}}));
  EXPECT_EQ(sweep.sounds, 1);
  EXPECT_EQ(sweep.processes.terminated, std::vector<std::uint32_t>{45});
  EXPECT_EQ(sweep.processes.running,
            (std::vector<os::ProcessEntry>{{"[System Process]", 0}, {"notepad.exe", 44}}));
}

TEST(SweepProcesses, EveryEntryCostsAHundredSnapshotsWhenNothingRuns) {
  Sweep sweep;
  SetCount(sweep.library, 3);
  SetEntry(sweep.library, 1, "A", "a.exe");
  SetEntry(sweep.library, 2, "B", "B.EXE");
  SetEntry(sweep.library, 3, "C", "");
  sweep.processes.running = {{"[System Process]", 0}, {"b.exe", 5}, {"", 6}};
  sweep.Run();

  EXPECT_TRUE(sweep.rows.empty());
  EXPECT_EQ(sweep.sounds, 0);
  EXPECT_EQ(sweep.processes.snapshots, 300);
  EXPECT_TRUE(sweep.processes.terminate_calls.empty());
}

TEST(SweepProcesses, NoEntriesNoLookups) {
  for (std::int16_t count : {0, -1}) {
    Sweep sweep;
    SetCount(sweep.library, count);
    SetEntry(sweep.library, 1, "A", "a.exe");
    sweep.processes.running = {{"[System Process]", 0}, {"a.exe", 5}};
    sweep.Run();
    EXPECT_TRUE(sweep.rows.empty()) << count;
    EXPECT_EQ(sweep.processes.snapshots, 0) << count;
  }
}

}  // namespace
