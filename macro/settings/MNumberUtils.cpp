/*
 * Checks numbers typed into text boxes against a range. The two Is functions convert and compare
 * without touching a box. The two Get functions call them on a box's text and, on refusal, hand
 * the matching range message to refuse, which marks the box and throws.
 */
#include "macro/settings/MNumberUtils.h"

#include <cmath>

#include "macro/settings/MacroError.h"
#include "macro/settings/NumberText.h"

namespace macro::MNumberUtils {
namespace {

// A text box's text is selected from the start over this many characters (all of any text a
// number field holds).
constexpr std::size_t kSelectAllLength = 1000;

// Focus and selection come before the throw, so the faulty text is ready to be overtyped once the
// caller has handled the error. Since this never returns, the Get functions return only accepted
// values.
[[noreturn]] void refuse(quorvex::ui::TextBox& box, const std::string& message) {
  box.setFocus();
  box.select(0, kSelectAllLength);
  throw MacroError(kErrorMacro, message);
}

}  // namespace

std::string integerRangeMessage(std::int16_t min, std::int16_t max) {
  return "This field must be an integer between " + integerText(min) + " and " + integerText(max) + ".";
}

std::string numberRangeMessage(double min, double max) {
  return "This field must be a number between " + generalNumber(min) + " and " + generalNumber(max) + ".";
}

// Traced with range 1 to 10: "2.5" rounds to 2, which is 0.5 away from the number typed, so the
// answer is false while value holds 2. "12" converts exactly but fails the range test. When a
// conversion throws, value keeps what the caller put in it.
bool IsIntegerInRange(const std::string& text, std::int16_t min, std::int16_t max, std::int16_t& value) {
  double number = 0.0;
  try {
    number = parseDouble(text);
    value = toInteger(number);
  } catch (const MacroError&) {
    return false;
  }
  // Not a whole number: the rounding moved it.
  if (std::fabs(static_cast<double>(value) - number) > 1e-16) return false;
  return min <= value && value <= max;
}

std::int16_t GetIntegerFromTextBox(quorvex::ui::TextBox& box, std::int16_t min, std::int16_t max) {
  std::int16_t value = 0;
  if (!IsIntegerInRange(box.text(), min, max, value))
    refuse(box, integerRangeMessage(min, max));
  return value;
}

bool IsNumberInRange(const std::string& text, double min, double max, double& value) {
  try {
    value = parseDouble(text);
  } catch (const MacroError&) {
    return false;
  }
  // Both bounds are accepted. A NaN fails the first comparison and is refused.
  return value >= min && !(value > max);
}

double GetNumberFromTextBox(quorvex::ui::TextBox& box, double min, double max) {
  double value = 0.0;
  if (!IsNumberInRange(box.text(), min, max, value))
    refuse(box, numberRangeMessage(min, max));
  return value;
}

}  // namespace macro::MNumberUtils
