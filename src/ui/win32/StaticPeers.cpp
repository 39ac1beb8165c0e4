// Labels, bevels and pictures: static controls.
#include <windowsx.h>

#include <algorithm>
#include <cstdlib>

#include "ui/win32/Peers.h"
#include "ui/win32/Text.h"
#include "ui/win32/Win32Application.h"

namespace ui::win32 {

namespace {

// Below this height a text is no longer read comfortably; a label that
// still does not fit is left as it is, for the screenshot test to show.
constexpr int kSmallestFontHeight = 9;

SIZE TextSize(HFONT font, const std::wstring& text) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  RECT measured{0, 0, 0, 0};
  DrawTextW(dc, text.empty() ? L" " : text.c_str(), text.empty() ? 1 : static_cast<int>(text.size()),
            &measured, DT_CALCRECT | DT_SINGLELINE);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return {measured.right, measured.bottom};
}

// The right edge a label in `parent` may reach: the nearer of the parent's
// own and the top-level window's client edges, in the parent's coordinates.
int RightEdge(HWND parent) {
  RECT own{};
  GetClientRect(parent, &own);
  HWND top = GetAncestor(parent, GA_ROOT);
  RECT window{};
  GetClientRect(top, &window);
  MapWindowPoints(top, parent, reinterpret_cast<POINT*>(&window), 2);
  if (own.right <= own.left) return window.right;
  return std::min(own.right, window.right);
}

// The window's face a pixel smaller at each step, until the text fits in
// `width`; nullptr when it fits as it is. The caller owns the font.
HFONT FittingFont(HFONT font, const std::wstring& text, int width, SIZE& size) {
  size = TextSize(font, text);
  LOGFONTW face{};
  if (size.cx <= width || GetObjectW(font, sizeof face, &face) != sizeof face) return nullptr;
  HFONT fitted = nullptr;
  for (int height = std::abs(face.lfHeight) - 1; size.cx > width && height >= kSmallestFontHeight; --height) {
    face.lfHeight = -height;
    face.lfWidth = 0;
    HFONT smaller = CreateFontIndirectW(&face);
    if (!smaller) break;
    if (fitted) DeleteObject(fitted);
    fitted = smaller;
    size = TextSize(fitted, text);
  }
  return fitted;
}

}  // namespace

LabelPeer::~LabelPeer() {
  if (!fitted_) return;
  // The static must not keep a font that is gone.
  if (hwnd_ && IsWindow(hwnd_)) SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(Font()), FALSE);
  DeleteObject(fitted_);
}

void LabelPeer::Create(HWND parent) {
  // Statics grey their text themselves when disabled.
  MakeAt(WC_STATICW, BaseStyle() | SS_LEFT, 0, parent, control_.Bounds(), Widen(control_.Caption()));
  Fit();
}

void LabelPeer::Sync(Aspect aspect, int index) {
  WinPeer::Sync(aspect, index);
  if (aspect == Aspect::Caption || aspect == Aspect::Bounds) Fit();
}

// A label keeps the place the form gives it and shows all of its text. The
// forms were laid out for a face that the system may replace by a wider or
// taller one, so a one-line label grows to its text (a label placed without
// a size takes the size of its text, as labels that size themselves do);
// where that would run past the window's edge, the text is set a little
// smaller instead. A box of several lines wraps its text as it is.
void LabelPeer::Fit() {
  if (!hwnd_) return;
  const RECT given = ToDevice(control_.Bounds(), Dpi());
  const int given_width = given.right - given.left, given_height = given.bottom - given.top;
  std::wstring text = Widen(control_.Caption());
  const SIZE line = TextSize(Font(), text);
  if (given_width > 0 && given_height >= 2 * line.cy) return;
  const int room = RightEdge(GetParent(hwnd_)) - given.left;
  SIZE size{};
  HFONT fitted = FittingFont(Font(), text, room, size);
  SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(fitted ? fitted : Font()), FALSE);
  if (fitted_) DeleteObject(fitted_);
  fitted_ = fitted;
  int width = std::max(given_width, static_cast<int>(size.cx));
  if (width > room) width = std::max(room, static_cast<int>(size.cx));
  MoveWindow(hwnd_, given.left, given.top, width, std::max(given_height, static_cast<int>(size.cy)), TRUE);
}

// The etched line is two pixels high at any scale.
constexpr int kBevelHeight = 2;

void BevelPeer::Create(HWND parent) {
  // Made at its height: the static draws its line as it was first sized,
  // and a later move of the same size changes how it ends on the right.
  Rect r = control_.Bounds();
  r.height = kBevelHeight;
  MakeAt(WC_STATICW, BaseStyle() | SS_ETCHEDHORZ, 0, parent, r, {});
  const RECT made = ToDevice(r, Dpi());
  if (made.bottom - made.top != kBevelHeight) Place();
}

void BevelPeer::Place() {
  const RECT r = ToDevice(control_.Bounds(), Dpi());
  MoveWindow(hwnd_, r.left, r.top, r.right - r.left, kBevelHeight, TRUE);
}

void BevelPeer::Sync(Aspect aspect, int index) {
  if (aspect == Aspect::Bounds)
    Place();
  else if (aspect != Aspect::Caption)
    WinPeer::Sync(aspect, index);
}

void PicturePeer::Create(HWND parent) {
  // SS_NOTIFY makes the picture take the mouse (and its tooltip work).
  Make(WC_STATICW, BaseStyle() | SS_BITMAP | SS_NOTIFY, 0, parent);
  ShowPicture(false);
}

void PicturePeer::ShowPicture(bool repaint) {
  HBITMAP bitmap = app_.Pictures().Bitmap(picture_.Resource(), Dpi());
  BITMAP info{};
  if (!bitmap || !GetObjectW(bitmap, sizeof info, &info)) return;
  SendMessageW(hwnd_, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
  // The picture keeps its own place, at its own size: the place, scaled by
  // its edges, can be a pixel off the picture's size scaled, and a static
  // of another size than its bitmap cuts it, or stretches it (Wine), which
  // runs two rows of the picture into one.
  const Rect& r = control_.Bounds();
  if (r.width > 0 && r.height > 0) {
    const RECT place = ToDevice(r, Dpi());
    MoveWindow(hwnd_, place.left, place.top, info.bmWidth, info.bmHeight, repaint);
  }
}

void PicturePeer::Sync(Aspect aspect, int index) {
  if (aspect == Aspect::Bounds)
    ShowPicture(true);
  else
    WinPeer::Sync(aspect, index);
}

bool PicturePeer::OnMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  const int x = FromDeviceX(lparam), y = FromDeviceY(lparam);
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
        POINT at{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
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
