/*
 * Checks the progress bar's range rules and the change handlers of bar and label. Each test builds
 * its own objects, and the table of values gets a fresh bar per row, so no state passes from one
 * case to the next.
 */
#include "platform/ui/ProgressBar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "platform/system/testing/ThrownMessage.h"
#include "platform/ui/Label.h"

namespace quorvex::ui {
namespace {

using quorvex::testing::thrownMessage;

TEST(ProgressBar, StartsAtZeroOfZeroToHundred) {
  ProgressBar bar;
  EXPECT_EQ(bar.value(), 0);
  EXPECT_EQ(bar.minimum(), 0);
  EXPECT_EQ(bar.maximum(), 100);
}

TEST(ProgressBar, RefusesValuesItCannotShow) {
  struct Case {
    const char* name;
    double value;
    bool accepted;
  };
  const Case cases[] = {
      {"minimum", 0, true}, {"inside", 7.5, true}, {"maximum", 20, true},
      {"below", -1, false}, {"above", 20.5, false}, {"NaN", std::nan(""), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgressBar bar;
    bar.setMaximum(20);
    // Starts at 3, a value no row uses, so a refused value that was stored anyway would show.
    bar.setValue(3);
    if (c.accepted) {
      bar.setValue(c.value);
      EXPECT_EQ(bar.value(), c.value);
    } else {
      const std::string thrown = thrownMessage<std::invalid_argument>([&] { bar.setValue(c.value); });
      EXPECT_EQ(thrown, "Invalid property value");
      EXPECT_EQ(bar.value(), 3);
    }
  }
}

TEST(ProgressBar, MovingABoundPullsTheValueInAndCrossedBoundsAreRefused) {
  ProgressBar bar;
  bar.setValue(80);
  bar.setMaximum(50);
  EXPECT_EQ(bar.value(), 50);
  bar.setMinimum(10);
  bar.setValue(10);
  // The value stands on the old minimum here, so raising that bound must lift it from 10 to 30.
  bar.setMinimum(30);
  EXPECT_EQ(bar.value(), 30);
  EXPECT_THROW(bar.setMaximum(29), std::invalid_argument);
  EXPECT_THROW(bar.setMinimum(51), std::invalid_argument);
  EXPECT_THROW(bar.setMinimum(std::nan("")), std::invalid_argument);
  // The three refused calls must leave both bounds as they were.
  EXPECT_EQ(bar.minimum(), 30);
  EXPECT_EQ(bar.maximum(), 50);
  bar.setMaximum(30);  // an empty range is allowed
  EXPECT_EQ(bar.value(), 30);
}

TEST(ProgressBar, ChangeHandlerSeesEveryChange) {
  ProgressBar bar;
  std::vector<double> seen;
  // Packs both numbers into one: value 2 with maximum 3 gives 3002.
  bar.setChangeHandler([&](const ProgressBar& b) { seen.push_back(b.value() + 1000 * b.maximum()); });
  bar.setMaximum(3);
  bar.setValue(2);
  EXPECT_THROW(bar.setValue(4), std::invalid_argument);
  // The refused value must not reach the handler, so there are two entries, not three.
  EXPECT_EQ(seen, (std::vector<double>{3000, 3002}));
}

TEST(Label, CaptionAndChangeHandler) {
  Label label;
  EXPECT_EQ(label.caption(), "");
  std::vector<std::string> seen;
  label.setChangeHandler([&](const Label& l) { seen.push_back(l.caption()); });
  label.setCaption("BSA digest");
  label.setCaption("");
  EXPECT_EQ(seen, (std::vector<std::string>{"BSA digest", ""}));
  EXPECT_EQ(Label("x").caption(), "x");
}

}  // namespace
}  // namespace quorvex::ui
