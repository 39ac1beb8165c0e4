#include "ui/win32/Win32Application.h"

#include <commctrl.h>
#include <commdlg.h>
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <exception>

#include "ui/win32/Dpi.h"
#include "ui/win32/Peers.h"
#include "ui/win32/Text.h"

namespace ui {

using win32::FormPeer;
using win32::WinPeer;
using win32::Widen;

namespace {

constexpr wchar_t kMessageClass[] = L"VktMessages";
// Sent to the message-only window: lParam points at the work to run.
constexpr UINT kSynchronize = WM_APP + 1;

// A picture of a menu item: one cell of the menu's strip on the menu colour.
HBITMAP MenuBitmap(HIMAGELIST images, int index) {
  int width = 0, height = 0;
  if (!ImageList_GetIconSize(images, &width, &height)) return nullptr;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  ReleaseDC(nullptr, screen);
  if (!bitmap) {
    DeleteDC(dc);
    return nullptr;
  }
  HGDIOBJ old = SelectObject(dc, bitmap);
  RECT all{0, 0, width, height};
  FillRect(dc, &all, GetSysColorBrush(COLOR_MENU));
  ImageList_Draw(images, index, dc, 0, 0, ILD_TRANSPARENT);
  SelectObject(dc, old);
  DeleteDC(dc);
  return bitmap;
}

}  // namespace

Win32Application::Win32Application(HINSTANCE instance) : instance_(instance), resources_(instance) {
  gui_thread_ = GetCurrentThreadId();
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_COOL_CLASSES |
                                                     ICC_BAR_CLASSES | ICC_TAB_CLASSES |
                                                     ICC_LISTVIEW_CLASSES | ICC_TREEVIEW_CLASSES |
                                                     ICC_PROGRESS_CLASS | ICC_UPDOWN_CLASS |
                                                     ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);

  for (const wchar_t* name : {kFormClass, kPanelClass}) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.style = name == kFormClass ? CS_DBLCLKS : (CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW);
    window_class.lpfnWndProc = WinPeer::OwnWindowProc;
    window_class.hInstance = instance_;
    window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    window_class.lpszClassName = name;
    RegisterClassExW(&window_class);
  }
  WNDCLASSEXW message_class{};
  message_class.cbSize = sizeof message_class;
  message_class.lpfnWndProc = MessageWindowProc;
  message_class.hInstance = instance_;
  message_class.lpszClassName = kMessageClass;
  RegisterClassExW(&message_class);
  messages_ = CreateWindowExW(0, kMessageClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              instance_, this);
}

Win32Application::~Win32Application() {
  if (messages_) DestroyWindow(messages_);
  for (auto& [dpi, font] : fonts_)
    if (font) DeleteObject(font);
  CoUninitialize();
}

HFONT Win32Application::Font(int dpi) {
  auto it = fonts_.find(dpi);
  if (it != fonts_.end() && it->second) return it->second;
  // "MS Sans Serif" is a bitmap face with a few fixed sizes: the forms'
  // 12 pixels at 96 DPI, but a blurred or wrong size anywhere else. Other
  // scales take its outline twin, which every supported Windows has. GDI
  // substitutes the nearest face when the system lacks either.
  const bool base = dpi == win32::kBaseDpi;
  HFONT font = CreateFontW(-win32::ToDevice(12, dpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                           DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS,
                           base ? L"MS Sans Serif" : L"Microsoft Sans Serif");
  // The stock font is shared and never deleted.
  if (font) fonts_[dpi] = font;
  return font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

void Win32Application::RegisterForm(Form& form) { forms_.push_back(&form); }

void Win32Application::UnregisterForm(Form& form) { std::erase(forms_, &form); }

HWND Win32Application::FormWindow(const Form& form) {
  auto* peer = dynamic_cast<FormPeer*>(form.GetPeer());
  return peer ? peer->Handle() : nullptr;
}

HWND Win32Application::EnsureWindows(Form& form) {
  if (HWND hwnd = FormWindow(form)) return hwnd;
  HWND owner = nullptr;
  if (Form* main = MainForm(); main && main != &form) owner = FormWindow(*main);
  auto made = std::make_unique<FormPeer>(*this, form);
  FormPeer* peer = made.get();
  form.AttachPeer(std::move(made));
  peer->Create(owner);
  if (!peer->Handle()) return nullptr;
  win32::CreateChildren(*this, form, peer->Handle());
  return peer->Handle();
}

void Win32Application::Place(Form& form, HWND hwnd) {
  RECT frame;
  GetWindowRect(hwnd, &frame);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  RECT area = screen;
  Form* main = MainForm();
  HWND main_window = main && main != &form ? FormWindow(*main) : nullptr;
  if (form.Position() == FormPosition::OwnerCenter && main_window && IsWindowVisible(main_window) &&
      !IsIconic(main_window))
    GetWindowRect(main_window, &area);
  int x = area.left + (area.right - area.left - width) / 2;
  int y = area.top + (area.bottom - area.top - height) / 2;
  x = std::max(0, std::min(x, static_cast<int>(screen.right) - width));
  y = std::max(0, std::min(y, static_cast<int>(screen.bottom) - height));
  SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Application::Guarded(const std::function<void()>& work) {
  std::string message;
  try {
    work();
    return;
  } catch (const std::exception& error) {
    message = error.what();
  } catch (...) {
    // Not one of ours: shown as an error without a message.
  }
  // The box says what went wrong; the debugger's output also says that it
  // escaped a handler, which the box cannot tell from an error the program
  // reports on purpose.
  OutputDebugStringW(Widen("Vekturon: error escaped a handler: " + message + "\n").c_str());
  ShowError(message);
}

bool Win32Application::PreTranslate(MSG& msg) {
  // The dialog keys (Tab between controls, access letters) on every form.
  HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
  if (!root || !dynamic_cast<FormPeer*>(WinPeer::FromHandle(root))) return false;
  return IsDialogMessageW(root, &msg);
}

void Win32Application::Run() {
  Form* main = MainForm();
  // Told to end during start-up: the window is never shown.
  if (!main || terminated_) return;
  HWND hwnd = EnsureWindows(*main);
  if (!hwnd) return;
  Place(*main, hwnd);
  main->SetVisible(true);
  if (!IsWindowVisible(hwnd)) ShowWindow(hwnd, SW_SHOW);
  UpdateWindow(hwnd);
  Guarded([&] { main->Shown(); });
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (PreTranslate(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  terminated_ = true;
}

void Win32Application::Terminate() {
  terminated_ = true;
  PostQuitMessage(0);
}

void Win32Application::ShowModal(Form& form) {
  if (form.IsModalOpen()) return;
  HWND hwnd = EnsureWindows(form);
  if (!hwnd) return;
  Place(form, hwnd);
  std::vector<HWND> disabled;
  for (Form* other : forms_) {
    HWND window = other == &form ? nullptr : FormWindow(*other);
    if (window && IsWindowVisible(window) && IsWindowEnabled(window)) {
      EnableWindow(window, FALSE);
      disabled.push_back(window);
    }
  }
  form.SetModalOpen(true);
  form.SetVisible(true);
  if (!IsWindowVisible(hwnd)) ShowWindow(hwnd, SW_SHOW);
  SetActiveWindow(hwnd);
  Guarded([&] { form.Shown(); });
  MSG msg;
  while (form.IsModalOpen()) {
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got <= 0) {
      // The program is ending: leave the quit request for the main loop.
      if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (PreTranslate(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // The other windows come back before this one goes, so that activation
  // returns to them rather than to another program.
  for (HWND window : disabled) EnableWindow(window, TRUE);
  form.SetModalOpen(false);
  form.SetVisible(false);
  if (IsWindowVisible(hwnd)) ShowWindow(hwnd, SW_HIDE);
}

void Win32Application::CloseModal(Form& form) {
  if (&form == MainForm() && !form.IsModalOpen()) {
    // Closing the main window ends the program.
    Terminate();
    return;
  }
  form.SetModalOpen(false);
  if (HWND hwnd = FormWindow(form)) PostMessageW(hwnd, WM_NULL, 0, 0);
}

// A box stands over the windows until it is answered: what they hold for a
// moment is shown first, so that the box never sums up rows or counts the
// windows do not show yet.
void Win32Application::ShowEverythingDue() {
  const std::set<HWND> due = showing_later_;
  for (HWND hwnd : due)
    if (win32::WinPeer* peer = win32::WinPeer::FromHandle(hwnd)) peer->ShowDueNow();
  showing_later_.clear();
}

int Win32Application::ShowMessageBox(const std::string& text, const std::string& title,
                                     unsigned type) {
  ShowEverythingDue();
  return MessageBoxW(nullptr, Widen(text).c_str(), Widen(title).c_str(), type);
}

void Win32Application::ShowError(const std::string& message) {
  // As the class library's default handler: a period is added unless the
  // text already ends in one (or in a character sorting before it).
  std::string text = message;
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  ShowEverythingDue();
  MessageBoxW(GetActiveWindow(), Widen(text).c_str(), Widen(title_).c_str(), MB_OK | MB_ICONSTOP);
}

std::optional<std::string> Win32Application::OpenFileDialog(const std::string& filter) {
  std::wstring filters = Widen(filter);
  std::replace(filters.begin(), filters.end(), L'|', L'\0');
  filters.append(2, L'\0');
  std::wstring file(MAX_PATH * 4, L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = GetActiveWindow();
  dialog.lpstrFilter = filters.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  dialog.Flags = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER;
  if (!GetOpenFileNameW(&dialog)) return std::nullopt;
  std::string path = win32::PathFrom(file.c_str());
  if (path.empty()) return std::nullopt;
  return path;
}

std::string Win32Application::BrowseForFolder(Form& owner, const std::string& title) {
  std::wstring caption = Widen(title);
  BROWSEINFOW browse{};
  browse.hwndOwner = FormWindow(owner);
  browse.lpszTitle = caption.c_str();
  browse.ulFlags = BIF_RETURNONLYFSDIRS;
  PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&browse);
  if (!list) return {};
  // Room for a long path: a folder deeper than MAX_PATH is still a folder
  // to scan. Zeroed first, so a folder without a file-system path gives "".
  std::wstring path(32768, L'\0');
  if (!SHGetPathFromIDListEx(list, path.data(), static_cast<DWORD>(path.size()), GPFIDL_DEFAULT)) path[0] = L'\0';
  CoTaskMemFree(list);
  return win32::PathFrom(path.c_str());
}

void Win32Application::Popup(PopupMenu& menu, Point screen) {
  menu.last_popup_at = screen;
  HMENU popup = CreatePopupMenu();
  if (!popup) return;
  std::vector<HBITMAP> pictures;
  auto* owner_peer = dynamic_cast<FormPeer*>(menu.Owner().GetPeer());
  const int dpi = owner_peer ? owner_peer->FormDpi() : win32::SystemDpi();
  HIMAGELIST images = resources_.Strip(menu.Images(), dpi);
  const auto& items = menu.Items();
  for (size_t i = 0; i < items.size(); ++i) {
    const MenuItem& item = *items[i];
    const UINT command = static_cast<UINT>(i + 1);
    if (item.IsSeparator()) {
      AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    AppendMenuW(popup, MF_STRING | (item.Enabled() ? 0 : MF_GRAYED), command,
                Widen(item.Caption()).c_str());
    if (images && item.ImageIndex() >= 0) {
      if (HBITMAP picture = MenuBitmap(images, item.ImageIndex())) {
        pictures.push_back(picture);
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_BITMAP;
        info.hbmpItem = picture;
        SetMenuItemInfoW(popup, command, FALSE, &info);
      }
    }
  }
  HWND owner = FormWindow(menu.Owner());
  if (!owner) owner = messages_;
  const int chosen = static_cast<int>(TrackPopupMenu(
      popup, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON | TPM_RIGHTBUTTON,
      screen.x, screen.y, 0, owner, nullptr));
  DestroyMenu(popup);
  for (HBITMAP picture : pictures) DeleteObject(picture);
  if (chosen > 0 && chosen <= static_cast<int>(items.size())) items[static_cast<size_t>(chosen - 1)]->Click();
}

Point Win32Application::ClientToScreen(const Control& control, Point client) {
  if (auto* peer = dynamic_cast<WinPeer*>(control.GetPeer());
      peer && (peer->Handle() || dynamic_cast<win32::ToolButtonPeer*>(peer))) {
    POINT at = peer->ToScreen(POINT{client.x, client.y});
    return Point{at.x, at.y};
  }
  // Not shown yet: the places add up within the form.
  const Control* c = &control;
  for (; c && c->Parent(); c = c->Parent()) {
    client.x += c->Bounds().x;
    client.y += c->Bounds().y;
  }
  if (c) {
    if (HWND hwnd = FormWindow(static_cast<const Form&>(*c))) {
      const int dpi = static_cast<FormPeer*>(c->GetPeer())->FormDpi();
      POINT at{win32::ToDevice(client.x, dpi), win32::ToDevice(client.y, dpi)};
      ::ClientToScreen(hwnd, &at);
      return Point{at.x, at.y};
    }
  }
  return client;
}

void Win32Application::DragWindow(Form& form) {
  HWND hwnd = FormWindow(form);
  if (!hwnd) return;
  ReleaseCapture();
  SendMessageW(hwnd, WM_NCLBUTTONDOWN, HTCAPTION, 0);
}

void Win32Application::Minimize(Form& form) {
  if (HWND hwnd = FormWindow(form)) SendMessageW(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
}

LRESULT CALLBACK Win32Application::MessageWindowProc(HWND hwnd, UINT msg, WPARAM wparam,
                                                     LPARAM lparam) {
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* app = reinterpret_cast<Win32Application*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (msg == kSynchronize && app) {
    app->Guarded(*reinterpret_cast<const std::function<void()>*>(lparam));
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

void Win32Application::Synchronize(const std::function<void()>& work) {
  if (GetCurrentThreadId() == gui_thread_) {
    work();
    return;
  }
  SendMessageW(messages_, kSynchronize, 0, reinterpret_cast<LPARAM>(&work));
}

void Win32Application::SendFormMessage(Form& form, unsigned message, std::uintptr_t wparam,
                                       std::intptr_t lparam) {
  HWND hwnd = FormWindow(form);
  if (!hwnd) {
    Synchronize([&] { form.Dispatch(message, wparam, lparam); });
    return;
  }
  SendMessageW(hwnd, message, static_cast<WPARAM>(wparam), static_cast<LPARAM>(lparam));
}

void Win32Application::PostFormMessage(Form& form, unsigned message) {
  if (HWND hwnd = FormWindow(form)) PostMessageW(hwnd, message, 0, 0);
}

void Win32Application::PumpSentUntil(const std::function<bool()>& done) {
  while (!done()) {
    // Only sent messages run here; the worker's hand-overs are sent.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_SENDMESSAGE);
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

void Win32Application::Sleep(unsigned milliseconds) { ::Sleep(milliseconds); }

}  // namespace ui
