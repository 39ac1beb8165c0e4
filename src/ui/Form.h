#pragma once
// A top-level window: the main window or a dialog.
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "ui/Control.h"

namespace ui {

class Application;

enum class BorderStyle {
  None,    // no caption bar and no frame at all
  Line,    // no caption bar, no sizing border: a 1-pixel line around it
  Dialog,  // fixed-size dialog with a caption and a close box only
};

enum class FormPosition {
  ScreenCenter,  // centred on the desktop
  OwnerCenter,   // centred over the main window
};

class Form : public Control {
 public:
  // `caption` is the window's title; `client` its client-area size.
  Form(Application& app, std::string name, std::string caption, int client_width,
       int client_height);
  ~Form() override;

  Application& App() const { return app_; }

  BorderStyle Border() const { return border_; }
  void SetBorder(BorderStyle border) { border_ = border; }
  FormPosition Position() const { return position_; }
  void SetPosition(FormPosition position) { position_ = position; }
  int ClientWidth() const { return Bounds().width; }
  int ClientHeight() const { return Bounds().height; }
  // Resource name of the window's icon; empty for the program's icon.
  const std::string& Icon() const { return icon_; }
  void SetIcon(std::string icon) { icon_ = std::move(icon); }

  // Shown modally: ShowModal returns when the form closes itself.
  void ShowModal();
  void Close();
  bool IsModalOpen() const { return modal_open_; }

  // The control with the keyboard focus on this form, if any.
  Control* FocusedControl() const { return focused_; }
  void SetFocusedControl(Control* control);

  // Runs each time the form becomes visible.
  std::function<void(Form&)> OnShow;
  // The frame's close box; by default it closes the form.
  std::function<void(Form&)> OnCloseBox;

  // Window messages by number, sent to this form (synchronously) by a worker
  // thread through Application::SendFormMessage.
  using MessageHandler = std::function<void(std::uintptr_t wparam, std::intptr_t lparam)>;
  void HandleMessage(unsigned message, MessageHandler handler);
  // Runs the handler bound to `message`; false when none is bound.
  bool Dispatch(unsigned message, std::uintptr_t wparam, std::intptr_t lparam);

  // Called by the backend.
  void Shown();
  void CloseBoxPressed();
  void SetModalOpen(bool open) { modal_open_ = open; }

 private:
  Application& app_;
  BorderStyle border_ = BorderStyle::Dialog;
  FormPosition position_ = FormPosition::ScreenCenter;
  std::string icon_;
  bool modal_open_ = false;
  Control* focused_ = nullptr;
  std::map<unsigned, MessageHandler> message_handlers_;
};

}  // namespace ui
