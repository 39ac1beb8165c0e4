#pragma once
// The control kinds the windows use. Each holds its state; behaviour that the
// program relies on (radio groups, tree check boxes, spin-edit clamping) is
// implemented here once, so both backends behave alike.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/Control.h"

namespace ui {

// A list of same-sized pictures held as one resource (a bitmap strip).
struct ImageList {
  std::string resource;  // resource name of the strip
  int width = 16;
  int height = 16;
  int count = 0;
};

class GroupBox : public Control {
 public:
  using Control::Control;
  bool flat = false;
};

class Label : public Control {
 public:
  using Control::Control;
};

class Bevel : public Control {
 public:
  using Control::Control;  // a horizontal line along the top of its bounds
};

class Splitter : public Control {
 public:
  using Control::Control;
};

class Panel : public Control {
 public:
  using Control::Control;
};

// A picture from a bitmap resource.
class Picture : public Control {
 public:
  Picture(Control* parent, std::string name, Rect bounds, std::string resource)
      : Control(parent, std::move(name), bounds), resource_(std::move(resource)) {}
  const std::string& Resource() const { return resource_; }

 private:
  std::string resource_;
};

class PushButton : public Control {
 public:
  using Control::Control;
};

// A flat button: a caption or a picture, no frame until the mouse is over it.
class FlatButton : public Control {
 public:
  FlatButton(Control* parent, std::string name, Rect bounds, std::string picture_resource = {})
      : Control(parent, std::move(name), bounds), picture_(std::move(picture_resource)) {}
  const std::string& PictureResource() const { return picture_; }

 private:
  std::string picture_;
};

class CheckBox : public Control {
 public:
  using Control::Control;
  bool Checked() const { return checked_; }
  void SetChecked(bool checked);
  void Click() override;  // toggles, then runs OnClick

 private:
  bool checked_ = false;
};

// Radio buttons with the same parent form one group.
class RadioButton : public Control {
 public:
  using Control::Control;
  bool Checked() const { return checked_; }
  // Selecting a radio that was not selected clears its siblings and runs its
  // OnClick, whether the user or the program selects it.
  void SetChecked(bool checked);
  void Click() override;

 private:
  bool checked_ = false;
};

class ComboBox : public Control {
 public:
  enum class Style { DropDownList, DropDown };
  ComboBox(Control* parent, std::string name, Rect bounds, Style style)
      : Control(parent, std::move(name), bounds), style_(style) {}
  Style GetStyle() const { return style_; }
  const std::vector<std::string>& Items() const { return items_; }
  void SetItems(std::vector<std::string> items);
  int ItemIndex() const { return item_index_; }
  void SetItemIndex(int index);  // -1: nothing selected
  // The text shown: the selected item, or what was typed (DropDown only).
  const std::string& Text() const { return text_; }
  void SetText(std::string text);

 private:
  Style style_;
  std::vector<std::string> items_;
  int item_index_ = -1;
  std::string text_;
};

// A numeric edit with up and down buttons.
class SpinEdit : public Control {
 public:
  SpinEdit(Control* parent, std::string name, Rect bounds, int min, int max);
  int Min() const { return min_; }
  int Max() const { return max_; }
  // Converts the text; a text that is not a number reads as the minimum and
  // is replaced by it.
  int Value();
  // A value outside the range stores the nearest bound.
  void SetValue(int value);
  const std::string& Text() const { return text_; }
  // What the user typed: only digits and signs get through; the range is
  // applied when the control loses the focus.
  void TypeText(const std::string& text);
  void StepUp();
  void StepDown();
  void FocusLost();

 private:
  int Clamp(int value) const;
  int min_, max_;
  std::string text_;
};

class ProgressBar : public Control {
 public:
  ProgressBar(Control* parent, std::string name, Rect bounds, int min, int max)
      : Control(parent, std::move(name), bounds), min_(min), max_(max), position_(min) {}
  int Min() const { return min_; }
  int Max() const { return max_; }
  int Position() const { return position_; }
  void SetPosition(int position);

 private:
  int min_, max_, position_;
};

class Memo : public Control {
 public:
  using Control::Control;
  const std::vector<std::string>& Lines() const { return lines_; }
  void SetLines(std::vector<std::string> lines);
  bool read_only = true;

 private:
  std::vector<std::string> lines_;
};

class TabSheet : public Control {
 public:
  using Control::Control;
  std::function<void(TabSheet&)> OnShow;
};

class PageControl : public Control {
 public:
  using Control::Control;
  // The pages are the TabSheet children, in creation order.
  std::vector<TabSheet*> Pages() const;
  int ActivePageIndex() const { return active_; }
  // Makes the page visible; its OnShow runs when it was not the active one.
  void SetActivePageIndex(int index);
  bool tabs_visible = true;
  bool flat_buttons = false;

 private:
  int active_ = 0;
};

struct ListColumn {
  std::string caption;
  int width = 0;
};

// A list view in report style.
class ListView : public Control {
 public:
  ListView(Control* parent, std::string name, Rect bounds, std::vector<ListColumn> columns)
      : Control(parent, std::move(name), bounds), columns_(std::move(columns)) {}
  const std::vector<ListColumn>& Columns() const { return columns_; }
  const std::vector<std::vector<std::string>>& Rows() const { return rows_; }
  void AddRow(std::vector<std::string> cells);
  void Clear();
  // -1 when no row is selected.
  int SelectedIndex() const { return selected_; }
  // The user (mouse or keyboard) or the program selects a row; OnClick is
  // only for mouse clicks, which backends report through Click().
  void SetSelectedIndex(int index);
  bool row_select = false;

 private:
  std::vector<ListColumn> columns_;
  std::vector<std::vector<std::string>> rows_;
  int selected_ = -1;
};

// State-picture indexes of a tree view with check boxes.
inline constexpr int kNoCheckBox = 0;
inline constexpr int kUnchecked = 1;
inline constexpr int kChecked = 2;

class TreeView;

struct TreeNode {
  std::string caption;
  int image = 0;
  int selected_image = 0;
  int state_image = 0;
  bool expanded = false;
  TreeNode* parent = nullptr;
  std::vector<std::unique_ptr<TreeNode>> children;
  int id = 0;  // unique within its tree, for peers
};

class TreeView : public Control {
 public:
  using Control::Control;
  // The style bit TVS_CHECKBOXES; set it before nodes are added.
  bool CheckBoxes() const { return check_boxes_; }
  void SetCheckBoxes(bool on);
  void SetImages(ImageList images) { images_ = std::move(images); }
  const ImageList& Images() const { return images_; }
  int indent = 19;
  bool show_root_lines = true;
  bool label_editing = true;

  // Adds a node as the last child of `parent` (a top-level node for nullptr).
  TreeNode* AddChild(TreeNode* parent, std::string caption);
  const std::vector<std::unique_ptr<TreeNode>>& Roots() const { return roots_; }
  void SetStateImage(TreeNode* node, int state_image);
  void SetNodeImages(TreeNode* node, int image, int selected_image);
  void FullExpand();
  TreeNode* Selected() const { return selected_; }
  void Select(TreeNode* node);
  // A click on the node's box or the space bar: 1 and 2 swap; a node without
  // a box is left alone.
  void ToggleCheck(TreeNode* node);
  // Label editing, as the user does it.
  void BeginEdit(TreeNode* node);
  void EditText(std::string text);  // text typed while editing
  void EndEdit(bool keep);          // ends any editing, keeping or dropping the text
  bool IsEditing() const { return editing_ != nullptr; }
  TreeNode* FindById(int id) const;

 private:
  bool check_boxes_ = false;
  ImageList images_;
  std::vector<std::unique_ptr<TreeNode>> roots_;
  TreeNode* selected_ = nullptr;
  TreeNode* editing_ = nullptr;
  std::string edit_text_;
  int next_id_ = 1;
};

struct StatusPanel {
  std::string text;
  int width = 0;
};

class StatusBar : public Control {
 public:
  StatusBar(Control* parent, std::string name, Rect bounds, std::vector<StatusPanel> panels)
      : Control(parent, std::move(name), bounds), panels_(std::move(panels)) {}
  const std::vector<StatusPanel>& Panels() const { return panels_; }
  void SetPanelText(int index, std::string text);

 private:
  std::vector<StatusPanel> panels_;
};

class ToolButton : public Control {
 public:
  ToolButton(Control* parent, std::string name, int image_index, std::string hint);
  bool IsSeparator() const { return image_index_ < 0; }
  int ImageIndex() const { return image_index_; }

 private:
  int image_index_;
};

// A tool bar of picture buttons (ToolButton children), or of other controls.
class ToolBar : public Control {
 public:
  using Control::Control;
  void SetImages(ImageList images) { images_ = std::move(images); }
  const ImageList& Images() const { return images_; }
  int button_width = 23;
  int button_height = 22;
  bool flat = true;
  ToolButton& AddButton(std::string name, int image_index, std::string hint);
  ToolButton& AddSeparator();

 private:
  ImageList images_;
  std::vector<std::unique_ptr<ToolButton>> buttons_;
};

// A band bar: each child tool bar stands on a band of its own.
class CoolBar : public Control {
 public:
  using Control::Control;
  int band_width = 0;
  int min_band_height = 0;
};

class MenuItem {
 public:
  MenuItem(std::string name, std::string caption, int image_index)
      : name_(std::move(name)), caption_(std::move(caption)), image_index_(image_index) {}
  const std::string& Name() const { return name_; }
  const std::string& Caption() const { return caption_; }
  bool IsSeparator() const { return caption_ == "-"; }
  int ImageIndex() const { return image_index_; }  // -1: no picture
  bool Enabled() const { return enabled_; }
  std::function<void()> OnClick;
  void Click() {
    if (enabled_ && OnClick) OnClick();
  }

 private:
  friend class PopupMenu;
  std::string name_;
  std::string caption_;
  int image_index_;
  bool enabled_ = true;
};

class PopupMenu {
 public:
  PopupMenu(Form& owner, std::string name) : owner_(owner), name_(std::move(name)) {}
  const std::string& Name() const { return name_; }
  Form& Owner() const { return owner_; }
  void SetImages(ImageList images) { images_ = std::move(images); }
  const ImageList& Images() const { return images_; }
  MenuItem& Add(std::string name, std::string caption, int image_index = -1);
  MenuItem& AddSeparator();
  const std::vector<std::unique_ptr<MenuItem>>& Items() const { return items_; }
  MenuItem* Find(const std::string& name) const;
  void SetItemEnabled(MenuItem& item, bool enabled);
  void SetItemCaption(MenuItem& item, std::string caption);
  // Where the last popup stood, in screen coordinates (for tests).
  Point last_popup_at{};

 private:
  Form& owner_;
  std::string name_;
  ImageList images_;
  std::vector<std::unique_ptr<MenuItem>> items_;
};

}  // namespace ui
