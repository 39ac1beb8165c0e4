#include "forms/Cupdate.h"

#include "forms/Artwork.h"

namespace forms {

namespace {
// The maker's home page without its scheme: the label has 124 pixels up to
// the Previous button, and the full address does not fit in them.
const char kWebAddress[] = "www.vekturon.example";
const char kBegin[] = "&Begin";
const char kFinish[] = "&Finish";
constexpr std::int16_t kFirstPage = 0;
constexpr std::int16_t kSecondPage = 1;
// The check has nothing to fetch; the pause per step only lets the user see
// the bar run.
constexpr unsigned kStepPause = 5;
}  // namespace

TUpdateForm::TUpdateForm(ui::Application& app)
    : ui::Form(app, "UpdateForm", "Online Update", 496, 303),
      Image1(this, "Image1", {8, 8, 124, 245}, art::kWizardSide),
      Bevel1(this, "Bevel1", {8, 252, 481, 2}),
      Label2(this, "Label2", {52, 277, 124, 13}),
      btnP(this, "btnP", {176, 272, 75, 25}),
      btnNext(this, "btnNext", {256, 272, 75, 25}),
      btnBegin(this, "btnBegin", {336, 272, 75, 25}),
      btnCancel(this, "btnCancel", {416, 272, 75, 25}),
      PageControl1(this, "PageControl1", {136, 8, 353, 249}),
      TabSheet1(&PageControl1, "TabSheet1", {4, 4, 345, 241}),
      Label1(&TabSheet1, "Label1", {0, 8, 200, 13}),
      GroupBox1(&TabSheet1, "GroupBox1", {0, 40, 345, 89}),
      RadioButton1(&GroupBox1, "RadioButton1", {16, 24, 113, 17}),
      RadioButton2(&GroupBox1, "RadioButton2", {16, 56, 177, 17}),
      Memo1(&TabSheet1, "Memo1", {0, 139, 345, 97}),
      TabSheet2(&PageControl1, "TabSheet2", {4, 4, 345, 241}),
      Label3(&TabSheet2, "Label3", {0, 8, 200, 13}),
      ProgressBar1(&TabSheet2, "ProgressBar1", {0, 48, 345, 16}, 1, 100),
      Label4(&TabSheet2, "Label4", {0, 112, 200, 13}) {
  SetBorder(ui::BorderStyle::Dialog);
  SetPosition(ui::FormPosition::OwnerCenter);
  SetIcon(art::kUpdateIcon);
  // Showing the form makes its active page visible too, and a page that
  // becomes visible runs its show handler: a wizard closed on the second
  // page checks again when it comes back.
  OnShow = [this](ui::Form&) {
    FormShow();
    auto pages = PageControl1.Pages();
    ui::TabSheet* active = pages[PageControl1.ActivePageIndex()];
    if (active->OnShow) active->OnShow(*active);
  };

  Label2.SetCaption(kWebAddress);
  Label2.SetEnabled(false);

  btnP.SetCaption("&Previous");
  btnP.SetEnabled(false);
  btnP.OnClick = [this](ui::Control&) { btnPClick(); };

  btnNext.SetCaption("&Next");
  btnNext.OnClick = [this](ui::Control&) { btnNextClick(); };

  btnBegin.SetCaption(kBegin);
  btnBegin.OnClick = [this](ui::Control&) { btnBeginClick(); };

  btnCancel.SetCaption("&Cancel");
  btnCancel.OnClick = [this](ui::Control&) { btnCancelClick(); };

  // The pages change only through the buttons.
  PageControl1.tabs_visible = false;
  PageControl1.flat_buttons = true;

  Label1.SetCaption("Please select update type");

  GroupBox1.SetCaption("Update type");

  RadioButton1.SetCaption("Online update");
  RadioButton1.SetChecked(true);

  RadioButton2.SetCaption("Update from local computer");

  Memo1.read_only = true;
  Memo1.SetLines({
      "If you want to update from Internet,please select \"Online update\".",
      "",
      "If you want to update from hard,please select \"Update from local ",
      "computer\".",
      "",
      "Click \"Next\" continue.",
  });

  TabSheet2.OnShow = [this](ui::TabSheet&) { TabSheet2Show(); };

  Label3.SetCaption("Check update information");

  Label4.SetCaption("No any update data!");
  Label4.SetVisible(false);
}

void TUpdateForm::FormShow() {}

void TUpdateForm::ShowPage(std::int16_t page) {
  page_ = page;
  PageControl1.SetActivePageIndex(page_);
  UpdateButtons();
}

void TUpdateForm::UpdateButtons() {
  bool first = page_ == kFirstPage;
  btnP.SetEnabled(!first);
  btnNext.SetEnabled(first);
  btnNext.SetCaption("&Next");
  btnBegin.SetEnabled(true);
  btnBegin.SetCaption(first ? kBegin : kFinish);
}

void TUpdateForm::btnNextClick() { ShowPage(static_cast<std::int16_t>(page_ + 1)); }

void TUpdateForm::btnPClick() { ShowPage(static_cast<std::int16_t>(page_ - 1)); }

void TUpdateForm::btnBeginClick() {
  if (page_ == kFirstPage)
    btnNextClick();
  else
    ResetAndClose();
}

void TUpdateForm::btnCancelClick() { ResetAndClose(); }

void TUpdateForm::ResetAndClose() {
  PageControl1.SetActivePageIndex(kFirstPage);
  btnBegin.SetCaption(kBegin);
  btnP.SetEnabled(false);
  btnNext.SetEnabled(true);
  btnBegin.SetEnabled(true);
  page_ = kFirstPage;
  Close();
}

void TUpdateForm::TabSheet2Show() {
  Label3.SetCaption("Check update information...");
  for (int position = 0; position < ProgressBar1.Max(); ++position) {
    ProgressBar1.SetPosition(position);
    App().Sleep(kStepPause);
  }
  Label4.SetVisible(true);
}

}  // namespace forms
