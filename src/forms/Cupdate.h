#pragma once
// TUpdateForm: the two-page update wizard. It contacts nothing: the second
// page runs its progress bar once and reports that there is no update data.
#include <cstdint>

#include "ui/Application.h"
#include "ui/Controls.h"
#include "ui/Form.h"

namespace forms {

class TUpdateForm : public ui::Form {
 public:
  explicit TUpdateForm(ui::Application& app);

  ui::Picture Image1;
  ui::Bevel Bevel1;
  ui::Label Label2;
  ui::PushButton btnP;
  ui::PushButton btnNext;
  ui::PushButton btnBegin;
  ui::PushButton btnCancel;
  ui::PageControl PageControl1;
  ui::TabSheet TabSheet1;
  ui::Label Label1;
  ui::GroupBox GroupBox1;
  ui::RadioButton RadioButton1;
  ui::RadioButton RadioButton2;
  ui::Memo Memo1;
  ui::TabSheet TabSheet2;
  ui::Label Label3;
  ui::ProgressBar ProgressBar1;
  ui::Label Label4;

  void FormShow();
  void btnNextClick();
  void btnPClick();
  void btnBeginClick();
  void btnCancelClick();
  void TabSheet2Show();

  // The index of the page on view; it outlives every showing of the form.
  std::int16_t PageNumber() const { return page_; }

 private:
  void ShowPage(std::int16_t page);
  void UpdateButtons();
  // Back to the first page, as a fresh wizard, and closed.
  void ResetAndClose();

  std::int16_t page_ = 0;
};

}  // namespace forms
