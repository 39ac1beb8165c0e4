// vktprobe.dll: loaded into VKT.exe by the driver to read there what cannot
// be read from another process (popup menus, tips asked of the owner, text
// measured in a control's font).
#include <windows.h>
#include <commctrl.h>

#include <cstdint>

#include "Probe.h"

// Runs in the owner's process on a block there. The count is written before the check so that -1
// reaches the driver for a non-menu, and more than 64 items are cut to the array's 64.
extern "C" __declspec(dllexport) DWORD WINAPI ProbeMenu(LPVOID param) {
  auto* block = static_cast<driver::ProbeMenuBlock*>(param);
  HMENU menu = reinterpret_cast<HMENU>(static_cast<uintptr_t>(block->menu));
  int count = GetMenuItemCount(menu);
  block->count = count;
  if (count < 0) return 1;
  if (count > 64) block->count = count = 64;
  for (int i = 0; i < count; ++i) {
    driver::ProbeMenuItem& out = block->items[i];
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_FTYPE | MIIM_STATE | MIIM_STRING | MIIM_SUBMENU;
    info.dwTypeData = out.text;
    // One below the 128 characters of text, leaving room for the NUL.
    info.cch = 127;
    // Cleared first so an item with no string, or whose info cannot be read, reports empty text.
    out.text[0] = L'\0';
    if (GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info)) {
      out.id = info.wID;
      out.type = info.fType;
      out.state = info.fState;
      out.has_submenu = info.hSubMenu != nullptr;
    }
    // Stays all zero when the item's rectangle cannot be had.
    RECT r{};
    GetMenuItemRect(nullptr, menu, static_cast<UINT>(i), &r);
    out.rect[0] = r.left;
    out.rect[1] = r.top;
    out.rect[2] = r.right;
    out.rect[3] = r.bottom;
  }
  return 0;
}

// Sends the tool bar the same TTN_GETDISPINFOW notification its tool-tip window would, for each of
// up to 64 ids. A resource id in the answer is loaded from hinst, a text pointer is copied, and
// the callback marker leaves the text empty; at most 159 characters are kept.
extern "C" __declspec(dllexport) DWORD WINAPI ProbeTips(LPVOID param) {
  auto* block = static_cast<driver::ProbeTipsBlock*>(param);
  HWND toolbar = reinterpret_cast<HWND>(static_cast<uintptr_t>(block->toolbar));
  for (int i = 0; i < block->count && i < 64; ++i) {
    NMTTDISPINFOW info{};
    info.hdr.hwndFrom = reinterpret_cast<HWND>(static_cast<uintptr_t>(block->tooltip));
    info.hdr.idFrom = static_cast<UINT_PTR>(block->ids[i]);
    info.hdr.code = TTN_GETDISPINFOW;
    // The owner may copy its text into szText and leave this pointer, or replace the pointer.
    info.lpszText = info.szText;
    SendMessageW(toolbar, WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<LPARAM>(&info));
    wchar_t* out = block->texts[i];
    out[0] = L'\0';
    if (info.lpszText && IS_INTRESOURCE(info.lpszText)) {
      LoadStringW(info.hinst, static_cast<UINT>(reinterpret_cast<uintptr_t>(info.lpszText)), out, 160);
    } else if (info.lpszText && info.lpszText != LPSTR_TEXTCALLBACKW) {
      lstrcpynW(out, info.lpszText, 160);
    }
  }
  return 0;
}

extern "C" __declspec(dllexport) DWORD WINAPI ProbeExtent(LPVOID param) {
  auto* block = static_cast<driver::ProbeExtentBlock*>(param);
  HWND hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(block->window));
  wchar_t text[1024] = {};
  // Given text is cut to 255 characters; otherwise the window's own text is read, up to 1023.
  int length = block->text[0] ? lstrlenW(lstrcpynW(text, block->text, 256))
                              : GetWindowTextW(hwnd, text, 1024);
  RECT client{};
  GetClientRect(hwnd, &client);
  const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
  const LONG kind = style & SS_TYPEMASK;
  // DT_CALCRECT makes DrawTextW measure without drawing, setting needed's right and bottom.
  UINT format = DT_CALCRECT | DT_EXPANDTABS;
  // Only these kinds keep their text on one line.
  if (block->one_line)
    format |= DT_SINGLELINE;
  else
    format |= (kind == SS_LEFTNOWORDWRAP || kind == SS_SIMPLE) ? DT_SINGLELINE : DT_WORDBREAK;
  // With SS_NOPREFIX an ampersand is measured as shown; otherwise it marks a prefix and is not
  // drawn.
  if (!block->one_line && (style & SS_NOPREFIX)) format |= DT_NOPREFIX;
  HDC dc = GetDC(hwnd);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)));
  // Starting at the client width makes word breaks fall where the static breaks its own lines.
  RECT needed{0, 0, client.right, 0};
  DrawTextW(dc, text, length, &needed, format);
  // The previous font goes back before the DC is released.
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  block->width = needed.right;
  block->height = needed.bottom;
  return 0;
}

namespace {

// FNV-1a of a bitmap's red, green and blue bytes, top row first, left to
// right: the test works out the same of each drawn bitmap file.
// 32-bit pixels, top row first.
BITMAPINFO TopDown32(int width, int height) {
  BITMAPINFO header{};
  header.bmiHeader.biSize = sizeof header.bmiHeader;
  header.bmiHeader.biWidth = width;
  // A negative height gives rows top first.
  header.bmiHeader.biHeight = -height;
  header.bmiHeader.biPlanes = 1;
  header.bmiHeader.biBitCount = 32;
  header.bmiHeader.biCompression = BI_RGB;
  return header;
}

std::uint32_t Digest(HBITMAP bitmap) {
  BITMAP info{};
  if (!bitmap || !GetObjectW(bitmap, sizeof info, &info)) return 0;
  BITMAPINFO header = TopDown32(info.bmWidth, info.bmHeight);
  const size_t count = static_cast<size_t>(info.bmWidth) * static_cast<size_t>(info.bmHeight);
  auto* pixels = static_cast<std::uint32_t*>(HeapAlloc(GetProcessHeap(), 0, count * 4));
  if (!pixels) return 0;
  HDC screen = GetDC(nullptr);
  const int lines = GetDIBits(screen, bitmap, 0, static_cast<UINT>(info.bmHeight), pixels, &header,
                              DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  // FNV-1a offset basis and prime. Each 32-bit pixel is 0x00RRGGBB, so shifts 16, 8 and 0 hash
  // red, green and blue in that order: pixel 0x00FF8000 adds bytes FF, 80, 00.
  std::uint32_t hash = 2166136261u;
  for (size_t i = 0; lines == info.bmHeight && i < count; ++i)
    for (int shift = 16; shift >= 0; shift -= 8) hash = (hash ^ ((pixels[i] >> shift) & 0xFF)) * 16777619u;
  HeapFree(GetProcessHeap(), 0, pixels);
  // Zero stands for no digest: no bitmap, no memory, or not every line read.
  return lines == info.bmHeight ? hash : 0;
}

}  // namespace

// Chooses by the window's class. Tool bars and trees report their normal image list's size and
// digest, trees also their state list's size, and statics their bitmap's. Fields are written only
// when something is found, so otherwise they keep what the driver put there.
extern "C" __declspec(dllexport) DWORD WINAPI ProbePictures(LPVOID param) {
  auto* block = static_cast<driver::ProbePicturesBlock*>(param);
  HWND hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(block->window));
  // The program's own common controls (version 6), already loaded.
  HMODULE controls = GetModuleHandleW(L"comctl32.dll");
  // Resolves comctl32 exports by name at run time; the result is null when the module or export is
  // absent, and each user checks for that.
  auto call = [&](const char* name) {
    return controls ? reinterpret_cast<void (*)()>(GetProcAddress(controls, name)) : nullptr;
  };
  auto icon_size = reinterpret_cast<BOOL(WINAPI*)(HIMAGELIST, int*, int*)>(call("ImageList_GetIconSize"));
  auto image_count = reinterpret_cast<int(WINAPI*)(HIMAGELIST)>(call("ImageList_GetImageCount"));
  auto draw = reinterpret_cast<BOOL(WINAPI*)(HIMAGELIST, int, HDC, int, int, UINT)>(call("ImageList_Draw"));
  auto list_size = [&](LRESULT list, std::int32_t* out) {
    int width = 0, height = 0;
    if (list && icon_size && icon_size(reinterpret_cast<HIMAGELIST>(list), &width, &height)) {
      out[0] = width;
      out[1] = height;
    }
  };
  // The pictures side by side on magenta, where the strip they were cut
  // from has it: a list made from a drawn strip gives that strip back.
  auto list_digest = [&](LRESULT handle) {
    auto list = reinterpret_cast<HIMAGELIST>(handle);
    int width = 0, height = 0;
    if (!list || !icon_size || !image_count || !draw || !icon_size(list, &width, &height)) return;
    const int count = image_count(list);
    // A DIB of its own: the screen's depth takes no part in the colours.
    BITMAPINFO header = TopDown32(width * count, height);
    void* bits = nullptr;
    HBITMAP strip = CreateDIBSection(nullptr, &header, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!strip) return;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, strip);
    RECT all{0, 0, width * count, height};
    HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
    FillRect(dc, &all, magenta);
    DeleteObject(magenta);
    // ILD_TRANSPARENT draws through the mask, so magenta shows where a picture is transparent.
    for (int i = 0; i < count; ++i) draw(list, i, dc, i * width, 0, ILD_TRANSPARENT);
    // Deselected first, because GetDIBits in Digest needs the bitmap out of any DC.
    SelectObject(dc, old);
    DeleteDC(dc);
    block->digest = Digest(strip);
    DeleteObject(strip);
  };
  wchar_t kind[64] = {};
  GetClassNameW(hwnd, kind, 64);
  if (!lstrcmpiW(kind, TOOLBARCLASSNAMEW)) {
    const LRESULT list = SendMessageW(hwnd, TB_GETIMAGELIST, 0, 0);
    list_size(list, block->normal);
    list_digest(list);
  } else if (!lstrcmpiW(kind, WC_TREEVIEWW)) {
    const LRESULT list = SendMessageW(hwnd, TVM_GETIMAGELIST, TVSIL_NORMAL, 0);
    list_size(list, block->normal);
    list_digest(list);
    // Only the size of the state list is taken; its pictures get no digest.
    list_size(SendMessageW(hwnd, TVM_GETIMAGELIST, TVSIL_STATE, 0), block->state);
  } else if (!lstrcmpiW(kind, L"Static")) {
    auto bitmap = reinterpret_cast<HBITMAP>(SendMessageW(hwnd, STM_GETIMAGE, IMAGE_BITMAP, 0));
    BITMAP info{};
    if (bitmap && GetObjectW(bitmap, sizeof info, &info)) {
      block->normal[0] = info.bmWidth;
      block->normal[1] = info.bmHeight;
      block->digest = Digest(bitmap);
    }
  }
  return 0;
}

// Nothing needs setting up when the library is loaded or unloaded.
BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
