// Push buttons, check boxes, radio buttons and flat buttons.
#include "ui/win32/Peers.h"
#include "ui/win32/Text.h"
#include "ui/win32/Win32Application.h"

namespace ui::win32 {

void ButtonPeer::Create(HWND parent) {
  // Check boxes and radios are not the automatic kinds: a click is reported
  // and the object decides what is checked.
  Make(WC_BUTTONW, BaseStyle() | WS_TABSTOP | ButtonStyle(), 0, parent, Widen(control_.Caption()));
  if (Checked()) SendMessageW(hwnd_, BM_SETCHECK, BST_CHECKED, 0);
}

void ButtonPeer::Sync(Aspect aspect, int index) {
  if (aspect == Aspect::Checked)
    SendMessageW(hwnd_, BM_SETCHECK, Checked() ? BST_CHECKED : BST_UNCHECKED, 0);
  else
    WinPeer::Sync(aspect, index);
}

bool ButtonPeer::OnCommand(WORD code, WORD, LRESULT& result) {
  if (code != BN_CLICKED) return false;
  control_.Click();
  result = 0;
  return true;
}

void CheckBoxPeer::ReadBack() {
  if (!hwnd_) return;
  const bool shown = SendMessageW(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED;
  if (shown != box_.Checked()) box_.SetChecked(shown);
}

void FlatButtonPeer::Create(HWND parent) {
  Make(WC_BUTTONW, BaseStyle() | BS_OWNERDRAW, 0, parent, Widen(control_.Caption()));
}

bool FlatButtonPeer::OnCommand(WORD code, WORD, LRESULT& result) {
  // An owner-drawn button reports a quick second click as a double click;
  // to the user it is one more click.
  if (code != BN_CLICKED && code != BN_DOUBLECLICKED) return false;
  control_.Click();
  result = 0;
  return true;
}

bool FlatButtonPeer::OnMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  switch (msg) {
    case WM_MOUSEMOVE:
      if (!hot_) {
        hot_ = true;
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd_, 0};
        TrackMouseEvent(&track);
        InvalidateRect(hwnd_, nullptr, FALSE);
      }
      return false;
    case WM_MOUSELEAVE:
      hot_ = false;
      InvalidateRect(hwnd_, nullptr, FALSE);
      return false;
    default:
      return WinPeer::OnMessage(msg, wparam, lparam, result);
  }
}

bool FlatButtonPeer::OnDrawItem(DRAWITEMSTRUCT& item) {
  HDC dc = item.hDC;
  RECT r = item.rcItem;
  FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  const bool pressed = item.itemState & ODS_SELECTED;
  const bool enabled = control_.Enabled();
  // No frame until the mouse is over the button.
  if (enabled && pressed)
    DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
  else if (enabled && hot_)
    DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
  const int shift = pressed ? 1 : 0;
  if (!button_.PictureResource().empty()) {
    // The picture as drawn, one cell of its own size, at the form's scale.
    HBITMAP bitmap = app_.Pictures().Bitmap(button_.PictureResource());
    BITMAP info{};
    if (bitmap && GetObjectW(bitmap, sizeof info, &info)) {
      ImageList images{button_.PictureResource(), info.bmWidth, info.bmHeight, 1};
      int width = 0, height = 0;
      if (HIMAGELIST list = app_.Pictures().Strip(images, Dpi());
          list && ImageList_GetIconSize(list, &width, &height)) {
        int x = (r.right - r.left - width) / 2 + shift;
        int y = (r.bottom - r.top - height) / 2 + shift;
        ImageList_Draw(list, 0, dc, x, y, enabled ? ILD_TRANSPARENT : ILD_BLEND50);
      }
    }
    return true;
  }
  std::wstring text = Widen(control_.Caption());
  HGDIOBJ old = SelectObject(dc, Font());
  SetBkMode(dc, TRANSPARENT);
  OffsetRect(&r, shift, shift);
  if (!enabled) {
    RECT light = r;
    OffsetRect(&light, 1, 1);
    SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &light,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  SetTextColor(dc, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
            DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  SelectObject(dc, old);
  return true;
}

}  // namespace ui::win32
