/*
 * Supplies the allowed range for a setting and tests typed text against it. A caller that knows
 * only the stored name gets its range from ruleForSetting, then passes it to check, whose empty
 * result means the text passed. Nothing here keeps state.
 */
#include "macro/settings/OptionsRules.h"

#include <strings.h>

#include "macro/settings/MNumberUtils.h"

namespace macro::OptionsRules {

// The unit moves both bounds: 0.5 passes in amu but fails in ppm, and 500 does the reverse.
NumberRange mergeDistance(bool inPPM) { return inPPM ? NumberRange{10, 10000, false} : NumberRange{0.01, 10, false}; }

NumberRange threshold(bool inPercent) { return inPercent ? NumberRange{0, 95, false} : NumberRange{0, 1e15, false}; }

// Only the message matters to the caller, so the parsed value is dropped. The bounds of an integer
// rule are cast to 16 bits and must fit there.
std::string check(const std::string& text, const NumberRange& rule) {
  if (rule.integer) {
    const auto min = static_cast<std::int16_t>(rule.min), max = static_cast<std::int16_t>(rule.max);
    std::int16_t value = 0;
    return MNumberUtils::IsIntegerInRange(text, min, max, value) ? "" : MNumberUtils::integerRangeMessage(min, max);
  }
  double value = 0;
  return MNumberUtils::IsNumberInRange(text, rule.min, rule.max, value)
             ? ""
             : MNumberUtils::numberRangeMessage(rule.min, rule.max);
}

std::optional<NumberRange> ruleForSetting(std::string_view valueName, bool inPPMOrPercent) {
  // The copy supplies the terminating null that strcasecmp needs and a string_view does not
  // promise.
  const std::string name(valueName);
  auto is = [&name](const char* candidate) { return ::strcasecmp(name.c_str(), candidate) == 0; };
  if (is("DDESurveyHtPerc")) return kSurveyHeightPercent;
  if (is("DDESurveyMergeDist") || is("MSMSCentroidMergeDist")) return mergeDistance(inPPMOrPercent);
  if (is("MSMSAveNeedXPeaks")) return kNeedXPeaks;
  if (is("MSMSAvePrecursorTol")) return kPrecursorTolerance;
  if (is("MSMSAveMaxCycBetween")) return kMaxCyclesBetween;
  if (is("MSMSAveMinCyclesPerGroup")) return kMinCyclesPerGroup;
  if (is("MSMSThreshold")) return threshold(inPPMOrPercent);
  if (is("MSMSCentroidHtPerc")) return kMSMSHeightPercent;
  return std::nullopt;
}

}  // namespace macro::OptionsRules
