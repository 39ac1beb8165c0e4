// Status bar, tool bars and the band bar that holds them.
#include "ui/win32/Peers.h"
#include "ui/win32/Text.h"
#include "ui/win32/Win32Application.h"

namespace ui::win32 {

// ---- StatusBar ------------------------------------------------------------------------------

void StatusBarPeer::Create(HWND parent) {
  Make(STATUSCLASSNAMEW, BaseStyle() | CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_NODIVIDER, 0, parent);
  ShowPanels();
}

// Resends every panel's edges and text at once.
void StatusBarPeer::ShowPanels() {
  // The last panel reaches to the bar's end, so a long path stays readable.
  std::vector<int> edges;
  // Each edge is scaled from the running 96-DPI total, not as a sum of separately scaled widths,
  // so rounding does not add up across panels; widths 100 and 200 at 144 DPI give edges 150 and
  // 450, and the last becomes -1.
  int right = 0;
  for (const StatusPanel& panel : bar_.Panels()) {
    right += panel.width;
    edges.push_back(ToDevice(right, Dpi()));
  }
  // An edge of -1 tells the status bar that the part reaches its right border.
  if (!edges.empty()) edges.back() = -1;
  SendMessageW(hwnd_, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
  for (int i = 0; i < static_cast<int>(bar_.Panels().size()); ++i) {
    std::wstring text = Widen(bar_.Panels()[static_cast<size_t>(i)].text);
    SendMessageW(hwnd_, SB_SETTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.c_str()));
  }
}

void StatusBarPeer::ApplyDpi() {
  WinPeer::ApplyDpi();
  // Panel edges depend on the DPI, so they are laid out again, but only once the window exists.
  if (hwnd_) ShowPanels();
}

void StatusBarPeer::Sync(Aspect aspect, int index) {
  switch (aspect) {
    case Aspect::ItemState:
      // Indices outside the current panels are ignored.
      if (index >= 0 && index < static_cast<int>(bar_.Panels().size())) {
        // A scan changes two panels for every file it visits, thousands of
        // times a second; the object holds the new text at once, the
        // control takes the latest every 40 ms, which no eye can tell apart.
        panel_due_.resize(bar_.Panels().size());
        // Only the panel's flag is set here; ShowDue later sends the text that panel holds at that
        // time, so several changes between two showings cost one message.
        panel_due_[static_cast<size_t>(index)] = true;
        ShowSoon(40);
      }
      break;
    case Aspect::Items:
      // A change in the panel list redoes the edges and every text, not only the flagged panels.
      ShowPanels();
      break;
    // Captions are ignored: the status bar shows only its panels.
    case Aspect::Caption:
      break;
    default:
      WinPeer::Sync(aspect, index);
  }
}

void StatusBarPeer::ShowDue() {
  // Sends the flagged panels in index order, clearing each flag before sending.
  for (size_t i = 0; i < panel_due_.size(); ++i) {
    if (!panel_due_[i]) continue;
    panel_due_[i] = false;
    std::wstring text = Widen(bar_.Panels()[i].text);
    SendMessageW(hwnd_, SB_SETTEXTW, i, reinterpret_cast<LPARAM>(text.c_str()));
  }
}

// ---- ToolBar ------------------------------------------------------------------------------------

// The gap a separator leaves between two buttons, in 96-DPI pixels.
constexpr int kSeparatorWidth = 8;

// Keeps the children's order and skips any child that is not a ToolButton.
std::vector<ToolButton*> ToolBarPeer::Buttons() const {
  std::vector<ToolButton*> buttons;
  for (Control* child : control_.Children())
    if (auto* button = dynamic_cast<ToolButton*>(child)) buttons.push_back(button);
  return buttons;
}

// A linear search of the command map; -1 when the button has not been added to this bar.
int ToolBarPeer::CommandOf(const ToolButton& button) const {
  for (auto& [command, b] : commands_)
    if (b == &button) return command;
  return -1;
}

void ToolBarPeer::Create(HWND parent) {
  DWORD style = BaseStyle() | WS_CLIPCHILDREN | CCS_NODIVIDER | CCS_NORESIZE | CCS_NOPARENTALIGN |
                TBSTYLE_TOOLTIPS;
  // Flat bars draw no button frames until hovered and let the parent's background show through.
  if (bar_.flat) style |= TBSTYLE_FLAT | TBSTYLE_TRANSPARENT;
  Make(TOOLBARCLASSNAMEW, style, 0, parent);
  // The structure size must be given before any button is added.
  SendMessageW(hwnd_, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  // The image list is set before AddButtons, so the buttons' image indices refer to it.
  ShowImages();
  // The tool bar's tooltips ask it for their texts; routing them here lets
  // the hints come from the buttons.
  if (auto tips = reinterpret_cast<HWND>(SendMessageW(hwnd_, TB_GETTOOLTIPS, 0, 0))) {
    Register(tips);
    SendMessageW(tips, WM_SETFONT, reinterpret_cast<WPARAM>(Font()), FALSE);
  }
  // Buttons that already have a peer keep it; only buttons without one get a ToolButtonPeer bound
  // to this bar.
  for (ToolButton* button : Buttons())
    if (!button->GetPeer()) button->AttachPeer(std::make_unique<ToolButtonPeer>(app_, *button, *this));
  AddButtons();
}

void ToolBarPeer::ShowImages() {
  // When Strip returns no image list, the bar keeps its former images and bitmap size.
  if (HIMAGELIST images = app_.Pictures().Strip(bar_.Images(), Dpi())) {
    SendMessageW(hwnd_, TB_SETBITMAPSIZE, 0,
                 MAKELONG(ToDevice(bar_.Images().width, Dpi()), ToDevice(bar_.Images().height, Dpi())));
    SendMessageW(hwnd_, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
  }
}

void ToolBarPeer::ApplyDpi() {
  if (!hwnd_) return;
  // On a band the band bar places the tool bar.
  if (dynamic_cast<CoolBar*>(control_.Parent()))
    ShowFont();
  else
    WinPeer::ApplyDpi();
  // Images, separator widths and the button size are all in device pixels, so they are rebuilt at
  // the new DPI.
  ShowImages();
  AddButtons();
}

void ToolBarPeer::AddButtons() {
  while (SendMessageW(hwnd_, TB_BUTTONCOUNT, 0, 0) > 0) SendMessageW(hwnd_, TB_DELETEBUTTON, 0, 0);
  commands_.clear();
  std::vector<TBBUTTON> buttons;
  for (ToolButton* button : Buttons()) {
    // Each rebuild gives every button a fresh command id, so ids from before a rebuild mean
    // nothing afterwards; CommandOf always reads the current map.
    int command = app_.NextControlId();
    commands_[command] = button;
    TBBUTTON b{};
    b.idCommand = command;
    // -1 means the button has no text label; its hint comes through the tooltip notifications
    // instead.
    b.iString = -1;
    if (button->IsSeparator()) {
      b.fsStyle = BTNS_SEP;
      // For a separator the toolbar reads iBitmap as the gap's width, so it is scaled like the
      // other sizes.
      b.iBitmap = ToDevice(kSeparatorWidth, Dpi());
    } else {
      b.fsStyle = BTNS_BUTTON;
      b.iBitmap = button->ImageIndex();
      // Only buttons get TBSTATE_ENABLED; separators never do.
      if (button->Enabled()) b.fsState |= TBSTATE_ENABLED;
    }
    if (!button->Visible()) b.fsState |= TBSTATE_HIDDEN;
    buttons.push_back(b);
  }
  // An empty bar sends no add message, but the button size is still set.
  if (!buttons.empty())
    SendMessageW(hwnd_, TB_ADDBUTTONSW, buttons.size(), reinterpret_cast<LPARAM>(buttons.data()));
  SendMessageW(hwnd_, TB_SETBUTTONSIZE, 0,
               MAKELONG(ToDevice(bar_.button_width, Dpi()), ToDevice(bar_.button_height, Dpi())));
}

void ToolBarPeer::ButtonChanged(ToolButton& button, Aspect aspect) {
  if (!hwnd_) return;
  int command = CommandOf(button);
  if (command < 0) return;
  // Only enabled and visible changes are passed to the toolbar; any other aspect is ignored.
  if (aspect == Aspect::Enabled)
    SendMessageW(hwnd_, TB_ENABLEBUTTON, static_cast<WPARAM>(command), MAKELONG(button.Enabled(), 0));
  else if (aspect == Aspect::Visible)
    SendMessageW(hwnd_, TB_HIDEBUTTON, static_cast<WPARAM>(command), MAKELONG(!button.Visible(), 0));
}

POINT ToolBarPeer::ButtonToScreen(const ToolButton& button, POINT client) const {
  // When the button has no command, r stays zero and the point is taken from the bar's own client
  // origin.
  RECT r{};
  int command = CommandOf(button);
  if (command >= 0)
    SendMessageW(hwnd_, TB_GETRECT, static_cast<WPARAM>(command), reinterpret_cast<LPARAM>(&r));
  // The 96-DPI offset is scaled and added to the button's device rectangle before the conversion
  // to screen pixels.
  POINT at{r.left + ToDevice(client.x, Dpi()), r.top + ToDevice(client.y, Dpi())};
  ::ClientToScreen(hwnd_, &at);
  return at;
}

void ToolBarPeer::Sync(Aspect aspect, int index) {
  if (aspect == Aspect::Items) {
    // New buttons get peers first, because AddButtons maps every ToolButton child to a command.
    for (ToolButton* button : Buttons())
      if (!button->GetPeer())
        button->AttachPeer(std::make_unique<ToolButtonPeer>(app_, *button, *this));
    AddButtons();
  } else if (aspect != Aspect::Caption) {
    WinPeer::Sync(aspect, index);
  }
}

bool ToolBarPeer::OnCommand(WORD, WORD id, LRESULT& result) {
  auto it = commands_.find(id);
  // Ids not in the map return false, so the command is left to other handlers.
  if (it == commands_.end()) return false;
  it->second->Click();
  result = 0;
  return true;
}

bool ToolBarPeer::OnNotify(NMHDR& header, LRESULT& result) {
  if (header.code == TTN_GETDISPINFOW) {
    auto& info = reinterpret_cast<NMTTDISPINFOW&>(header);
    // The tooltip asks by command id, the same id AddButtons put in the map.
    auto it = commands_.find(static_cast<int>(header.idFrom));
    if (it == commands_.end()) return false;
    // The tooltip reads lpszText after the handler returns, so the text must outlive it; the
    // thread-local string holds it until the next request on that thread.
    static thread_local std::wstring text;
    text = Widen(it->second->Hint());
    info.lpszText = text.data();
    // A null hinst makes the tooltip take lpszText as a string, not as a resource id.
    info.hinst = nullptr;
    result = 0;
    return true;
  }
  if (header.code == TBN_GETINFOTIPW) {
    auto& tip = reinterpret_cast<NMTBGETINFOTIPW&>(header);
    auto it = commands_.find(tip.iItem);
    // A missing or empty buffer leaves the notification unhandled.
    if (it == commands_.end() || !tip.pszText || tip.cchTextMax <= 0) return false;
    std::wstring text = Widen(it->second->Hint());
    // lstrcpynW truncates the hint to the buffer's size, terminator included.
    lstrcpynW(tip.pszText, text.c_str(), tip.cchTextMax);
    result = 0;
    return true;
  }
  return false;
}

bool ToolBarPeer::OnMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  return WinPeer::OnMessage(msg, wparam, lparam, result);
}

// ---- CoolBar --------------------------------------------------------------------------------------

void CoolBarPeer::Create(HWND parent) {
  // No CCS_NORESIZE: the band bar takes the height of its bands.
  Make(REBARCLASSNAMEW,
       BaseStyle() | WS_CLIPCHILDREN | CCS_NODIVIDER | CCS_NOPARENTALIGN | RBS_VARHEIGHT, 0, parent);
  // A zeroed REBARINFO gives the band bar no image list of its own.
  REBARINFO info{};
  info.cbSize = sizeof info;
  SendMessageW(hwnd_, RB_SETBARINFO, 0, reinterpret_cast<LPARAM>(&info));
  // The bands stand on the button face like the rest of the window.
  SendMessageW(hwnd_, RB_SETBKCOLOR, 0, static_cast<LPARAM>(GetSysColor(COLOR_BTNFACE)));
}

void CoolBarPeer::SizeBand(REBARBANDINFOW& band, const ToolBar& bar) const {
  int height = bar.Bounds().height;
  // The minimum band height is for the bands of picture buttons.
  if (!bar.Images().resource.empty()) height = std::max(height, bar_.min_band_height);
  band.fMask |= RBBIM_CHILDSIZE | RBBIM_SIZE;
  // A minimum child width of zero lets a band shrink all the way.
  band.cxMinChild = 0;
  band.cyMinChild = static_cast<UINT>(ToDevice(height, Dpi()));
  // A positive band_width sets every band to the same width; otherwise a bar of width 200 at 120
  // DPI gets a band of 250.
  band.cx = static_cast<UINT>(ToDevice(bar_.band_width > 0 ? bar_.band_width : bar.Bounds().width, Dpi()));
}

void CoolBarPeer::ChildCreated(WinPeer& child) {
  auto* bar = dynamic_cast<ToolBar*>(&child.Object());
  if (!bar) {
    // Anything else stands on the band bar itself, over the bands.
    SetWindowPos(child.Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return;
  }
  REBARBANDINFOW band{};
  band.cbSize = REBARBANDINFOW_V6_SIZE;
  band.fMask = RBBIM_CHILD | RBBIM_STYLE | RBBIM_COLORS;
  band.clrFore = GetSysColor(COLOR_BTNTEXT);
  band.clrBack = GetSysColor(COLOR_BTNFACE);
  // Every band after the first starts a new row, so the bars stack one under another.
  band.fStyle = RBBS_NOGRIPPER | (bands_ > 0 ? RBBS_BREAK : 0);
  band.hwndChild = child.Handle();
  SizeBand(band, *bar);
  // An index of -1 appends the band after the existing ones.
  SendMessageW(hwnd_, RB_INSERTBANDW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&band));
  ++bands_;
  // Inserting a band can cover the non-toolbar children, so each of those that already has a
  // window is raised above the bands again.
  for (Control* other : control_.Children()) {
    auto* peer = dynamic_cast<WinPeer*>(other->GetPeer());
    if (peer && peer->Handle() && !dynamic_cast<ToolBar*>(other))
      SetWindowPos(peer->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

void CoolBarPeer::DpiApplied() {
  // The tool bars have their new buttons; the bands take their new sizes.
  const int count = static_cast<int>(SendMessageW(hwnd_, RB_GETBANDCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    REBARBANDINFOW band{};
    band.cbSize = REBARBANDINFOW_V6_SIZE;
    // Only the child window is asked for, to find which tool bar the band holds.
    band.fMask = RBBIM_CHILD;
    if (!SendMessageW(hwnd_, RB_GETBANDINFOW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&band)))
      continue;
    auto* peer = FromHandle(band.hwndChild);
    auto* bar = peer ? dynamic_cast<ToolBar*>(&peer->Object()) : nullptr;
    // Bands whose child has no peer, or whose child is not a tool bar, keep their sizes.
    if (!bar) continue;
    // The mask is cleared so that setting the band changes only the sizes SizeBand fills in.
    band.fMask = 0;
    SizeBand(band, *bar);
    SendMessageW(hwnd_, RB_SETBANDINFOW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&band));
  }
  // As in ChildCreated, the non-toolbar children are raised above the resized bands.
  for (Control* other : control_.Children()) {
    auto* peer = dynamic_cast<WinPeer*>(other->GetPeer());
    if (peer && peer->Handle() && !dynamic_cast<ToolBar*>(other))
      SetWindowPos(peer->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

bool CoolBarPeer::OnMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  return WinPeer::OnMessage(msg, wparam, lparam, result);
}

}  // namespace ui::win32
