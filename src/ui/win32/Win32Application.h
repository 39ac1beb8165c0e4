#pragma once
// The widget layer on real Win32 windows.
//
// How it works: forms are built as objects first; a form's windows are made
// the first time it is shown (Run for the main window, ShowModal for the
// dialogs). Then every control gets a peer (src/ui/win32/Peers.h) that makes
// its window, shows the object's whole state, and from then on mirrors each
// change the object reports. What the user does comes back through the
// peers, which call the same object methods a test calls.
//
// Threads: every window belongs to the GUI thread. A worker reaches it only
// by SendMessage (Synchronize through a hidden message-only window,
// SendFormMessage to the form's window), so the worker waits while its work
// runs on the GUI thread.
#include <windows.h>

#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "ui/Application.h"
#include "ui/win32/Resources.h"

namespace ui {

namespace win32 {
class FormPeer;
}

class Win32Application : public Application {
 public:
  explicit Win32Application(HINSTANCE instance);
  ~Win32Application() override;

  void SetTitle(const std::string& title) override { title_ = title; }
  const std::string& Title() const { return title_; }
  void RegisterForm(Form& form) override;
  void UnregisterForm(Form& form) override;
  void Run() override;
  void Terminate() override;
  bool Terminated() const override { return terminated_; }

  void ShowModal(Form& form) override;
  void CloseModal(Form& form) override;

  int ShowMessageBox(const std::string& text, const std::string& title, unsigned type) override;
  void ShowError(const std::string& message) override;
  std::optional<std::string> OpenFileDialog(const std::string& filter) override;
  std::string BrowseForFolder(Form& owner, const std::string& title) override;

  void Popup(PopupMenu& menu, Point screen) override;
  Point ClientToScreen(const Control& control, Point client) override;
  void DragWindow(Form& form) override;
  void Minimize(Form& form) override;

  void Synchronize(const std::function<void()>& work) override;
  void SendFormMessage(Form& form, unsigned message, std::uintptr_t wparam,
                       std::intptr_t lparam) override;
  void PostFormMessage(Form& form, unsigned message) override;
  void PumpSentUntil(const std::function<bool()>& done) override;
  void Sleep(unsigned milliseconds) override;

  // --- For the peers --------------------------------------------------------
  HINSTANCE Instance() const { return instance_; }
  win32::Resources& Pictures() { return resources_; }
  // The windows' font at a DPI, made on first use and kept until the end.
  HFONT Font(int dpi);
  int NextControlId() { return next_id_++; }
  Form* MainForm() const { return forms_.empty() ? nullptr : forms_.front(); }
  // Makes the form's windows unless they exist; returns the form's window.
  HWND EnsureWindows(Form& form);
  // The form's window, or null before it was first shown.
  static HWND FormWindow(const Form& form);
  // The one barrier between the program and Windows: runs `work`, and shows
  // an exception that escapes it in the default error box, with a line in
  // the debugger's output. Every window procedure and every other callback
  // from Windows (timers...) goes through here, since an exception must not
  // unwind through Windows' own frames.
  void Guarded(const std::function<void()>& work);
  // Windows whose peers hold changes for a moment (WinPeer::ShowSoon).
  void ShowLater(HWND hwnd) { showing_later_.insert(hwnd); }
  void ShownNow(HWND hwnd) { showing_later_.erase(hwnd); }

  static constexpr wchar_t kFormClass[] = L"VktForm";
  static constexpr wchar_t kPanelClass[] = L"VktPanel";

 private:
  static LRESULT CALLBACK MessageWindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
  bool PreTranslate(MSG& msg);
  void ShowEverythingDue();
  void Place(Form& form, HWND hwnd);

  HINSTANCE instance_;
  win32::Resources resources_;
  std::map<int, HFONT> fonts_;
  HWND messages_ = nullptr;
  DWORD gui_thread_ = 0;
  std::string title_;
  std::vector<Form*> forms_;
  std::set<HWND> showing_later_;
  bool terminated_ = false;
  int next_id_ = 1000;
};

}  // namespace ui
