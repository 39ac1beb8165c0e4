#pragma once
// The services around the windows: the message loop, message boxes, dialogs
// of the system, popup menus, and the two ways a worker thread reaches the
// GUI thread. The Win32 backend and the headless backend implement it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "ui/Controls.h"
#include "ui/Form.h"

namespace ui {

// MessageBox types and answers, as Windows numbers them.
inline constexpr unsigned kMbOk = 0x0;
inline constexpr unsigned kMbAbortRetryIgnore = 0x2;
inline constexpr unsigned kMbIconHand = 0x10;
inline constexpr unsigned kMbIconInformation = 0x40;
inline constexpr int kIdOk = 1;
inline constexpr int kIdAbort = 3;
inline constexpr int kIdRetry = 4;
inline constexpr int kIdIgnore = 5;

class Application {
 public:
  virtual ~Application() = default;

  // The application's title (the task bar's text).
  virtual void SetTitle(const std::string& title) = 0;
  // The first form registered is the main window: the program runs as long
  // as it exists. Every form registers itself when constructed.
  virtual void RegisterForm(Form& form) = 0;
  virtual void UnregisterForm(Form& form) = 0;
  // Shows the main window and runs the message loop until Terminate's quit
  // request is reached.
  virtual void Run() = 0;
  // Posts the quit request.
  virtual void Terminate() = 0;
  virtual bool Terminated() const = 0;

  // Shows the form and runs until it closes itself.
  virtual void ShowModal(Form& form) = 0;
  virtual void CloseModal(Form& form) = 0;

  // The system's MessageBox with no owner window; returns the answer (kId*).
  virtual int ShowMessageBox(const std::string& text, const std::string& title, unsigned type) = 0;
  // The class library's default error box for an error raised in a handler.
  virtual void ShowError(const std::string& message) = 0;

  // The open-file dialog: the filter string ("Name|patterns|..."), filter 1
  // selected; the chosen path, or nullopt when cancelled.
  virtual std::optional<std::string> OpenFileDialog(const std::string& filter) = 0;
  // SHBrowseForFolder + SHGetPathFromIDList: the chosen folder's path, empty
  // when cancelled or the folder has no file-system path.
  virtual std::string BrowseForFolder(Form& owner, const std::string& title) = 0;

  // Pops up a menu with its top-left corner at a screen point; runs until the
  // user has chosen an item (whose OnClick then runs) or dismissed it.
  virtual void Popup(PopupMenu& menu, Point screen) = 0;
  virtual Point ClientToScreen(const Control& control, Point client) = 0;

  // The borderless window's drag: ReleaseCapture, then WM_NCLBUTTONDOWN with
  // HTCAPTION sent to the form.
  virtual void DragWindow(Form& form) = 0;
  // WM_SYSCOMMAND with SC_MINIMIZE.
  virtual void Minimize(Form& form) = 0;

  // From a worker thread: runs `work` on the GUI thread and returns when it
  // has run.
  virtual void Synchronize(const std::function<void()>& work) = 0;
  // From a worker thread: sends a window message to a form and returns when
  // its handler has run (SendMessage).
  virtual void SendFormMessage(Form& form, unsigned message, std::uintptr_t wparam,
                               std::intptr_t lparam) = 0;

  // From a worker thread: posts a window message to a form and returns at
  // once (PostMessage); its handler runs later on the GUI thread, or never
  // when the form's window has gone by then.
  virtual void PostFormMessage(Form& form, unsigned message) = 0;

  // On the GUI thread: handles the worker's hand-overs and sent messages
  // (and nothing else) until `done` holds; used to let a scan end before
  // the windows go.
  virtual void PumpSentUntil(const std::function<bool()>& done) = 0;

  // Blocks the GUI thread (Sleep); the headless backend only records it.
  virtual void Sleep(unsigned milliseconds) = 0;
};

}  // namespace ui
