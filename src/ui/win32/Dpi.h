#pragma once
// The display's scale.
//
// The forms give every place and size in pixels of a 96-DPI screen, and so
// do the objects of the headless backend and the tests of the logic; only
// this backend knows how many pixels a window really has. Every number that
// crosses between the objects and the windows is converted here: out to the
// device with ToDevice, back in with FromDevice. A rectangle is scaled by its
// edges, not by its origin and size apart, so that controls that touch at 96
// DPI still touch at any scale. At 96 DPI every conversion is the identity.
//
// The calls that give a window's own DPI came with later versions of
// Windows; they are looked up at run time, and where they are missing the
// system's DPI (the screen's logical pixels per inch) stands in for them.
#include <windows.h>

#include "ui/Control.h"

namespace ui::win32 {

inline constexpr int kBaseDpi = 96;

// A length or coordinate from 96-DPI pixels to `dpi`, and back.
int ToDevice(int value, int dpi);
int FromDevice(int value, int dpi);
// A rectangle in its parent's coordinates, each edge scaled.
RECT ToDevice(const Rect& r, int dpi);
// A point inside a control placed at `bounds`: the distance from the
// control's scaled left (top) edge to the scaled point, so that a point on
// the control's far edge lands on its window's far edge.
POINT ToDevice(const Rect& bounds, POINT inside, int dpi);

// The DPI every window has before a monitor says otherwise.
int SystemDpi();
// The DPI a window is shown at (the system's where Windows cannot say).
int DpiOf(HWND hwnd);
// AdjustWindowRectEx, with the frame's parts at `dpi`.
void AdjustFrame(RECT& frame, DWORD style, DWORD ex_style, int dpi);
// GetSystemMetrics at `dpi`.
int Metric(int index, int dpi);

}  // namespace ui::win32
