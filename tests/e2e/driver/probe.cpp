// vktprobe.dll: loaded into VKT.exe by the driver to read a popup menu there.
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

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
