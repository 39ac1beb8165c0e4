// Combo boxes, spin edits, progress bars and memos.
#include "ui/win32/Peers.h"
#include "ui/win32/Text.h"
#include "ui/win32/Win32Application.h"

namespace ui::win32 {

namespace {

std::wstring WindowText(HWND hwnd) {
  int length = GetWindowTextLengthW(hwnd);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  GetWindowTextW(hwnd, text.data(), length + 1);
  text.resize(static_cast<size_t>(length));
  return text;
}

// A combo box's window includes its drop-down list.
constexpr int kDropDownHeight = 200;

}  // namespace

// ---- ComboBox -------------------------------------------------------------------------------

void ComboBoxPeer::Create(HWND parent) {
  DWORD kind = combo_.GetStyle() == ComboBox::Style::DropDownList ? CBS_DROPDOWNLIST
                                                                  : (CBS_DROPDOWN | CBS_AUTOHSCROLL);
  Rect r = control_.Bounds();
  r.height += kDropDownHeight;
  MakeAt(WC_COMBOBOXW, BaseStyle() | WS_TABSTOP | WS_VSCROLL | kind, 0, parent, r, {});
  Syncing syncing(syncing_);
  ShowItems();
  ShowValue();
}

void ComboBoxPeer::ShowItems() {
  SendMessageW(hwnd_, CB_RESETCONTENT, 0, 0);
  for (const std::string& item : combo_.Items())
    SendMessageW(hwnd_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(item).c_str()));
}

void ComboBoxPeer::ShowValue() {
  if (taking_typed_text_) return;
  SendMessageW(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(combo_.ItemIndex()), 0);
  if (combo_.GetStyle() == ComboBox::Style::DropDown) {
    std::wstring text = Widen(combo_.Text());
    if (WindowText(hwnd_) != text) SetWindowTextW(hwnd_, text.c_str());
  }
}

void ComboBoxPeer::Sync(Aspect aspect, int index) {
  switch (aspect) {
    case Aspect::Items:
      ShowItems();
      ShowValue();
      break;
    case Aspect::Selection:
    case Aspect::Value:
      ShowValue();
      break;
    case Aspect::Caption:
      break;
    case Aspect::Bounds: {
      Rect r = control_.Bounds();
      r.height += kDropDownHeight;
      MoveTo(hwnd_, r);
      break;
    }
    default:
      WinPeer::Sync(aspect, index);
  }
}

void ComboBoxPeer::ReadBack() {
  if (!hwnd_) return;
  if (combo_.GetStyle() == ComboBox::Style::DropDown) {
    std::string shown = Narrow(WindowText(hwnd_));
    if (shown == combo_.Text()) return;
    // Taken as typed text: the window already shows it as it should stay.
    taking_typed_text_ = true;
    combo_.SetText(std::move(shown));
    taking_typed_text_ = false;
  } else {
    int shown = static_cast<int>(SendMessageW(hwnd_, CB_GETCURSEL, 0, 0));
    if (shown != combo_.ItemIndex()) combo_.SetItemIndex(shown);
  }
}

bool ComboBoxPeer::OnCommand(WORD code, WORD, LRESULT& result) {
  if (syncing_) return false;
  switch (code) {
    case CBN_SELCHANGE: {
      int index = static_cast<int>(SendMessageW(hwnd_, CB_GETCURSEL, 0, 0));
      combo_.SetItemIndex(index);
      break;
    }
    case CBN_EDITCHANGE: {
      taking_typed_text_ = true;
      combo_.SetText(Narrow(WindowText(hwnd_)));
      taking_typed_text_ = false;
      break;
    }
    case CBN_SETFOCUS:
      if (Form* form = control_.OwnerForm()) form->SetFocusedControl(&control_);
      return false;
    default:
      return false;
  }
  result = 0;
  return true;
}

// ---- SpinEdit -----------------------------------------------------------------------------------

void SpinEditPeer::Create(HWND parent) {
  Make(WC_EDITW, BaseStyle() | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, parent,
       Widen(spin_.Text()));
  // The arrows step through the object, never by themselves: the up-down
  // keeps a position in the middle of a wide range and every step it asks
  // for is refused after the object has taken it.
  updown_ = MakeAt(UPDOWN_CLASSW, BaseStyle() | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS,
                   0, parent, Rect{0, 0, 0, 0}, {});
  SendMessageW(updown_, UDM_SETRANGE32, 0, 100);
  SendMessageW(updown_, UDM_SETPOS32, 0, 50);
  Layout();
}

void SpinEditPeer::Layout() {
  MoveTo(hwnd_, control_.Bounds());
  // Aligning to the buddy puts the arrows inside the spin edit's place.
  SendMessageW(updown_, UDM_SETBUDDY, reinterpret_cast<WPARAM>(hwnd_), 0);
}

void SpinEditPeer::Sync(Aspect aspect, int index) {
  switch (aspect) {
    case Aspect::Value: {
      std::wstring text = Widen(spin_.Text());
      if (WindowText(hwnd_) != text) SetWindowTextW(hwnd_, text.c_str());
      break;
    }
    case Aspect::Caption:
      break;
    case Aspect::Bounds:
      Layout();
      break;
    case Aspect::Enabled:
      EnableWindow(hwnd_, control_.Enabled());
      EnableWindow(updown_, control_.Enabled());
      break;
    case Aspect::Visible:
      ShowWindow(hwnd_, control_.Visible() ? SW_SHOWNA : SW_HIDE);
      ShowWindow(updown_, control_.Visible() ? SW_SHOWNA : SW_HIDE);
      break;
    default:
      WinPeer::Sync(aspect, index);
  }
}

void SpinEditPeer::ReadBack() {
  if (!hwnd_) return;
  std::string shown = Narrow(WindowText(hwnd_));
  if (shown != spin_.Text()) spin_.TypeText(shown);
}

bool SpinEditPeer::OnCommand(WORD code, WORD, LRESULT& result) {
  switch (code) {
    case EN_CHANGE:
      if (syncing_) return false;
      spin_.TypeText(Narrow(WindowText(hwnd_)));
      break;
    case EN_KILLFOCUS:
      spin_.FocusLost();
      break;
    case EN_SETFOCUS:
      if (Form* form = control_.OwnerForm()) form->SetFocusedControl(&control_);
      break;
    default:
      return false;
  }
  result = 0;
  return true;
}

bool SpinEditPeer::OnNotify(NMHDR& header, LRESULT& result) {
  if (header.code != UDN_DELTAPOS) return false;
  auto& step = reinterpret_cast<NMUPDOWN&>(header);
  if (step.iDelta > 0)
    spin_.StepUp();
  else if (step.iDelta < 0)
    spin_.StepDown();
  result = 1;  // the up-down keeps its position
  return true;
}

bool SpinEditPeer::OnMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  // Typing lets through digits, signs and the editing keys (control
  // characters: backspace, copy, paste...); pasted text is filtered by the
  // object on the change that follows.
  HWND hwnd = GetFocus();
  if (msg == WM_CHAR && hwnd == hwnd_) {
    wchar_t c = static_cast<wchar_t>(wparam);
    bool allowed = (c >= L'0' && c <= L'9') || c == L'-' || c == L'+' || c < 0x20;
    if (!allowed) {
      MessageBeep(0);
      result = 0;
      return true;
    }
  }
  return WinPeer::OnMessage(msg, wparam, lparam, result);
}

// ---- ProgressBar ------------------------------------------------------------------------------

void ProgressBarPeer::Create(HWND parent) {
  Make(PROGRESS_CLASSW, BaseStyle(), 0, parent);
  SendMessageW(hwnd_, PBM_SETRANGE32, static_cast<WPARAM>(bar_.Min()), bar_.Max());
  SendMessageW(hwnd_, PBM_SETPOS, static_cast<WPARAM>(bar_.Position()), 0);
}

void ProgressBarPeer::Sync(Aspect aspect, int index) {
  if (aspect == Aspect::Value) {
    SendMessageW(hwnd_, PBM_SETPOS, static_cast<WPARAM>(bar_.Position()), 0);
    // Positions are often set in a loop that holds the GUI thread; paint
    // each one now so that the bar visibly runs.
    UpdateWindow(hwnd_);
  } else if (aspect != Aspect::Caption) {
    WinPeer::Sync(aspect, index);
  }
}

// ---- Memo ---------------------------------------------------------------------------------------

std::wstring MemoPeer::Joined() const {
  std::string text;
  for (size_t i = 0; i < memo_.Lines().size(); ++i) {
    if (i) text += "\r\n";
    text += memo_.Lines()[i];
  }
  return Widen(text);
}

void MemoPeer::Create(HWND parent) {
  // A read-only edit is drawn on the button face.
  DWORD style = BaseStyle() | ES_MULTILINE | ES_AUTOVSCROLL | WS_TABSTOP;
  if (memo_.read_only) style |= ES_READONLY;
  Make(WC_EDITW, style, WS_EX_CLIENTEDGE, parent, Joined());
}

void MemoPeer::Sync(Aspect aspect, int index) {
  if (aspect == Aspect::Items)
    SetWindowTextW(hwnd_, Joined().c_str());
  else if (aspect != Aspect::Caption)
    WinPeer::Sync(aspect, index);
}

}  // namespace ui::win32
