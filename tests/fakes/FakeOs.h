#pragma once
// In-memory fakes of the OS services that tests must not touch for real
// (processes, drives, shell, registry, scheduler, clock, shut-down), and a
// bundle that pairs them with the real POSIX files and INI files on a
// temporary program folder.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>
#include <algorithm>

#include "os/Services.h"
#include "os/posix/PosixFileSystem.h"
#include "os/posix/PosixIniFile.h"

namespace fakes {

class FakeProcesses : public os::Processes {
 public:
  struct TerminateCall {
    std::uint32_t id;
    std::string image_name;
    bool inheritable;
    std::chrono::milliseconds end_wait = os::kEndWait;
    bool operator==(const TerminateCall&) const = default;
  };

  // What runs now; a snapshot lists it as it stands. The first entry is the
  // idle process by habit.
  std::vector<os::ProcessEntry> running{{"[System Process]", 0}};
  std::set<std::uint32_t> unkillable;  // refused, with kRefusedReason
  // Told to end, these keep running however long they are waited for.
  std::set<std::uint32_t> outliving;
  static constexpr char kRefusedReason[] = "Access is denied";
  bool snapshot_fails = false;
  int snapshots = 0;
  // Runs after each snapshot is taken: what a test changes here is not in
  // that snapshot (an id that moved on to another program, say).
  std::function<void()> after_snapshot;
  std::vector<TerminateCall> terminate_calls;
  std::vector<std::uint32_t> terminated;

  bool Snapshot(std::vector<os::ProcessEntry>& entries) override {
    ++snapshots;
    if (snapshot_fails) return false;
    entries = running;
    if (after_snapshot) after_snapshot();
    return true;
  }
  os::TerminateResult Terminate(std::uint32_t id, const std::string& image_name, bool inheritable,
                                std::chrono::milliseconds end_wait) override {
    terminate_calls.push_back({id, image_name, inheritable, end_wait});
    auto it = std::find_if(running.begin(), running.end(),
                           [&](const os::ProcessEntry& e) { return e.id == id; });
    if (it == running.end() || it->exe_file != image_name)
      return {os::Termination::kNotRunning, os::kNotRunningReason};
    if (unkillable.count(id)) return {os::Termination::kRefused, kRefusedReason};
    if (outliving.count(id)) return {os::Termination::kOutlived, os::kOutlivedReason};
    running.erase(it);
    terminated.push_back(id);
    return {os::Termination::kTerminated, {}};
  }
};

class FakeDrives : public os::Drives {
 public:
  struct Drive {
    std::string root;  // "C:\"
    int type = os::kDriveFixed;
    std::string label;
  };
  std::vector<Drive> drives;
  std::vector<std::string> label_queries;

  std::vector<std::string> LogicalDriveRoots() override {
    std::vector<std::string> roots;
    for (auto& d : drives) roots.push_back(d.root);
    return roots;
  }
  int Type(const std::string& root) override {
    for (auto& d : drives)
      if (d.root == root) return d.type;
    return os::kDriveNoRootDir;
  }
  std::string VolumeLabel(const std::string& root) override {
    label_queries.push_back(root);
    for (auto& d : drives)
      if (d.root == root) return d.label;
    return {};
  }
};

class FakeShell : public os::Shell {
 public:
  std::vector<std::string> opened;
  std::vector<std::string> sounds;
  void Open(const std::string& file_or_address) override { opened.push_back(file_or_address); }
  void PlaySoundFile(const std::string& path) override { sounds.push_back(path); }
};

class FakeRunKey : public os::RunKey {
 public:
  bool key_opens = true;
  bool set_fails = false;
  std::map<std::string, std::string> values;
  bool SetValue(const std::string& name, const std::string& data) override {
    if (!key_opens || set_fails) return false;
    values[name] = data;
    return true;
  }
  bool DeleteValue(const std::string& name) override {
    if (!key_opens) return false;
    return values.erase(name) > 0;
  }
};

class FakeTaskScheduler : public os::TaskScheduler {
 public:
  std::string host = "host.example";
  std::optional<std::string> user = std::string("alice");
  struct Created {
    std::string name, application, account;
    std::optional<std::string> parameters, password;
    os::TaskTrigger trigger;
  };
  std::vector<Created> created;  // every call, saved or not
  std::map<std::string, Created> saved;

  std::string LocalHostName() override { return host; }
  std::optional<std::string> UserName() override { return user; }
  long CreateScheduledTask(const std::string& name, const std::string& application,
                           const std::optional<std::string>& parameters, const std::string& account,
                           const std::optional<std::string>& password,
                           const os::TaskTrigger& trigger) override {
    created.push_back({name, application, account, parameters, password, trigger});
    if (saved.count(name)) return static_cast<long>(0x80070050);  // file exists
    saved[name] = created.back();
    return 0;
  }
};

class FakeClock : public os::Clock {
 public:
  os::SystemTime now{2003, 7, 2, 14, 5, 59};  // UTC
  // Local time minus UTC: east of Greenwich positive.
  int utc_offset_minutes = 0;
  os::SystemTime NowUtc() override { return now; }
  os::SystemTime NowLocal() override {
    using namespace std::chrono;
    const sys_days day = year_month_day{year{now.year}, month{static_cast<unsigned>(now.month)},
                                        std::chrono::day{static_cast<unsigned>(now.day)}};
    const sys_seconds local = day + hours{now.hour} + minutes{now.minute + utc_offset_minutes} +
                              seconds{now.second};
    const sys_days local_day = floor<days>(local);
    const year_month_day date{local_day};
    const hh_mm_ss time{local - local_day};
    return {static_cast<int>(date.year()),           static_cast<int>(unsigned{date.month()}),
            static_cast<int>(unsigned{date.day()}),  static_cast<int>(time.hours().count()),
            static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count())};
  }
};

class FakePower : public os::Power {
 public:
  // Runs at the moment the session is ended, before the call is recorded.
  std::function<void(unsigned flags)> on_end_session;
  bool nt = true;
  bool privilege = true;
  int privilege_requests = 0;
  std::vector<unsigned> exits;
  bool IsWindowsNT() override { return nt; }
  bool EnableShutdownPrivilege() override {
    ++privilege_requests;
    return privilege;
  }
  void EndSession(unsigned flags) override {
    if (on_end_session) on_end_session(flags);
    exits.push_back(flags);
  }
};

// A program folder in a fresh temporary directory, with real files and INI
// files and fakes for the rest.
class FakeSystem {
  static inline int counter_ = 0;
  static std::filesystem::path MakeFolder() {
    auto folder = std::filesystem::temp_directory_path() /
                  ("vkt-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
  }
  std::filesystem::path folder_ = MakeFolder();

 public:
  ~FakeSystem() {
    std::error_code ignored;
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(folder_, ignored);
  }
  const std::filesystem::path& Folder() const { return folder_; }
  std::string FolderText() const { return folder_.string() + "/"; }

  os::PosixFileSystem files;
  os::PosixIniFiles ini;
  FakeProcesses processes;
  FakeDrives drives;
  FakeShell shell;
  FakeRunKey run_key;
  FakeTaskScheduler scheduler;
  FakeClock clock;
  FakePower power;
  os::Services services{files,    ini,       processes, drives, shell,
                        run_key,  scheduler, clock,     power,  FolderText()};
};

}  // namespace fakes
