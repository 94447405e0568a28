#include "macro/settings/NumberText.h"

#include <array>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <system_error>
#include <utility>

#include "macro/settings/MacroError.h"
#include "platform/system/AsciiCase.h"

namespace macro {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The accepted syntax (see the header); std::from_chars alone would also take "inf", "nan" and
// hexadecimal forms.
bool isNumberSyntax(std::string_view t) {
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < t.size() && isDigit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && isDigit(t[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t exponentDigits = 0;
    while (i < t.size() && isDigit(t[i])) ++i, ++exponentDigits;
    if (exponentDigits == 0) return false;
  }
  return i == t.size();
}

}  // namespace

namespace {
// The general format written at `at` (room for kMaxRoundedChars); returns the end.
char* writeGeneralNumber(char* at, double value) {
  if (value == 0.0) value = 0.0;  // negative zero prints as "0"
  // std::to_chars is specified to format as printf does in the C locale and never consults the
  // process locale. 15 significant digits, a sign, a point and "E-308" take 22 characters.
  const auto result = std::to_chars(at, at + kMaxRoundedChars, value, std::chars_format::general, 15);
  // Only ASCII letters come out ("e", "inf", "nan"): upper-cased without the locale.
  for (char* c = at; c != result.ptr; ++c)
    if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
  return result.ptr;
}
}  // namespace

void appendGeneralNumber(std::string& out, double value) {
  char buffer[kMaxRoundedChars];
  out.append(buffer, static_cast<std::size_t>(writeGeneralNumber(buffer, value) - buffer));
}

std::string generalNumber(double value) {
  std::string text;
  appendGeneralNumber(text, value);
  return text;
}

namespace {
// 10^n for the decimals peak lists use: exactly what std::pow gives for them (every power up to
// 10^22 is a double), without its cost per number.
constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

double powerOfTen(int decimals) {
  if (decimals >= 0 && decimals < static_cast<int>(std::size(kPowers))) return kPowers[decimals];
  return std::pow(10.0, decimals);
}

// The whole number nearest to value * 10^decimals, half to even, with the sign of the product
// (as nearbyint gives it in the default rounding mode); not finite when the product is not.
// Worked out without the rounding mode: below 2^52 the product's whole part and its fraction are
// exact, and a fraction of exactly one half goes to the even neighbour; from 2^52 on every double
// is whole.
constexpr double kAllWhole = 0x1p52;

// 1 when the magnitude truncated to a whole number with this fraction rounds away from zero, 0
// when it stays. Without a branch: which way a number rounds is a coin toss.
std::uint64_t roundingCarry(double fraction, std::uint64_t truncated) {
  return static_cast<std::uint64_t>(fraction > 0.5) | (static_cast<std::uint64_t>(fraction == 0.5) & truncated & 1);
}

double scaledHalfEven(double value, double scale) {
  const double scaled = value * scale;
  if (!(std::fabs(scaled) < kAllWhole)) return scaled;
  const auto whole = static_cast<std::int64_t>(scaled);  // toward zero
  const double fraction = std::fabs(scaled - static_cast<double>(whole));
  const std::int64_t away = scaled < 0 ? whole - 1 : whole + 1;
  const bool roundsAway = roundingCarry(fraction, static_cast<std::uint64_t>(whole)) != 0;
  return std::copysign(static_cast<double>(roundsAway ? away : whole), scaled);
}

// What rounded() writes when the digits of the rounded whole number do not serve.
char* writeRoundedGenerally(char* at, double value, int decimals) {
  return writeGeneralNumber(at, roundHalfEven(value, decimals));
}

// Writing whole / 10^decimals straight from the digits of `whole`. With at most 15 significant
// digits the decimal number whole / 10^decimals comes back unchanged from the nearest double at
// 15 significant digits (a double holds 15 decimal digits), so the general format writes exactly
// those digits: plainly, as long as the first of them is no further than four places behind the
// point, trailing zeros dropped.
constexpr int kMostDigitDecimals = 15;
constexpr std::uint64_t kUnits[] = {1,           10,           100,           1000,           10000,
                                    100000,      1000000,      10000000,      100000000,      1000000000,
                                    10000000000, 100000000000, 1000000000000, 10000000000000, 100000000000000,
                                    1000000000000000};
constexpr std::uint64_t kFifteenDigits = kUnits[15];

// "00", "01", ... "99".
constexpr auto kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

char* writePairBackward(char* end, std::uint64_t pair) {
  end -= 2;
  std::memcpy(end, &kDigitPairs[2 * pair], 2);
  return end;
}

// The digits of n written so that they end at `end`; returns their start.
char* writeDigitsBackward(char* end, std::uint64_t n) {
  while (n >= 100) {
    end = writePairBackward(end, n % 100);
    n /= 100;
  }
  if (n >= 10) return writePairBackward(end, n);
  *--end = static_cast<char>('0' + n);
  return end;
}

// Exactly Count digits of n (n < 10^Count, zeros in front) written so that they end at `end`.
template <int Count>
void writeFixedDigitsBackward(char* end, std::uint64_t n) {
  for (int i = 0; i + 1 < Count; i += 2) {
    end = writePairBackward(end, n % 100);
    n /= 100;
  }
  if constexpr (Count % 2 != 0) end[-1] = static_cast<char>('0' + n);
}

// The number of decimal digits of n, 1 for 0.
int digitCount(std::uint64_t n) {
  const std::uint64_t m = n | 1;  // as many digits as n, and one for 0
  const int log10Guess = (std::bit_width(m) * 1233) >> 12;  // 1233 / 4096 is just above log10(2)
  return log10Guess + (m >= kUnits[log10Guess] ? 1 : 0);
}

// The magnitude (below 10^15, not zero) over 10^Decimals written with its sign, the fraction's
// trailing zeros and a bare point dropped. Every division is by a constant.
template <int Decimals>
char* writeScaledWhole(char* at, std::uint64_t magnitude, bool negative) {
  constexpr std::uint64_t kUnit = kUnits[Decimals];
  if (negative) *at++ = '-';
  const std::uint64_t whole = magnitude / kUnit;
  char* const point = at + digitCount(whole);
  writeDigitsBackward(point, whole);
  if constexpr (Decimals == 0) {
    return point;
  } else {
    const std::uint64_t fraction = magnitude % kUnit;
    if (fraction == 0) return point;
    *point = '.';
    char* last = point + 1 + Decimals;
    writeFixedDigitsBackward<Decimals>(last, fraction);
    while (last[-1] == '0') --last;
    return last;
  }
}

using ScaledWholeWriter = char* (*)(char*, std::uint64_t, bool);

template <std::size_t... Decimals>
constexpr std::array<ScaledWholeWriter, sizeof...(Decimals)> scaledWholeWriters(std::index_sequence<Decimals...>) {
  return {&writeScaledWhole<static_cast<int>(Decimals)>...};
}

constexpr auto kScaledWholeWriters = scaledWholeWriters(std::make_index_sequence<kMostDigitDecimals + 1>());

// The general format's exponent form: the first digit more than four places behind the point.
bool writtenWithExponent(std::uint64_t magnitude, int decimals) {
  return decimals > 4 && magnitude < kUnits[decimals - 4];
}
}  // namespace

double roundHalfEven(double value, int decimals) {
  const double scale = powerOfTen(decimals);
  const double whole = scaledHalfEven(value, scale);
  if (!std::isfinite(whole)) return value;
  return whole / scale;
}

// scaledHalfEven on the magnitude, kept as an integer, where its digits give the text.
char* writeRounded(char* at, double value, int decimals) {
  if (decimals < 0 || decimals > kMostDigitDecimals) return writeRoundedGenerally(at, value, decimals);
  const double scaled = value * kPowers[decimals];
  const double size = std::fabs(scaled);
  if (!(size < kAllWhole)) return writeRoundedGenerally(at, value, decimals);
  const auto truncated = static_cast<std::uint64_t>(size);
  const std::uint64_t magnitude = truncated + roundingCarry(size - static_cast<double>(truncated), truncated);
  if (magnitude == 0) {
    *at = '0';
    return at + 1;
  }
  if (magnitude >= kFifteenDigits || writtenWithExponent(magnitude, decimals))
    return writeRoundedGenerally(at, value, decimals);
  return kScaledWholeWriters[static_cast<std::size_t>(decimals)](at, magnitude, scaled < 0);
}

void appendRounded(std::string& out, double value, int decimals) {
  char buffer[kMaxRoundedChars];
  out.append(buffer, static_cast<std::size_t>(writeRounded(buffer, value, decimals) - buffer));
}

std::string rounded(double value, int decimals) {
  std::string text;
  appendRounded(text, value, decimals);
  return text;
}

std::string integerText(std::int64_t value) { return std::to_string(value); }

std::string booleanText(bool value) { return value ? "True" : "False"; }

double parseDouble(std::string_view text) {
  const std::string_view t = trimmed(text);
  if (!isNumberSyntax(t)) throw typeMismatchError();
  std::string_view digits = t;
  if (digits.front() == '+') digits.remove_prefix(1);  // from_chars takes no plus sign
  double value = 0.0;
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    // Beyond the Double range is an overflow; a magnitude too small to hold is zero.
    // from_chars leaves the value untouched then, so tell the two apart by the exponent's sign.
    const auto e = digits.find_first_of("eE");
    const bool tiny = e != std::string_view::npos && e + 1 < digits.size() && digits[e + 1] == '-';
    if (!tiny) throw overflowError();
    return digits.front() == '-' ? -0.0 : 0.0;
  }
  if (result.ec != std::errc() || result.ptr != digits.data() + digits.size()) throw typeMismatchError();
  return value;
}

std::int16_t toInteger(double value) {
  if (std::isnan(value)) throw overflowError();
  const double whole = roundHalfEven(value, 0);
  if (whole < std::numeric_limits<std::int16_t>::min() || whole > std::numeric_limits<std::int16_t>::max())
    throw overflowError();
  return static_cast<std::int16_t>(whole);
}

std::int16_t toInteger(std::int32_t value) {
  if (value < std::numeric_limits<std::int16_t>::min() || value > std::numeric_limits<std::int16_t>::max())
    throw overflowError();
  return static_cast<std::int16_t>(value);
}

std::int16_t parseInteger(std::string_view text) { return toInteger(parseDouble(text)); }

bool parseBoolean(std::string_view text) {
  const std::string_view t = trimmed(text);
  if (quorvex::system::equalsIgnoringAsciiCase(t, "True")) return true;
  if (quorvex::system::equalsIgnoringAsciiCase(t, "False")) return false;
  return parseDouble(t) != 0.0;
}

}  // namespace macro
