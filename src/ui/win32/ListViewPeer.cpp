// The list view in report view.
#include "ui/win32/Peers.h"
#include "ui/win32/Text.h"
#include "ui/win32/Win32Application.h"

namespace ui::win32 {

void ListViewPeer::Create(HWND parent) {
  Make(WC_LISTVIEWW, BaseStyle() | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SINGLESEL,
       WS_EX_CLIENTEDGE, parent);
  DWORD extended = list_.row_select ? LVS_EX_FULLROWSELECT : 0;
  SendMessageW(hwnd_, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, extended);
  Syncing syncing(syncing_);
  int index = 0;
  for (const ListColumn& column : list_.Columns()) {
    std::wstring caption = Widen(column.caption);
    LVCOLUMNW info{};
    info.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    info.pszText = caption.data();
    info.cx = ToDevice(column.width, Dpi());
    info.iSubItem = index;
    SendMessageW(hwnd_, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&info));
    ++index;
  }
  ShowAllRows();
}

void ListViewPeer::ApplyDpi() {
  if (!hwnd_) return;
  WinPeer::ApplyDpi();
  int index = 0;
  for (const ListColumn& column : list_.Columns())
    SendMessageW(hwnd_, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(index++), ToDevice(column.width, Dpi()));
}

void ListViewPeer::ShowRow(int row) {
  const auto& cells = list_.Rows()[static_cast<size_t>(row)];
  int count = static_cast<int>(SendMessageW(hwnd_, LVM_GETITEMCOUNT, 0, 0));
  for (size_t column = 0; column < cells.size(); ++column) {
    std::wstring text = Widen(cells[column]);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.iSubItem = static_cast<int>(column);
    item.pszText = text.data();
    if (column == 0 && row >= count)
      SendMessageW(hwnd_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    else
      SendMessageW(hwnd_, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  }
}

void ListViewPeer::ShowAllRows() {
  SendMessageW(hwnd_, WM_SETREDRAW, FALSE, 0);
  SendMessageW(hwnd_, LVM_DELETEALLITEMS, 0, 0);
  for (int row = 0; row < static_cast<int>(list_.Rows().size()); ++row) ShowRow(row);
  shown_ = static_cast<int>(list_.Rows().size());
  ShowSelection();
  SendMessageW(hwnd_, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(hwnd_, nullptr, TRUE);
}

// The rows appended since the control last took them. Under Wine a row
// inserted while the control draws keeps the GUI thread busy for tens of
// milliseconds (bench/hit_timing.patch measures it), which the scan thread
// would wait for at every hit; with redraw off a row takes a tenth of that,
// and turning redraw on again about what one row takes. So rows are taken
// at most five times a second, several with redraw off.
constexpr unsigned kRowsDueMs = 200;

void ListViewPeer::ShowDue() {
  const int rows = static_cast<int>(list_.Rows().size());
  const bool several = rows - shown_ > 1;
  if (several) SendMessageW(hwnd_, WM_SETREDRAW, FALSE, 0);
  for (int row = shown_; row < rows; ++row) ShowRow(row);
  shown_ = rows;
  if (!several) return;
  SendMessageW(hwnd_, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(hwnd_, nullptr, TRUE);
}

void ListViewPeer::ShowSelection() {
  LVITEMW item{};
  item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  item.state = 0;
  SendMessageW(hwnd_, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
  int selected = list_.SelectedIndex();
  if (selected < 0) return;
  item.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(hwnd_, LVM_SETITEMSTATE, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(&item));
  SendMessageW(hwnd_, LVM_ENSUREVISIBLE, static_cast<WPARAM>(selected), FALSE);
}

void ListViewPeer::Sync(Aspect aspect, int index) {
  if (aspect == Aspect::ItemState && index >= shown_ && index < static_cast<int>(list_.Rows().size())) {
    ShowSoon(kRowsDueMs);  // an appended row
    return;
  }
  // The appended rows go in before anything else is done to the control.
  ShowDueNow();
  switch (aspect) {
    case Aspect::Items:
      ShowAllRows();
      break;
    case Aspect::ItemState:
      if (index >= 0 && index < static_cast<int>(list_.Rows().size())) ShowRow(index);
      break;
    case Aspect::Selection:
      ShowSelection();
      break;
    case Aspect::Caption:
      break;
    default:
      WinPeer::Sync(aspect, index);
  }
}

bool ListViewPeer::OnNotify(NMHDR& header, LRESULT& result) {
  switch (header.code) {
    case LVN_ITEMCHANGED: {
      if (syncing_) return false;
      auto& change = reinterpret_cast<NMLISTVIEW&>(header);
      if (!(change.uChanged & LVIF_STATE) ||
          !((change.uOldState ^ change.uNewState) & LVIS_SELECTED))
        return false;
      int selected = static_cast<int>(
          SendMessageW(hwnd_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
      list_.SetSelectedIndex(selected);
      return false;
    }
    case NM_CLICK:
      // The selection is already reported; only a mouse click is a Click.
      control_.Click();
      result = 0;
      return true;
    case NM_SETFOCUS:
      if (Form* form = control_.OwnerForm()) form->SetFocusedControl(&control_);
      return false;
    default:
      return false;
  }
}

}  // namespace ui::win32
