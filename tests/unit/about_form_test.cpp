/*
 * Checks the about form in a headless application: it is borderless, centred on the screen, 461 by
 * 189, and has only one child, the banner picture, which fills it. A click on the picture ends the
 * modal showing, on every showing.
 */
#include <gtest/gtest.h>

#include "forms/About.h"
#include "ui/headless/HeadlessApplication.h"

namespace {

TEST(AboutForm, IsOneBorderlessBannerCentredOnTheDesktop) {
  ui::HeadlessApplication app;
  forms::TAboutForm form(app);
  EXPECT_EQ(form.Border(), ui::BorderStyle::None);
  EXPECT_EQ(form.Position(), ui::FormPosition::ScreenCenter);
  EXPECT_EQ(form.ClientWidth(), 461);
  EXPECT_EQ(form.ClientHeight(), 189);
  // Nothing but the picture: no button that Escape or Enter could press.
  ASSERT_EQ(form.Children().size(), 1u);
  EXPECT_EQ(form.Children()[0], &form.Image1);
  EXPECT_EQ(form.Image1.Resource(), "ABOUT_BANNER");
  EXPECT_EQ(form.Image1.Bounds().x, 0);
  EXPECT_EQ(form.Image1.Bounds().y, 0);
  EXPECT_EQ(form.Image1.Bounds().width, 461);
  EXPECT_EQ(form.Image1.Bounds().height, 189);
}

TEST(AboutForm, AClickOnThePictureClosesItEveryTime) {
  ui::HeadlessApplication app;
  forms::TAboutForm form(app);
  // Two rounds, so the form must open again after a close and close again on the second click.
  for (int showing = 0; showing < 2; ++showing) {
    form.ShowModal();
    EXPECT_TRUE(form.IsModalOpen());
    form.Image1.Click();
    EXPECT_FALSE(form.IsModalOpen()) << showing;
  }
}

}  // namespace
