#pragma once
// Numbers as text, both ways, independent of the process locale.
//
// Writing: numbers written into query files, titles and the debug log always use "." as the
// decimal point and no digit grouping, whatever the user's locale: the search server parses them,
// and a comma would make every query unreadable.
//
// Reading: the stored defaults, the values the options dialog stores and the host's scan titles
// all use ".". A text is a number when, after leading and trailing spaces and tabs are dropped,
// it is an optional sign, digits with at most one "." (at least one digit in all), and an
// optional exponent ("e" or "E", optional sign, digits). A decimal comma is never accepted: a
// text typed as "0,1" is a type mismatch, not 0.1 and not 1 with a thousands separator, so that
// no text is ever read as a different number than its writer meant; the options dialog refuses
// such a text when the user types it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace macro {

// The general number format: up to 15 significant digits, no trailing zeros, no decimal point for
// whole numbers, exponent form for very large or small magnitudes; exactly C's "%.15G" in the C
// locale ("12.5", "400", "0.5", "1E-05", "1.23456789012346E+20"). Negative zero is written "0".
std::string generalNumber(double value);
void appendGeneralNumber(std::string& out, double value);

// The value rounded to `decimals` places, half to even on value * 10^decimals (so with 2
// places 0.125 gives "0.12" and 0.375 gives "0.38"), written as a general number ("12" for 12.0).
std::string rounded(double value, int decimals);
void appendRounded(std::string& out, double value, int decimals);

// The most characters writeRounded writes.
inline constexpr std::size_t kMaxRoundedChars = 32;

// The text of rounded() written at `at`, which has room for kMaxRoundedChars; returns its end.
// Bytes behind the end, within that room, may have been overwritten. For writers of many numbers
// into a buffer of their own (peak lines).
char* writeRounded(char* at, double value, int decimals);

// The value rounded half to even to `decimals` places (the number rounded() writes).
double roundHalfEven(double value, int decimals);

// Decimal digits with a leading "-" when negative.
std::string integerText(std::int64_t value);

// "True" or "False", as Booleans are written into the log.
std::string booleanText(bool value);

// Text to Double by the rule above. Throws MacroError: type mismatch (13) for a text that is not
// a number, overflow (6) for a magnitude beyond the Double range.
double parseDouble(std::string_view text);

// A Double to a 16-bit Integer, rounding half to even. Throws overflow (6) outside -32768..32767
// (and for NaN).
std::int16_t toInteger(double value);

// A 32-bit count to a 16-bit Integer field. Throws overflow (6) outside -32768..32767.
std::int16_t toInteger(std::int32_t value);

// Text to Integer: parseDouble, then toInteger ("2.5" gives 2, "abc" type mismatch, "40000"
// overflow).
std::int16_t parseInteger(std::string_view text);

// Text to Boolean: "True" or "False" (any case), or a number: 0 is False, any other True.
// Throws type mismatch (13) otherwise.
bool parseBoolean(std::string_view text);

}  // namespace macro
