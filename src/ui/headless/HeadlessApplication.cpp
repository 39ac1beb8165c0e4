#include "ui/headless/HeadlessApplication.h"

#include <algorithm>

namespace ui {
namespace {

// How long either side of a hand-over may spin before it blocks, at most. A
// scan hands over once per file, a few microseconds apart, and a blocking
// wait costs a sleep and a wake-up on each side every time. Spinning only
// pays when the two threads run on two cores at once; on a busy machine the
// scheduler keeps them on one, where a spin only delays the other side. So
// each side's budget grows while its spins succeed and halves when one
// fails. A side that has stopped spinning tries a full spin now and then,
// to notice when a second core has come free; both sides try at the same
// hand-over, as a spin only succeeds while the other side spins too, and
// the full spin covers the wake-up of a side that was blocked. (Yielding
// instead of spinning
// is worse still on a busy machine: the core goes to whatever else is
// runnable, for a whole time slice.)
constexpr int kMaxSpinNs = 50'000;
constexpr int kSpinStepNs = 1'000;
constexpr unsigned kRetryEvery = 128;

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

}  // namespace

// Spins until `condition` holds (true) or the side's budget has passed
// (false), and adapts the budget. `handover` numbers the hand-over waited
// for (the worker's own, or the one after the GUI thread's last).
template <class Condition>
bool HeadlessApplication::SpinUntil(Condition condition, std::atomic<int>& budget_ns,
                                    unsigned handover) {
  int budget = budget_ns.load(std::memory_order_relaxed);
  const bool retry = budget < kSpinStepNs && handover % kRetryEvery == 0;
  if (retry) budget = kMaxSpinNs;
  bool held = condition();
  if (!held && budget > 0) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(budget);
    for (unsigned i = 1; !held; ++i) {
      CpuRelax();
      held = condition();
      if (!held && i % 16 == 0 && std::chrono::steady_clock::now() >= until) break;
    }
  }
  const int next = held ? std::min(kMaxSpinNs, budget + kSpinStepNs) : retry ? 0 : budget / 2;
  budget_ns.store(next, std::memory_order_relaxed);
  return held;
}

HeadlessApplication::HeadlessApplication() = default;
HeadlessApplication::~HeadlessApplication() { DropPosted(nullptr); }

void HeadlessApplication::RegisterForm(Form& form) { forms_.push_back(&form); }

void HeadlessApplication::UnregisterForm(Form& form) {
  std::erase(forms_, &form);
  // As a destroyed window's posted messages are never handled.
  DropPosted(&form);
}

void HeadlessApplication::DropPosted(const Form* form) {
  os::MutexLock lock(mutex_);
  std::erase_if(queue_, [form](Task* task) {
    if (!task->posted || (form && task->posted_to != form)) return false;
    delete task;
    return true;
  });
  queued_count_.store(queue_.size(), std::memory_order_release);
}

void HeadlessApplication::Run() {
  Form* main = MainForm();
  if (!main || terminated_) return;
  main->SetVisible(true);
  main->Shown();
}

void HeadlessApplication::ShowModal(Form& form) {
  form.SetModalOpen(true);
  form.SetVisible(true);
  form.Shown();
  if (on_modal) on_modal(form);
}

void HeadlessApplication::CloseModal(Form& form) {
  form.SetModalOpen(false);
  form.SetVisible(false);
}

int HeadlessApplication::ShowMessageBox(const std::string& text, const std::string& box_title,
                                    unsigned type) {
  boxes.push_back({text, box_title, type});
  if (on_box) on_box(boxes.back());
  if (box_answers.empty()) return kIdOk;
  int answer = box_answers.front();
  box_answers.pop_front();
  return answer;
}

std::optional<std::string> HeadlessApplication::OpenFileDialog(const std::string& filter) {
  file_dialog_filters.push_back(filter);
  if (file_dialog_answers.empty()) return std::nullopt;
  auto answer = file_dialog_answers.front();
  file_dialog_answers.pop_front();
  return answer;
}

std::string HeadlessApplication::BrowseForFolder(Form&, const std::string& box_title) {
  folder_dialog_titles.push_back(box_title);
  if (folder_dialog_answers.empty()) return {};
  auto answer = folder_dialog_answers.front();
  folder_dialog_answers.pop_front();
  return answer;
}

void HeadlessApplication::Popup(PopupMenu& menu, Point screen) {
  menu.last_popup_at = screen;
  if (on_popup) on_popup(menu, screen);
}

Point HeadlessApplication::ClientToScreen(const Control& control, Point client) {
  // Forms stand at the desktop's origin here; controls add up their places.
  for (const Control* c = &control; c && c->Parent(); c = c->Parent()) {
    client.x += c->Bounds().x;
    client.y += c->Bounds().y;
  }
  return client;
}

void HeadlessApplication::Synchronize(const std::function<void()>& work) {
  Task task{&work};
  {
    os::MutexLock lock(mutex_);
    queue_.push_back(&task);
    queued_count_.store(queue_.size(), std::memory_order_release);
    task.number = ++handovers_queued_;
  }
  queued_.NotifyAll();
  auto done = [&] { return task.done.load(std::memory_order_acquire); };
  if (SpinUntil(done, worker_spin_ns_, task.number)) return;
  os::MutexLock lock(mutex_);
  while (!done()) finished_.Wait(mutex_);
}

void HeadlessApplication::SendFormMessage(Form& form, unsigned message, std::uintptr_t wparam,
                                          std::intptr_t lparam) {
  Synchronize([&] { form.Dispatch(message, wparam, lparam); });
}

void HeadlessApplication::PostFormMessage(Form& form, unsigned message) {
  auto* task = new Task{nullptr};
  task->posted = [&form, message] { form.Dispatch(message, 0, 0); };
  task->work = &task->posted;
  task->posted_to = &form;
  {
    os::MutexLock lock(mutex_);
    queue_.push_back(task);
    queued_count_.store(queue_.size(), std::memory_order_release);
    task->number = ++handovers_queued_;
  }
  queued_.NotifyAll();
}

int HeadlessApplication::Pump() {
  int ran = 0;
  for (;;) {
    Task* task;
    {
      os::MutexLock lock(mutex_);
      if (queue_.empty()) return ran;
      task = queue_.front();
      queue_.pop_front();
      queued_count_.store(queue_.size(), std::memory_order_release);
    }
    handovers_run_.store(task->number, std::memory_order_relaxed);
    (*task->work)();
    ++ran;
    if (task->posted) {
      delete task;
      continue;
    }
    // Set under the lock, so that a worker about to block cannot miss it,
    // and woken after it, so that the worker does not wake only to wait for
    // the lock. The worker may return the moment it sees the flag: the task
    // is not touched after it.
    {
      os::MutexLock lock(mutex_);
      task->done.store(true, std::memory_order_release);
    }
    finished_.NotifyAll();
  }
}

bool HeadlessApplication::PumpUntil(const std::function<bool()>& done,
                                    std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    Pump();
    if (done()) break;
    if (std::chrono::steady_clock::now() >= deadline) return done();
    auto queued = [this] { return queued_count_.load(std::memory_order_acquire) != 0; };
    if (SpinUntil(queued, gui_spin_ns_, handovers_run_.load(std::memory_order_relaxed) + 1)) continue;
    // `done` may turn true without a hand-over (a flag set by the worker),
    // so wake up now and then to look again.
    os::MutexLock lock(mutex_);
    auto wake = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(5));
    while (queue_.empty() && queued_.WaitUntil(mutex_, wake)) {
    }
  }
  return true;
}

}  // namespace ui
