#pragma once
// The number rules of the options dialog, in one place for every caller: the dialog, and the
// command line that sets a value without it. Each rule is a range (both bounds allowed) and
// whether the text must be a whole number; the text itself is stored as typed once it passes.
#include <optional>
#include <string>
#include <string_view>

namespace macro::OptionsRules {

struct NumberRange {
  double min = 0;
  double max = 0;
  bool integer = false;
};

inline constexpr NumberRange kSurveyHeightPercent{5, 95, false};
inline constexpr NumberRange kNeedXPeaks{1, 100, true};
inline constexpr NumberRange kPrecursorTolerance{0, 10, false};
inline constexpr NumberRange kMaxCyclesBetween{0, 1000, false};
inline constexpr NumberRange kMinCyclesPerGroup{1, 100, true};
inline constexpr NumberRange kMSMSHeightPercent{5, 95, false};

// A merge distance: 0.01 to 10 in amu, 10 to 10000 in ppm.
NumberRange mergeDistance(bool inPPM);
// The MS/MS threshold: 0 to 95 as a percentage of the maximum, 0 to 1e15 as an intensity.
NumberRange threshold(bool inPercent);

// "" when the text passes the rule, else the message the dialog shows ("This field must be a
// number between 0.01 and 10.").
std::string check(const std::string& text, const NumberRange& rule);

// The rule of a stored value (its name in the macro's key, any case), for values the dialog
// validates; `inPPMOrPercent` is the unit of the merge distances and the threshold's mode.
// Nothing for a value without a number rule.
std::optional<NumberRange> ruleForSetting(std::string_view valueName, bool inPPMOrPercent);

}  // namespace macro::OptionsRules
