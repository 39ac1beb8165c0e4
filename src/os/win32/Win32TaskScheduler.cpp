#include "os/win32/Win32TaskScheduler.h"

// Winsock's header must precede windows.h's.
#include <winsock2.h>
#include <windows.h>

#include <mstask.h>
#include <objidl.h>

#include <cstring>
#include <memory>

#include "os/win32/WideText.h"

namespace os {

namespace {

static_assert(sizeof(TASK_TRIGGER) == sizeof(TaskTrigger));

struct Releaser {
  void operator()(IUnknown* object) const { object->Release(); }
};
template <typename Interface>
using ComRef = std::unique_ptr<Interface, Releaser>;

// COM for the calling thread, for the length of one registration.
class ComScope {
 public:
  ComScope() : result_(CoInitialize(nullptr)) {}
  // S_FALSE (already initialised on this thread) must be balanced too; a
  // thread in another apartment mode was not initialised by us.
  ~ComScope() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT result_;
};

class WinsockScope {
 public:
  WinsockScope() : started_(WSAStartup(MAKEWORD(2, 0), &data_) == 0) {}
  ~WinsockScope() {
    if (started_) WSACleanup();
  }
  WinsockScope(const WinsockScope&) = delete;
  WinsockScope& operator=(const WinsockScope&) = delete;
  bool Started() const { return started_; }
  const WSADATA& Data() const { return data_; }

 private:
  WSADATA data_{};
  bool started_;
};

TASK_TRIGGER ToWindows(const TaskTrigger& trigger) {
  TASK_TRIGGER record{};
  record.cbTriggerSize = trigger.cbTriggerSize;
  record.Reserved1 = trigger.Reserved1;
  record.wBeginYear = trigger.wBeginYear;
  record.wBeginMonth = trigger.wBeginMonth;
  record.wBeginDay = trigger.wBeginDay;
  record.wEndYear = trigger.wEndYear;
  record.wEndMonth = trigger.wEndMonth;
  record.wEndDay = trigger.wEndDay;
  record.wStartHour = trigger.wStartHour;
  record.wStartMinute = trigger.wStartMinute;
  record.MinutesDuration = trigger.MinutesDuration;
  record.MinutesInterval = trigger.MinutesInterval;
  record.rgFlags = trigger.rgFlags;
  record.TriggerType = static_cast<TASK_TRIGGER_TYPE>(trigger.TriggerType);
  static_assert(sizeof(record.Type) == sizeof(trigger.Type));
  std::memcpy(&record.Type, trigger.Type, sizeof(record.Type));
  record.Reserved2 = trigger.Reserved2;
  record.wRandomMinutesInterval = trigger.wRandomMinutesInterval;
  return record;
}

}  // namespace

std::string Win32TaskScheduler::LocalHostName() {
  WinsockScope winsock;
  if (!winsock.Started()) return {};
  const WORD version = winsock.Data().wVersion;
  if (LOBYTE(version) != 2 || HIBYTE(version) != 0) return {};
  char name[80];
  if (gethostname(name, sizeof name) == SOCKET_ERROR) return {};
  const hostent* entry = gethostbyname(name);
  if (!entry || !entry->h_name) return {};
  return entry->h_name;  // copied before Winsock is released
}

std::optional<std::string> Win32TaskScheduler::UserName() {
  char name[256];
  DWORD size = sizeof name;
  if (!GetUserNameA(name, &size)) return std::nullopt;
  return std::string(name);
}

long Win32TaskScheduler::CreateScheduledTask(const std::string& name, const std::string& application,
                                             const std::optional<std::string>& parameters,
                                             const std::string& account,
                                             const std::optional<std::string>& password,
                                             const TaskTrigger& trigger) {
  // The program's path is UTF-8 like every path (its folder may lie outside
  // the system code page); the other texts are the program's own or came
  // from GetUserNameA and Winsock, in the code page.
  const std::wstring wide_name = win32::FromCodePage(name);
  std::wstring wide_application;
  if (!win32::ToWide(application, wide_application)) return E_INVALIDARG;
  const std::wstring wide_account = win32::FromCodePage(account);
  ComScope com;

  ITaskScheduler* raw_scheduler = nullptr;
  HRESULT result = CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_ITaskScheduler, reinterpret_cast<void**>(&raw_scheduler));
  if (FAILED(result)) return result;
  ComRef<ITaskScheduler> scheduler(raw_scheduler);

  // Fails when a work item of this name exists; that one is left alone.
  IUnknown* raw_task = nullptr;
  result = scheduler->NewWorkItem(wide_name.c_str(), CLSID_CTask, IID_ITask, &raw_task);
  if (FAILED(result)) return result;
  ComRef<ITask> task(static_cast<ITask*>(raw_task));

  // Nothing below is stored before Save, so the results of the setters need
  // no look: a work item that is not saved leaves no trace.
  task->SetApplicationName(wide_application.c_str());
  if (parameters) task->SetParameters(win32::FromCodePage(*parameters).c_str());
  if (password) {
    task->SetAccountInformation(wide_account.c_str(), win32::FromCodePage(*password).c_str());
  } else {
    // Without a password the scheduler can start the program only inside
    // the user's own session.
    task->SetFlags(TASK_FLAG_RUN_ONLY_IF_LOGGED_ON);
    task->SetAccountInformation(wide_account.c_str(), nullptr);
  }

  WORD index = 0;
  ITaskTrigger* raw_trigger = nullptr;
  result = task->CreateTrigger(&index, &raw_trigger);
  if (FAILED(result)) return result;
  TASK_TRIGGER record = ToWindows(trigger);
  result = ComRef<ITaskTrigger>(raw_trigger)->SetTrigger(&record);
  if (FAILED(result)) return result;

  IPersistFile* raw_file = nullptr;
  result = task->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&raw_file));
  if (FAILED(result)) return result;
  return ComRef<IPersistFile>(raw_file)->Save(nullptr, TRUE);
}

}  // namespace os
