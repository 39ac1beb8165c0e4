#pragma once
// The widget layer's base: a control owns its state and its event slots.
//
// How it works: a window unit builds its controls as members, sets their
// state and binds their slots to its handlers. A backend may attach a peer to
// a control (the Win32 backend does, the headless one does not); every state
// change is passed on to the peer, and the peer reports what the user did by
// calling the same methods that a test calls (Click, ToggleCheck...), so the
// window code never knows which backend it runs on.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

struct Point {
  int x = 0, y = 0;
};

enum class MouseButton { Left, Right, Middle };

// What changed, so that a peer need not resync everything.
enum class Aspect {
  Caption,
  Enabled,
  Visible,
  Bounds,
  Hint,
  Checked,     // radio, check box
  Items,       // list, tree, combo, menu, status panels, memo lines
  ItemState,   // one row or node changed (index in the change call)
  Selection,   // selected row, node, item, page
  Value,       // spin edit, progress bar, combo text
  Focus,
  Style,       // kind-specific style flags (tree check boxes...)
};

class Control;

// A backend's counterpart of one control.
class Peer {
 public:
  virtual ~Peer() = default;
  // `index` names the row, node or item for Aspect::ItemState, else -1.
  virtual void Update(Aspect aspect, int index) = 0;
  // Takes into the object what the control shows, where another program
  // (an automation or accessibility tool) can change it without any
  // notification: a combo box's text set with WM_SETTEXT, a tree item's
  // check box set with TVM_SETITEM.
  virtual void ReadBack() {}
};

class Form;

class Control {
 public:
  Control(Control* parent, std::string name, Rect bounds);
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  const std::string& Name() const { return name_; }
  Control* Parent() const { return parent_; }
  const std::vector<Control*>& Children() const { return children_; }
  // The window this control stands on (itself for a form).
  Form* OwnerForm();

  const Rect& Bounds() const { return bounds_; }
  void SetBounds(Rect bounds);

  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string caption);

  const std::string& Hint() const { return hint_; }
  void SetHint(std::string hint);

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);

  bool Visible() const { return visible_; }
  void SetVisible(bool visible);

  bool Focused() const;
  void SetFocus();

  // Events. Click() is what a user's click does; backends and tests call it.
  std::function<void(Control&)> OnClick;
  std::function<void(Control&, MouseButton, int x, int y)> OnMouseDown;
  virtual void Click();
  void MouseDown(MouseButton button, int x, int y);

  // Takes what the screen shows of this control and of every control on it
  // into the objects (Peer::ReadBack); called where the program acts on
  // that state, so that it acts on what the user sees.
  void TakeShownState();

  Peer* GetPeer() const { return peer_.get(); }
  void AttachPeer(std::unique_ptr<Peer> peer);

 protected:
  void Changed(Aspect aspect, int index = -1) const;

 private:
  Control* parent_;
  std::string name_;
  Rect bounds_;
  std::string caption_;
  std::string hint_;
  bool enabled_ = true;
  bool visible_ = true;
  std::vector<Control*> children_;
  std::unique_ptr<Peer> peer_;
};

}  // namespace ui
