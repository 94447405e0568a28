#pragma once
// Validation of the numbers typed into the dialogs' text boxes (number rule: NumberText.h).
#include <cstdint>
#include <string>

#include "platform/ui/TextBox.h"

namespace macro::MNumberUtils {

// The messages of the two checks: "This field must be an integer between <min> and <max>." and
// "This field must be a number between <min> and <max>." (bounds in the general number format).
std::string integerRangeMessage(std::int16_t min, std::int16_t max);
std::string numberRangeMessage(double min, double max);

// True when the text is a whole number within min..max (both included). `value` receives the
// text converted to an Integer (rounded half to even) whenever that conversion succeeds, even
// when the result is False because the text was not whole or lay outside the range. False for a
// text that is not a number or lies beyond the Integer range.
bool IsIntegerInRange(const std::string& text, std::int16_t min, std::int16_t max, std::int16_t& value);

// The box's value when IsIntegerInRange accepts its text. Otherwise gives the box the focus,
// selects its text (start 0, length 1000) and throws MacroError 1
// "This field must be an integer between <min> and <max>.".
std::int16_t GetIntegerFromTextBox(quorvex::ui::TextBox& box, std::int16_t min, std::int16_t max);

// True when the text is a number with min <= value <= max. `value` receives the number whenever
// the text is one.
bool IsNumberInRange(const std::string& text, double min, double max, double& value);

// The messages of a refused text: "This field must be an integer between <min> and <max>." and
// "This field must be a number between <min> and <max>." (bounds in the general number format).
std::string integerRangeMessage(std::int16_t min, std::int16_t max);
std::string numberRangeMessage(double min, double max);

// Like GetIntegerFromTextBox, with "This field must be a number between <min> and <max>." (the
// bounds in the general number format).
double GetNumberFromTextBox(quorvex::ui::TextBox& box, double min, double max);

}  // namespace macro::MNumberUtils
