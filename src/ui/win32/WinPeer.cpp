/*
 * Gives each widget object a Win32 window and carries messages between the two. WinPeer makes a
 * control's windows, either of the program's own class (served by OwnWindowProc) or a common
 * control (served by SubclassProc), and links each window to its peer through a window property.
 * Every message passes through Handle, which runs under Guarded: WM_COMMAND, WM_NOTIFY and
 * WM_DRAWITEM go to the sending child's peer, and anything else goes to the virtual OnMessage.
 * Changes to an object come in through Update and Sync, and ShowSoon holds frequent changes for a
 * timer. MakePeer and CreateChildren build the peer tree below a form, FormPeer owns the top-level
 * window with its DPI and tooltips, and the container peers paint and drag splitters.
 */
#include <windowsx.h>

#include "ui/win32/Peers.h"
#include "ui/win32/Text.h"
#include "ui/win32/Win32Application.h"

namespace ui::win32 {

namespace {
// Each registered window stores its peer under this property, and FromHandle reads it back, so a
// window that was never registered maps to null.
constexpr wchar_t kPeerProperty[] = L"VktPeer";
// The same id is passed to SetWindowSubclass, RemoveWindowSubclass and the check in SubclassProc;
// a call with a different id would not match this subclass.
constexpr UINT_PTR kSubclassId = 1;
// Longer hints wrap at this width (96-DPI pixels).
constexpr int kTipWidth = 400;
}  // namespace

// ---- Base --------------------------------------------------------------------------

WinPeer::~WinPeer() {
  // The property is removed first so that FromHandle, and through it the timer callback and
  // Reflect, stop finding this peer. The subclass is removed under the same condition Register
  // used to add it.
  for (HWND hwnd : registered_) {
    RemovePropW(hwnd, kPeerProperty);
    if (!own_class_ || hwnd != hwnd_) RemoveWindowSubclass(hwnd, SubclassProc, kSubclassId);
  }
  // With the user data cleared, OwnWindowProc sees no peer during the DestroyWindow below and
  // passes every message to DefWindowProc instead of calling into a peer that is being destroyed.
  if (hwnd_ && own_class_) SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
  if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
}

WinPeer* WinPeer::FromHandle(HWND hwnd) {
  return hwnd ? static_cast<WinPeer*>(GetPropW(hwnd, kPeerProperty)) : nullptr;
}

// A ToolButtonPeer is synced even without a window of its own; any other peer without a window
// ignores the change until it is created.
void WinPeer::Update(Aspect aspect, int index) {
  if (!hwnd_ && !dynamic_cast<ToolButtonPeer*>(this)) return;
  Syncing syncing(syncing_);
  Sync(aspect, index);
}

// A control repaints itself on every change, which under Wine costs more
// than a scan's own work when changes come thousands of times a second (the
// status bar's counts) or each costs tens of milliseconds there (a row
// inserted into the list view). Such changes are shown together, at most
// every `delay_ms`; anything else done to the control, and every box the
// program shows, shows them first, so what the user and the control see
// keeps its order.
constexpr UINT_PTR kShowDueTimer = 0x564B;  // apart from the common controls' own timers

// Only the first call arms the timer, and later calls return at once until ShowDueNow runs. For
// example, a thousand count changes within one 50 ms delay end in a single ShowDue. Registering
// with the application lets ShowEverythingDue flush this peer before a message box opens.
void WinPeer::ShowSoon(unsigned delay_ms) {
  if (show_due_) return;
  show_due_ = true;
  app_.ShowLater(hwnd_);
  if (!SetTimer(hwnd_, kShowDueTimer, delay_ms, &WinPeer::ShowDueTimer)) ShowDueNow();  // no timer: at once
}

// The flag is cleared and the timer killed before ShowDue runs, so a ShowSoon called from inside
// ShowDue arms a fresh timer and is not lost.
void WinPeer::ShowDueNow() {
  if (!show_due_) return;
  show_due_ = false;
  KillTimer(hwnd_, kShowDueTimer);
  app_.ShownNow(hwnd_);
  Syncing syncing(syncing_);
  ShowDue();
}

// A timer callback comes straight from Windows. If the window no longer maps to a peer, the timer
// is killed so it does not keep firing, and otherwise the work runs under Guarded.
void CALLBACK WinPeer::ShowDueTimer(HWND hwnd, UINT, UINT_PTR, DWORD) {
  WinPeer* peer = FromHandle(hwnd);
  if (!peer) {
    KillTimer(hwnd, kShowDueTimer);
    return;
  }
  peer->app_.Guarded([peer] { peer->ShowDueNow(); });
}

// The base handles the aspects every window shares and ignores all others, including the index.
void WinPeer::Sync(Aspect aspect, int) {
  switch (aspect) {
    case Aspect::Caption:
      SetWindowTextW(hwnd_, Widen(control_.Caption()).c_str());
      break;
    case Aspect::Enabled:
      EnableWindow(hwnd_, control_.Enabled());
      break;
    case Aspect::Visible:
      // SW_SHOWNA shows the control without activating it or taking focus from the control that
      // has it.
      ShowWindow(hwnd_, control_.Visible() ? SW_SHOWNA : SW_HIDE);
      break;
    case Aspect::Bounds:
      MoveTo(hwnd_, control_.Bounds());
      break;
    case Aspect::Hint:
      ApplyHint();
      break;
    case Aspect::Focus:
      SetFocus(hwnd_);
      break;
    default:
      break;
  }
}

// The point goes through ToDevice with the control's bounds and scale. Without a window of its
// own, such as a tool button, it is returned as ToDevice gives it.
POINT WinPeer::ToScreen(POINT client) const {
  POINT at = ToDevice(control_.Bounds(), client, Dpi());
  if (hwnd_) ::ClientToScreen(hwnd_, &at);
  return at;
}

// Falls back to the system DPI when the control is on no form or its form has no FormPeer yet.
int WinPeer::Dpi() const {
  const FormPeer* form = OwnerPeer();
  return form ? form->FormDpi() : SystemDpi();
}

HFONT WinPeer::Font() const { return app_.Font(Dpi()); }

// Every registered window gets the font, not only the first. The FALSE means no repaint, which is
// left to the caller.
void WinPeer::ShowFont() {
  for (HWND hwnd : registered_) SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(Font()), FALSE);
}

// The font is set before the bounds and the repaint comes last, so the control is measured and
// drawn once at the new scale.
void WinPeer::ApplyDpi() {
  if (!hwnd_) return;
  ShowFont();
  Syncing syncing(syncing_);
  Sync(Aspect::Bounds, -1);
  InvalidateRect(hwnd_, nullptr, TRUE);
}

void WinPeer::MoveTo(HWND hwnd, const Rect& bounds, bool repaint) const {
  const RECT r = ToDevice(bounds, Dpi());
  MoveWindow(hwnd, r.left, r.top, r.right - r.left, r.bottom - r.top, repaint);
}

int WinPeer::FromDeviceX(LPARAM lparam) const { return FromDevice(GET_X_LPARAM(lparam), Dpi()); }

int WinPeer::FromDeviceY(LPARAM lparam) const { return FromDevice(GET_Y_LPARAM(lparam), Dpi()); }

// A new window starts hidden or disabled exactly as the object is, so creation needs no later
// Visible or Enabled sync.
DWORD WinPeer::BaseStyle() const {
  DWORD style = WS_CHILD | WS_CLIPSIBLINGS;
  if (control_.Visible()) style |= WS_VISIBLE;
  if (!control_.Enabled()) style |= WS_DISABLED;
  return style;
}

HWND WinPeer::Make(const wchar_t* window_class, DWORD style, DWORD ex_style, HWND parent,
                   const std::wstring& text) {
  return MakeAt(window_class, style, ex_style, parent, control_.Bounds(), text);
}

// own_class_ follows the class of each call; the first window made becomes hwnd_ and later ones
// are extra windows of the same peer. Passing this as the create parameter lets OwnWindowProc find
// the peer during WM_NCCREATE, and control ids count up from the application's 1000.
HWND WinPeer::MakeAt(const wchar_t* window_class, DWORD style, DWORD ex_style, HWND parent,
                     const Rect& bounds, const std::wstring& text) {
  own_class_ = window_class == Win32Application::kPanelClass;
  const RECT r = ToDevice(bounds, Dpi());
  HWND hwnd = CreateWindowExW(ex_style, window_class, text.c_str(), style, r.left, r.top,
                              r.right - r.left, r.bottom - r.top, parent,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(app_.NextControlId())),
                              app_.Instance(), this);
  if (!hwnd) return nullptr;
  if (!hwnd_) hwnd_ = hwnd;
  SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(Font()), FALSE);
  Register(hwnd);
  // Only the peer's main window carries the control's hint.
  if (hwnd == hwnd_) ApplyHint();
  return hwnd;
}

// A panel-class main window already reaches the peer through OwnWindowProc, so only the other
// windows are subclassed, with the peer passed as the subclass data.
void WinPeer::Register(HWND hwnd) {
  SetPropW(hwnd, kPeerProperty, this);
  registered_.push_back(hwnd);
  if (!own_class_ || hwnd != hwnd_)
    SetWindowSubclass(hwnd, SubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
}

FormPeer* WinPeer::OwnerPeer() const {
  Form* form = control_.OwnerForm();
  return form ? dynamic_cast<FormPeer*>(form->GetPeer()) : nullptr;
}

// The form itself never gets a tool. An empty hint on a control that was never added costs
// nothing. TTF_IDISHWND makes uId the control's window and hwnd its parent, and TTF_SUBCLASS lets
// the tooltip watch the mouse over that window.
void WinPeer::ApplyHint() {
  FormPeer* form = OwnerPeer();
  if (!form || !hwnd_ || form == this) return;
  if (control_.Hint().empty() && !has_tool_) return;
  HWND tips = form->Tooltips();
  if (!tips) return;
  std::wstring text = Widen(control_.Hint());
  TOOLINFOW tool{};
  tool.cbSize = TTTOOLINFOW_V2_SIZE;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = GetParent(hwnd_);
  tool.uId = reinterpret_cast<UINT_PTR>(hwnd_);
  tool.lpszText = text.data();
  // An empty hint removes the tool, an existing tool gets the new text, and otherwise the tool is
  // added and has_tool_ records whether that worked.
  if (text.empty()) {
    SendMessageW(tips, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    has_tool_ = false;
  } else if (has_tool_) {
    SendMessageW(tips, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  } else {
    has_tool_ = SendMessageW(tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool)) != 0;
  }
}

// current_ is the window whose message is being handled. The main window of the program's own
// class goes to DefWindowProc, and every subclassed window passes the message down its subclass
// chain.
LRESULT WinPeer::Default(UINT msg, WPARAM wparam, LPARAM lparam) {
  HWND hwnd = current_ ? current_ : hwnd_;
  if (own_class_ && hwnd == hwnd_) return DefWindowProcW(hwnd, msg, wparam, lparam);
  return DefSubclassProc(hwnd, msg, wparam, lparam);
}

// Only the program's own windows report presses to the object, as coordinates in the forms'
// pixels. Returning false keeps the default processing.
bool WinPeer::OnMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT&) {
  // A press on a control that the control itself does not take.
  if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN) {
    if (own_class_) {
      MouseButton button = msg == WM_LBUTTONDOWN   ? MouseButton::Left
                           : msg == WM_RBUTTONDOWN ? MouseButton::Right
                                                   : MouseButton::Middle;
      control_.MouseDown(button, FromDeviceX(lparam), FromDeviceY(lparam));
    }
  }
  (void)wparam;
  return false;
}

// Windows reports a child's commands, notifications and owner-draw requests to the parent, and
// this hands each one to the child's peer. Menu commands carry no window and menu draw items name
// no control window, so FromHandle finds no peer and they fall through.
bool WinPeer::Reflect(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  HWND source = nullptr;
  switch (msg) {
    case WM_COMMAND:
      source = reinterpret_cast<HWND>(lparam);
      break;
    case WM_NOTIFY:
      source = reinterpret_cast<NMHDR*>(lparam)->hwndFrom;
      break;
    case WM_DRAWITEM: {
      auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lparam);
      if (item->CtlType != ODT_MENU) source = item->hwndItem;
      break;
    }
    default:
      return false;
  }
  WinPeer* peer = FromHandle(source);
  if (!peer) return false;
  switch (msg) {
    case WM_COMMAND:
      return peer->OnCommand(HIWORD(wparam), LOWORD(wparam), result);
    case WM_NOTIFY:
      return peer->OnNotify(*reinterpret_cast<NMHDR*>(lparam), result);
    default:
      if (peer->OnDrawItem(*reinterpret_cast<DRAWITEMSTRUCT*>(lparam))) {
        result = TRUE;
        return true;
      }
      return false;
  }
}

// current_ is saved and restored because a message sent while this one runs re-enters Handle, and
// Default must act on the outer window again afterwards. If an exception escapes, handled stays
// false and the default processing runs.
bool WinPeer::Handle(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  bool handled = false;
  HWND previous = current_;
  current_ = hwnd;
  app_.Guarded([&] {
    handled = Reflect(msg, wparam, lparam, result) || OnMessage(msg, wparam, lparam, result);
  });
  current_ = previous;
  return handled;
}

// WM_NCCREATE is the first message and carries the peer from CreateWindowExW, so hwnd_ is set here
// and messages sent during creation already reach the peer. WM_NCDESTROY is the last message, so
// the user data is cleared there.
LRESULT CALLBACK WinPeer::OwnWindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    if (auto* peer = static_cast<WinPeer*>(create->lpCreateParams); peer && !peer->hwnd_)
      peer->hwnd_ = hwnd;
  }
  auto* peer = reinterpret_cast<WinPeer*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!peer) return DefWindowProcW(hwnd, msg, wparam, lparam);
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
  LRESULT result = 0;
  if (peer->Handle(hwnd, msg, wparam, lparam, result)) return result;
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

// Removing the subclass at WM_NCDESTROY lets the window be freed without this procedure left in
// its chain.
LRESULT CALLBACK WinPeer::SubclassProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                       DWORD_PTR data) {
  auto* peer = reinterpret_cast<WinPeer*>(data);
  if (msg == WM_NCDESTROY) {
    RemoveWindowSubclass(hwnd, SubclassProc, kSubclassId);
    return DefSubclassProc(hwnd, msg, wparam, lparam);
  }
  LRESULT result = 0;
  if (peer && peer->Handle(hwnd, msg, wparam, lparam, result)) return result;
  return DefSubclassProc(hwnd, msg, wparam, lparam);
}

// ---- Peers for every control -----------------------------------------------------------

std::unique_ptr<WinPeer> MakePeer(Win32Application& app, Control& c) {
  // The first cast that succeeds chooses the peer, so a control that matches several of these
  // casts gets the earliest one listed.
  if (auto* x = dynamic_cast<Form*>(&c)) return std::make_unique<FormPeer>(app, *x);
  if (auto* x = dynamic_cast<GroupBox*>(&c)) return std::make_unique<GroupBoxPeer>(app, *x);
  if (dynamic_cast<Label*>(&c)) return std::make_unique<LabelPeer>(app, c);
  if (dynamic_cast<Bevel*>(&c)) return std::make_unique<BevelPeer>(app, c);
  if (dynamic_cast<Splitter*>(&c)) return std::make_unique<SplitterPeer>(app, c);
  if (dynamic_cast<Panel*>(&c)) return std::make_unique<PanelPeer>(app, c);
  if (auto* x = dynamic_cast<Picture*>(&c)) return std::make_unique<PicturePeer>(app, *x);
  if (dynamic_cast<PushButton*>(&c)) return std::make_unique<ButtonPeer>(app, c);
  if (auto* x = dynamic_cast<FlatButton*>(&c)) return std::make_unique<FlatButtonPeer>(app, *x);
  if (auto* x = dynamic_cast<CheckBox*>(&c)) return std::make_unique<CheckBoxPeer>(app, *x);
  if (auto* x = dynamic_cast<RadioButton*>(&c)) return std::make_unique<RadioButtonPeer>(app, *x);
  if (auto* x = dynamic_cast<ComboBox*>(&c)) return std::make_unique<ComboBoxPeer>(app, *x);
  if (auto* x = dynamic_cast<SpinEdit*>(&c)) return std::make_unique<SpinEditPeer>(app, *x);
  if (auto* x = dynamic_cast<ProgressBar*>(&c)) return std::make_unique<ProgressBarPeer>(app, *x);
  if (auto* x = dynamic_cast<Memo*>(&c)) return std::make_unique<MemoPeer>(app, *x);
  if (auto* x = dynamic_cast<PageControl*>(&c)) return std::make_unique<PageControlPeer>(app, *x);
  if (auto* x = dynamic_cast<ListView*>(&c)) return std::make_unique<ListViewPeer>(app, *x);
  if (auto* x = dynamic_cast<TreeView*>(&c)) return std::make_unique<TreeViewPeer>(app, *x);
  if (auto* x = dynamic_cast<StatusBar*>(&c)) return std::make_unique<StatusBarPeer>(app, *x);
  if (auto* x = dynamic_cast<ToolBar*>(&c)) return std::make_unique<ToolBarPeer>(app, *x);
  if (auto* x = dynamic_cast<CoolBar*>(&c)) return std::make_unique<CoolBarPeer>(app, *x);
  // A tab sheet, or a kind this backend does not know: a plain holder.
  return std::make_unique<ContainerPeer>(app, c);
}

// The tree is built depth first. A child's own children are made inside its ChildParent window
// before ChildCreated tells the parent's peer. A child that already has a peer is skipped, and its
// subtree with it.
void CreateChildren(Win32Application& app, Control& control, HWND parent) {
  auto* parent_peer = dynamic_cast<WinPeer*>(control.GetPeer());
  // Copied: a peer may add children while it is made (none do today).
  std::vector<Control*> children = control.Children();
  for (Control* child : children) {
    if (child->GetPeer()) continue;
    auto made = MakePeer(app, *child);
    WinPeer* peer = made.get();
    child->AttachPeer(std::move(made));
    peer->Create(parent);
    if (HWND inner = peer->ChildParent()) CreateChildren(app, *child, inner);
    if (parent_peer) parent_peer->ChildCreated(*peer);
  }
}

// ---- Forms ---------------------------------------------------------------------------------

FormPeer::~FormPeer() {
  if (tooltips_) DestroyWindow(tooltips_);
}

// Every form is a popup. The borderless and line styles have a minimize box but no caption, and
// any other border gets a caption without a minimize box.
DWORD FormPeer::Style() const {
  if (form_.Border() == BorderStyle::None)
    return WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX;
  if (form_.Border() == BorderStyle::Line)
    return WS_POPUP | WS_BORDER | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX;
  return WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
}

DWORD FormPeer::ExStyle() const {
  return form_.Border() == BorderStyle::Dialog ? (WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE) : 0;
}

// The client size is converted from the forms' pixels to device pixels, and the border is then
// added by AdjustFrame. For example, a 300-pixel client width at 144 DPI becomes 450 device pixels
// before the frame is added.
SIZE FormPeer::FrameSize() const {
  RECT frame{0, 0, ToDevice(form_.ClientWidth(), dpi_), ToDevice(form_.ClientHeight(), dpi_)};
  AdjustFrame(frame, Style(), ExStyle(), dpi_);
  return SIZE{frame.right - frame.left, frame.bottom - frame.top};
}

// If the form names an icon that cannot be loaded at this size, the default icon (the empty name)
// is used instead. A form that names no icon has already asked for the default.
void FormPeer::ShowIcons() {
  for (int kind : {ICON_BIG, ICON_SMALL}) {
    const int size = Metric(kind == ICON_BIG ? SM_CXICON : SM_CXSMICON, dpi_);
    HICON icon = app_.Pictures().Icon(form_.Icon(), size);
    if (!icon && !form_.Icon().empty()) icon = app_.Pictures().Icon({}, size);
    if (icon) SendMessageW(hwnd_, WM_SETICON, static_cast<WPARAM>(kind), reinterpret_cast<LPARAM>(icon));
  }
}

// hwnd_ is cleared so that OwnWindowProc sets it during creation. The property and registered_ are
// filled here instead of in Register because a form window of its own class is never subclassed.
// The font is set before any child exists, and a disabled object gives a disabled window.
void FormPeer::Create(HWND owner) {
  // A window opens on the primary monitor's scale; should Windows place it
  // on another, it says so and the window is sized again before any
  // control is made.
  dpi_ = SystemDpi();
  SIZE frame = FrameSize();
  own_class_ = true;
  hwnd_ = nullptr;
  HWND hwnd = CreateWindowExW(ExStyle(), Win32Application::kFormClass,
                              Widen(form_.Caption()).c_str(), Style(), CW_USEDEFAULT, CW_USEDEFAULT,
                              frame.cx, frame.cy, owner, nullptr, app_.Instance(), this);
  if (!hwnd) return;
  hwnd_ = hwnd;
  SetPropW(hwnd, kPeerProperty, this);
  registered_.push_back(hwnd);
  if (const int dpi = DpiOf(hwnd); dpi != dpi_) {
    dpi_ = dpi;
    frame = FrameSize();
    SetWindowPos(hwnd, nullptr, 0, 0, frame.cx, frame.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(Font()), FALSE);
  ShowIcons();
  if (!form_.Enabled()) EnableWindow(hwnd, FALSE);
}

namespace {

// Every control on `control`, parents before their children.
void ApplyDpiBelow(Control& control) {
  for (Control* child : control.Children()) {
    auto* peer = dynamic_cast<WinPeer*>(child->GetPeer());
    if (!peer) continue;
    peer->ApplyDpi();
    ApplyDpiBelow(*child);
    peer->DpiApplied();
  }
}

}  // namespace

// A missing window or a DPI of zero or below is ignored. With the frame Windows suggests, the
// window moves there; without one it keeps its place and takes the size FrameSize gives. The
// tooltips get the new font and wrap width, then every control below, then one full redraw that
// includes the frame.
void FormPeer::ChangeDpi(int dpi, const RECT* frame) {
  if (!hwnd_ || dpi <= 0) return;
  dpi_ = dpi;
  Syncing syncing(syncing_);
  if (frame) {
    SetWindowPos(hwnd_, nullptr, frame->left, frame->top, frame->right - frame->left,
                 frame->bottom - frame->top, SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    SIZE size = FrameSize();
    SetWindowPos(hwnd_, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(Font()), FALSE);
  ShowIcons();
  if (tooltips_) {
    SendMessageW(tooltips_, WM_SETFONT, reinterpret_cast<WPARAM>(Font()), FALSE);
    SendMessageW(tooltips_, TTM_SETMAXTIPWIDTH, 0, ToDevice(kTipWidth, dpi_));
  }
  ApplyDpiBelow(form_);
  RedrawWindow(hwnd_, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_FRAME);
}

// The tooltip window is made on first use and only once the form has a window. TTS_NOPREFIX shows
// an ampersand as written, and TTS_ALWAYSTIP shows tips even while the form is inactive.
HWND FormPeer::Tooltips() {
  if (!tooltips_ && hwnd_) {
    tooltips_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr,
                                app_.Instance(), nullptr);
    if (tooltips_) {
      SendMessageW(tooltips_, WM_SETFONT, reinterpret_cast<WPARAM>(Font()), FALSE);
      SendMessageW(tooltips_, TTM_SETMAXTIPWIDTH, 0, ToDevice(kTipWidth, dpi_));
    }
  }
  return tooltips_;
}

// The point is already relative to the form's client area, so no bounds are added, unlike in the
// base version.
POINT FormPeer::ToScreen(POINT client) const {
  POINT at{ToDevice(client.x, dpi_), ToDevice(client.y, dpi_)};
  if (hwnd_) ::ClientToScreen(hwnd_, &at);
  return at;
}

// A form is shown with activation, unlike a child. Bounds changes resize the frame but keep its
// position, and hints are ignored because a form has no tool of its own.
void FormPeer::Sync(Aspect aspect, int index) {
  switch (aspect) {
    case Aspect::Visible:
      ShowWindow(hwnd_, form_.Visible() ? SW_SHOW : SW_HIDE);
      break;
    case Aspect::Bounds: {
      const SIZE frame = FrameSize();
      SetWindowPos(hwnd_, nullptr, 0, 0, frame.cx, frame.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      break;
    }
    case Aspect::Hint:
      break;
    default:
      WinPeer::Sync(aspect, index);
  }
}

// Returning true on WM_CLOSE keeps DefWindowProc from destroying the window, so the object alone
// decides what the close box does.
bool FormPeer::OnMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  switch (msg) {
    case WM_CLOSE:
      form_.CloseBoxPressed();
      result = 0;
      return true;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      return WinPeer::OnMessage(msg, wparam, lparam, result);
    case WM_COMMAND:
      // Enter and Escape from the dialog keys (IDOK, IDCANCEL) do nothing
      // unless a control of the form takes them.
      result = 0;
      return true;
    case WM_DPICHANGED:
      // Moved to a monitor of another scale, or the scale was changed:
      // Windows suggests the frame that keeps the window where it was.
      ChangeDpi(LOWORD(wparam), reinterpret_cast<const RECT*>(lparam));
      result = 0;
      return true;
    default:
      // Only messages from WM_USER up reach Dispatch, and those the form does not take go to
      // DefWindowProc.
      if (msg >= WM_USER && form_.Dispatch(msg, wparam, static_cast<std::intptr_t>(lparam))) {
        result = 0;
        return true;
      }
      return false;
  }
}

// ---- Containers -----------------------------------------------------------------------------

void ContainerPeer::Create(HWND parent) {
  // WS_CLIPCHILDREN keeps the container's painting off its children, and WS_EX_CONTROLPARENT lets
  // the dialog keys tab into the controls inside it.
  Make(Win32Application::kPanelClass, BaseStyle() | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, parent,
       Widen(control_.Caption()));
}

// The base container draws nothing, so only the class background brush shows.
void ContainerPeer::Paint(HDC, const RECT&) {}

bool ContainerPeer::OnMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  switch (msg) {
    // Paint runs with the form's font selected, and the device context's old font is put back
    // before EndPaint.
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(hwnd_, &paint);
      RECT client;
      GetClientRect(hwnd_, &client);
      HGDIOBJ old = SelectObject(dc, Font());
      Paint(dc, client);
      SelectObject(dc, old);
      EndPaint(hwnd_, &paint);
      result = 0;
      return true;
    }
    default:
      return WinPeer::OnMessage(msg, wparam, lparam, result);
  }
}

void PanelPeer::Paint(HDC dc, const RECT& client) {
  RECT edge = client;
  DrawEdge(dc, &edge, BDR_RAISEDINNER, BF_RECT);
}

// The group box draws its own caption and colour, so a caption or enabled change must repaint it.
void GroupBoxPeer::Sync(Aspect aspect, int index) {
  WinPeer::Sync(aspect, index);
  if (aspect == Aspect::Caption || aspect == Aspect::Enabled) InvalidateRect(hwnd_, nullptr, TRUE);
}

void GroupBoxPeer::Paint(HDC dc, const RECT& client) {
  // The frame's top line runs through the middle of the caption's height,
  // with or without a caption; a box placed half a line above its parent
  // therefore hides its top edge.
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  RECT frame = client;
  // For example, a text height of 13 puts the top line at row 5.
  frame.top = metrics.tmHeight / 2 - 1;
  if (box_.flat) {
    HBRUSH shadow = GetSysColorBrush(COLOR_BTNSHADOW);
    FrameRect(dc, &frame, shadow);
  } else {
    DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
  }
  if (box_.Caption().empty()) return;
  std::wstring text = Widen(box_.Caption());
  const int inset = ToDevice(8, Dpi());
  // The caption sits 8 form pixels in from each side, and its opaque background hides the frame
  // line where the text crosses it.
  RECT place{inset, 0, client.right - inset, metrics.tmHeight};
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
  SetTextColor(dc, GetSysColor(box_.Enabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &place, DT_SINGLELINE | DT_LEFT | DT_TOP);
}

// ---- Splitter -----------------------------------------------------------------------------

bool SplitterPeer::OnMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  switch (msg) {
    case WM_SETCURSOR:
      // The pointer shows the horizontal sizing shape anywhere over the splitter.
      SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_SIZEWE)));
      result = TRUE;
      return true;
    case WM_LBUTTONDOWN:
      dragging_ = true;
      // grab_x_ is where the press landed inside the splitter, in device pixels.
      grab_x_ = GET_X_LPARAM(lparam);
      SetCapture(hwnd_);
      result = 0;
      return true;
    case WM_MOUSEMOVE:
      // The splitter's new left edge, on the screen's pixels, then in the
      // forms' pixels.
      if (dragging_) {
        const int dpi = Dpi();
        // For example, at 96 DPI with the splitter at x 200, grabbed at 2 and the mouse now at 12,
        // the new left edge is 200 + 12 - 2 = 210.
        DragTo(FromDevice(ToDevice(control_.Bounds().x, dpi) + GET_X_LPARAM(lparam) - grab_x_, dpi));
      }
      result = 0;
      return true;
    case WM_LBUTTONUP:
      if (dragging_) ReleaseCapture();
      dragging_ = false;
      result = 0;
      return true;
    // Losing capture to another window ends the drag. Returning false lets the default handling
    // see the message too.
    case WM_CAPTURECHANGED:
      dragging_ = false;
      return false;
    default:
      return ContainerPeer::OnMessage(msg, wparam, lparam, result);
  }
}

void SplitterPeer::DragTo(int x) {
  // The neighbours are the siblings that touch the splitter's left and right
  // edges; neither is made narrower than a usable minimum.
  constexpr int kMinimum = 30;
  Control* parent = control_.Parent();
  if (!parent) return;
  Rect self = control_.Bounds();
  Control* left = nullptr;
  Control* right = nullptr;
  for (Control* sibling : parent->Children()) {
    if (sibling == &control_ || !sibling->Visible()) continue;
    const Rect& r = sibling->Bounds();
    // Neighbours must touch exactly; a sibling one pixel away is not moved.
    if (r.x + r.width == self.x) left = sibling;
    if (r.x == self.x + self.width) right = sibling;
  }
  if (!left) return;
  int delta = x - self.x;
  Rect l = left->Bounds();
  // For example, with a left neighbour 100 wide, a delta of -80 would leave 20, so it becomes -70
  // and leaves exactly 30. The right limit is checked after the left one.
  if (l.width + delta < kMinimum) delta = kMinimum - l.width;
  if (right && right->Bounds().width - delta < kMinimum) delta = right->Bounds().width - kMinimum;
  if (delta == 0) return;
  // The left neighbour grows by delta, the splitter moves by it, and the right neighbour shifts
  // and shrinks by it, so their combined width stays the same.
  l.width += delta;
  left->SetBounds(l);
  self.x += delta;
  control_.SetBounds(self);
  if (right) {
    Rect r = right->Bounds();
    r.x += delta;
    r.width -= delta;
    right->SetBounds(r);
  }
}

}  // namespace ui::win32
