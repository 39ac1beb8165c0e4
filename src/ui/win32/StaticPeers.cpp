// Labels, bevels and pictures: static controls.
#include <windowsx.h>

#include "ui/win32/Peers.h"
#include "ui/win32/Text.h"
#include "ui/win32/Win32Application.h"

namespace ui::win32 {

namespace {

// A label placed without a size takes the size of its text, as labels that
// size themselves do.
Rect LabelBounds(const Control& label, HFONT font) {
  Rect r = label.Bounds();
  if (r.width > 0 && r.height > 0) return r;
  std::wstring text = Widen(label.Caption());
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  RECT measured{0, 0, 0, 0};
  DrawTextW(dc, text.empty() ? L" " : text.c_str(), text.empty() ? 1 : static_cast<int>(text.size()),
            &measured, DT_CALCRECT | DT_SINGLELINE);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  if (r.width <= 0) r.width = measured.right;
  if (r.height <= 0) r.height = measured.bottom;
  return r;
}

}  // namespace

void LabelPeer::Create(HWND parent) {
  // Statics grey their text themselves when disabled.
  MakeAt(WC_STATICW, BaseStyle() | SS_LEFT, 0, parent, LabelBounds(control_, app_.Font()),
         Widen(control_.Caption()));
}

void BevelPeer::Create(HWND parent) {
  Rect r = control_.Bounds();
  r.height = 2;
  MakeAt(WC_STATICW, BaseStyle() | SS_ETCHEDHORZ, 0, parent, r, {});
}

void BevelPeer::Sync(Aspect aspect, int index) {
  if (aspect == Aspect::Bounds) {
    const Rect& r = control_.Bounds();
    MoveWindow(hwnd_, r.x, r.y, r.width, 2, TRUE);
  } else if (aspect != Aspect::Caption) {
    WinPeer::Sync(aspect, index);
  }
}

void PicturePeer::Create(HWND parent) {
  // SS_NOTIFY makes the picture take the mouse (and its tooltip work).
  Make(WC_STATICW, BaseStyle() | SS_BITMAP | SS_NOTIFY, 0, parent);
  if (HBITMAP bitmap = app_.Pictures().Bitmap(picture_.Resource())) {
    SendMessageW(hwnd_, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
    // The static fits itself to the bitmap; the picture keeps its own place.
    const Rect& r = control_.Bounds();
    if (r.width > 0 && r.height > 0) MoveWindow(hwnd_, r.x, r.y, r.width, r.height, FALSE);
  }
}

bool PicturePeer::OnMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  const int x = GET_X_LPARAM(lparam), y = GET_Y_LPARAM(lparam);
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      pressed_ = true;
      SetCapture(hwnd_);
      control_.MouseDown(MouseButton::Left, x, y);
      // A handler that dragged the window took the capture and the release.
      if (GetCapture() != hwnd_) pressed_ = false;
      result = 0;
      return true;
    case WM_LBUTTONUP:
      if (pressed_) {
        pressed_ = false;
        ReleaseCapture();
        RECT client;
        GetClientRect(hwnd_, &client);
        POINT at{x, y};
        if (PtInRect(&client, at)) control_.Click();
      }
      result = 0;
      return true;
    case WM_CAPTURECHANGED:
      pressed_ = false;
      return false;
    case WM_RBUTTONDOWN:
      control_.MouseDown(MouseButton::Right, x, y);
      return false;
    case WM_MBUTTONDOWN:
      control_.MouseDown(MouseButton::Middle, x, y);
      return false;
    default:
      (void)wparam;
      return false;
  }
}

}  // namespace ui::win32
