#pragma once
// Peers: the Win32 counterpart of each control kind.
//
// A peer makes the control's window(s) in Create, showing the object's whole
// state, and mirrors every later change in Sync. Notifications that a
// control sends to its parent window are reflected back to the control's own
// peer (Reflect), so no form or container decodes another control's
// notifications. A peer reports what the user did by calling the object's
// own methods (Click, SetSelectedIndex, ToggleCheck's result...); while it
// pushes state into a window it sets `syncing_`, so that the echo of its own
// change is not taken for the user's.
#include <windows.h>
#include <commctrl.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/Controls.h"
#include "ui/Form.h"
#include "ui/win32/Dpi.h"

namespace ui {
class Win32Application;
}

namespace ui::win32 {

class FormPeer;

class WinPeer : public Peer {
 public:
  WinPeer(Win32Application& app, Control& control) : app_(app), control_(control) {}
  ~WinPeer() override;
  WinPeer(const WinPeer&) = delete;
  WinPeer& operator=(const WinPeer&) = delete;

  Control& Object() const { return control_; }
  HWND Handle() const { return hwnd_; }

  // Makes the window(s) inside `parent` with the object's whole state.
  virtual void Create(HWND parent) = 0;
  // Where the control's children get their windows; null when the peer
  // shows its children itself.
  virtual HWND ChildParent() const { return hwnd_; }
  // A child's window (and its children's) has been made.
  virtual void ChildCreated(WinPeer&) {}
  // A point in the control's client coordinates (96-DPI pixels) on the
  // screen.
  virtual POINT ToScreen(POINT client) const;
  // The DPI of the control's form, and the font the form's windows have.
  int Dpi() const;
  HFONT Font() const;
  // The form's DPI changed: the peer shows its state at the new scale.
  // Called for a control before its children (ApplyDpi), and again once
  // they are done (DpiApplied).
  virtual void ApplyDpi();
  virtual void DpiApplied() {}

  void Update(Aspect aspect, int index) final;
  // Shows at once what waits for ShowSoon's timer.
  void ShowDueNow();

  // Reflected notifications; true when handled.
  virtual bool OnCommand(WORD /*code*/, WORD /*id*/, LRESULT& /*result*/) { return false; }
  virtual bool OnNotify(NMHDR& /*header*/, LRESULT& /*result*/) { return false; }
  virtual bool OnDrawItem(DRAWITEMSTRUCT& /*item*/) { return false; }
  // Messages to the control's own window; true when handled.
  virtual bool OnMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result);

  static WinPeer* FromHandle(HWND hwnd);
  // For a parent window: hands a child's notification to the child's peer.
  static bool Reflect(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result);
  // The procedure of our own window classes (forms, panels).
  static LRESULT CALLBACK OwnWindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

 protected:
  // Mirrors one aspect; the default handles those every window has.
  virtual void Sync(Aspect aspect, int index);
  // Makes a child window at the control's place and registers it; places
  // are in 96-DPI pixels.
  HWND Make(const wchar_t* window_class, DWORD style, DWORD ex_style, HWND parent,
            const std::wstring& text = {});
  HWND MakeAt(const wchar_t* window_class, DWORD style, DWORD ex_style, HWND parent,
              const Rect& bounds, const std::wstring& text);
  // Routes a further window (an up-down's, say) to this peer.
  void Register(HWND hwnd);
  // Gives every window of the peer the font of the form's scale.
  void ShowFont();
  // Moves the window to a place given in 96-DPI pixels.
  void MoveTo(HWND hwnd, const Rect& bounds, bool repaint = true) const;
  // A mouse position in the window's client area, in 96-DPI pixels.
  int FromDeviceX(LPARAM lparam) const;
  int FromDeviceY(LPARAM lparam) const;
  DWORD BaseStyle() const;
  FormPeer* OwnerPeer() const;
  void ApplyHint();
  LRESULT Default(UINT msg, WPARAM wparam, LPARAM lparam);
  // For changes that come many times a second: ShowDue follows within
  // `delay_ms`, once for every ask until then (see WinPeer.cpp).
  void ShowSoon(unsigned delay_ms);
  virtual void ShowDue() {}

  Win32Application& app_;
  Control& control_;
  HWND hwnd_ = nullptr;
  std::vector<HWND> registered_;
  bool syncing_ = false;
  bool own_class_ = false;
  bool has_tool_ = false;

 private:
  static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam,
                                       UINT_PTR id, DWORD_PTR data);
  static void CALLBACK ShowDueTimer(HWND hwnd, UINT, UINT_PTR, DWORD);
  bool show_due_ = false;
  bool Handle(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result);
  HWND current_ = nullptr;  // the window whose message is being handled
};

// Guards `syncing_` for a scope.
class Syncing {
 public:
  explicit Syncing(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
  ~Syncing() { flag_ = old_; }
  Syncing(const Syncing&) = delete;
  Syncing& operator=(const Syncing&) = delete;

 private:
  bool& flag_;
  bool old_;
};

// Makes the peer that fits the control's kind.
std::unique_ptr<WinPeer> MakePeer(Win32Application& app, Control& control);
// Makes peers and windows for every descendant of `control` not yet shown.
void CreateChildren(Win32Application& app, Control& control, HWND parent);

// ---- Forms and plain windows of our own ----------------------------------------

class FormPeer : public WinPeer {
 public:
  FormPeer(Win32Application& app, Form& form) : WinPeer(app, form), form_(form) {}
  ~FormPeer() override;
  void Create(HWND owner) override;
  bool OnMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) override;
  POINT ToScreen(POINT client) const override;
  // The form's tooltip window, made on first use.
  HWND Tooltips();
  DWORD Style() const;
  DWORD ExStyle() const;
  int FormDpi() const { return dpi_; }
  // Shows the form and all of its controls at `dpi`, in `frame` (screen
  // coordinates of the whole window) when given, else keeping its place.
  void ChangeDpi(int dpi, const RECT* frame);

 protected:
  void Sync(Aspect aspect, int index) override;

 private:
  SIZE FrameSize() const;
  void ShowIcons();
  Form& form_;
  HWND tooltips_ = nullptr;
  int dpi_ = kBaseDpi;
};

// Panel, group box, tab sheet: a window of our own that holds children.
class ContainerPeer : public WinPeer {
 public:
  using WinPeer::WinPeer;
  void Create(HWND parent) override;
  bool OnMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) override;

 protected:
  virtual void Paint(HDC dc, const RECT& client);
};

class PanelPeer : public ContainerPeer {
 public:
  using ContainerPeer::ContainerPeer;

 protected:
  void Paint(HDC dc, const RECT& client) override;
};

class GroupBoxPeer : public ContainerPeer {
 public:
  GroupBoxPeer(Win32Application& app, GroupBox& box) : ContainerPeer(app, box), box_(box) {}

 protected:
  void Paint(HDC dc, const RECT& client) override;
  void Sync(Aspect aspect, int index) override;

 private:
  GroupBox& box_;
};

class SplitterPeer : public ContainerPeer {
 public:
  using ContainerPeer::ContainerPeer;
  bool OnMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) override;

 private:
  void DragTo(int x);
  bool dragging_ = false;
  int grab_x_ = 0;
};

// ---- Static controls ----------------------------------------------------------------

class LabelPeer : public WinPeer {
 public:
  using WinPeer::WinPeer;
  ~LabelPeer() override;
  void Create(HWND parent) override;
  HWND ChildParent() const override { return nullptr; }

 protected:
  void Sync(Aspect aspect, int index) override;

 private:
  void Fit();
  // A smaller size of the window's face, when the text needs one to fit.
  HFONT fitted_ = nullptr;
};

class BevelPeer : public WinPeer {
 public:
  using WinPeer::WinPeer;
  void Create(HWND parent) override;
  HWND ChildParent() const override { return nullptr; }

 protected:
  void Sync(Aspect aspect, int index) override;

 private:
  void Place();
};

class PicturePeer : public WinPeer {
 public:
  PicturePeer(Win32Application& app, Picture& picture) : WinPeer(app, picture), picture_(picture) {}
  void Create(HWND parent) override;
  HWND ChildParent() const override { return nullptr; }
  bool OnMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) override;

 protected:
  // A new place or scale shows the picture for the scale there.
  void Sync(Aspect aspect, int index) override;

 private:
  void ShowPicture(bool repaint);
  Picture& picture_;
  bool pressed_ = false;
};

// ---- Buttons ----------------------------------------------------------------------

class ButtonPeer : public WinPeer {
 public:
  using WinPeer::WinPeer;
  void Create(HWND parent) override;
  HWND ChildParent() const override { return nullptr; }
  bool OnCommand(WORD code, WORD id, LRESULT& result) override;

 protected:
  void Sync(Aspect aspect, int index) override;
  virtual DWORD ButtonStyle() const { return BS_PUSHBUTTON; }
  virtual bool Checked() const { return false; }
};

class CheckBoxPeer : public ButtonPeer {
 public:
  CheckBoxPeer(Win32Application& app, CheckBox& box) : ButtonPeer(app, box), box_(box) {}
  void ReadBack() override;

 protected:
  DWORD ButtonStyle() const override { return BS_CHECKBOX; }
  bool Checked() const override { return box_.Checked(); }

 private:
  CheckBox& box_;
};

class RadioButtonPeer : public ButtonPeer {
 public:
  RadioButtonPeer(Win32Application& app, RadioButton& radio) : ButtonPeer(app, radio), radio_(radio) {}

 protected:
  DWORD ButtonStyle() const override { return BS_RADIOBUTTON; }
  bool Checked() const override { return radio_.Checked(); }

 private:
  RadioButton& radio_;
};

class FlatButtonPeer : public WinPeer {
 public:
  FlatButtonPeer(Win32Application& app, FlatButton& button) : WinPeer(app, button), button_(button) {}
  void Create(HWND parent) override;
  HWND ChildParent() const override { return nullptr; }
  bool OnCommand(WORD code, WORD id, LRESULT& result) override;
  bool OnDrawItem(DRAWITEMSTRUCT& item) override;
  bool OnMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) override;

 private:
  FlatButton& button_;
  bool hot_ = false;
};

// ---- Edits, lists, bars ---------------------------------------------------------------

class ComboBoxPeer : public WinPeer {
 public:
  ComboBoxPeer(Win32Application& app, ComboBox& combo) : WinPeer(app, combo), combo_(combo) {}
  void Create(HWND parent) override;
  void ReadBack() override;
  HWND ChildParent() const override { return nullptr; }
  bool OnCommand(WORD code, WORD id, LRESULT& result) override;

 protected:
  void Sync(Aspect aspect, int index) override;

 private:
  void ShowItems();
  void ShowValue();
  ComboBox& combo_;
  // Set while the object takes text the user is typing: the window already
  // shows it, and selecting a matching item would select the whole text, so
  // the next key would replace it.
  bool taking_typed_text_ = false;
};

class SpinEditPeer : public WinPeer {
 public:
  SpinEditPeer(Win32Application& app, SpinEdit& spin) : WinPeer(app, spin), spin_(spin) {}
  void Create(HWND parent) override;
  void ReadBack() override;
  HWND ChildParent() const override { return nullptr; }
  bool OnCommand(WORD code, WORD id, LRESULT& result) override;
  bool OnNotify(NMHDR& header, LRESULT& result) override;
  bool OnMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) override;

 protected:
  void Sync(Aspect aspect, int index) override;

 private:
  void Layout();
  SpinEdit& spin_;
  HWND updown_ = nullptr;
};

class ProgressBarPeer : public WinPeer {
 public:
  ProgressBarPeer(Win32Application& app, ProgressBar& bar) : WinPeer(app, bar), bar_(bar) {}
  void Create(HWND parent) override;
  HWND ChildParent() const override { return nullptr; }

 protected:
  void Sync(Aspect aspect, int index) override;

 private:
  ProgressBar& bar_;
};

class MemoPeer : public WinPeer {
 public:
  MemoPeer(Win32Application& app, Memo& memo) : WinPeer(app, memo), memo_(memo) {}
  void Create(HWND parent) override;
  HWND ChildParent() const override { return nullptr; }

 protected:
  void Sync(Aspect aspect, int index) override;

 private:
  std::wstring Joined() const;
  Memo& memo_;
};

class PageControlPeer : public WinPeer {
 public:
  PageControlPeer(Win32Application& app, PageControl& pages) : WinPeer(app, pages), pages_(pages) {}
  void Create(HWND parent) override;
  void ChildCreated(WinPeer& child) override;
  bool OnNotify(NMHDR& header, LRESULT& result) override;
  void DpiApplied() override;

 protected:
  void Sync(Aspect aspect, int index) override;

 private:
  void ShowTabs();
  void ArrangePages();
  PageControl& pages_;
};

class ListViewPeer : public WinPeer {
 public:
  ListViewPeer(Win32Application& app, ListView& list) : WinPeer(app, list), list_(list) {}
  void Create(HWND parent) override;
  HWND ChildParent() const override { return nullptr; }
  bool OnNotify(NMHDR& header, LRESULT& result) override;
  void ApplyDpi() override;

 protected:
  void Sync(Aspect aspect, int index) override;
  void ShowDue() override;

 private:
  void ShowRow(int row);
  void ShowAllRows();
  void ShowSelection();
  ListView& list_;
  int shown_ = 0;  // how many of the list's rows, from the first, the control holds
};

class TreeViewPeer : public WinPeer {
 public:
  TreeViewPeer(Win32Application& app, TreeView& tree) : WinPeer(app, tree), tree_(tree) {}
  ~TreeViewPeer() override;
  void Create(HWND parent) override;
  void ApplyDpi() override;
  void ReadBack() override;
  HWND ChildParent() const override { return nullptr; }
  bool OnNotify(NMHDR& header, LRESULT& result) override;
  bool OnMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) override;
  // The control's own state picture of a node (for the differential tests).
  int ShownStateImage(const TreeNode& node) const;
  HTREEITEM ItemOf(const TreeNode& node) const;

 protected:
  void Sync(Aspect aspect, int index) override;

 private:
  void ApplyCheckBoxStyle();
  void ShowImages();
  void MakeCheckBoxes();
  void InsertMissing(const std::vector<std::unique_ptr<TreeNode>>& nodes, HTREEITEM parent);
  void ShowNode(const TreeNode& node);
  void ShowExpansion(const std::vector<std::unique_ptr<TreeNode>>& nodes);
  void ReadBackStates(const std::vector<std::unique_ptr<TreeNode>>& nodes);
  TreeNode* NodeOf(HTREEITEM item) const;
  TreeView& tree_;
  std::map<int, HTREEITEM> items_;
  bool read_back_posted_ = false;
  bool ending_edit_ = false;
  // The check boxes drawn for a scale other than the one the control drew
  // its own for; null while the control's own serve.
  HIMAGELIST check_boxes_ = nullptr;
};

class StatusBarPeer : public WinPeer {
 public:
  StatusBarPeer(Win32Application& app, StatusBar& bar) : WinPeer(app, bar), bar_(bar) {}
  void Create(HWND parent) override;
  HWND ChildParent() const override { return nullptr; }
  void ApplyDpi() override;

 protected:
  void Sync(Aspect aspect, int index) override;

 private:
  void ShowPanels();
  void ShowDue() override;
  StatusBar& bar_;
  std::vector<bool> panel_due_;  // texts the control has yet to take
};

class ToolBarPeer : public WinPeer {
 public:
  ToolBarPeer(Win32Application& app, ToolBar& bar) : WinPeer(app, bar), bar_(bar) {}
  void Create(HWND parent) override;
  bool OnCommand(WORD code, WORD id, LRESULT& result) override;
  bool OnNotify(NMHDR& header, LRESULT& result) override;
  bool OnMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) override;
  // A tool button's state changed.
  void ButtonChanged(ToolButton& button, Aspect aspect);
  POINT ButtonToScreen(const ToolButton& button, POINT client) const;
  void ApplyDpi() override;

 protected:
  void Sync(Aspect aspect, int index) override;

 private:
  void ShowImages();
  void AddButtons();
  std::vector<ToolButton*> Buttons() const;
  int CommandOf(const ToolButton& button) const;
  ToolBar& bar_;
  std::map<int, ToolButton*> commands_;
};

class ToolButtonPeer : public WinPeer {
 public:
  ToolButtonPeer(Win32Application& app, ToolButton& button, ToolBarPeer& bar)
      : WinPeer(app, button), button_(button), bar_(bar) {}
  void Create(HWND) override {}
  HWND ChildParent() const override { return nullptr; }
  POINT ToScreen(POINT client) const override { return bar_.ButtonToScreen(button_, client); }

 protected:
  void Sync(Aspect aspect, int) override { bar_.ButtonChanged(button_, aspect); }

 private:
  ToolButton& button_;
  ToolBarPeer& bar_;
};

class CoolBarPeer : public WinPeer {
 public:
  CoolBarPeer(Win32Application& app, CoolBar& bar) : WinPeer(app, bar), bar_(bar) {}
  void Create(HWND parent) override;
  void ChildCreated(WinPeer& child) override;
  bool OnMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) override;
  void DpiApplied() override;

 private:
  void SizeBand(REBARBANDINFOW& band, const ToolBar& bar) const;
  CoolBar& bar_;
  int bands_ = 0;
};

}  // namespace ui::win32
