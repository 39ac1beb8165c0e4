/*
 * Tests three headless controls, each on its own HeadlessApplication and Form: a spin edit limited
 * to 1 through 23, two radio buttons in one group box, and a tree view with check boxes.
 */
#include <gtest/gtest.h>

#include "ui/Controls.h"
#include "ui/headless/HeadlessApplication.h"

namespace {

TEST(SpinEdit, ClampsSetValuesAndReadsGarbageAsMinimum) {
  ui::HeadlessApplication app;
  ui::Form form(app, "F", "F", 100, 100);
  ui::SpinEdit spin(&form, "edt", {}, 1, 23);
  // SetValue clamps at once, so 0 becomes the minimum 1 and 99 becomes the maximum 23.
  spin.SetValue(0);
  EXPECT_EQ(spin.Text(), "1");
  spin.SetValue(99);
  EXPECT_EQ(spin.Value(), 23);
  spin.TypeText("4a5");
  EXPECT_EQ(spin.Text(), "45");  // letters do not get through
  EXPECT_EQ(spin.Value(), 45);   // out of range until the focus leaves
  // Typed text is clamped only when the focus leaves, so 45 becomes 23 here.
  spin.FocusLost();
  EXPECT_EQ(spin.Text(), "23");
  // A lone minus sign is no number, so both the value and the text fall back to the minimum 1.
  spin.TypeText("-");
  EXPECT_EQ(spin.Value(), 1);
  EXPECT_EQ(spin.Text(), "1");
}

TEST(RadioButton, SelectingClearsSiblingsAndRunsItsClick) {
  ui::HeadlessApplication app;
  ui::Form form(app, "F", "F", 100, 100);
  ui::GroupBox group(&form, "g", {});
  ui::RadioButton a(&group, "a", {}), b(&group, "b", {});
  int clicks_b = 0;
  b.OnClick = [&](ui::Control&) { ++clicks_b; };
  a.SetChecked(true);
  b.SetChecked(true);
  EXPECT_FALSE(a.Checked());
  EXPECT_TRUE(b.Checked());
  b.SetChecked(true);  // already selected: no click
  EXPECT_EQ(clicks_b, 1);
}

TEST(TreeView, CheckBoxesToggleBetweenEmptyAndTickedOnly) {
  ui::HeadlessApplication app;
  ui::Form form(app, "F", "F", 100, 100);
  ui::TreeView tree(&form, "t", {});
  tree.SetCheckBoxes(true);
  auto* root = tree.AddChild(nullptr, "root");
  // A root set to kNoCheckBox keeps that state through ToggleCheck, while a child added later
  // starts unchecked.
  tree.SetStateImage(root, ui::kNoCheckBox);
  auto* child = tree.AddChild(root, "child");
  EXPECT_EQ(child->state_image, ui::kUnchecked);
  tree.ToggleCheck(child);
  EXPECT_EQ(child->state_image, ui::kChecked);
  tree.ToggleCheck(child);
  EXPECT_EQ(child->state_image, ui::kUnchecked);
  tree.ToggleCheck(root);
  EXPECT_EQ(root->state_image, ui::kNoCheckBox);
}

}  // namespace
