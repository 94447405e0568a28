#include "platform/ui/Form.h"

#include <stdexcept>

#include <gtest/gtest.h>

namespace quorvex::ui {
namespace {

TEST(Form, OptionButtonsFormOneGroupPerContainer) {
  Form form("F", "Caption");
  Control& frameA = form.addControl(ControlKind::Frame, "FrameA", "A");
  Control& frameB = form.addControl(ControlKind::Frame, "FrameB", "B");
  Control& a0 = form.addControl(ControlKind::OptionButton, "RadioA", "a0", &frameA, 0);
  Control& a1 = form.addControl(ControlKind::OptionButton, "RadioA", "a1", &frameA, 1);
  Control& b0 = form.addControl(ControlKind::OptionButton, "RadioB", "b0", &frameB, 0);
  int clicks = 0;
  a1.setClickHandler([&] { ++clicks; });
  a0.click();
  b0.click();
  a1.click();
  EXPECT_EQ(a0.value(), 0);
  EXPECT_EQ(a1.value(), 1);
  EXPECT_EQ(b0.value(), 1) << "another container is another group";
  a1.click();
  EXPECT_EQ(clicks, 1) << "selecting the selected button again is no change";
  EXPECT_EQ(form.controlArray("RadioA"), (std::vector<Control*>{&a0, &a1}));
}

TEST(Form, CheckBoxTogglesAndReportsChanges) {
  Form form("F");
  Control& box = form.addControl(ControlKind::CheckBox, "Check", "Check me");
  std::vector<int> seen;
  box.setClickHandler([&] { seen.push_back(box.value()); });
  box.click();
  box.click();
  box.setValue(0);  // no change: no click
  box.setValue(1);
  EXPECT_EQ(seen, (std::vector<int>{1, 0, 1}));
}

TEST(Form, DisabledFrameMakesItsControlsUnusable) {
  Form form("F");
  Control& frame = form.addControl(ControlKind::Frame, "Frame", "Section");
  Control& inside = form.addControl(ControlKind::TextBox, "Inside", "", &frame);
  Control& outside = form.addControl(ControlKind::TextBox, "Outside");
  frame.setEnabled(false);
  EXPECT_TRUE(inside.enabled());
  EXPECT_FALSE(inside.isUsable());
  EXPECT_TRUE(outside.isUsable());
}

TEST(Form, RefusesDuplicateNamesAndContainersThatAreNoFrames) {
  Form form("F");
  Control& button = form.addControl(ControlKind::CommandButton, "OK", "OK");
  EXPECT_THROW(form.addControl(ControlKind::CommandButton, "OK"), std::invalid_argument);
  EXPECT_THROW(form.addControl(ControlKind::Label, "L", "", &button), std::invalid_argument);
  try {
    form.control("Missing", 2);
    FAIL();
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "The form F has no control Missing(2).");
  }
}

TEST(Form, ComboBoxChoosesEntriesByIndex) {
  Form form("F");
  Control& list = form.addControl(ControlKind::ComboBox, "Unit");
  list.addEntry("amu");
  list.addEntry("ppm");
  int changes = 0;
  list.setChangeHandler([&] { ++changes; });
  EXPECT_EQ(list.listText(), "");
  list.setListIndex(1);
  EXPECT_EQ(list.listText(), "ppm");
  EXPECT_THROW(list.setListIndex(2), std::out_of_range);
  EXPECT_EQ(changes, 1);
}

TEST(Form, TextBoxFocusMovesTheFormsFocus) {
  Form form("F");
  Control& first = form.addControl(ControlKind::TextBox, "First");
  Control& second = form.addControl(ControlKind::TextBox, "Second");
  first.textBox().setFocus();  // as a validator does, knowing only the text box
  EXPECT_EQ(form.focusedControl(), &first);
  second.setFocus();
  EXPECT_EQ(form.focusedControl(), &second);
  EXPECT_FALSE(first.textBox().hasFocus());
}

TEST(Form, EscapeAndEnterPressTheirButtonsWhenUsable) {
  Form form("F");
  Control& ok = form.addControl(ControlKind::CommandButton, "OK", "OK");
  Control& cancel = form.addControl(ControlKind::CommandButton, "Cancel", "Cancel");
  std::vector<std::string> pressed;
  ok.setClickHandler([&] { pressed.push_back("OK"); });
  cancel.setClickHandler([&] { pressed.push_back("Cancel"); });
  EXPECT_FALSE(form.pressEscape());
  form.setDefaultButton(&ok);
  form.setCancelButton(&cancel);
  EXPECT_TRUE(form.pressEscape());
  EXPECT_TRUE(form.pressEnter());
  ok.setEnabled(false);
  EXPECT_FALSE(form.pressEnter());
  EXPECT_EQ(pressed, (std::vector<std::string>{"Cancel", "OK"}));
}

TEST(Form, LoadRunsOnceAndAFailedLoadLeavesTheFormUnloaded) {
  Form form("F");
  int loads = 0, unloads = 0;
  form.setLoadHandler([&] { ++loads; });
  form.setUnloadHandler([&] { ++unloads; });
  form.load();
  form.load();
  EXPECT_EQ(loads, 1);
  form.unload();
  EXPECT_EQ(unloads, 1);
  EXPECT_FALSE(form.isLoaded());

  Form failing("G");
  failing.setLoadHandler([] { throw std::runtime_error("no window"); });
  EXPECT_THROW(failing.load(), std::runtime_error);
  EXPECT_FALSE(failing.isLoaded());

  Form selfUnloading("H");
  selfUnloading.setLoadHandler([&] { selfUnloading.unload(); });
  selfUnloading.showModal();  // not shown: no toolkit is asked, nothing waits
  EXPECT_FALSE(selfUnloading.isLoaded());
}

}  // namespace
}  // namespace quorvex::ui
