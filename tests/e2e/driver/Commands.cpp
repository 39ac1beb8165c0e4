// The driver's commands: each reads its fields from the request and writes
// its answer's fields into the JSON object that the caller has opened.
#include "Commands.h"

#include <windows.h>
#include <commctrl.h>
#include <tlhelp32.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "Probe.h"
#include "Remote.h"

namespace driver {

namespace {

constexpr UINT kSendTimeoutMs = 5000;
constexpr DWORD kPollMs = 25;

std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

// Captions carry "&" before the access letter; "&&" is a literal ampersand.
std::string WithoutAccel(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') out += '&', ++i;
      continue;
    }
    out += text[i];
  }
  return out;
}

bool SameCaption(const std::string& actual, const std::string& wanted) {
  return actual == wanted || WithoutAccel(actual) == wanted;
}

HWND WindowField(const Request& request, const std::string& key = "hwnd") {
  HWND hwnd = reinterpret_cast<HWND>(static_cast<intptr_t>(request.Number(key)));
  if (!IsWindow(hwnd)) throw Failure("no such window: " + request.Text(key));
  return hwnd;
}

std::int64_t HandleNumber(const void* handle) { return static_cast<std::int64_t>(reinterpret_cast<intptr_t>(handle)); }

LRESULT Send(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(hwnd, msg, wparam, lparam, SMTO_NORMAL, kSendTimeoutMs, &result))
    throw Failure("window did not answer message " + std::to_string(msg));
  return static_cast<LRESULT>(result);
}

void Post(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (!PostMessageW(hwnd, msg, wparam, lparam)) throw Failure("cannot post message " + std::to_string(msg));
}

std::string ClassOf(HWND hwnd) {
  wchar_t buf[256] = {};
  GetClassNameW(hwnd, buf, 256);
  return Utf8(buf);
}

bool IsClass(HWND hwnd, const char* name) { return lstrcmpiA(ClassOf(hwnd).c_str(), name) == 0; }

// Edits, combo boxes and tool tips keep their own text; every other window's text is
// the one the system stores, readable without a message (so a busy window
// never blocks a listing).
std::string TextOf(HWND hwnd) {
  if (IsClass(hwnd, "Edit") || IsClass(hwnd, "ComboBox") || IsClass(hwnd, "msctls_updown32") ||
      IsClass(hwnd, TOOLTIPS_CLASSA)) {
    // Short: a listing must not stall on a busy program.
    constexpr UINT kTextTimeoutMs = 1000;
    DWORD_PTR length = 0;
    if (SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, kTextTimeoutMs, &length)) {
      std::wstring buf(length + 1, L'\0');
      DWORD_PTR got = 0;
      if (SendMessageTimeoutW(hwnd, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(buf.data()), SMTO_NORMAL,
                              kTextTimeoutMs, &got))
        return Utf8(buf.substr(0, got));
    }
  }
  wchar_t buf[4096] = {};
  InternalGetWindowText(hwnd, buf, 4096);
  return Utf8(buf);
}

DWORD ProcessOf(HWND hwnd) {
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  return pid;
}

void PutRect(Json& json, const char* key, const RECT& r) { json.Key(key).Rect(r.left, r.top, r.right, r.bottom); }

RECT ClientOnScreen(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// Check boxes and radio buttons answer BM_GETCHECK; push buttons have none.
int CheckStateOf(HWND hwnd) {
  if (!IsClass(hwnd, "Button")) return -1;
  LONG type = GetWindowLongW(hwnd, GWL_STYLE) & BS_TYPEMASK;
  switch (type) {
    case BS_CHECKBOX: case BS_AUTOCHECKBOX: case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: case BS_3STATE: case BS_AUTO3STATE:
      return static_cast<int>(Send(hwnd, BM_GETCHECK, 0, 0));
    default:
      return -1;
  }
}

void DescribeWindow(Json& json, HWND hwnd, bool as_child) {
  json.Key("hwnd").Num(HandleNumber(hwnd));
  json.Key("class").Str(ClassOf(hwnd));
  json.Key("text").Str(TextOf(hwnd));
  json.Key("pid").Num(ProcessOf(hwnd));
  json.Key("visible").Bool(IsWindowVisible(hwnd));
  json.Key("enabled").Bool(IsWindowEnabled(hwnd));
  json.Key("style").Num(static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)));
  json.Key("exstyle").Num(static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE)));
  RECT r{};
  GetWindowRect(hwnd, &r);
  PutRect(json, "rect", r);
  PutRect(json, "client", ClientOnScreen(hwnd));
  if (as_child) {
    HWND parent = GetParent(hwnd);
    json.Key("parent").Num(HandleNumber(parent));
    json.Key("id").Num(GetDlgCtrlID(hwnd));
    // The place in the parent's client area, as a layout gives it.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    PutRect(json, "pos", r);
    int check = CheckStateOf(hwnd);
    json.Key("checked");
    if (check < 0) json.Null(); else json.Num(check);
  } else {
    json.Key("owner").Num(HandleNumber(GetWindow(hwnd, GW_OWNER)));
    json.Key("iconic").Bool(IsIconic(hwnd));
  }
}

std::vector<HWND> TopWindows() {
  std::vector<HWND> found;
  EnumWindows([](HWND hwnd, LPARAM out) -> BOOL {
    reinterpret_cast<std::vector<HWND>*>(out)->push_back(hwnd);
    return TRUE;
  }, reinterpret_cast<LPARAM>(&found));
  return found;
}

std::vector<HWND> Descendants(HWND parent) {
  std::vector<HWND> found;
  EnumChildWindows(parent, [](HWND hwnd, LPARAM out) -> BOOL {
    reinterpret_cast<std::vector<HWND>*>(out)->push_back(hwnd);
    return TRUE;
  }, reinterpret_cast<LPARAM>(&found));
  return found;
}

struct WindowFilter {
  std::string title, cls;
  bool has_title = false, has_class = false;
  DWORD pid = 0;
  bool visible_only = true;

  explicit WindowFilter(const Request& request) {
    has_title = request.Has("title");
    has_class = request.Has("class");
    if (has_title) title = request.Text("title");
    if (has_class) cls = request.Text("class");
    pid = static_cast<DWORD>(request.Number("pid", 0));
    visible_only = request.Number("visible", 1) != 0;
  }
  bool Matches(HWND hwnd) const {
    if (visible_only && !IsWindowVisible(hwnd)) return false;
    if (pid && ProcessOf(hwnd) != pid) return false;
    if (has_class && ClassOf(hwnd) != cls) return false;
    if (has_title && TextOf(hwnd) != title) return false;
    return true;
  }
};

// Polls `probe` until it yields a window or `timeout` (ms) has passed.
HWND WaitFor(const Request& request, const std::function<HWND()>& probe, const std::string& what) {
  DWORD timeout = static_cast<DWORD>(request.Number("timeout", 0));
  DWORD start = GetTickCount();
  for (;;) {
    if (HWND hwnd = probe()) return hwnd;
    if (GetTickCount() - start >= timeout) throw Failure("timed out waiting for " + what);
    Sleep(kPollMs);
  }
}

std::string Describe(const Request& request) {
  std::string out;
  for (const auto& [key, value] : request.fields)
    if (key != "timeout") out += (out.empty() ? "" : " ") + key + "=" + value;
  return out.empty() ? "a window" : "window " + out;
}

// ---- top-level windows -------------------------------------------------

void CmdWindows(const Request& request, Json& json) {
  WindowFilter filter(request);
  if (!request.Has("visible")) filter.visible_only = false;
  json.Key("windows").BeginArray();
  for (HWND hwnd : TopWindows()) {
    if (!filter.Matches(hwnd)) continue;
    json.BeginObject();
    DescribeWindow(json, hwnd, false);
    json.EndObject();
  }
  json.EndArray();
}

void CmdFind(const Request& request, Json& json) {
  WindowFilter filter(request);
  HWND hwnd = WaitFor(request, [&]() -> HWND {
    for (HWND h : TopWindows())
      if (filter.Matches(h)) return h;
    return nullptr;
  }, Describe(request));
  DescribeWindow(json, hwnd, false);
}

void CmdInfo(const Request& request, Json& json) {
  HWND hwnd = WindowField(request);
  DescribeWindow(json, hwnd, GetParent(hwnd) != nullptr && (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD));
}

void CmdGone(const Request& request, Json& json) {
  HWND hwnd = reinterpret_cast<HWND>(static_cast<intptr_t>(request.Number("hwnd")));
  WaitFor(request, [&]() -> HWND {
    return IsWindow(hwnd) && IsWindowVisible(hwnd) ? nullptr : hwnd;
  }, "window " + request.Text("hwnd") + " to go");
  json.Key("exists").Bool(IsWindow(hwnd));
}

void CmdChildren(const Request& request, Json& json) {
  HWND hwnd = WindowField(request);
  json.Key("children").BeginArray();
  for (HWND child : Descendants(hwnd)) {
    json.BeginObject();
    DescribeWindow(json, child, true);
    json.EndObject();
  }
  json.EndArray();
}

// A child found by hwnd=, or under parent= by id= / text= / class=.
HWND ChildField(const Request& request) {
  if (request.Has("hwnd")) return WindowField(request);
  HWND parent = WindowField(request, "parent");
  for (HWND child : Descendants(parent)) {
    if (request.Has("id") && GetDlgCtrlID(child) != request.Number("id")) continue;
    if (request.Has("class") && ClassOf(child) != request.Text("class")) continue;
    if (request.Has("text") && !SameCaption(TextOf(child), request.Text("text"))) continue;
    return child;
  }
  throw Failure("no such control: " + Describe(request));
}

void CmdText(const Request& request, Json& json) { json.Key("text").Str(TextOf(ChildField(request))); }

// Posted, not sent: a click that opens a modal window would otherwise hold
// the driver until that window closes.
void CmdClick(const Request& request, Json& json) {
  HWND button = ChildField(request);
  if (!IsWindowEnabled(button) && !request.Number("force", 0)) throw Failure("control is disabled");
  Post(button, BM_CLICK, 0, 0);
  json.Key("hwnd").Num(HandleNumber(button));
}

void CmdSetText(const Request& request, Json& json) {
  HWND hwnd = ChildField(request);
  std::wstring text = Wide(request.Text("value"));
  json.Key("result").Num(Send(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())));
}

// Has every visible window of a process painted now, so that a
// screenshot shows what the user would see.
void CmdSettle(const Request& request, Json& json) {
  DWORD pid = static_cast<DWORD>(request.Number("pid", 0));
  int count = 0;
  for (HWND hwnd : TopWindows()) {
    if (!IsWindowVisible(hwnd) || (pid && ProcessOf(hwnd) != pid)) continue;
    DWORD_PTR ignored = 0;
    if (!SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &ignored)) continue;
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    ++count;
  }
  json.Key("windows").Num(count);
}

void CmdClose(const Request& request, Json&) { Post(WindowField(request), WM_CLOSE, 0, 0); }

void CmdPostOrSend(const Request& request, Json& json, bool send) {
  HWND hwnd = WindowField(request);
  UINT msg = static_cast<UINT>(request.Number("msg"));
  WPARAM wparam = static_cast<WPARAM>(request.Number("wparam", 0));
  LPARAM lparam = static_cast<LPARAM>(request.Number("lparam", 0));
  if (send && request.Has("lstr")) {
    // A text that must live in the window's process (lparam points to it).
    std::wstring text = Wide(request.Text("lstr"));
    Remote block(hwnd, (text.size() + 1) * sizeof(wchar_t));
    block.Put(0, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    json.Key("result").Num(Send(hwnd, msg, wparam, block.At()));
    return;
  }
  if (send) json.Key("result").Num(Send(hwnd, msg, wparam, lparam));
  else Post(hwnd, msg, wparam, lparam);
}

// ---- buttons, combo boxes ---------------------------------------------

void CmdCombo(const Request& request, Json& json) {
  HWND combo = ChildField(request);
  LRESULT count = Send(combo, CB_GETCOUNT, 0, 0);
  json.Key("selected").Num(Send(combo, CB_GETCURSEL, 0, 0));
  json.Key("text").Str(TextOf(combo));
  json.Key("items").BeginArray();
  for (LRESULT i = 0; i < count; ++i) {
    LRESULT length = Send(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
    std::wstring buf(static_cast<size_t>(std::max<LRESULT>(length, 0)) + 1, L'\0');
    Send(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf.data()));
    json.Str(Utf8(buf.c_str()));
  }
  json.EndArray();
}

// Selects as a user's choice does: the selection, then the notification
// that the parent listens to.
void CmdComboSelect(const Request& request, Json& json) {
  HWND combo = ChildField(request);
  LRESULT index = -1;
  if (request.Has("index")) {
    index = Send(combo, CB_SETCURSEL, static_cast<WPARAM>(request.Number("index")), 0);
  } else {
    std::wstring text = Wide(request.Text("item"));
    index = Send(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
    if (index >= 0) Send(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  }
  if (index < 0) throw Failure("no such item");
  Post(GetParent(combo), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE),
       reinterpret_cast<LPARAM>(combo));
  json.Key("selected").Num(index);
}

// ---- list view ---------------------------------------------------------

constexpr size_t kTextChars = 1024;

void CmdListView(const Request& request, Json& json) {
  HWND lv = ChildField(request);
  constexpr size_t kBufOffset = 256;
  Remote block(lv, kBufOffset + kTextChars * sizeof(wchar_t));
  HWND header = reinterpret_cast<HWND>(Send(lv, LVM_GETHEADER, 0, 0));
  LRESULT columns = header ? Send(header, HDM_GETITEMCOUNT, 0, 0) : 0;
  json.Key("columns").BeginArray();
  for (LRESULT c = 0; c < columns; ++c) {
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.pszText = reinterpret_cast<LPWSTR>(block.At(kBufOffset));
    col.cchTextMax = kTextChars;
    block.Zero();
    block.Put(0, col);
    if (!Send(lv, LVM_GETCOLUMNW, static_cast<WPARAM>(c), block.At())) break;
    col = block.Get<LVCOLUMNW>(0);
    json.BeginObject().Key("text").Str(Utf8(block.GetText(kBufOffset, kTextChars)));
    json.Key("width").Num(col.cx).EndObject();
  }
  json.EndArray();
  LRESULT rows = Send(lv, LVM_GETITEMCOUNT, 0, 0);
  int cells = static_cast<int>(std::max<LRESULT>(columns, 1));
  json.Key("rows").BeginArray();
  for (LRESULT r = 0; r < rows; ++r) {
    json.BeginArray();
    for (int c = 0; c < cells; ++c) {
      LVITEMW item{};
      item.iSubItem = c;
      item.pszText = reinterpret_cast<LPWSTR>(block.At(kBufOffset));
      item.cchTextMax = kTextChars;
      block.Put(0, item);
      block.Put<wchar_t>(kBufOffset, L'\0');
      LRESULT n = Send(lv, LVM_GETITEMTEXTW, static_cast<WPARAM>(r), block.At());
      json.Str(Utf8(block.GetText(kBufOffset, std::min<size_t>(static_cast<size_t>(n), kTextChars))));
    }
    json.EndArray();
  }
  json.EndArray();
  json.Key("selected").BeginArray();
  for (LRESULT r = 0; r < rows; ++r)
    if (Send(lv, LVM_GETITEMSTATE, static_cast<WPARAM>(r), LVIS_SELECTED) & LVIS_SELECTED) json.Num(r);
  json.EndArray();
}

void CmdListViewSelect(const Request& request, Json&) {
  HWND lv = ChildField(request);
  Remote block(lv, sizeof(LVITEMW));
  LVITEMW item{};
  item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  item.state = 0;
  block.Put(0, item);
  Send(lv, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), block.At());
  WPARAM row = static_cast<WPARAM>(request.Number("row"));
  item.state = LVIS_SELECTED | LVIS_FOCUSED;
  block.Put(0, item);
  if (!Send(lv, LVM_SETITEMSTATE, row, block.At())) throw Failure("no such row");
  Send(lv, LVM_ENSUREVISIBLE, row, FALSE);
}

// ---- tree view ---------------------------------------------------------

struct TreeBlock {
  static constexpr size_t kItem = 0, kRect = 128, kHit = 192, kText = 256;
  Remote block;
  explicit TreeBlock(HWND tv) : block(tv, kText + kTextChars * sizeof(wchar_t)) {}
};

HTREEITEM ItemField(const Request& request) {
  return reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(request.Number("item")));
}

bool ItemRect(HWND tv, TreeBlock& tb, HTREEITEM item, RECT& rect) {
  tb.block.Put(TreeBlock::kRect, item);
  if (!Send(tv, TVM_GETITEMRECT, TRUE, tb.block.At(TreeBlock::kRect))) return false;
  rect = tb.block.Get<RECT>(TreeBlock::kRect);
  return true;
}

void CmdTreeView(const Request& request, Json& json) {
  HWND tv = ChildField(request);
  TreeBlock tb(tv);
  json.Key("items").BeginArray();
  std::function<void(HTREEITEM, int)> walk = [&](HTREEITEM item, int level) {
    for (; item; item = reinterpret_cast<HTREEITEM>(Send(tv, TVM_GETNEXTITEM, TVGN_NEXT,
                                                         reinterpret_cast<LPARAM>(item)))) {
      TVITEMW it{};
      it.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_STATE | TVIF_IMAGE | TVIF_CHILDREN;
      it.hItem = item;
      it.stateMask = 0xFFFF;
      it.pszText = reinterpret_cast<LPWSTR>(tb.block.At(TreeBlock::kText));
      it.cchTextMax = kTextChars;
      tb.block.Put(TreeBlock::kItem, it);
      tb.block.Put<wchar_t>(TreeBlock::kText, L'\0');
      Send(tv, TVM_GETITEMW, 0, tb.block.At(TreeBlock::kItem));
      it = tb.block.Get<TVITEMW>(TreeBlock::kItem);
      json.BeginObject();
      json.Key("item").Num(HandleNumber(item));
      json.Key("level").Num(level);
      json.Key("text").Str(Utf8(tb.block.GetText(TreeBlock::kText, kTextChars)));
      json.Key("state_image").Num((it.state & TVIS_STATEIMAGEMASK) >> 12);
      json.Key("selected").Bool(it.state & TVIS_SELECTED);
      json.Key("expanded").Bool(it.state & TVIS_EXPANDED);
      json.Key("image").Num(it.iImage);
      RECT r{};
      json.Key("rect");
      if (ItemRect(tv, tb, item, r)) json.Rect(r.left, r.top, r.right, r.bottom); else json.Null();
      json.EndObject();
      walk(reinterpret_cast<HTREEITEM>(Send(tv, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item))),
           level + 1);
    }
  };
  walk(reinterpret_cast<HTREEITEM>(Send(tv, TVM_GETNEXTITEM, TVGN_ROOT, 0)), 0);
  json.EndArray();
}

// The point a user would click on an item's check box (part=state) or its
// label (part=label), in the tree's client area and on the screen.
void CmdTreeHit(const Request& request, Json& json) {
  HWND tv = ChildField(request);
  TreeBlock tb(tv);
  HTREEITEM item = ItemField(request);
  RECT text{};
  if (!ItemRect(tv, tb, item, text)) throw Failure("item is not visible");
  POINT pt{(text.left + text.right) / 2, (text.top + text.bottom) / 2};
  if (request.Text("part", "state") == "state") {
    int first = -1, last = -1;
    for (int x = 0; x < text.left; ++x) {
      TVHITTESTINFO hit{};
      hit.pt = {x, pt.y};
      tb.block.Put(TreeBlock::kHit, hit);
      Send(tv, TVM_HITTEST, 0, tb.block.At(TreeBlock::kHit));
      hit = tb.block.Get<TVHITTESTINFO>(TreeBlock::kHit);
      if (hit.hItem == item && (hit.flags & TVHT_ONITEMSTATEICON)) {
        if (first < 0) first = x;
        last = x;
      }
    }
    if (first < 0) throw Failure("item has no check box");
    pt.x = (first + last) / 2;
  }
  json.Key("client").BeginArray().Num(pt.x).Num(pt.y).EndArray();
  ClientToScreen(tv, &pt);
  json.Key("screen").BeginArray().Num(pt.x).Num(pt.y).EndArray();
}

void CmdTreeSetState(const Request& request, Json&) {
  HWND tv = ChildField(request);
  TreeBlock tb(tv);
  TVITEMW it{};
  it.mask = TVIF_HANDLE | TVIF_STATE;
  it.hItem = ItemField(request);
  it.stateMask = TVIS_STATEIMAGEMASK;
  it.state = INDEXTOSTATEIMAGEMASK(static_cast<UINT>(request.Number("state_image")));
  tb.block.Put(TreeBlock::kItem, it);
  if (!Send(tv, TVM_SETITEMW, 0, tb.block.At(TreeBlock::kItem))) throw Failure("no such item");
}

void CmdTreeSelect(const Request& request, Json&) {
  HWND tv = ChildField(request);
  if (!Send(tv, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(ItemField(request))))
    throw Failure("no such item");
}

// ---- status bar --------------------------------------------------------

void CmdStatusBar(const Request& request, Json& json) {
  HWND sb = ChildField(request);
  constexpr size_t kParts = 0, kText = 1024;
  Remote block(sb, kText + kTextChars * sizeof(wchar_t));
  int count = static_cast<int>(Send(sb, SB_GETPARTS, 256, block.At(kParts)));
  std::vector<int> edges(static_cast<size_t>(std::max(count, 0)));
  if (count > 0) block.Get(kParts, edges.data(), edges.size() * sizeof(int));
  json.Key("simple").Bool(Send(sb, SB_ISSIMPLE, 0, 0) != 0);
  json.Key("panels").BeginArray();
  for (int i = 0; i < count; ++i) {
    block.Put<wchar_t>(kText, L'\0');
    LRESULT info = Send(sb, SB_GETTEXTLENGTHW, static_cast<WPARAM>(i), 0);
    size_t length = std::min<size_t>(LOWORD(info), kTextChars - 1);
    Send(sb, SB_GETTEXTW, static_cast<WPARAM>(i), block.At(kText));
    json.BeginObject().Key("text").Str(Utf8(block.GetText(kText, length)));
    json.Key("right").Num(edges[static_cast<size_t>(i)]).EndObject();
  }
  json.EndArray();
}

// ---- code run inside the driven process -----------------------------

HMODULE ModuleIn(DWORD pid, const wchar_t* name) {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid);
  if (snap == INVALID_HANDLE_VALUE) return nullptr;
  MODULEENTRY32W entry{};
  entry.dwSize = sizeof entry;
  HMODULE found = nullptr;
  for (BOOL more = Module32FirstW(snap, &entry); more && !found; more = Module32NextW(snap, &entry))
    if (lstrcmpiW(entry.szModule, name) == 0) found = entry.hModule;
  CloseHandle(snap);
  return found;
}

DWORD RunInProcess(HANDLE process, const void* start, LPARAM arg) {
  HANDLE thread = CreateRemoteThread(process, nullptr, 0,
                                     reinterpret_cast<LPTHREAD_START_ROUTINE>(const_cast<void*>(start)),
                                     reinterpret_cast<void*>(arg), 0, nullptr);
  if (!thread) throw Failure("cannot start a thread in the menu's process");
  DWORD waited = WaitForSingleObject(thread, 10000);
  DWORD code = 1;
  GetExitCodeThread(thread, &code);
  CloseHandle(thread);
  if (waited != WAIT_OBJECT_0) throw Failure("menu probe did not finish");
  return code;
}

// Loads vktprobe.dll (next to the driver) into the process that owns
// `target`, once, and runs one of its exports there on `block`.
void RunProbe(HWND target, const char* name, const Remote& block) {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring dll = self;
  dll = dll.substr(0, dll.find_last_of(L"\\/") + 1) + L"vktprobe.dll";
  HMODULE local = LoadLibraryW(dll.c_str());
  if (!local) throw Failure("vktprobe.dll is missing");
  auto rva = reinterpret_cast<const char*>(GetProcAddress(local, name)) - reinterpret_cast<const char*>(local);
  DWORD pid = ProcessOf(target);
  HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, pid);
  if (!process) throw Failure("cannot open the window's process");
  try {
    HMODULE remote = ModuleIn(pid, L"vktprobe.dll");
    if (!remote) {
      Remote path(target, (dll.size() + 1) * sizeof(wchar_t));
      path.Put(0, dll.c_str(), (dll.size() + 1) * sizeof(wchar_t));
      RunInProcess(process,
                   reinterpret_cast<const void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "LoadLibraryW")),
                   path.At());
      remote = ModuleIn(pid, L"vktprobe.dll");
      if (!remote) throw Failure("cannot load vktprobe.dll into the window's process");
    }
    RunInProcess(process, reinterpret_cast<const char*>(remote) + rva, block.At());
  } catch (...) {
    CloseHandle(process);
    throw;
  }
  CloseHandle(process);
}

// The room a static's text needs, measured inside its process as it draws
// it; with one_line=1 (and text=...) a text on one line in the window's font.
void CmdTextExtent(const Request& request, Json& json) {
  HWND hwnd = ChildField(request);
  Remote block(hwnd, sizeof(ProbeExtentBlock));
  block.Zero();
  block.Put(offsetof(ProbeExtentBlock, window), static_cast<std::uint64_t>(HandleNumber(hwnd)));
  block.Put(offsetof(ProbeExtentBlock, one_line), static_cast<std::int32_t>(request.Number("one_line", 0)));
  if (request.Has("text")) {
    std::wstring text = Wide(request.Text("text")).substr(0, 255);
    block.Put(offsetof(ProbeExtentBlock, text), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  }
  RunProbe(hwnd, "ProbeExtent", block);
  json.Key("width").Num(block.Get<std::int32_t>(offsetof(ProbeExtentBlock, width)));
  json.Key("height").Num(block.Get<std::int32_t>(offsetof(ProbeExtentBlock, height)));
}

// The size of the pictures a control shows, read inside its process.
void CmdPictures(const Request& request, Json& json) {
  HWND hwnd = ChildField(request);
  Remote block(hwnd, sizeof(ProbePicturesBlock));
  block.Zero();
  block.Put(offsetof(ProbePicturesBlock, window), static_cast<std::uint64_t>(HandleNumber(hwnd)));
  RunProbe(hwnd, "ProbePictures", block);
  const auto sizes = block.Get<ProbePicturesBlock>(0);
  json.Key("normal").BeginArray().Num(sizes.normal[0]).Num(sizes.normal[1]).EndArray();
  json.Key("state").BeginArray().Num(sizes.state[0]).Num(sizes.state[1]).EndArray();
  json.Key("digest").Num(sizes.digest);
}

// WM_DPICHANGED as Windows sends it when a window meets another scale: the
// new DPI and the frame it suggests (screen left, top, right, bottom).
void CmdDpiChanged(const Request& request, Json& json) {
  HWND hwnd = WindowField(request);
  Remote block(hwnd, sizeof(RECT));
  RECT frame{static_cast<LONG>(request.Number("left")), static_cast<LONG>(request.Number("top")),
             static_cast<LONG>(request.Number("right")), static_cast<LONG>(request.Number("bottom"))};
  block.Put(0, frame);
  const auto dpi = static_cast<WORD>(request.Number("dpi"));
  json.Key("result").Num(Send(hwnd, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), block.At()));
}

void ProbeMenuItems(HWND menu_window, std::uint64_t menu, Json& json) {
  Remote block(menu_window, sizeof(ProbeMenuBlock));
  block.Zero();
  block.Put(offsetof(ProbeMenuBlock, menu), menu);
  RunProbe(menu_window, "ProbeMenu", block);
  auto items = std::make_unique<ProbeMenuBlock>();
  block.Get(0, items.get(), sizeof(ProbeMenuBlock));
  json.Key("items").BeginArray();
  for (int i = 0; i < items->count; ++i) {
    const ProbeMenuItem& it = items->items[i];
    json.BeginObject().Key("index").Num(i).Key("id").Num(it.id);
    json.Key("text").Str(Utf8(std::wstring(it.text, wcsnlen(it.text, 127))));
    json.Key("separator").Bool(it.type & MFT_SEPARATOR);
    json.Key("grayed").Bool(it.state & MFS_GRAYED);
    json.Key("checked").Bool(it.state & MFS_CHECKED);
    json.Key("submenu").Bool(it.has_submenu);
    json.Key("rect").Rect(it.rect[0], it.rect[1], it.rect[2], it.rect[3]);
    json.EndObject();
  }
  json.EndArray();
}

// Tips that the tool bar's owner gives on request, by command id.
std::map<int, std::string> AskToolTips(HWND tb, HWND tip, const std::vector<int>& ids) {
  std::map<int, std::string> out;
  if (ids.empty()) return out;
  Remote block(tb, sizeof(ProbeTipsBlock));
  auto data = std::make_unique<ProbeTipsBlock>();
  data->toolbar = static_cast<std::uint64_t>(reinterpret_cast<uintptr_t>(tb));
  data->tooltip = static_cast<std::uint64_t>(reinterpret_cast<uintptr_t>(tip));
  data->count = static_cast<std::int32_t>(std::min<size_t>(ids.size(), 64));
  for (int i = 0; i < data->count; ++i) data->ids[i] = ids[static_cast<size_t>(i)];
  block.Put(0, data.get(), sizeof(ProbeTipsBlock));
  RunProbe(tb, "ProbeTips", block);
  block.Get(0, data.get(), sizeof(ProbeTipsBlock));
  for (int i = 0; i < data->count; ++i)
    out[data->ids[i]] = Utf8(std::wstring(data->texts[i], wcsnlen(data->texts[i], 159)));
  return out;
}

// ---- tool bar and tool tips -------------------------------------------

struct ToolTip {
  HWND owner;
  UINT_PTR id;
  RECT rect;
  std::string text;
};

// Every tool of every tool-tip window of a process, with its text.
std::vector<ToolTip> ToolTipsOf(DWORD pid) {
  std::vector<ToolTip> out;
  for (HWND tip : TopWindows()) {
    if (ProcessOf(tip) != pid || !IsClass(tip, TOOLTIPS_CLASSA)) continue;
    constexpr size_t kInfo = 0, kText = 256;
    Remote block(tip, kText + kTextChars * sizeof(wchar_t));
    LRESULT count = Send(tip, TTM_GETTOOLCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      TTTOOLINFOW info{};
      info.cbSize = sizeof info;
      block.Put(kInfo, info);
      if (!Send(tip, TTM_ENUMTOOLSW, static_cast<WPARAM>(i), block.At(kInfo))) continue;
      info = block.Get<TTTOOLINFOW>(kInfo);
      info.lpszText = reinterpret_cast<LPWSTR>(block.At(kText));
      block.Put(kInfo, info);
      block.Put<wchar_t>(kText, L'\0');
      Send(tip, TTM_GETTEXTW, kTextChars, block.At(kInfo));
      out.push_back({info.hwnd, info.uId, info.rect, Utf8(block.GetText(kText, kTextChars))});
    }
  }
  return out;
}

void CmdToolBar(const Request& request, Json& json) {
  HWND tb = ChildField(request);
  constexpr size_t kButton = 0, kRect = 128, kText = 256;
  Remote block(tb, kText + kTextChars * sizeof(wchar_t));
  std::vector<ToolTip> tips = ToolTipsOf(ProcessOf(tb));
  HWND own_tip = reinterpret_cast<HWND>(Send(tb, TB_GETTOOLTIPS, 0, 0));
  LRESULT count = Send(tb, TB_BUTTONCOUNT, 0, 0);
  std::vector<TBBUTTON> buttons;
  for (LRESULT i = 0; i < count; ++i) {
    TBBUTTON button{};
    if (Send(tb, TB_GETBUTTON, static_cast<WPARAM>(i), block.At(kButton))) button = block.Get<TBBUTTON>(kButton);
    buttons.push_back(button);
  }
  std::map<int, std::string> asked;
  if (own_tip) {
    std::vector<int> ids;
    for (const TBBUTTON& b : buttons)
      if (!(b.fsStyle & BTNS_SEP)) ids.push_back(b.idCommand);
    try {
      asked = AskToolTips(tb, own_tip, ids);
    } catch (const Failure&) {
      // Without the probe the tips given as plain texts still show below.
    }
  }
  json.Key("buttons").BeginArray();
  for (LRESULT i = 0; i < count; ++i) {
    const TBBUTTON& button = buttons[static_cast<size_t>(i)];
    json.BeginObject();
    json.Key("index").Num(i);
    json.Key("id").Num(button.idCommand);
    json.Key("separator").Bool(button.fsStyle & BTNS_SEP);
    json.Key("enabled").Bool(button.fsState & TBSTATE_ENABLED);
    json.Key("checked").Bool(button.fsState & TBSTATE_CHECKED);
    json.Key("hidden").Bool(button.fsState & TBSTATE_HIDDEN);
    json.Key("image").Num(button.iBitmap);
    block.Put<wchar_t>(kText, L'\0');
    LRESULT n = Send(tb, TB_GETBUTTONTEXTW, static_cast<WPARAM>(button.idCommand), block.At(kText));
    json.Key("text").Str(n > 0 ? Utf8(block.GetText(kText, std::min<size_t>(static_cast<size_t>(n), kTextChars))) : "");
    RECT r{};
    if (Send(tb, TB_GETITEMRECT, static_cast<WPARAM>(i), block.At(kRect))) {
      r = block.Get<RECT>(kRect);
      MapWindowPoints(tb, nullptr, reinterpret_cast<POINT*>(&r), 2);
    }
    PutRect(json, "rect", r);
    std::string tip;
    for (const ToolTip& t : tips)
      if (t.owner == tb && t.id == static_cast<UINT_PTR>(button.idCommand)) tip = t.text;
    if (tip.empty() && !(button.fsStyle & BTNS_SEP) && asked.count(button.idCommand)) tip = asked[button.idCommand];
    json.Key("tooltip").Str(tip);
    json.EndObject();
  }
  json.EndArray();
}

// Presses a tool button the way the tool bar reports a click to its owner.
void CmdToolBarPress(const Request& request, Json& json) {
  HWND tb = ChildField(request);
  Remote block(tb, sizeof(TBBUTTON));
  if (!Send(tb, TB_GETBUTTON, static_cast<WPARAM>(request.Number("index")), block.At()))
    throw Failure("no such button");
  TBBUTTON button = block.Get<TBBUTTON>(0);
  if (!(button.fsState & TBSTATE_ENABLED) && !request.Number("force", 0)) throw Failure("button is disabled");
  Post(GetParent(tb), WM_COMMAND, MAKEWPARAM(button.idCommand, BN_CLICKED), reinterpret_cast<LPARAM>(tb));
  json.Key("id").Num(button.idCommand);
}

void CmdToolTips(const Request& request, Json& json) {
  json.Key("tools").BeginArray();
  for (const ToolTip& t : ToolTipsOf(static_cast<DWORD>(request.Number("pid")))) {
    json.BeginObject().Key("owner").Num(HandleNumber(t.owner)).Key("id").Num(static_cast<std::int64_t>(t.id));
    PutRect(json, "rect", t.rect);
    json.Key("text").Str(t.text).EndObject();
  }
  json.EndArray();
}

// ---- message boxes, menus ---------------------------------------------

void CmdMessageBox(const Request& request, Json& json) {
  DWORD pid = static_cast<DWORD>(request.Number("pid", 0));
  bool has_title = request.Has("title");
  std::string title = request.Text("title", "");
  HWND box = WaitFor(request, [&]() -> HWND {
    for (HWND h : TopWindows())
      if (IsWindowVisible(h) && IsClass(h, "#32770") && (!pid || ProcessOf(h) == pid) &&
          (!has_title || TextOf(h) == title))
        return h;
    return nullptr;
  }, "a message box");
  json.Key("hwnd").Num(HandleNumber(box));
  json.Key("pid").Num(ProcessOf(box));
  json.Key("title").Str(TextOf(box));
  std::string text;
  json.Key("buttons").BeginArray();
  for (HWND child : Descendants(box)) {
    if (IsClass(child, "Static") && (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) {
      std::string part = TextOf(child);
      if (!part.empty()) text += (text.empty() ? "" : "\n") + part;
    } else if (IsClass(child, "Button") && IsWindowVisible(child)) {
      json.BeginObject().Key("text").Str(WithoutAccel(TextOf(child))).Key("id").Num(GetDlgCtrlID(child)).EndObject();
    }
  }
  json.EndArray();
  json.Key("text").Str(text);
  bool has_icon = false;
  for (HWND child : Descendants(box))
    if (IsClass(child, "Static") && (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) has_icon = true;
  json.Key("icon").Bool(has_icon);
}

void CmdMessageBoxPress(const Request& request, Json& json) {
  HWND box = WindowField(request);
  for (HWND child : Descendants(box)) {
    if (!IsClass(child, "Button")) continue;
    if (request.Has("id") ? GetDlgCtrlID(child) == request.Number("id")
                          : SameCaption(TextOf(child), request.Text("button"))) {
      Post(child, BM_CLICK, 0, 0);
      json.Key("id").Num(GetDlgCtrlID(child));
      return;
    }
  }
  throw Failure("message box has no such button");
}

void CmdMenu(const Request& request, Json& json) {
  HWND menu = WaitFor(request, [&]() -> HWND {
    for (HWND h : TopWindows())
      if (IsWindowVisible(h) && IsClass(h, "#32768")) return h;
    return nullptr;
  }, "a popup menu");
  json.Key("hwnd").Num(HandleNumber(menu));
  json.Key("pid").Num(ProcessOf(menu));
  auto hmenu = static_cast<std::uint64_t>(Send(menu, MN_GETHMENU, 0, 0));
  json.Key("hmenu").Num(static_cast<std::int64_t>(hmenu));
  RECT r{};
  GetWindowRect(menu, &r);
  PutRect(json, "rect", r);
  if (request.Number("items", 1)) ProbeMenuItems(menu, hmenu, json);
}

// ---- input -------------------------------------------------------------

UINT ButtonMessage(const std::string& button, bool down) {
  if (button == "left") return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
  if (button == "right") return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
  if (button == "middle") return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
  throw Failure("no such button: " + button);
}

WPARAM ButtonFlag(const std::string& button) {
  return button == "left" ? MK_LBUTTON : button == "right" ? MK_RBUTTON : MK_MBUTTON;
}

// Mouse messages posted to a window at a point of its client area; enough
// for controls that act on their own mouse messages (tree check boxes).
void CmdMouse(const Request& request, Json&) {
  HWND hwnd = ChildField(request);
  std::string button = request.Text("button", "left");
  std::string action = request.Text("action", "click");
  LPARAM at = MAKELPARAM(static_cast<int>(request.Number("x")), static_cast<int>(request.Number("y")));
  Post(hwnd, WM_MOUSEMOVE, 0, at);
  if (action == "click" || action == "down") Post(hwnd, ButtonMessage(button, true), ButtonFlag(button), at);
  if (action == "click" || action == "up") Post(hwnd, ButtonMessage(button, false), 0, at);
  if (action == "dblclick") {
    Post(hwnd, ButtonMessage(button, true), ButtonFlag(button), at);
    Post(hwnd, ButtonMessage(button, false), 0, at);
    Post(hwnd, button == "left" ? WM_LBUTTONDBLCLK : WM_RBUTTONDBLCLK, ButtonFlag(button), at);
    Post(hwnd, ButtonMessage(button, false), 0, at);
  }
}

void CmdKey(const Request& request, Json&) {
  HWND hwnd = WindowField(request);
  WPARAM vk = static_cast<WPARAM>(request.Number("vk"));
  Post(hwnd, WM_KEYDOWN, vk, 1);
  Post(hwnd, WM_KEYUP, vk, static_cast<LPARAM>(0xC0000001u));
}

// ---- processes ---------------------------------------------------------

void CmdProcesses(const Request&, Json& json) {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) throw Failure("no process snapshot");
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  json.Key("processes").BeginArray();
  for (BOOL more = Process32FirstW(snap, &entry); more; more = Process32NextW(snap, &entry))
    json.BeginObject().Key("pid").Num(entry.th32ProcessID).Key("name").Str(Utf8(entry.szExeFile)).EndObject();
  json.EndArray();
  CloseHandle(snap);
}

void CmdExitCode(const Request& request, Json& json) {
  DWORD pid = static_cast<DWORD>(request.Number("pid"));
  HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) throw Failure("no such process");
  DWORD wait = WaitForSingleObject(process, static_cast<DWORD>(request.Number("timeout", 0)));
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  if (wait != WAIT_OBJECT_0) throw Failure("process is still running");
  json.Key("exit_code").Num(code);
}

using Handler = void (*)(const Request&, Json&);

const std::map<std::string, Handler>& Table() {
  static const std::map<std::string, Handler> table = {
      {"ping", [](const Request&, Json&) {}},
      {"windows", CmdWindows},
      {"find", CmdFind},
      {"info", CmdInfo},
      {"gone", CmdGone},
      {"children", CmdChildren},
      {"text", CmdText},
      {"text_extent", CmdTextExtent},
      {"dpi_changed", CmdDpiChanged},
      {"pictures", CmdPictures},
      {"click", CmdClick},
      {"settext", CmdSetText},
      {"close", CmdClose},
      {"settle", CmdSettle},
      {"post", [](const Request& r, Json& j) { CmdPostOrSend(r, j, false); }},
      {"send", [](const Request& r, Json& j) { CmdPostOrSend(r, j, true); }},
      {"combo", CmdCombo},
      {"combo_select", CmdComboSelect},
      {"listview", CmdListView},
      {"lv_select", CmdListViewSelect},
      {"treeview", CmdTreeView},
      {"tv_hit", CmdTreeHit},
      {"tv_setstate", CmdTreeSetState},
      {"tv_select", CmdTreeSelect},
      {"statusbar", CmdStatusBar},
      {"toolbar", CmdToolBar},
      {"tb_press", CmdToolBarPress},
      {"tooltips", CmdToolTips},
      {"msgbox", CmdMessageBox},
      {"msgbox_press", CmdMessageBoxPress},
      {"menu", CmdMenu},
      {"mouse", CmdMouse},
      {"key", CmdKey},
      {"processes", CmdProcesses},
      {"exitcode", CmdExitCode},
  };
  return table;
}

}  // namespace

std::string Run(const Request& request) {
  Json json;
  json.BeginObject();
  try {
    auto it = Table().find(request.command);
    if (it == Table().end()) throw Failure("unknown command: " + request.command);
    Json body;
    body.BeginObject().Key("ok").Bool(true);
    it->second(request, body);
    body.EndObject();
    return body.str();
  } catch (const std::exception& e) {
    json.Key("ok").Bool(false).Key("error").Str(e.what()).EndObject();
    return json.str();
  }
}

std::vector<std::string> CommandNames() {
  std::vector<std::string> names;
  for (const auto& entry : Table()) names.push_back(entry.first);
  return names;
}

std::string ToUtf8(const std::wstring& wide) { return Utf8(wide); }

}  // namespace driver
