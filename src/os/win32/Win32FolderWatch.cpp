// The folder watch on Windows: ReadDirectoryChangesW over each tree,
// overlapped, all waited for at once with an event that Stop (or Ctrl+C, or
// a closing console) sets.
//
// Windows tells of writes, not of closes: a file is reported once no change
// came for it for a moment and it can be opened for reading beside its
// writer; one its writer keeps locked is tried again every 50 ms, and after
// 10 s reported as locked.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <map>

#include "os/FolderWatch.h"
#include "os/win32/WideText.h"

namespace os {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kQuiet = std::chrono::milliseconds(50);  // also the retry of a locked file
constexpr auto kLockedBound = std::chrono::seconds(10);
constexpr DWORD kBufferBytes = 64 * 1024;  // the most a network share returns at once
constexpr DWORD kNotify = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE |
                          FILE_NOTIFY_CHANGE_SIZE;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The watch that an interrupt stops, and the event set once its run has
// said its summary (a closing console waits for it).
HANDLE g_interrupt = nullptr;
HANDLE g_finished = nullptr;

LONG g_interrupts = 0;

BOOL WINAPI OnConsoleEvent(DWORD kind) {
  if (!g_interrupt) return FALSE;
  // The first Ctrl+C stops the watch, which may have to finish its first
  // scan before it sees it; a second ends the program at once.
  if ((kind == CTRL_C_EVENT || kind == CTRL_BREAK_EVENT) && InterlockedIncrement(&g_interrupts) > 1) return FALSE;
  SetEvent(g_interrupt);
  // The program is ended when the handler returns from these: the summary
  // is waited for, within the few seconds the system allows.
  if (kind == CTRL_CLOSE_EVENT || kind == CTRL_LOGOFF_EVENT || kind == CTRL_SHUTDOWN_EVENT)
    WaitForSingleObject(g_finished, 4000);
  return TRUE;
}

struct Tree {
  std::string folder;  // ends in the separator
  HANDLE handle = INVALID_HANDLE_VALUE;
  HANDLE event = nullptr;
  OVERLAPPED overlapped{};
  std::vector<DWORD> buffer = std::vector<DWORD>(kBufferBytes / sizeof(DWORD));
  bool reading = false;

  ~Tree() {
    if (reading) {
      CancelIoEx(handle, &overlapped);
      DWORD ignored = 0;
      GetOverlappedResult(handle, &overlapped, &ignored, TRUE);
    }
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    if (event) CloseHandle(event);
  }
  bool Read() {
    overlapped = OVERLAPPED{};
    overlapped.hEvent = event;
    reading = ReadDirectoryChangesW(handle, buffer.data(), kBufferBytes, TRUE, kNotify, nullptr, &overlapped,
                                    nullptr) != FALSE;
    return reading;
  }
};

struct Pending {
  Clock::time_point first, due;
};

class Win32FolderWatch : public FolderWatch {
 public:
  Win32FolderWatch(HANDLE stop, HANDLE finished) : stop_(stop), finished_(finished) {}
  ~Win32FolderWatch() override {
    trees_.clear();
    if (g_interrupt == stop_) {
      // The run has said its summary. Both events stay open: a console
      // handler may still use them, and the program ends next.
      SetEvent(finished_);
      return;
    }
    CloseHandle(stop_);
    CloseHandle(finished_);
  }
  Win32FolderWatch(const Win32FolderWatch&) = delete;
  Win32FolderWatch& operator=(const Win32FolderWatch&) = delete;

  bool WatchesTrees() const override { return true; }

  WatchAdded Add(const std::string& folder) override {
    for (const auto& tree : trees_)
      if (tree->folder == folder) return {};
    // One wait takes at most 64 handles, the stop among them.
    if (trees_.size() + 1 >= MAXIMUM_WAIT_OBJECTS)
      return {WatchAdded::Kind::kFailed, "at most " + std::to_string(MAXIMUM_WAIT_OBJECTS - 1) + " trees are watched",
              0};
    std::wstring system_path;
    if (!win32::ToSystemPath(folder, system_path)) return {WatchAdded::Kind::kFailed, "not a valid name", 0};
    auto tree = std::make_unique<Tree>();
    tree->folder = folder;
    tree->handle = CreateFileW(system_path.c_str(), FILE_LIST_DIRECTORY, kShareAll, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (tree->handle == INVALID_HANDLE_VALUE) {
      const bool not_a_folder = GetLastError() == ERROR_DIRECTORY;
      const Status failure = win32::LastError();
      if (failure.gone() || not_a_folder) return {WatchAdded::Kind::kGone, failure.reason(), 0};
      return {WatchAdded::Kind::kFailed, failure.reason(), 0};
    }
    tree->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!tree->event || !tree->Read()) return {WatchAdded::Kind::kFailed, win32::LastErrorText(), 0};
    trees_.push_back(std::move(tree));
    return {};
  }

  void Remove(const std::string& folder) override {
    std::erase_if(trees_, [&](const std::unique_ptr<Tree>& tree) {
      return tree->folder.compare(0, folder.size(), folder) == 0;
    });
  }

  bool Wait(std::vector<FolderChange>& changes, int timeout_ms) override {
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    for (;;) {
      Clock::time_point wake = timeout_ms < 0 ? Clock::time_point::max() : end;
      for (const auto& [path, pending] : pending_) wake = std::min(wake, pending.due);
      DWORD wait = INFINITE;
      if (wake != Clock::time_point::max())
        wait = static_cast<DWORD>(
            std::max<long long>(0, std::chrono::ceil<std::chrono::milliseconds>(wake - Clock::now()).count()));
      std::vector<HANDLE> handles{stop_};
      for (const auto& tree : trees_) handles.push_back(tree->event);
      const DWORD woke = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, wait);
      if (woke == WAIT_OBJECT_0) return false;
      if (woke > WAIT_OBJECT_0 && woke < WAIT_OBJECT_0 + handles.size()) {
        const auto tree = trees_.begin() + (woke - WAIT_OBJECT_0 - 1);
        if (!Collect(**tree, changes)) {
          // Nothing more comes from it: its watcher looks for the folder
          // again, and a new Add opens it anew.
          changes.push_back({FolderChange::Kind::kLost, (*tree)->folder});
          trees_.erase(tree);
        }
      }
      TakeDue(changes);
      if (!changes.empty()) return true;
      if (woke == WAIT_FAILED) return false;
      if (timeout_ms >= 0 && Clock::now() >= end) return true;
    }
  }

  void Stop() override { SetEvent(stop_); }

  void StopOnInterrupt() override {
    g_interrupt = stop_;
    g_finished = finished_;
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  }

 private:
  // The tree's changes, read on; false when the tree itself is gone or can
  // be read no more.
  bool Collect(Tree& tree, std::vector<FolderChange>& changes) {
    DWORD bytes = 0;
    const BOOL done = GetOverlappedResult(tree.handle, &tree.overlapped, &bytes, FALSE);
    const DWORD error = done ? ERROR_SUCCESS : GetLastError();
    tree.reading = false;
    ResetEvent(tree.event);
    if (!done && error != ERROR_NOTIFY_ENUM_DIR) return false;
    if (!done || bytes == 0) {
      // More changes came than the buffer holds: they are lost.
      changes.push_back({FolderChange::Kind::kOverflow, {}});
    } else {
      const auto* bytes_at = reinterpret_cast<const unsigned char*>(tree.buffer.data());
      for (DWORD at = 0;;) {
        const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(bytes_at + at);
        const std::string path =
            tree.folder + win32::FromWide(info->FileName, info->FileNameLength / sizeof(wchar_t));
        Note(info->Action, path, changes);
        if (info->NextEntryOffset == 0) break;
        at += info->NextEntryOffset;
      }
    }
    return tree.Read();
  }

  void Note(DWORD action, const std::string& path, std::vector<FolderChange>& changes) {
    if (action != FILE_ACTION_ADDED && action != FILE_ACTION_MODIFIED && action != FILE_ACTION_RENAMED_NEW_NAME)
      return;
    std::wstring system_path;
    if (!win32::ToSystemPath(path, system_path)) return;
    const DWORD attributes = GetFileAttributesW(system_path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;  // gone already
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      // A folder's own changes are its entries', which are told apart.
      if (action != FILE_ACTION_MODIFIED) changes.push_back({FolderChange::Kind::kFolder, path + "\\"});
      return;
    }
    const Clock::time_point now = Clock::now();
    auto [it, added] = pending_.try_emplace(path, Pending{now, now + kQuiet});
    if (!added && now - it->second.first < kLockedBound) it->second.due = now + kQuiet;
  }

  // Each file whose writer has been quiet long enough: reported when it can
  // be read, tried again later while its writer locks it.
  void TakeDue(std::vector<FolderChange>& changes) {
    const Clock::time_point now = Clock::now();
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (it->second.due > now) {
        ++it;
        continue;
      }
      std::wstring system_path;
      win32::ToSystemPath(it->first, system_path);
      HANDLE file = CreateFileW(system_path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
      const DWORD error = file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
      if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
      if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
        if (now - it->second.first < kLockedBound) {
          it->second.due = now + kQuiet;
          ++it;
          continue;
        }
        changes.push_back({FolderChange::Kind::kLocked, it->first});
      } else if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
        changes.push_back({FolderChange::Kind::kFile, it->first});
      }
      it = pending_.erase(it);
    }
  }

  HANDLE stop_;
  HANDLE finished_;
  std::vector<std::unique_ptr<Tree>> trees_;
  std::map<std::string, Pending> pending_;
};

}  // namespace

std::unique_ptr<FolderWatch> MakeFolderWatch(std::string& reason) {
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!stop || !finished) {
    reason = win32::LastErrorText();
    if (stop) CloseHandle(stop);
    if (finished) CloseHandle(finished);
    return nullptr;
  }
  return std::make_unique<Win32FolderWatch>(stop, finished);
}

}  // namespace os
