// The tree view, with its check boxes as state pictures.
#include <windowsx.h>

#include <functional>

#include "ui/win32/Peers.h"
#include "ui/win32/Text.h"
#include "ui/win32/Win32Application.h"

namespace ui::win32 {

namespace {
// Posted to the tree itself after anything that may have toggled a box: the
// control switches the state picture inside its own handling, so the new
// state is read once that handling is over.
constexpr UINT kReadBackStates = WM_APP + 40;
}  // namespace

void TreeViewPeer::Create(HWND parent) {
  DWORD style = BaseStyle() | WS_TABSTOP | TVS_SHOWSELALWAYS;
  if (tree_.show_root_lines) style |= TVS_HASLINES | TVS_LINESATROOT | TVS_HASBUTTONS;
  if (tree_.label_editing) style |= TVS_EDITLABELS;
  Make(WC_TREEVIEWW, style, WS_EX_CLIENTEDGE, parent);
  Syncing syncing(syncing_);
  ShowImages();
  // The check-box style is added to the made window, before any node, as the
  // control requires.
  ApplyCheckBoxStyle();
  InsertMissing(tree_.Roots(), TVI_ROOT);
  ShowExpansion(tree_.Roots());
  if (TreeNode* selected = tree_.Selected())
    SendMessageW(hwnd_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(ItemOf(*selected)));
}

TreeViewPeer::~TreeViewPeer() {
  if (!check_boxes_) return;
  // The control must not keep a list that is gone.
  if (hwnd_ && IsWindow(hwnd_)) SendMessageW(hwnd_, TVM_SETIMAGELIST, TVSIL_STATE, 0);
  ImageList_Destroy(check_boxes_);
}

void TreeViewPeer::ShowImages() {
  if (HIMAGELIST images = app_.Pictures().Strip(tree_.Images(), Dpi()))
    SendMessageW(hwnd_, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images));
  SendMessageW(hwnd_, TVM_SETINDENT, static_cast<WPARAM>(ToDevice(tree_.indent, Dpi())), 0);
}

void TreeViewPeer::ApplyDpi() {
  if (!hwnd_) return;
  WinPeer::ApplyDpi();
  // The check boxes first: the control places the items' parts anew when
  // it is given its pictures, and only then.
  if (tree_.CheckBoxes()) MakeCheckBoxes();
  ShowImages();
}

// The control draws its check boxes once, for the scale of the moment it
// got its style; at a new scale they are drawn again, the same three
// pictures (none, unticked, ticked) at the new size.
void TreeViewPeer::MakeCheckBoxes() {
  const int dpi = Dpi();
  const int cell = Metric(SM_CXSMICON, dpi), box = ToDevice(13, dpi);
  HIMAGELIST list = ImageList_Create(cell, cell, ILC_COLOR24 | ILC_MASK, 3, 0);
  if (!list) return;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP strip = CreateCompatibleBitmap(screen, cell * 3, cell);
  ReleaseDC(nullptr, screen);
  if (dc && strip) {
    HGDIOBJ old = SelectObject(dc, strip);
    RECT all{0, 0, cell * 3, cell};
    HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
    FillRect(dc, &all, magenta);
    DeleteObject(magenta);
    for (int picture = 1; picture <= 2; ++picture) {
      RECT frame{picture * cell + (cell - box) / 2, (cell - box) / 2, 0, 0};
      frame.right = frame.left + box;
      frame.bottom = frame.top + box;
      DrawFrameControl(dc, &frame, DFC_BUTTON,
                       DFCS_BUTTONCHECK | DFCS_FLAT | (picture == 2 ? DFCS_CHECKED : 0));
    }
    SelectObject(dc, old);
    ImageList_AddMasked(list, strip, RGB(255, 0, 255));
  }
  if (strip) DeleteObject(strip);
  if (dc) DeleteDC(dc);
  SendMessageW(hwnd_, TVM_SETIMAGELIST, TVSIL_STATE, reinterpret_cast<LPARAM>(list));
  if (check_boxes_) ImageList_Destroy(check_boxes_);
  check_boxes_ = list;
}

void TreeViewPeer::ApplyCheckBoxStyle() {
  LONG_PTR style = GetWindowLongPtrW(hwnd_, GWL_STYLE);
  LONG_PTR wanted = tree_.CheckBoxes() ? (style | TVS_CHECKBOXES) : (style & ~LONG_PTR{TVS_CHECKBOXES});
  if (wanted != style) SetWindowLongPtrW(hwnd_, GWL_STYLE, wanted);
}

HTREEITEM TreeViewPeer::ItemOf(const TreeNode& node) const {
  auto it = items_.find(node.id);
  return it == items_.end() ? nullptr : it->second;
}

TreeNode* TreeViewPeer::NodeOf(HTREEITEM item) const {
  if (!item) return nullptr;
  TVITEMW info{};
  info.mask = TVIF_HANDLE | TVIF_PARAM;
  info.hItem = item;
  if (!SendMessageW(hwnd_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&info))) return nullptr;
  return tree_.FindById(static_cast<int>(info.lParam));
}

void TreeViewPeer::InsertMissing(const std::vector<std::unique_ptr<TreeNode>>& nodes,
                                 HTREEITEM parent) {
  for (const auto& node : nodes) {
    HTREEITEM item = ItemOf(*node);
    if (!item) {
      std::wstring text = Widen(node->caption);
      TVINSERTSTRUCTW insert{};
      insert.hParent = parent;
      insert.hInsertAfter = TVI_LAST;
      insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
      insert.item.pszText = text.data();
      insert.item.iImage = node->image;
      insert.item.iSelectedImage = node->selected_image;
      insert.item.lParam = node->id;
      item = reinterpret_cast<HTREEITEM>(
          SendMessageW(hwnd_, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
      if (!item) continue;
      items_[node->id] = item;
      // Set apart from the insertion: a tree with check boxes gives a new
      // item a box of its own, and the object's state must win.
      ShowNode(*node);
    }
    InsertMissing(node->children, item);
  }
}

void TreeViewPeer::ShowNode(const TreeNode& node) {
  HTREEITEM item = ItemOf(node);
  if (!item) return;
  std::wstring text = Widen(node.caption);
  TVITEMW info{};
  info.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE;
  info.hItem = item;
  info.pszText = text.data();
  info.iImage = node.image;
  info.iSelectedImage = node.selected_image;
  info.stateMask = TVIS_STATEIMAGEMASK;
  info.state = INDEXTOSTATEIMAGEMASK(node.state_image);
  SendMessageW(hwnd_, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&info));
}

void TreeViewPeer::ShowExpansion(const std::vector<std::unique_ptr<TreeNode>>& nodes) {
  for (const auto& node : nodes) {
    if (HTREEITEM item = ItemOf(*node); item && !node->children.empty()) {
      UINT state = static_cast<UINT>(
          SendMessageW(hwnd_, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), TVIS_EXPANDED));
      bool shown = state & TVIS_EXPANDED;
      if (shown != node->expanded)
        SendMessageW(hwnd_, TVM_EXPAND, node->expanded ? TVE_EXPAND : TVE_COLLAPSE,
                     reinterpret_cast<LPARAM>(item));
    }
    ShowExpansion(node->children);
  }
}

int TreeViewPeer::ShownStateImage(const TreeNode& node) const {
  HTREEITEM item = ItemOf(node);
  if (!item) return -1;
  UINT state = static_cast<UINT>(
      SendMessageW(hwnd_, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), TVIS_STATEIMAGEMASK));
  return static_cast<int>((state & TVIS_STATEIMAGEMASK) >> 12);
}

void TreeViewPeer::ReadBackStates(const std::vector<std::unique_ptr<TreeNode>>& nodes) {
  for (const auto& node : nodes) {
    int shown = ShownStateImage(*node);
    if (shown >= 0 && shown != node->state_image) tree_.SetStateImage(node.get(), shown);
    ReadBackStates(node->children);
  }
}

void TreeViewPeer::ReadBack() {
  if (hwnd_) ReadBackStates(tree_.Roots());
}

void TreeViewPeer::Sync(Aspect aspect, int index) {
  switch (aspect) {
    case Aspect::Style:
      ApplyCheckBoxStyle();
      break;
    case Aspect::Items:
      InsertMissing(tree_.Roots(), TVI_ROOT);
      ShowExpansion(tree_.Roots());
      break;
    case Aspect::ItemState:
      if (TreeNode* node = tree_.FindById(index)) {
        // The object ended an edit itself (a press elsewhere): the control's
        // edit box goes, and the object's caption stands.
        if (!ending_edit_ && !tree_.IsEditing() && SendMessageW(hwnd_, TVM_GETEDITCONTROL, 0, 0))
          SendMessageW(hwnd_, TVM_ENDEDITLABELNOW, TRUE, 0);
        ShowNode(*node);
      }
      break;
    case Aspect::Selection: {
      HTREEITEM item = tree_.Selected() ? ItemOf(*tree_.Selected()) : nullptr;
      SendMessageW(hwnd_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
      break;
    }
    case Aspect::Caption:
      break;
    default:
      WinPeer::Sync(aspect, index);
  }
}

bool TreeViewPeer::OnNotify(NMHDR& header, LRESULT& result) {
  if (syncing_) return false;
  switch (header.code) {
    case TVN_SELCHANGEDW:
    case TVN_SELCHANGEDA: {
      auto& change = reinterpret_cast<NMTREEVIEWW&>(header);
      TreeNode* node = NodeOf(change.itemNew.hItem);
      if (node != tree_.Selected()) tree_.Select(node);
      return false;
    }
    case TVN_ITEMEXPANDEDW:
    case TVN_ITEMEXPANDEDA: {
      auto& change = reinterpret_cast<NMTREEVIEWW&>(header);
      if (TreeNode* node = NodeOf(change.itemNew.hItem))
        node->expanded = change.action == TVE_EXPAND;
      return false;
    }
    case TVN_BEGINLABELEDITW: {
      auto& edit = reinterpret_cast<NMTVDISPINFOW&>(header);
      TreeNode* node = NodeOf(edit.item.hItem);
      tree_.BeginEdit(node);
      result = tree_.IsEditing() ? FALSE : TRUE;  // TRUE refuses the edit
      return true;
    }
    case TVN_ENDLABELEDITW: {
      auto& edit = reinterpret_cast<NMTVDISPINFOW&>(header);
      if (!tree_.IsEditing()) {
        result = FALSE;
        return true;
      }
      ending_edit_ = true;
      struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
      } reset{ending_edit_};
      if (edit.item.pszText) {
        tree_.EditText(Narrow(edit.item.pszText));
        tree_.EndEdit(true);
        result = TRUE;
      } else {
        tree_.EndEdit(false);
        result = FALSE;
      }
      return true;
    }
    case NM_CLICK:
    case TVN_KEYDOWN:
      if (!read_back_posted_) {
        read_back_posted_ = PostMessageW(hwnd_, kReadBackStates, 0, 0);
      }
      return false;
    case NM_SETFOCUS:
      if (Form* form = control_.OwnerForm()) form->SetFocusedControl(&control_);
      return false;
    default:
      return false;
  }
}

bool TreeViewPeer::OnMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  switch (msg) {
    case kReadBackStates:
      read_back_posted_ = false;
      ReadBackStates(tree_.Roots());
      result = 0;
      return true;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
      // The control handles the press first (it may end a label edit and
      // toggle a box), then the press is reported, as the class library
      // does for its windowed controls.
      result = Default(msg, wparam, lparam);
      if (!read_back_posted_) read_back_posted_ = PostMessageW(hwnd_, kReadBackStates, 0, 0);
      MouseButton button = msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK ? MouseButton::Left
                           : msg == WM_RBUTTONDOWN ? MouseButton::Right
                                                   : MouseButton::Middle;
      control_.MouseDown(button, FromDeviceX(lparam), FromDeviceY(lparam));
      return true;
    }
    case WM_KEYDOWN:
    case WM_CHAR:
      // A second press on a box comes as a double click, and keys reach
      // the box too: every such input is followed by a read-back.
      result = Default(msg, wparam, lparam);
      if (!read_back_posted_) read_back_posted_ = PostMessageW(hwnd_, kReadBackStates, 0, 0);
      return true;
    default:
      return WinPeer::OnMessage(msg, wparam, lparam, result);
  }
}

}  // namespace ui::win32
