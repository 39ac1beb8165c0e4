#pragma once
// The widget layer without windows, for native tests.
//
// How it works: controls keep their state as on Win32; what needs a user
// (message boxes, dialogs of the system, modal forms, popup menus) is
// answered from scripts the test sets. A worker thread's Synchronize and
// SendFormMessage put the work on a queue and wait for it; the GUI thread
// (the test's thread) runs the queue in Pump/PumpUntil, so scans run on a
// real second thread exactly as under Win32. Both sides yield for a moment
// before they block, as a scan hands over once per file.
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "os/Mutex.h"
#include "ui/Application.h"

namespace ui {

struct ShownBox {
  std::string text;
  std::string title;
  unsigned type = 0;
};

class HeadlessApplication : public Application {
 public:
  HeadlessApplication();
  ~HeadlessApplication() override;

  // --- Scripts a test sets -------------------------------------------------
  // Answers for message boxes, in order; kIdOk when the queue is empty.
  std::deque<int> box_answers;
  // Runs when a message box is shown, before its answer is taken (may run
  // anything a user would do meanwhile, or change box_answers).
  std::function<void(const ShownBox&)> on_box;
  // Runs while a form is shown modally; the form stays open afterwards
  // unless the script closed it (then ShowModal returns).
  std::function<void(Form&)> on_modal;
  // Answers of the open-file and folder dialogs, in order; nullopt/empty
  // means cancelled. Empty queues cancel.
  std::deque<std::optional<std::string>> file_dialog_answers;
  std::deque<std::string> folder_dialog_answers;
  // Runs when a popup menu pops up (may click an item).
  std::function<void(PopupMenu&, Point)> on_popup;

  // --- What happened --------------------------------------------------------
  std::string title;
  std::vector<ShownBox> boxes;
  std::vector<std::string> errors;            // ShowError messages
  std::vector<std::string> file_dialog_filters;
  std::vector<std::string> folder_dialog_titles;
  std::vector<unsigned> sleeps;
  int drags = 0;
  int minimizes = 0;
  Form* MainForm() const { return forms_.empty() ? nullptr : forms_.front(); }
  const std::vector<Form*>& Forms() const { return forms_; }

  // --- GUI-thread pumping ---------------------------------------------------
  // Runs every queued hand-over; returns how many ran.
  int Pump();
  // Pumps until `done` holds or the timeout passes; returns `done()`.
  bool PumpUntil(const std::function<bool()>& done,
                 std::chrono::milliseconds timeout = std::chrono::seconds(20));

  // --- Application ----------------------------------------------------------
  void SetTitle(const std::string& text) override { title = text; }
  void RegisterForm(Form& form) override;
  void UnregisterForm(Form& form) override;
  // Shows the main form (OnShow runs) and returns; the test is the loop.
  void Run() override;
  void Terminate() override { terminated_ = true; }
  bool Terminated() const override { return terminated_; }
  void ShowModal(Form& form) override;
  void CloseModal(Form& form) override;
  int ShowMessageBox(const std::string& text, const std::string& title, unsigned type) override;
  void ShowError(const std::string& message) override { errors.push_back(message); }
  std::optional<std::string> OpenFileDialog(const std::string& filter) override;
  std::string BrowseForFolder(Form& owner, const std::string& title) override;
  void Popup(PopupMenu& menu, Point screen) override;
  Point ClientToScreen(const Control& control, Point client) override;
  void DragWindow(Form&) override { ++drags; }
  void Minimize(Form&) override { ++minimizes; }
  void Synchronize(const std::function<void()>& work) override;
  void SendFormMessage(Form& form, unsigned message, std::uintptr_t wparam,
                       std::intptr_t lparam) override;
  void PostFormMessage(Form& form, unsigned message) override;
  void PumpSentUntil(const std::function<bool()>& done) override {
    PumpUntil(done, std::chrono::minutes(5));
  }
  void Sleep(unsigned milliseconds) override { sleeps.push_back(milliseconds); }

 private:
  struct Task {
    const std::function<void()>* work;  // the worker's, alive until `done`
    // A posted task owns its work, and the queue owns the task.
    std::function<void()> posted;
    Form* posted_to = nullptr;
    std::atomic<bool> done{false};
    unsigned number = 0;  // set with the push, before the GUI thread can see it
  };
  // Drops the posted tasks that `form` would handle (all when null).
  void DropPosted(const Form* form);
  std::vector<Form*> forms_;
  bool terminated_ = false;
  os::Mutex mutex_;
  os::CondVar queued_;    // a task was queued
  os::CondVar finished_;  // a task's `done` was set (under mutex_)
  std::deque<Task*> queue_ GUARDED_BY(mutex_);
  // queue_.size(), readable without the lock by a GUI thread looking for
  // the next hand-over.
  std::atomic<std::size_t> queued_count_{0};
  // How long each side of a hand-over spins before it blocks (see the .cpp).
  template <class Condition>
  static bool SpinUntil(Condition condition, std::atomic<int>& budget_ns, unsigned handover);
  std::atomic<int> worker_spin_ns_{0};
  std::atomic<int> gui_spin_ns_{0};
  unsigned handovers_queued_ GUARDED_BY(mutex_) = 0;
  std::atomic<unsigned> handovers_run_{0};
};

}  // namespace ui
