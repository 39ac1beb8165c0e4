/*
 * Drives the two-page update wizard on a headless application that records each sleep instead of
 * waiting. A peer attached to the progress bar logs, at every value change, the bar's position,
 * how many sleeps came before and whether the no-data label shows. That log lets a test tell the
 * order of bar steps and pauses in the check animation. Each test presses buttons or the close
 * box, then compares the page, button states, captions and the recorded sleeps with the first-page
 * or second-page picture the helpers hold.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "forms/Cupdate.h"
#include "ui/headless/HeadlessApplication.h"

namespace {

// Records, at every step the bar takes, how many sleeps came before it and
// whether "No any update data!" was already on view.
struct Step {
  int position;
  // Size of app.sleeps when the step was recorded; in the first run it equals the step's index,
  // because each step comes before its pause.
  std::size_t sleeps_before;
  bool label_visible;
  bool operator==(const Step&) const = default;
};

class StepRecorder : public ui::Peer {
 public:
  explicit StepRecorder(std::function<void()> record) : record_(std::move(record)) {}
  // Only value changes are recorded, so any other aspect the bar reports adds no step.
  void Update(ui::Aspect aspect, int) override {
    if (aspect == ui::Aspect::Value) record_();
  }

 private:
  std::function<void()> record_;
};

class UpdateFormTest : public ::testing::Test {
 protected:
  UpdateFormTest() {
    // The lambda reads the form at each call, so every step keeps the label's visibility as it was
    // at that moment, across all checks this form runs.
    form.ProgressBar1.AttachPeer(std::make_unique<StepRecorder>([this] {
      steps.push_back({form.ProgressBar1.Position(), app.sleeps.size(), form.Label4.Visible()});
    }));
  }

  // The wizard as it must look on its first page.
  void ExpectFirstPage() {
    EXPECT_EQ(form.PageNumber(), 0);
    EXPECT_EQ(form.PageControl1.ActivePageIndex(), 0);
    EXPECT_FALSE(form.btnP.Enabled());
    EXPECT_TRUE(form.btnNext.Enabled());
    EXPECT_TRUE(form.btnBegin.Enabled());
    EXPECT_TRUE(form.btnCancel.Enabled());
    EXPECT_EQ(form.btnNext.Caption(), "&Next");
    EXPECT_EQ(form.btnBegin.Caption(), "&Begin");
  }

  // ... and on its second page, with the check finished.
  void ExpectSecondPageChecked() {
    EXPECT_EQ(form.PageNumber(), 1);
    EXPECT_EQ(form.PageControl1.ActivePageIndex(), 1);
    EXPECT_TRUE(form.btnP.Enabled());
    EXPECT_FALSE(form.btnNext.Enabled());
    EXPECT_TRUE(form.btnBegin.Enabled());
    EXPECT_EQ(form.btnNext.Caption(), "&Next");
    EXPECT_EQ(form.btnBegin.Caption(), "&Finish");
    EXPECT_EQ(form.Label3.Caption(), "Check update information...");
    EXPECT_EQ(form.ProgressBar1.Position(), 99);
    EXPECT_TRUE(form.Label4.Visible());
  }

  // The sleeps and steps of `runs` full check animations.
  void ExpectAnimations(int runs) {
    // One run is 100 sleeps of 5 each and one bar step per sleep; with runs = 2 both counts are
    // 200.
    EXPECT_EQ(app.sleeps, std::vector<unsigned>(100 * runs, 5u));
    EXPECT_EQ(steps.size(), 100u * runs);
  }

  ui::HeadlessApplication app;
  forms::TUpdateForm form{app};
  std::vector<Step> steps;
};

TEST_F(UpdateFormTest, FirstOpeningShowsTheFirstPage) {
  EXPECT_EQ(form.Caption(), "Online Update");
  EXPECT_EQ(form.ClientWidth(), 496);
  EXPECT_EQ(form.ClientHeight(), 303);
  EXPECT_EQ(form.Icon(), "UPDATEICON");
  EXPECT_EQ(form.Position(), ui::FormPosition::OwnerCenter);
  EXPECT_FALSE(form.PageControl1.tabs_visible);
  EXPECT_EQ(form.Label2.Caption(), "www.vekturon.example");
  EXPECT_FALSE(form.Label2.Enabled());
  form.ShowModal();
  ExpectFirstPage();
  EXPECT_TRUE(form.RadioButton1.Checked());
  EXPECT_FALSE(form.RadioButton2.Checked());
  EXPECT_EQ(form.Label1.Caption(), "Please select update type");
  EXPECT_EQ(form.GroupBox1.Caption(), "Update type");
  EXPECT_EQ(form.RadioButton1.Caption(), "Online update");
  EXPECT_EQ(form.RadioButton2.Caption(), "Update from local computer");
  EXPECT_EQ(form.Memo1.Lines(),
            (std::vector<std::string>{
                "If you want to update from Internet,please select \"Online update\".",
                "",
                "If you want to update from hard,please select \"Update from local ",
                "computer\".",
                "",
                "Click \"Next\" continue.",
            }));
  EXPECT_EQ(form.Label3.Caption(), "Check update information");
  EXPECT_EQ(form.ProgressBar1.Min(), 1);
  EXPECT_EQ(form.ProgressBar1.Max(), 100);
  EXPECT_EQ(form.ProgressBar1.Position(), 1);
  EXPECT_EQ(form.Label4.Caption(), "No any update data!");
  EXPECT_FALSE(form.Label4.Visible());
  EXPECT_TRUE(app.sleeps.empty());
}

TEST_F(UpdateFormTest, NextAndBeginLeadToTheSameCheckWhateverTheUpdateType) {
  struct Case {
    const char* name;
    bool local;
    std::function<void(forms::TUpdateForm&)> press;
  };
  const std::vector<Case> cases = {
      {"Next, online", false, [](forms::TUpdateForm& f) { f.btnNext.Click(); }},
      {"Begin, online", false, [](forms::TUpdateForm& f) { f.btnBegin.Click(); }},
      {"Next, local", true, [](forms::TUpdateForm& f) { f.btnNext.Click(); }},
      {"Begin, local", true, [](forms::TUpdateForm& f) { f.btnBegin.Click(); }},
  };
  // Each case builds its own application and wizard, so its sleeps start at zero and no earlier
  // case's page or label carries over.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::HeadlessApplication own_app;
    forms::TUpdateForm wizard(own_app);
    wizard.ShowModal();
    if (c.local) wizard.RadioButton2.Click();
    c.press(wizard);
    EXPECT_EQ(wizard.PageNumber(), 1);
    EXPECT_EQ(wizard.btnBegin.Caption(), "&Finish");
    EXPECT_FALSE(wizard.btnNext.Enabled());
    EXPECT_TRUE(wizard.Label4.Visible());
    EXPECT_EQ(wizard.ProgressBar1.Position(), 99);
    EXPECT_EQ(own_app.sleeps, std::vector<unsigned>(100, 5u));
    // The check does not close the wizard.
    EXPECT_TRUE(wizard.IsModalOpen());
  }
}

TEST_F(UpdateFormTest, CheckStepsThroughTheBarWithAPauseAfterEachStep) {
  form.ShowModal();
  form.btnNext.Click();
  ExpectSecondPageChecked();
  ExpectAnimations(1);
  ASSERT_EQ(steps.size(), 100u);
  // Position 0 lies below the range and shows as 1.
  EXPECT_EQ(steps[0], (Step{1, 0, false}));
  // Step i sits at position i after i sleeps, so the bar moves before each pause; the last step,
  // 99, is where ExpectSecondPageChecked finds the bar.
  for (int i = 1; i < 100; ++i) EXPECT_EQ(steps[i], (Step{i, std::size_t(i), false})) << i;
}

TEST_F(UpdateFormTest, PreviousThenBeginRunsTheCheckAgainWithTheResultAlreadyShown) {
  form.ShowModal();
  form.btnNext.Click();
  form.btnP.Click();
  ExpectFirstPage();
  // Going back hides neither the result label nor the trailing dots on Label3.
  EXPECT_TRUE(form.Label4.Visible());
  EXPECT_EQ(form.Label3.Caption(), "Check update information...");
  ExpectAnimations(1);

  form.btnBegin.Click();
  ExpectSecondPageChecked();
  ExpectAnimations(2);
  // The second run never hides the label, so all 100 of its steps see it shown.
  for (std::size_t i = 100; i < steps.size(); ++i) EXPECT_TRUE(steps[i].label_visible) << i;
}

TEST_F(UpdateFormTest, FinishAndCancelResetAndClose) {
  struct Case {
    const char* name;
    int pages_forward;
    std::function<void(forms::TUpdateForm&)> press;
  };
  const std::vector<Case> cases = {
      {"Finish", 1, [](forms::TUpdateForm& f) { f.btnBegin.Click(); }},
      {"Cancel on the second page", 1, [](forms::TUpdateForm& f) { f.btnCancel.Click(); }},
      {"Cancel on the first page", 0, [](forms::TUpdateForm& f) { f.btnCancel.Click(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::HeadlessApplication own_app;
    forms::TUpdateForm wizard(own_app);
    wizard.ShowModal();
    // With pages_forward 1 one check runs before the press; with 0 the press comes on the first
    // page with no check at all.
    for (int i = 0; i < c.pages_forward; ++i) wizard.btnNext.Click();
    c.press(wizard);
    EXPECT_FALSE(wizard.IsModalOpen());
    EXPECT_EQ(wizard.PageNumber(), 0);
    EXPECT_EQ(wizard.PageControl1.ActivePageIndex(), 0);
    EXPECT_FALSE(wizard.btnP.Enabled());
    EXPECT_TRUE(wizard.btnNext.Enabled());
    EXPECT_TRUE(wizard.btnBegin.Enabled());
    EXPECT_EQ(wizard.btnBegin.Caption(), "&Begin");

    // The next opening starts on the first page and checks nothing.
    std::size_t sleeps = own_app.sleeps.size();
    wizard.ShowModal();
    EXPECT_EQ(wizard.PageControl1.ActivePageIndex(), 0);
    // No new sleeps show that reopening after the reset runs no check.
    EXPECT_EQ(own_app.sleeps.size(), sleeps);
  }
}

TEST_F(UpdateFormTest, CloseBoxKeepsThePageAndReopeningChecksAgain) {
  form.ShowModal();
  form.btnNext.Click();
  // Unlike Cancel, the close box leaves the wizard on page 1, and showing it on that page runs the
  // check again.
  form.CloseBoxPressed();
  EXPECT_FALSE(form.IsModalOpen());
  ExpectSecondPageChecked();
  ExpectAnimations(1);

  form.ShowModal();
  ExpectSecondPageChecked();
  ExpectAnimations(2);
  // The first step of the second run: back at position 1, with 100 sleeps before it and the label
  // still shown from the first run.
  EXPECT_EQ(steps[100], (Step{1, 100, true}));

  // Closed on the first page, it comes back there without a check.
  form.btnP.Click();
  form.CloseBoxPressed();
  form.ShowModal();
  ExpectFirstPage();
  // The count stays at two runs, so closing on the first page and reopening ran no check.
  ExpectAnimations(2);
}

}  // namespace
