// vktprobe.dll: loaded into VKT.exe by the driver to read there what cannot
// be read from another process (popup menus, tips asked of the owner, text
// measured in a control's font).
#include <windows.h>
#include <commctrl.h>

#include "Probe.h"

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
    info.cch = 127;
    out.text[0] = L'\0';
    if (GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info)) {
      out.id = info.wID;
      out.type = info.fType;
      out.state = info.fState;
      out.has_submenu = info.hSubMenu != nullptr;
    }
    RECT r{};
    GetMenuItemRect(nullptr, menu, static_cast<UINT>(i), &r);
    out.rect[0] = r.left;
    out.rect[1] = r.top;
    out.rect[2] = r.right;
    out.rect[3] = r.bottom;
  }
  return 0;
}

extern "C" __declspec(dllexport) DWORD WINAPI ProbeTips(LPVOID param) {
  auto* block = static_cast<driver::ProbeTipsBlock*>(param);
  HWND toolbar = reinterpret_cast<HWND>(static_cast<uintptr_t>(block->toolbar));
  for (int i = 0; i < block->count && i < 64; ++i) {
    NMTTDISPINFOW info{};
    info.hdr.hwndFrom = reinterpret_cast<HWND>(static_cast<uintptr_t>(block->tooltip));
    info.hdr.idFrom = static_cast<UINT_PTR>(block->ids[i]);
    info.hdr.code = TTN_GETDISPINFOW;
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
  int length = block->text[0] ? lstrlenW(lstrcpynW(text, block->text, 256))
                              : GetWindowTextW(hwnd, text, 1024);
  RECT client{};
  GetClientRect(hwnd, &client);
  const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
  const LONG kind = style & SS_TYPEMASK;
  UINT format = DT_CALCRECT | DT_EXPANDTABS;
  // Only these kinds keep their text on one line.
  if (block->one_line)
    format |= DT_SINGLELINE;
  else
    format |= (kind == SS_LEFTNOWORDWRAP || kind == SS_SIMPLE) ? DT_SINGLELINE : DT_WORDBREAK;
  if (!block->one_line && (style & SS_NOPREFIX)) format |= DT_NOPREFIX;
  HDC dc = GetDC(hwnd);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)));
  RECT needed{0, 0, client.right, 0};
  DrawTextW(dc, text, length, &needed, format);
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  block->width = needed.right;
  block->height = needed.bottom;
  return 0;
}

extern "C" __declspec(dllexport) DWORD WINAPI ProbePictures(LPVOID param) {
  auto* block = static_cast<driver::ProbePicturesBlock*>(param);
  HWND hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(block->window));
  // The program's own common controls (version 6), already loaded.
  using IconSize = BOOL(WINAPI*)(HIMAGELIST, int*, int*);
  HMODULE controls = GetModuleHandleW(L"comctl32.dll");
  auto icon_size = controls ? reinterpret_cast<IconSize>(reinterpret_cast<void (*)()>(
                                  GetProcAddress(controls, "ImageList_GetIconSize")))
                            : nullptr;
  auto list_size = [&](LRESULT list, std::int32_t* out) {
    int width = 0, height = 0;
    if (list && icon_size && icon_size(reinterpret_cast<HIMAGELIST>(list), &width, &height)) {
      out[0] = width;
      out[1] = height;
    }
  };
  wchar_t kind[64] = {};
  GetClassNameW(hwnd, kind, 64);
  if (!lstrcmpiW(kind, TOOLBARCLASSNAMEW)) {
    list_size(SendMessageW(hwnd, TB_GETIMAGELIST, 0, 0), block->normal);
  } else if (!lstrcmpiW(kind, WC_TREEVIEWW)) {
    list_size(SendMessageW(hwnd, TVM_GETIMAGELIST, TVSIL_NORMAL, 0), block->normal);
    list_size(SendMessageW(hwnd, TVM_GETIMAGELIST, TVSIL_STATE, 0), block->state);
  } else if (!lstrcmpiW(kind, L"Static")) {
    auto bitmap = reinterpret_cast<HBITMAP>(SendMessageW(hwnd, STM_GETIMAGE, IMAGE_BITMAP, 0));
    BITMAP info{};
    if (bitmap && GetObjectW(bitmap, sizeof info, &info)) {
      block->normal[0] = info.bmWidth;
      block->normal[1] = info.bmHeight;
    }
  }
  return 0;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
