// A window with every control kind of the widget layer, on the Win32
// backend: for looking at (screenshots) and for the differential tests,
// which click and type into it from outside and compare the objects' state
// with what the headless objects do with the same input.
//
// The gallery writes a log (path in VKT_GALLERY_LOG, else gallery.log):
//   ready
//   point <what> <x> <y>              screen points to click
//   expect toggle <from> <to>         TreeView::ToggleCheck on a shadow tree
//   expect spin <typed> <text>        SpinEdit::TypeText + FocusLost on a shadow
//   tree <caption> object=<n> control=<n>   each change of a node's box
//   spin text=<object> window=<edit>        each change of the spin edit
//   active <0|1>, focus <name>         the window's activation, the focused control
//   click <name>                      each Click of a button or menu item
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ui/headless/HeadlessApplication.h"
#include "ui/win32/Peers.h"
#include "ui/win32/Text.h"
#include "ui/win32/Win32Application.h"

namespace {

// Log file; it stays null when fopen fails, and then Log drops every line.
FILE* g_log = nullptr;

// Flushes after each line so that a test reading the file from outside sees every line at once,
// even if the process is then killed.
void Log(const std::string& line) {
  if (!g_log) return;
  std::fputs((line + "\n").c_str(), g_log);
  std::fflush(g_log);
}

// Returns the variable's value, or the fallback when it is unset or set to nothing.
std::string Env(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

// Empty pieces are dropped, so "a,,b," gives {"a", "b"} and an all-separator text gives an empty
// vector.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  std::string part;
  while (std::getline(stream, part, separator))
    if (!part.empty()) parts.push_back(part);
  return parts;
}

// Members are built in declaration order, so each parent (group, pages, flat_pages, coolbar,
// menu_bar, panel) exists before the children that take its address. The constructor then only
// sets captions, items, images and handlers. Each handler that logs writes "click <name>", which
// the tests match against their own clicks.
class Gallery : public ui::Form {
 public:
  explicit Gallery(ui::Win32Application& app)
      : ui::Form(app, "Gallery", "Widget gallery", 640, 470), app_(app) {
    SetBorder(ui::BorderStyle::Dialog);
    // logged("x") makes a Click handler that writes "click x". It captures the pointer, so the
    // name must outlive the handler; every call here passes a literal.
    auto logged = [](const char* name) {
      return [name](ui::Control&) { Log(std::string("click ") + name); };
    };

    group.SetCaption("&Group");
    radio1.SetCaption("Radio &one");
    radio2.SetCaption("Radio &two");
    radio1.SetChecked(true);
    radio1.OnClick = logged("radio1");
    radio2.OnClick = logged("radio2");
    check.SetCaption("&Check box");
    check.SetChecked(true);
    check.OnClick = logged("check");
    group_picture.SetHint("Group picture");

    label.SetCaption("Label on the face");
    grey_label.SetCaption("Disabled label");
    grey_label.SetEnabled(false);
    picture.SetHint("Picture hint");
    picture.OnClick = logged("picture");
    push.SetCaption("&Push");
    // Switches flat_pages between its two pages: 1 - 0 gives 1 and 1 - 1 gives 0. This is the only
    // way the hidden-tab pages change.
    push.OnClick = [this](ui::Control&) {
      Log("click push");
      flat_pages.SetActivePageIndex(1 - flat_pages.ActivePageIndex());
    };
    flat.SetCaption("&Flat");
    flat.OnClick = [this](ui::Control&) {
      Log("click flat");
      // Opens the shared menu just below the button: the client point (0, height) is its
      // bottom-left corner, turned into screen coordinates.
      app_.Popup(menu, app_.ClientToScreen(flat, {0, flat.Bounds().height}));
    };
    flat_picture.SetHint("\xE5\x88\xB7\xE6\x96\xB0");  // the UTF-8 hint of the process manager
    flat_picture.OnClick = logged("flat_picture");

    week.SetItems({"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"});
    week.SetItemIndex(0);
    std::vector<std::string> days;
    for (int d = 1; d <= 31; ++d) days.push_back(std::to_string(d));
    date.SetItems(days);
    date.SetText("1");
    minute.SetValue(0);

    progress.SetPosition(40);
    memo.SetLines({"If you want to update from Internet,please select \"Online update\".", "",
                   "Click \"Next\" continue."});
    page_one.SetCaption("One");
    page_two.SetCaption("Two");
    page_label.SetCaption("On page one");
    page_check.SetCaption("On page two");
    // With the tabs hidden, only push's handler switches these pages.
    flat_pages.tabs_visible = false;
    flat_pages.flat_buttons = true;
    page_a_label.SetCaption("Hidden tabs: page A");
    page_b_label.SetCaption("Hidden tabs: page B");

    coolbar.band_width = 406;
    coolbar.min_band_height = 40;
    scan_button.SetCaption("&Scan");
    scan_button.OnClick = [this](ui::Control&) {
      app_.Popup(menu, app_.ClientToScreen(scan_button, {0, scan_button.Bounds().height}));
    };
    tools_button.SetCaption("&Tools");
    tools_button.OnClick = logged("tools");
    cool_label.SetCaption("Hacker Lib : 06/05/2003");
    tools.SetImages({"G_STRIP32", 32, 32, 4});
    tools.button_width = 39;
    tools.button_height = 38;
    tools.AddButton("tb1", 0, "Scan Files").OnClick = logged("tb1");
    tools.AddButton("tb2", 1, "Scan Folder").OnClick = logged("tb2");
    tools.AddSeparator();
    tools.AddButton("tb3", 2, "Begin Scan").OnClick = logged("tb3");
    // The fourth button is disabled and has no handler, so a click on it must log nothing.
    auto& stop = tools.AddButton("tb4", 3, "Stop");
    stop.SetEnabled(false);

    menu.SetImages({"G_STRIP16", 16, 16, 5});
    menu.Add("m1", "&Begin", 0).OnClick = [] { Log("click m1"); };
    // Add returns the item that SetItemEnabled takes. "m2" is disabled and has no handler.
    menu.SetItemEnabled(menu.Add("m2", "&Pause", -1), false);
    menu.AddSeparator();
    menu.Add("m3", "Scan &Folder...", 2).OnClick = [] { Log("click m3"); };
    // Exit ends the application instead of logging a click.
    menu.Add("m4", "E&xit", -1).OnClick = [this] { app_.Terminate(); };

    tree.SetCheckBoxes(true);
    tree.SetImages({"G_STRIP16", 16, 16, 5});
    tree.indent = 35;
    tree.show_root_lines = false;
    // The root gets no check box. Only the three drive children can be ticked, each starting
    // checked, with pictures 3, 1 and 2 taken from G_STRIP16.
    root_ = tree.AddChild(nullptr, "My Computer");
    tree.SetStateImage(root_, ui::kNoCheckBox);
    const char* drives[] = {"Floppy Driver (A:)", "SYSTEM (C:)", "CD-ROM (E:)"};
    const int pictures[] = {3, 1, 2};
    for (int i = 0; i < 3; ++i) {
      ui::TreeNode* node = tree.AddChild(root_, drives[i]);
      tree.SetNodeImages(node, pictures[i], pictures[i]);
      tree.SetStateImage(node, ui::kChecked);
    }
    // Expanding the tree gives the children item rectangles, which LogPoints needs on the first
    // tick.
    tree.FullExpand();
    list.row_select = true;
    list.AddRow({"Trojan A", "C:\\Windows\\a.exe", "Killed"});
    list.AddRow({"Trojan B", "C:\\b.exe", "Found"});
    list.OnClick = [this](ui::Control&) { Log("click list " + std::to_string(list.SelectedIndex())); };

    OnShow = [this](ui::Form&) { Log("shown"); };
  }

  // LogPoints and Watch use this to visit the root and its direct children.
  ui::TreeNode* Root() const { return root_; }

  ui::Win32Application& app_;
  ui::GroupBox group{this, "group", {8, 8, 200, 110}};
  ui::Picture group_picture{&group, "group_picture", {8, 20, 32, 32}, "G_PICTURE32"};
  ui::RadioButton radio1{&group, "radio1", {48, 20, 140, 17}};
  ui::RadioButton radio2{&group, "radio2", {48, 42, 140, 17}};
  ui::CheckBox check{&group, "check", {48, 70, 140, 17}};

  ui::Label label{this, "label", {220, 10, 0, 0}};
  ui::Label grey_label{this, "grey_label", {220, 30, 0, 0}};
  ui::Bevel bevel{this, "bevel", {220, 50, 200, 2}};
  ui::Picture picture{this, "picture", {220, 60, 64, 32}, "G_PICTURE"};
  ui::PushButton push{this, "push", {300, 60, 75, 25}};
  ui::FlatButton flat{this, "flat", {380, 60, 55, 23}};
  ui::FlatButton flat_picture{this, "flat_picture", {440, 60, 23, 27}, "G_REFRESH"};

  ui::ComboBox week{this, "week", {220, 100, 100, 21}, ui::ComboBox::Style::DropDownList};
  ui::ComboBox date{this, "date", {330, 100, 50, 21}, ui::ComboBox::Style::DropDown};
  ui::SpinEdit hour{this, "hour", {390, 100, 50, 21}, 1, 23};
  ui::SpinEdit minute{this, "minute", {450, 100, 50, 21}, 0, 59};

  ui::ProgressBar progress{this, "progress", {8, 125, 200, 16}, 1, 100};
  ui::Memo memo{this, "memo", {220, 130, 200, 60}};

  ui::PageControl pages{this, "pages", {430, 130, 200, 90}};
  ui::TabSheet page_one{&pages, "page_one", {}};
  ui::Label page_label{&page_one, "page_label", {8, 8, 0, 0}};
  ui::TabSheet page_two{&pages, "page_two", {}};
  ui::CheckBox page_check{&page_two, "page_check", {8, 8, 120, 17}};

  ui::PageControl flat_pages{this, "flat_pages", {430, 225, 200, 40}};
  ui::TabSheet page_a{&flat_pages, "page_a", {}};
  ui::Label page_a_label{&page_a, "page_a_label", {0, 8, 0, 0}};
  ui::TabSheet page_b{&flat_pages, "page_b", {}};
  ui::Label page_b_label{&page_b, "page_b_label", {0, 8, 0, 0}};

  ui::CoolBar coolbar{this, "coolbar", {8, 195, 410, 71}};
  ui::ToolBar menu_bar{&coolbar, "menu_bar", {0, 0, 406, 23}};
  ui::FlatButton scan_button{&menu_bar, "scan_button", {0, 0, 55, 23}};
  ui::FlatButton tools_button{&menu_bar, "tools_button", {55, 0, 55, 23}};
  ui::ToolBar tools{&coolbar, "tools", {0, 0, 406, 40}};
  ui::Label cool_label{&coolbar, "cool_label", {290, 8, 0, 0}};

  ui::Panel panel{this, "panel", {8, 275, 624, 170}};
  ui::TreeView tree{&panel, "tree", {1, 1, 180, 168}};
  ui::Splitter splitter{&panel, "splitter", {181, 1, 3, 168}};
  ui::ListView list{&panel, "list", {184, 1, 439, 168},
                    {{"Hacker Program", 100}, {"Filename", 200}, {"State", 50}}};

  ui::StatusBar status{this, "status", {0, 451, 640, 19},
                       {{"Files : 0", 100}, {"Found : 0", 100}, {"Path : ", 200}}};
  // scan_button and flat both pop up this one menu.
  ui::PopupMenu menu{*this, "menu"};

 private:
  ui::TreeNode* root_ = nullptr;
};

// ---- What the differential tests look at -----------------------------------------

Gallery* g_gallery = nullptr;
// Last logged state per node id, so Watch logs a node only when its object or control state
// changes.
std::map<int, std::string> g_tree_seen;
std::string g_spin_seen;

// Returns the control's native window, or null when its peer is not a Win32 WinPeer.
HWND HandleOf(ui::Control& control) {
  auto* peer = dynamic_cast<ui::win32::WinPeer*>(control.GetPeer());
  return peer ? peer->Handle() : nullptr;
}

// Converts a point in hwnd's client area to screen coordinates, since the tests click in screen
// coordinates.
void LogPoint(const std::string& what, HWND hwnd, POINT at) {
  ClientToScreen(hwnd, &at);
  Log("point " + what + " " + std::to_string(at.x) + " " + std::to_string(at.y));
}

// Logs the screen points the tests click. It runs once, on the first timer tick, when the window
// exists and the tree has items.
void LogPoints() {
  Gallery& g = *g_gallery;
  HWND tree = HandleOf(g.tree);
  auto* peer = dynamic_cast<ui::win32::TreeViewPeer*>(g.tree.GetPeer());
  std::vector<ui::TreeNode*> nodes{g.Root()};
  for (auto& child : g.Root()->children) nodes.push_back(child.get());
  for (ui::TreeNode* node : nodes) {
    RECT text{};
    HTREEITEM item = peer->ItemOf(*node);
    std::memcpy(&text, &item, sizeof item);  // TVM_GETITEMRECT takes the item in the rect
    // TVM_GETITEMRECT fails for an item it cannot place, such as one scrolled out of view; that
    // node gets no points.
    if (!SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&text))) continue;
    // The label point is 6 pixels inside the text's left edge, halfway down the item.
    int y = (text.top + text.bottom) / 2;
    LogPoint("tree-label-" + std::to_string(node->id), tree, {text.left + 6, y});
    // The box and the picture are wherever the control's own hit test says.
    bool box = false, icon = false;
    // Walks the row from the left edge to the text. The first column the hit test reports as the
    // state icon gives the box point, and the first column over the item icon gives the picture
    // point, each 7 pixels further right.
    for (int x = 0; x < text.left; ++x) {
      TVHITTESTINFO hit{};
      hit.pt = {x, y};
      SendMessageW(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
      if (!box && (hit.flags & TVHT_ONITEMSTATEICON)) {
        box = true;
        LogPoint("tree-box-" + std::to_string(node->id), tree, {x + 7, y});
      }
      if (!icon && (hit.flags & TVHT_ONITEMICON)) {
        icon = true;
        LogPoint("tree-icon-" + std::to_string(node->id), tree, {x + 7, y});
      }
    }
  }
  // Fixed client points. The hour edit near its top-left corner; the list's first row just below
  // the header; a list point below both rows; and a point on the form's own face.
  LogPoint("spin", HandleOf(g.hour), {10, 10});
  LogPoint("list-row0", HandleOf(g.list), {30, 28});
  LogPoint("list-empty", HandleOf(g.list), {30, 150});
  LogPoint("face", HandleOf(g), {630, 140});
  LogPoint("scan-button", HandleOf(g.scan_button), {10, 10});
  // GetWindowRect already gives screen coordinates, so this point is logged directly rather than
  // through LogPoint.
  RECT frame;
  GetWindowRect(HandleOf(g.scan_button), &frame);
  Log("point scan-button-bottom-left " + std::to_string(frame.left) + " " +
      std::to_string(frame.bottom));
}

// Compares each object with its native control and logs only changes: the tree boxes, the window's
// activation, the focused control, and the hour edit's text.
void Watch() {
  Gallery& g = *g_gallery;
  auto* peer = dynamic_cast<ui::win32::TreeViewPeer*>(g.tree.GetPeer());
  std::vector<ui::TreeNode*> nodes{g.Root()};
  for (auto& child : g.Root()->children) nodes.push_back(child.get());
  for (ui::TreeNode* node : nodes) {
    std::string state = "object=" + std::to_string(node->state_image) +
                        " control=" + std::to_string(peer->ShownStateImage(*node));
    if (g_tree_seen[node->id] != state) {
      g_tree_seen[node->id] = state;
      Log("tree " + std::to_string(node->id) + " " + state);
    }
  }
  // These persist between ticks. Both start empty, so the first call always logs an "active" line
  // and a "focus" line.
  static std::string active_seen, focus_seen;
  std::string active = GetActiveWindow() == HandleOf(g) ? "active 1" : "active 0";
  if (active != active_seen) Log(active_seen = active);
  // Maps the focused window back to its peer. When no peer is found, "focus -" is logged.
  auto* focused = ui::win32::WinPeer::FromHandle(GetFocus());
  std::string focus = "focus " + (focused ? focused->Object().Name() : std::string("-"));
  if (focus != focus_seen) Log(focus_seen = focus);
  HWND edit = HandleOf(g.hour);
  // Reads at most 63 characters plus the terminator; a longer text is cut short.
  wchar_t text[64] = {};
  GetWindowTextW(edit, text, 64);
  // Logs the object's text beside the window's text, so a test can see when the two disagree.
  std::string spin = "text=" + g.hour.Text() + " window=" + ui::win32::Narrow(text);
  if (spin != g_spin_seen) {
    g_spin_seen = spin;
    Log("spin " + spin);
  }
}

// Runs every 50 ms from the message loop. The first tick logs the click points and the initial
// state before "ready", so the tests wait for "ready" before sending input.
void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD) {
  static bool first = true;
  if (first) {
    first = false;
    LogPoints();
    Watch();
    Log("ready");
  }
  // On the first tick this repeats the Watch just done, so it logs only what changed in between.
  Watch();
}

// Runs before the Win32 application exists. It writes the "expect" lines from shadow controls on a
// headless form.
void LogExpectations() {
  // The headless objects, given the same input, say what must come out.
  ui::HeadlessApplication headless;
  ui::Form form(headless, "Shadow", "Shadow", 100, 100);
  ui::TreeView tree(&form, "tree", {});
  tree.SetCheckBoxes(true);
  // Each starting state gets a new root node, so one toggle cannot affect the next; the line logs
  // the state ToggleCheck left.
  for (int from : {ui::kNoCheckBox, ui::kUnchecked, ui::kChecked}) {
    ui::TreeNode* node = tree.AddChild(nullptr, "n");
    tree.SetStateImage(node, from);
    tree.ToggleCheck(node);
    Log("expect toggle " + std::to_string(from) + " " + std::to_string(node->state_image));
  }
  // These are the default inputs; VKT_GALLERY_SPIN can replace them with its own comma-separated
  // list.
  for (const std::string& typed : Split(Env("VKT_GALLERY_SPIN", "99,4a5,-5,7"), ',')) {
    // A fresh SpinEdit for each input, with the same 1 to 23 range as the gallery's hour, so the
    // typed text alone decides the result.
    ui::SpinEdit spin(&form, "spin", {}, 1, 23);
    spin.TypeText(typed);
    spin.FocusLost();
    Log("expect spin " + typed + " " + spin.Text());
  }
}

}  // namespace

// Order matters here. The log is opened first; the expectations are written before the window; and
// g_gallery is set before the timer that reads it is started. The thread timer, created without a
// window, is dispatched by the loop inside app.Run.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  g_log = std::fopen(Env("VKT_GALLERY_LOG", "gallery.log").c_str(), "w");
  LogExpectations();
  ui::Win32Application app(instance);
  app.SetTitle("Widget gallery");
  Gallery gallery(app);
  g_gallery = &gallery;
  SetTimer(nullptr, 0, 50, OnTimer);
  app.Run();
  // Written once app.Run has returned.
  Log("ended");
  if (g_log) std::fclose(g_log);
  return 0;
}
