#include "ui/headless/HeadlessApplication.h"

#include <algorithm>

namespace ui {

HeadlessApplication::HeadlessApplication() = default;
HeadlessApplication::~HeadlessApplication() = default;

void HeadlessApplication::RegisterForm(Form& form) { forms_.push_back(&form); }

void HeadlessApplication::UnregisterForm(Form& form) { std::erase(forms_, &form); }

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

int HeadlessApplication::MessageBox(const std::string& text, const std::string& box_title,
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
  Task task{work};
  std::unique_lock lock(mutex_);
  queue_.push_back(&task);
  queued_.notify_all();
  finished_.wait(lock, [&] { return task.done; });
}

void HeadlessApplication::SendFormMessage(Form& form, unsigned message, std::uintptr_t wparam,
                                          std::intptr_t lparam) {
  Synchronize([&] { form.Dispatch(message, wparam, lparam); });
}

int HeadlessApplication::Pump() {
  int ran = 0;
  for (;;) {
    Task* task;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) return ran;
      task = queue_.front();
      queue_.pop_front();
    }
    task->work();
    ++ran;
    std::lock_guard lock(mutex_);
    task->done = true;
    finished_.notify_all();
  }
}

bool HeadlessApplication::PumpUntil(const std::function<bool()>& done,
                                    std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    Pump();
    if (done()) break;
    if (std::chrono::steady_clock::now() >= deadline) return done();
    // `done` may turn true without a hand-over (a flag set by the worker),
    // so wake up now and then to look again.
    std::unique_lock lock(mutex_);
    auto wake = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(5));
    queued_.wait_until(lock, wake, [&] { return !queue_.empty(); });
  }
  return true;
}

}  // namespace ui
