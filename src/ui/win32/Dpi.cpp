/*
 * Converts between the 96-DPI units of the forms and a window's device pixels, and finds the DPI
 * to use. The optional user32 calls are looked up once, on first use, into a function-local static
 * that every later call reads. SystemDpi and DpiOf prefer those calls and fall back to the
 * screen's logical pixels, then to 96. AdjustFrame and Metric use the per-DPI calls where present
 * and otherwise work from the system's values.
 */
#include "ui/win32/Dpi.h"

namespace ui::win32 {

namespace {

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using GetDpiForSystemFn = UINT(WINAPI*)();
using AdjustWindowRectExForDpiFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
using GetSystemMetricsForDpiFn = int(WINAPI*)(int, UINT);

// The newer calls of user32, or null on a Windows without them.
struct NewerCalls {
  GetDpiForWindowFn dpi_for_window = nullptr;
  GetDpiForSystemFn dpi_for_system = nullptr;
  AdjustWindowRectExForDpiFn adjust_for_dpi = nullptr;
  GetSystemMetricsForDpiFn metrics_for_dpi = nullptr;

  // When user32 is not loaded, every pointer stays null and each caller takes its fallback.
  NewerCalls() {
    HMODULE user = GetModuleHandleW(L"user32.dll");
    if (!user) return;
    // The casts go through a plain function pointer type: GetProcAddress's
    // own type does not match the call's.
    dpi_for_window = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(user, "GetDpiForWindow")));
    dpi_for_system = reinterpret_cast<GetDpiForSystemFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(user, "GetDpiForSystem")));
    adjust_for_dpi = reinterpret_cast<AdjustWindowRectExForDpiFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(user, "AdjustWindowRectExForDpi")));
    metrics_for_dpi = reinterpret_cast<GetSystemMetricsForDpiFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(user, "GetSystemMetricsForDpi")));
  }
};

const NewerCalls& Calls() {
  static const NewerCalls calls;
  return calls;
}

// Rejects zero, negative and implausibly large answers (960 or more), so a failed call falls back
// instead of scaling by nonsense.
bool Usable(int dpi) { return dpi > 0 && dpi < 10 * kBaseDpi; }

}  // namespace

int ToDevice(int value, int dpi) {
  if (dpi == kBaseDpi) return value;
  // MulDiv rounds to the nearest pixel: 10 at 144 DPI gives 15, and 5 at 120 DPI gives 6.
  return MulDiv(value, dpi, kBaseDpi);
}

int FromDevice(int value, int dpi) {
  // A nonpositive DPI returns the value unchanged rather than dividing by it.
  if (dpi == kBaseDpi || dpi <= 0) return value;
  return MulDiv(value, kBaseDpi, dpi);
}

RECT ToDevice(const Rect& r, int dpi) {
  return RECT{ToDevice(r.x, dpi), ToDevice(r.y, dpi), ToDevice(r.x + r.width, dpi),
              ToDevice(r.y + r.height, dpi)};
}

POINT ToDevice(const Rect& bounds, POINT inside, int dpi) {
  // Worked case at 144 DPI: bounds.x 10 and inside.x 6 give ToDevice(16) - ToDevice(10) = 24 - 15
  // = 9.
  return POINT{ToDevice(bounds.x + inside.x, dpi) - ToDevice(bounds.x, dpi),
               ToDevice(bounds.y + inside.y, dpi) - ToDevice(bounds.y, dpi)};
}

int SystemDpi() {
  // Computed once, on the first call, and cached for the process.
  static const int dpi = [] {
    if (Calls().dpi_for_system) {
      const int system = static_cast<int>(Calls().dpi_for_system());
      if (Usable(system)) return system;
    }
    HDC screen = GetDC(nullptr);
    const int logical = screen ? GetDeviceCaps(screen, LOGPIXELSY) : kBaseDpi;
    if (screen) ReleaseDC(nullptr, screen);
    return Usable(logical) ? logical : kBaseDpi;
  }();
  return dpi;
}

int DpiOf(HWND hwnd) {
  if (hwnd && Calls().dpi_for_window) {
    const int dpi = static_cast<int>(Calls().dpi_for_window(hwnd));
    if (Usable(dpi)) return dpi;
  }
  return SystemDpi();
}

void AdjustFrame(RECT& frame, DWORD style, DWORD ex_style, int dpi) {
  // The fallback also runs when the per-DPI call exists but fails.
  if (Calls().adjust_for_dpi && Calls().adjust_for_dpi(&frame, style, FALSE, ex_style, static_cast<UINT>(dpi)))
    return;
  // Without the call the frame is the system's, which is the window's own
  // DPI on every Windows that lacks it.
  AdjustWindowRectEx(&frame, style, FALSE, ex_style);
}

int Metric(int index, int dpi) {
  if (Calls().metrics_for_dpi) return Calls().metrics_for_dpi(index, static_cast<UINT>(dpi));
  const int system = GetSystemMetrics(index);
  // Scales the system's metric in proportion: 20 pixels at a system DPI of 96 become 30 at 144.
  return dpi == SystemDpi() ? system : MulDiv(system, dpi, SystemDpi());
}

}  // namespace ui::win32
