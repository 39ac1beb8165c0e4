/*
 * Implements the control kinds' state changes. Each setter stores the new state and then calls
 * Changed, which passes an Aspect (and a row, node or panel index) to the control's peer when one
 * is attached. Parent and child links are kept by the Control constructor and destructor. A Form
 * registers itself with its Application and routes modal showing and closing through it. Radio
 * groups, spin-edit parsing and clamping, and tree check boxes are implemented here.
 */
#include "ui/Controls.h"

#include <algorithm>
#include <charconv>

#include "ui/Application.h"
#include "ui/Form.h"

namespace ui {

// ---- Control ---------------------------------------------------------------

Control::Control(Control* parent, std::string name, Rect bounds)
    : parent_(parent), name_(std::move(name)), bounds_(bounds) {
  // Registering here keeps Children() in construction order, which is the page order that
  // PageControl::Pages reports.
  if (parent_) parent_->children_.push_back(this);
}

Control::~Control() {
  // Removes this control from its parent's list, so the parent holds no pointer to a destroyed
  // child.
  if (parent_) std::erase(parent_->children_, this);
}

Form* Control::OwnerForm() {
  Control* c = this;
  while (c->parent_) c = c->parent_;
  // The walk ends at the root; dynamic_cast gives nullptr when that root is not a Form, for
  // example a control built with no parent.
  return dynamic_cast<Form*>(c);
}

void Control::SetBounds(Rect bounds) {
  bounds_ = bounds;
  Changed(Aspect::Bounds);
}

void Control::SetCaption(std::string caption) {
  // An unchanged caption returns early, so the peer gets no Caption update.
  if (caption == caption_) return;
  caption_ = std::move(caption);
  Changed(Aspect::Caption);
}

void Control::SetHint(std::string hint) {
  hint_ = std::move(hint);
  Changed(Aspect::Hint);
}

void Control::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Changed(Aspect::Enabled);
}

void Control::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  Changed(Aspect::Visible);
}

bool Control::Focused() const {
  // OwnerForm is not const; the cast only lets this const method call it, and OwnerForm reads
  // nothing but parent links.
  Form* form = const_cast<Control*>(this)->OwnerForm();
  return form && form->FocusedControl() == this;
}

void Control::SetFocus() {
  if (Form* form = OwnerForm()) form->SetFocusedControl(this);
  // The peer is told of the focus change even when no owning form was found.
  Changed(Aspect::Focus);
}

void Control::Click() {
  // A disabled control ignores clicks, whether they come from a backend or from a test.
  if (enabled_ && OnClick) OnClick(*this);
}

void Control::MouseDown(MouseButton button, int x, int y) {
  if (enabled_ && OnMouseDown) OnMouseDown(*this, button, x, y);
}

void Control::TakeShownState() {
  // Each control reads back before its children, so the whole subtree is brought up to date
  // depth-first.
  if (peer_) peer_->ReadBack();
  for (Control* child : children_) child->TakeShownState();
}

void Control::AttachPeer(std::unique_ptr<Peer> peer) { peer_ = std::move(peer); }

void Control::Changed(Aspect aspect, int index) const {
  // Without a peer, as in the headless backend, the state is only stored.
  if (peer_) peer_->Update(aspect, index);
}

// ---- Form --------------------------------------------------------------------

Form::Form(Application& app, std::string name, std::string caption, int client_width,
           int client_height)
    : Control(nullptr, std::move(name), Rect{0, 0, client_width, client_height}), app_(app) {
  // No peer is attached yet, so these setters only store state. SetVisible(false) changes the
  // visible_ default of true, so a form starts hidden.
  SetCaption(std::move(caption));
  SetVisible(false);
  app_.RegisterForm(*this);
}

Form::~Form() { app_.UnregisterForm(*this); }

void Form::ShowModal() { app_.ShowModal(*this); }

void Form::Close() { app_.CloseModal(*this); }

void Form::SetFocusedControl(Control* control) { focused_ = control; }

void Form::HandleMessage(unsigned message, MessageHandler handler) {
  // Binding the same message again replaces the earlier handler.
  message_handlers_[message] = std::move(handler);
}

bool Form::Dispatch(unsigned message, std::uintptr_t wparam, std::intptr_t lparam) {
  auto it = message_handlers_.find(message);
  if (it == message_handlers_.end()) return false;
  it->second(wparam, lparam);
  return true;
}

void Form::Shown() {
  if (OnShow) OnShow(*this);
}

void Form::CloseBoxPressed() {
  // Once OnCloseBox is set, it replaces the default Close; the handler must call Close itself if
  // the form should close.
  if (OnCloseBox)
    OnCloseBox(*this);
  else
    Close();
}

// ---- Buttons -------------------------------------------------------------------

void CheckBox::SetChecked(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  Changed(Aspect::Checked);
}

void CheckBox::Click() {
  // The check comes before the toggle, so a disabled box keeps its state; Control::Click then runs
  // OnClick.
  if (!Enabled()) return;
  SetChecked(!checked_);
  Control::Click();
}

void RadioButton::SetChecked(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  Changed(Aspect::Checked);
  // Unchecking touches no siblings and runs no OnClick.
  if (!checked) return;
  if (Parent()) {
    for (Control* sibling : Parent()->Children()) {
      auto* radio = dynamic_cast<RadioButton*>(sibling);
      // Each sibling's SetChecked(false) stops at the early return above, so there is no recursion
      // back into this loop.
      if (radio && radio != this) radio->SetChecked(false);
    }
  }
  // OnClick runs after the siblings are cleared, so the handler sees exactly one checked radio in
  // the group.
  if (OnClick) OnClick(*this);
}

void RadioButton::Click() {
  // Clicking a radio that is already checked changes nothing and runs no OnClick.
  if (Enabled()) SetChecked(true);
}

// ---- ComboBox --------------------------------------------------------------------

void ComboBox::SetItems(std::vector<std::string> items) {
  items_ = std::move(items);
  // Selection resets to -1, but text_ keeps its old value.
  item_index_ = -1;
  Changed(Aspect::Items);
}

void ComboBox::SetItemIndex(int index) {
  // An out-of-range index becomes -1: with 3 items, index 5 selects nothing and empties the text.
  if (index < -1 || index >= static_cast<int>(items_.size())) index = -1;
  item_index_ = index;
  text_ = index >= 0 ? items_[index] : std::string();
  Changed(Aspect::Selection);
}

void ComboBox::SetText(std::string text) {
  text_ = std::move(text);
  // With duplicate items, the first match becomes the index.
  auto it = std::find(items_.begin(), items_.end(), text_);
  item_index_ = it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
  Changed(Aspect::Value);
}

// ---- SpinEdit --------------------------------------------------------------------

SpinEdit::SpinEdit(Control* parent, std::string name, Rect bounds, int min, int max)
    : Control(parent, std::move(name), bounds), min_(min), max_(max), text_(std::to_string(min)) {}

int SpinEdit::Clamp(int value) const {
  // Equal bounds mean no range at all, so a SpinEdit built with 0, 0 accepts any value.
  if (min_ == max_) return value;
  return std::clamp(value, min_, max_);
}

int SpinEdit::Value() {
  int value = 0;
  const char* begin = text_.data();
  const char* end = begin + text_.size();
  // from_chars rejects a leading '+', so the sign is skipped here first.
  if (begin != end && *begin == '+') ++begin;
  auto [ptr, ec] = std::from_chars(begin, end, value);
  // Empty text, a lone sign, trailing junk such as "12a", or an overflow all read as min_ and
  // rewrite the text. The range is not applied here, so "999" with a maximum of 100 reads as 999.
  if (ec != std::errc() || ptr != end || begin == end) {
    value = min_;
    text_ = std::to_string(min_);
    Changed(Aspect::Value);
  }
  return value;
}

void SpinEdit::SetValue(int value) {
  text_ = std::to_string(Clamp(value));
  Changed(Aspect::Value);
}

void SpinEdit::TypeText(const std::string& text) {
  std::string kept;
  for (char c : text)
    if ((c >= '0' && c <= '9') || c == '-' || c == '+') kept += c;
  // The kept text is neither parsed nor clamped: typing "1a2" stores "12".
  text_ = kept;
  Changed(Aspect::Value);
}

// SetValue clamps the result, so stepping up at the maximum 10 gives 11, which is stored back as
// 10.
void SpinEdit::StepUp() { SetValue(Value() + 1); }
void SpinEdit::StepDown() { SetValue(Value() - 1); }

void SpinEdit::FocusLost() {
  int value = Value();
  // The text is rewritten only when the value is out of range, so an in-range "+5" stays as typed.
  if (Clamp(value) != value) SetValue(value);
}

// ---- ProgressBar, Memo -----------------------------------------------------------

void ProgressBar::SetPosition(int position) {
  // std::clamp requires min_ <= max_.
  position_ = std::clamp(position, min_, max_);
  Changed(Aspect::Value);
}

void Memo::SetLines(std::vector<std::string> lines) {
  lines_ = std::move(lines);
  Changed(Aspect::Items);
}

// ---- PageControl -----------------------------------------------------------------

std::vector<TabSheet*> PageControl::Pages() const {
  std::vector<TabSheet*> pages;
  for (Control* child : Children())
    if (auto* page = dynamic_cast<TabSheet*>(child)) pages.push_back(page);
  return pages;
}

void PageControl::SetActivePageIndex(int index) {
  auto pages = Pages();
  // An out-of-range index or the current page is ignored, so OnShow runs only on a real change.
  if (index < 0 || index >= static_cast<int>(pages.size()) || index == active_) return;
  active_ = index;
  Changed(Aspect::Selection);
  if (pages[index]->OnShow) pages[index]->OnShow(*pages[index]);
}

// ---- ListView --------------------------------------------------------------------

void ListView::AddRow(std::vector<std::string> cells) {
  // Cells are padded with empty strings, or cut, to the number of columns.
  cells.resize(columns_.size());
  rows_.push_back(std::move(cells));
  // ItemState carries the new row's index, so a peer can add that one row instead of resyncing the
  // whole list.
  Changed(Aspect::ItemState, static_cast<int>(rows_.size()) - 1);
}

void ListView::Clear() {
  rows_.clear();
  selected_ = -1;
  Changed(Aspect::Items);
}

void ListView::SetSelectedIndex(int index) {
  if (index < -1 || index >= static_cast<int>(rows_.size())) index = -1;
  // Reselecting the current row sends no update.
  if (index == selected_) return;
  selected_ = index;
  Changed(Aspect::Selection);
}

// ---- TreeView --------------------------------------------------------------------

void TreeView::SetCheckBoxes(bool on) {
  check_boxes_ = on;
  Changed(Aspect::Style);
}

TreeNode* TreeView::AddChild(TreeNode* parent, std::string caption) {
  auto node = std::make_unique<TreeNode>();
  node->caption = std::move(caption);
  node->parent = parent;
  // Ids start at 1 and only increase, so each node's id is unique within this tree.
  node->id = next_id_++;
  // A tree with check boxes gives every new node an empty box.
  node->state_image = check_boxes_ ? kUnchecked : kNoCheckBox;
  TreeNode* added = node.get();
  (parent ? parent->children : roots_).push_back(std::move(node));
  Changed(Aspect::Items);
  return added;
}

void TreeView::SetStateImage(TreeNode* node, int state_image) {
  node->state_image = state_image;
  // The index passed is the node id, not a row position; a peer can map it back with FindById.
  Changed(Aspect::ItemState, node->id);
}

void TreeView::SetNodeImages(TreeNode* node, int image, int selected_image) {
  node->image = image;
  node->selected_image = selected_image;
  Changed(Aspect::ItemState, node->id);
}

void TreeView::FullExpand() {
  // The lambda is held in a std::function so that it can call itself.
  std::function<void(TreeNode&)> expand = [&](TreeNode& node) {
    node.expanded = true;
    for (auto& child : node.children) expand(*child);
  };
  for (auto& root : roots_) expand(*root);
  Changed(Aspect::Items);
}

void TreeView::Select(TreeNode* node) {
  selected_ = node;
  Changed(Aspect::Selection);
}

void TreeView::ToggleCheck(TreeNode* node) {
  // State images other than kUnchecked and kChecked are left as they are.
  if (!node || !check_boxes_) return;
  if (node->state_image == kUnchecked)
    SetStateImage(node, kChecked);
  else if (node->state_image == kChecked)
    SetStateImage(node, kUnchecked);
}

void TreeView::BeginEdit(TreeNode* node) {
  // Beginning a new edit while another is open drops the first edit's text without saving it.
  if (!label_editing || !node) return;
  editing_ = node;
  edit_text_ = node->caption;
}

void TreeView::EditText(std::string text) { edit_text_ = std::move(text); }

void TreeView::EndEdit(bool keep) {
  if (!editing_) return;
  TreeNode* node = editing_;
  // editing_ is cleared first, so IsEditing is already false when the change is reported; dropping
  // the text sends no update.
  editing_ = nullptr;
  if (keep) {
    node->caption = edit_text_;
    Changed(Aspect::ItemState, node->id);
  }
}

TreeNode* TreeView::FindById(int id) const {
  // The search is depth-first and pre-order, and returns the first node with the id.
  std::function<TreeNode*(const std::vector<std::unique_ptr<TreeNode>>&)> find =
      [&](const std::vector<std::unique_ptr<TreeNode>>& nodes) -> TreeNode* {
    for (auto& node : nodes) {
      if (node->id == id) return node.get();
      if (TreeNode* found = find(node->children)) return found;
    }
    return nullptr;
  };
  return find(roots_);
}

// ---- StatusBar, ToolBar, PopupMenu -----------------------------------------------

void StatusBar::SetPanelText(int index, std::string text) {
  // Out-of-range panel indexes are ignored.
  if (index < 0 || index >= static_cast<int>(panels_.size())) return;
  panels_[index].text = std::move(text);
  Changed(Aspect::ItemState, index);
}

ToolButton::ToolButton(Control* parent, std::string name, int image_index, std::string hint)
    : Control(parent, std::move(name), Rect{}), image_index_(image_index) {
  SetHint(std::move(hint));
}

ToolButton& ToolBar::AddButton(std::string name, int image_index, std::string hint) {
  // The button gets this toolbar as its parent, so it also appears in Children(), while buttons_
  // owns it.
  buttons_.push_back(std::make_unique<ToolButton>(this, std::move(name), image_index, std::move(hint)));
  Changed(Aspect::Items);
  return *buttons_.back();
}

// Image index -1 is what IsSeparator tests.
ToolButton& ToolBar::AddSeparator() { return AddButton("", -1, ""); }

MenuItem& PopupMenu::Add(std::string name, std::string caption, int image_index) {
  items_.push_back(std::make_unique<MenuItem>(std::move(name), std::move(caption), image_index));
  // PopupMenu has no peer, so adding an item sends no notification.
  return *items_.back();
}

MenuItem& PopupMenu::AddSeparator() { return Add("", "-", -1); }

MenuItem* PopupMenu::Find(const std::string& name) const {
  // Returns the first item with the name; separators all share the empty name.
  for (auto& item : items_)
    if (item->Name() == name) return item.get();
  return nullptr;
}

// Writes the private field through friendship; no peer is notified.
void PopupMenu::SetItemEnabled(MenuItem& item, bool enabled) { item.enabled_ = enabled; }

void PopupMenu::SetItemCaption(MenuItem& item, std::string caption) {
  item.caption_ = std::move(caption);
}

}  // namespace ui
