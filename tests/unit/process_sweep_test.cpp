// The process sweep over a fake process list: which processes die, in what
// order, which rows and sounds that gives, how many snapshots and waits it
// costs.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/ProcessSweep.h"
#include "fakes/FakeOs.h"
#include "fakes/LibraryRecord.h"

namespace {

using Row = std::tuple<std::string, std::string, std::string>;
using Call = fakes::FakeProcesses::TerminateCall;

// A library of these entries (name, process image name); the stored count
// is their number unless given.
engine::HackerLibrary MakeLibrary(const std::vector<std::pair<std::string, std::string>>& entries,
                                  std::optional<std::int16_t> count = std::nullopt) {
  std::vector<fakes::LibraryEntry> full;
  for (const auto& [name, process] : entries) full.push_back({name, process, "", 0, 0});
  return fakes::Library(full, count);
}

struct Sweep {
  engine::HackerLibrary library;
  fakes::FakeProcesses processes;
  std::vector<Row> rows;
  int sounds = 0;

  void AddRow(const std::string& name, const std::string& image, const std::string& state) {
    rows.emplace_back(name, image, state);
  }

  void Run() {
    engine::SweepProcesses(
        library, processes,
        [&](const std::string& name, const std::string& image, const std::string& state) {
          AddRow(name, image, state);
        },
        [&] { ++sounds; });
  }

  // What 100 look-ups per entry, each over a new snapshot, give: the rows,
  // kills and sounds the sweep must keep. (The fake's waits take no time.)
  void RunOneSnapshotPerLookup() {
    for (int i = 1; i <= library.EntryCount(); ++i) {
      const engine::HackerEntry entry = library.Entry(i);
      for (int lookup = 0; lookup < engine::kSweepLookups; ++lookup) {
        const std::uint32_t id = engine::FindProcessByImageName(processes, entry.ProcessName);
        if (id == 0) continue;
        if (processes.Terminate(id, entry.ProcessName, true, os::kEndWait).outcome ==
            os::Termination::kTerminated) {
          AddRow(entry.Name, entry.ProcessName, "Killed");
          ++sounds;
        } else {
          AddRow(entry.Name, entry.ProcessName, "Failed");
        }
      }
    }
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
  sweep.library = MakeLibrary({{"Back Door", "bd.exe"}, {"Netbus", "patch.exe"}});
  sweep.processes.running = {
      {"[System Process]", 0}, {"bd.exe", 30}, {"explorer.exe", 31}, {"patch.exe", 32}, {"bd.exe", 12}};
  sweep.Run();

  EXPECT_EQ(sweep.rows, (std::vector<Row>{{"Back Door", "bd.exe", "Killed"},
                                          {"Back Door", "bd.exe", "Killed"},
                                          {"Netbus", "patch.exe", "Killed"}}));
  EXPECT_EQ(sweep.sounds, 3);
  EXPECT_EQ(sweep.processes.terminate_calls,
            (std::vector<Call>{{30, "bd.exe", true}, {12, "bd.exe", true}, {32, "patch.exe", true}}));
  // The first snapshot, then a new one for each look-up after a kill: 99
  // for Back Door; Netbus starts from the last of these.
  EXPECT_EQ(sweep.processes.snapshots, 199);
  ASSERT_EQ(sweep.processes.running.size(), 2u);
  EXPECT_EQ(sweep.processes.running[1].exe_file, "explorer.exe");
}

TEST(SweepProcesses, UnkillableProcessGivesAFailedRowInEveryLookupWithoutSound) {
  Sweep sweep;
  sweep.library = MakeLibrary({{"Sub7", "server.exe"}});
  sweep.processes.running = {{"[System Process]", 0}, {"server.exe", 44}};
  sweep.processes.unkillable = {44};
  sweep.Run();

  ASSERT_EQ(sweep.rows.size(), 100u);
  for (const Row& row : sweep.rows) EXPECT_EQ(row, Row("Sub7", "server.exe", "Failed"));
  EXPECT_EQ(sweep.sounds, 0);
  EXPECT_EQ(sweep.processes.terminate_calls.size(), 100u);
  EXPECT_EQ(sweep.processes.snapshots, 1);
}

TEST(SweepProcesses, NothingRunningCostsOneSnapshotForAllEntries) {
  Sweep sweep;
  sweep.library = MakeLibrary({{"A", "a.exe"}, {"B", "B.EXE"}, {"C", ""}});
  sweep.processes.running = {{"[System Process]", 0}, {"b.exe", 5}, {"", 6}};
  sweep.Run();

  EXPECT_TRUE(sweep.rows.empty());
  EXPECT_EQ(sweep.sounds, 0);
  EXPECT_EQ(sweep.processes.snapshots, 1);
  EXPECT_TRUE(sweep.processes.terminate_calls.empty());
}

// The rows, kills and sounds of one snapshot per look-up, at the cost of
// one snapshot, reused until a kill, after which each look-up of the entry
// takes its own.
TEST(SweepProcesses, SameOutcomeAsOneSnapshotPerLookup) {
  const std::vector<std::pair<std::string, std::string>> three = {
      {"Back Door", "bd.exe"}, {"Netbus", "patch.exe"}, {"Sub7", "server.exe"}};
  struct Case {
    const char* what;
    engine::HackerLibrary library;
    std::vector<os::ProcessEntry> running;
    std::set<std::uint32_t> unkillable;
    int snapshots;
  };
  const std::vector<os::ProcessEntry> mixed = {{"[System Process]", 0}, {"server.exe", 44},
                                               {"bd.exe", 30},          {"explorer.exe", 31},
                                               {"patch.exe", 32},       {"bd.exe", 12}};
  const Case cases[] = {
      {"killable and unkillable", MakeLibrary(three), mixed, {44}, 199},
      {"a library claiming 1,000 entries uses three", MakeLibrary(three, 1000), mixed, {44}, 199},
      {"an unkillable copy found first hides a killable one",
       MakeLibrary(three), {{"idle", 0}, {"bd.exe", 30}, {"bd.exe", 12}}, {30}, 1},
      {"a killable copy first, then an unkillable one",
       MakeLibrary(three), {{"idle", 0}, {"bd.exe", 12}, {"bd.exe", 30}}, {30}, 100},
      {"nothing of the library runs", MakeLibrary(three, 1000), {{"idle", 0}, {"BD.EXE", 5}}, {}, 1},
      {"an empty library", MakeLibrary(three, 0), mixed, {}, 0},
      {"a negative count", MakeLibrary(three, -1), mixed, {}, 0},
  };
  for (const Case& c : cases) {
    Sweep expected, sweep;
    for (Sweep* s : {&expected, &sweep}) {
      s->library = c.library;
      s->processes.running = c.running;
      s->processes.unkillable = c.unkillable;
    }
    expected.RunOneSnapshotPerLookup();
    sweep.Run();
    EXPECT_EQ(sweep.rows, expected.rows) << c.what;
    EXPECT_EQ(sweep.sounds, expected.sounds) << c.what;
    EXPECT_EQ(sweep.processes.terminated, expected.processes.terminated) << c.what;
    EXPECT_EQ(sweep.processes.running, expected.processes.running) << c.what;
    EXPECT_EQ(sweep.processes.snapshots, c.snapshots) << c.what;
  }
}

TEST(SweepProcesses, AnIdThatMovedOnToAnotherProgramIsAFailedKill) {
  Sweep sweep;
  sweep.library = MakeLibrary({{"Sub7", "server.exe"}});
  sweep.processes.running = {{"[System Process]", 0}, {"server.exe", 44}, {"server.exe", 45}};
  // Between the snapshot and the kill, 44 ends and its id goes to another
  // program.
  sweep.processes.after_snapshot = [&] {
    sweep.processes.running[1].exe_file = "notepad.exe";
    sweep.processes.after_snapshot = nullptr;
  };
  sweep.Run();

  // The failed kill makes the sweep look again, and the real copy is found.
  EXPECT_EQ(sweep.rows, (std::vector<Row>{{"Sub7", "server.exe", "Failed"},
                                          {"Sub7", "server.exe", "Killed"}}));
  EXPECT_EQ(sweep.sounds, 1);
  EXPECT_EQ(sweep.processes.terminated, std::vector<std::uint32_t>{45});
  EXPECT_EQ(sweep.processes.running,
            (std::vector<os::ProcessEntry>{{"[System Process]", 0}, {"notepad.exe", 44}}));
  EXPECT_EQ(sweep.processes.snapshots, 100);
}

TEST(SweepProcesses, AProcessThatOutlivesItsKillFailsAndIsWaitedForOnce) {
  Sweep sweep;
  // Two entries under one image name find the same process.
  sweep.library = MakeLibrary({{"Sub7", "server.exe"}, {"Sub7 Gold", "server.exe"}});
  sweep.processes.running = {{"[System Process]", 0}, {"server.exe", 44}};
  sweep.processes.outliving = {44};
  sweep.Run();

  std::vector<Row> expected(100, Row("Sub7", "server.exe", "Failed"));
  expected.resize(200, Row("Sub7 Gold", "server.exe", "Failed"));
  EXPECT_EQ(sweep.rows, expected);
  EXPECT_EQ(sweep.sounds, 0);
  // Told to end at every look-up, but waited for only the first time.
  std::vector<Call> calls(200, Call{44, "server.exe", true, std::chrono::milliseconds(0)});
  calls[0].end_wait = os::kEndWait;
  EXPECT_EQ(sweep.processes.terminate_calls, calls);
  // It may end or be restarted at any moment: each look-up after the first
  // looks afresh; Sub7 Gold starts from Sub7's last snapshot.
  EXPECT_EQ(sweep.processes.snapshots, 199);
}

TEST(SweepProcesses, AnOutlivingProcessThatEndsLaterIsNoLongerFound) {
  Sweep sweep;
  sweep.library = MakeLibrary({{"Sub7", "server.exe"}});
  sweep.processes.running = {{"[System Process]", 0}, {"server.exe", 44}};
  sweep.processes.outliving = {44};
  // It ends on its own between the third and the fourth look-up.
  sweep.processes.after_snapshot = [&] {
    if (sweep.processes.snapshots == 3) sweep.processes.running.pop_back();
  };
  sweep.Run();
  EXPECT_EQ(sweep.rows, std::vector<Row>(3, Row("Sub7", "server.exe", "Failed")));
  EXPECT_EQ(sweep.processes.terminate_calls.size(), 3u);
  EXPECT_EQ(sweep.processes.snapshots, 100);
}

// A watchdog restarts the killed program as a new process (id 77) right
// after snapshot `restart_after`: the sweep kills the copy only while the
// entry still has look-ups to make.
TEST(SweepProcesses, ACopyRestartedAfterAKillIsCaughtByALaterLookup) {
  struct Case {
    int restart_after;
    std::vector<std::uint32_t> terminated;
  };
  const Case cases[] = {
      {1, {30, 77}},   // before the kill: the next look-up finds it
      {2, {30, 77}},   // at once after the kill, after the look-up that followed it
      {50, {30, 77}},
      {99, {30, 77}},  // the entry's 100th look-up takes snapshot 100
      {100, {30}},     // the entry's look-ups are over
  };
  for (const Case& c : cases) {
    Sweep sweep;
    sweep.library = MakeLibrary({{"Back Door", "bd.exe"}});
    sweep.processes.running = {{"[System Process]", 0}, {"bd.exe", 30}};
    sweep.processes.after_snapshot = [&] {
      if (sweep.processes.snapshots == c.restart_after) sweep.processes.running.push_back({"bd.exe", 77});
    };
    sweep.Run();
    EXPECT_EQ(sweep.processes.terminated, c.terminated) << c.restart_after;
    EXPECT_EQ(sweep.rows, std::vector<Row>(c.terminated.size(), Row("Back Door", "bd.exe", "Killed")))
        << c.restart_after;
    EXPECT_EQ(sweep.sounds, static_cast<int>(c.terminated.size())) << c.restart_after;
    EXPECT_EQ(sweep.processes.snapshots, 100) << c.restart_after;
  }
}

TEST(SweepProcesses, AFailedSnapshotFindsNothingAndIsNotRetried) {
  Sweep sweep;
  sweep.library = MakeLibrary({{"A", "a.exe"}, {"B", "b.exe"}});
  sweep.processes.running = {{"[System Process]", 0}, {"a.exe", 5}};
  sweep.processes.snapshot_fails = true;
  sweep.Run();
  EXPECT_TRUE(sweep.rows.empty());
  EXPECT_EQ(sweep.processes.snapshots, 1);
  EXPECT_TRUE(sweep.processes.terminate_calls.empty());
}

}  // namespace
