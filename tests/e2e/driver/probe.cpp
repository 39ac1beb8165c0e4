// vktprobe.dll: loaded into VKT.exe by the driver to read a popup menu there.
#include <windows.h>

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

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
