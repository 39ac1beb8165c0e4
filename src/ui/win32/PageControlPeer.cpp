// The page control: a tab control whose pages are child windows.
#include "ui/win32/Peers.h"
#include "ui/win32/Text.h"
#include "ui/win32/Win32Application.h"

namespace ui::win32 {

// Mirrors a page control into a Win32 tab control whose pages are separate child windows laid over
// its display area. Create makes the tab window and fills the tabs with `syncing_` set. ShowTabs
// rebuilds the tabs from the object. ArrangePages sizes each existing page window to the area
// below the tabs and shows only the active page, and only if that page is visible. Sync reruns
// these steps, and ChildCreated and DpiApplied rearrange the pages once page windows exist or the
// tab height changes.
void PageControlPeer::Create(HWND parent) {
  DWORD style = BaseStyle() | WS_CLIPCHILDREN | WS_TABSTOP;
  if (pages_.flat_buttons) style |= TCS_BUTTONS | TCS_FLATBUTTONS;
  Make(WC_TABCONTROLW, style, WS_EX_CONTROLPARENT, parent);
  Syncing syncing(syncing_);
  ShowTabs();
}

void PageControlPeer::ShowTabs() {
  SendMessageW(hwnd_, TCM_DELETEALLITEMS, 0, 0);
  // With tabs hidden the control holds no items, so the current selection is not set either.
  if (!pages_.tabs_visible) return;
  int index = 0;
  for (TabSheet* page : pages_.Pages()) {
    std::wstring caption = Widen(page->Caption());
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = caption.data();
    SendMessageW(hwnd_, TCM_INSERTITEMW, static_cast<WPARAM>(index++), reinterpret_cast<LPARAM>(&item));
  }
  SendMessageW(hwnd_, TCM_SETCURSEL, static_cast<WPARAM>(pages_.ActivePageIndex()), 0);
}

void PageControlPeer::ArrangePages() {
  // Without tabs the pages fill the control.
  RECT area;
  GetClientRect(hwnd_, &area);
  // FALSE turns the client rectangle into the display area under the tab row.
  if (pages_.tabs_visible) SendMessageW(hwnd_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  auto pages = pages_.Pages();
  for (int i = 0; i < static_cast<int>(pages.size()); ++i) {
    auto* peer = dynamic_cast<WinPeer*>(pages[static_cast<size_t>(i)]->GetPeer());
    // A page without a window yet is skipped; ChildCreated arranges again once it has one.
    if (!peer || !peer->Handle()) continue;
    HWND page = peer->Handle();
    bool active = i == pages_.ActivePageIndex() && pages[static_cast<size_t>(i)]->Visible();
    SetWindowPos(page, HWND_TOP, area.left, area.top, area.right - area.left,
                 area.bottom - area.top, SWP_NOACTIVATE | (active ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
  }
}

void PageControlPeer::ChildCreated(WinPeer&) { ArrangePages(); }

// The tabs have the new font by now, and with it their new height.
void PageControlPeer::DpiApplied() { ArrangePages(); }

void PageControlPeer::Sync(Aspect aspect, int index) {
  switch (aspect) {
    case Aspect::Selection:
      if (pages_.tabs_visible)
        SendMessageW(hwnd_, TCM_SETCURSEL, static_cast<WPARAM>(pages_.ActivePageIndex()), 0);
      ArrangePages();
      // The new page is painted before a handler holding the thread goes on.
      UpdateWindow(hwnd_);
      break;
    case Aspect::Items:
      ShowTabs();
      ArrangePages();
      break;
    case Aspect::Bounds:
      // The base moves the window first, so GetClientRect in ArrangePages sees the new size.
      WinPeer::Sync(aspect, index);
      ArrangePages();
      break;
    case Aspect::Caption:
      break;
    default:
      WinPeer::Sync(aspect, index);
  }
}

bool PageControlPeer::OnNotify(NMHDR& header, LRESULT& result) {
  if (header.code != TCN_SELCHANGE || syncing_) return false;
  int index = static_cast<int>(SendMessageW(hwnd_, TCM_GETCURSEL, 0, 0));
  pages_.SetActivePageIndex(index);
  result = 0;
  return true;
}

}  // namespace ui::win32
