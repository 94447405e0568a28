/*
 * Checks the text box on its own, without a form or toolkit: its starting state, the focus flag,
 * and how the selection follows the text.
 */
#include "platform/ui/TextBox.h"

#include <gtest/gtest.h>

namespace quorvex::ui {
namespace {

TEST(TextBox, StartsEmptyWithoutFocus) {
  TextBox box;
  EXPECT_EQ(box.text(), "");
  EXPECT_FALSE(box.hasFocus());
  EXPECT_EQ(box.selectionStart(), 0u);
  EXPECT_EQ(box.selectionLength(), 0u);
}

TEST(TextBox, FocusIsRecordedAndCleared) {
  TextBox box("12");
  box.setFocus();
  EXPECT_TRUE(box.hasFocus());
  box.clearFocus();
  EXPECT_FALSE(box.hasFocus());
}

TEST(TextBox, SelectionIsClampedToTheText) {
  struct Case {
    const char* name;
    std::size_t start, length, wantStart, wantLength;
  };
  // The text "12.5x" has 5 bytes. Start 3 with length 10 keeps the 2 bytes that are left; start 9
  // moves to 5, where nothing is left to select.
  const Case cases[] = {
      {"inside", 1, 2, 1, 2},
      {"all of a shorter text", 0, 1000, 0, 5},
      {"length past the end", 3, 10, 3, 2},
      {"start past the end", 9, 4, 5, 0},
      {"empty selection", 2, 0, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextBox box("12.5x");
    box.select(c.start, c.length);
    EXPECT_EQ(box.selectionStart(), c.wantStart);
    EXPECT_EQ(box.selectionLength(), c.wantLength);
  }
}

TEST(TextBox, SelectedTextAndReplacingTheTextCollapsesTheSelection) {
  TextBox box("abc def");
  box.select(4, 3);
  EXPECT_EQ(box.selectedText(), "def");
  // The old selection, 4 to 7, would lie outside the new two-byte text, so it must be gone.
  box.setText("xy");
  EXPECT_EQ(box.text(), "xy");
  EXPECT_EQ(box.selectionStart(), 0u);
  EXPECT_EQ(box.selectionLength(), 0u);
}

}  // namespace
}  // namespace quorvex::ui
