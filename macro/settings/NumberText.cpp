#include "macro/settings/NumberText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <system_error>

#include "macro/settings/MacroError.h"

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

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

void appendGeneralNumber(std::string& out, double value) {
  if (value == 0.0) value = 0.0;  // negative zero prints as "0"
  // std::to_chars is specified to format as printf does in the C locale and never consults the
  // process locale.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  // Only ASCII letters come out ("e", "inf", "nan"): upper-cased without the locale.
  for (char* c = buffer; c != result.ptr; ++c)
    if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
  out.append(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

std::string generalNumber(double value) {
  std::string text;
  appendGeneralNumber(text, value);
  return text;
}

namespace {
// 10^n for the decimals peak lists use: exactly what std::pow gives for them (every power up to
// 10^22 is a double), without its cost per number.
double powerOfTen(int decimals) {
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (decimals >= 0 && decimals < static_cast<int>(std::size(kPowers))) return kPowers[decimals];
  return std::pow(10.0, decimals);
}
}  // namespace

namespace {
// The whole number nearest to value * 10^decimals, half to even, with the sign of the product
// (as nearbyint gives it in the default rounding mode); not finite when the product is not.
// Worked out without the rounding mode: below 2^52 the product's whole part and its fraction are
// exact, and a fraction of exactly one half goes to the even neighbour; from 2^52 on every double
// is whole.
double scaledHalfEven(double value, double scale) {
  const double scaled = value * scale;
  constexpr double kAllWhole = 0x1p52;
  if (!(std::fabs(scaled) < kAllWhole)) return scaled;
  const auto whole = static_cast<std::int64_t>(scaled);  // toward zero
  const double fraction = std::fabs(scaled - static_cast<double>(whole));
  const std::int64_t away = scaled < 0 ? whole - 1 : whole + 1;
  const bool up = fraction > 0.5 || (fraction == 0.5 && (whole & 1) != 0);
  return std::copysign(static_cast<double>(up ? away : whole), scaled);
}

// Appends whole / 10^decimals as the general format writes it, straight from the digits of
// `whole`, when that is what the format gives; false (nothing appended) otherwise. With at most
// 15 significant digits the decimal number whole / 10^decimals comes back unchanged from the
// nearest double at 15 significant digits (a double holds 15 decimal digits), so the format
// writes exactly those digits: plainly, as long as the first of them is no further than four
// places behind the point, trailing zeros dropped.
bool appendScaledWhole(std::string& out, double whole, int decimals) {
  static constexpr std::uint64_t kUnits[] = {1,           10,           100,           1000,           10000,
                                             100000,      1000000,      10000000,      100000000,      1000000000,
                                             10000000000, 100000000000, 1000000000000, 10000000000000, 100000000000000,
                                             1000000000000000};
  constexpr double kFifteenDigits = 1e15;
  if (decimals < 0 || decimals > 15 || !(std::fabs(whole) < kFifteenDigits)) return false;
  const auto magnitude = static_cast<std::uint64_t>(std::fabs(whole));
  if (magnitude == 0) {
    out += '0';
    return true;
  }
  // The format's exponent form: the first digit more than four places behind the point.
  if (decimals > 4 && magnitude < kUnits[decimals - 4]) return false;
  const std::uint64_t unit = kUnits[decimals];
  std::uint64_t fraction = magnitude % unit;
  char text[40];
  char* const end = text + sizeof text;
  char* t = text;
  if (whole < 0) *t++ = '-';
  t = std::to_chars(t, end, magnitude / unit).ptr;
  if (fraction != 0) {
    int places = decimals;  // the fraction's digits once its trailing zeros are dropped
    while (fraction % 10 == 0) fraction /= 10, --places;
    *t++ = '.';
    char* const digits = t;
    const auto written = static_cast<int>(std::to_chars(digits, end, fraction).ptr - digits);
    if (written < places) {  // the zeros right behind the point
      std::memmove(digits + (places - written), digits, static_cast<std::size_t>(written));
      std::memset(digits, '0', static_cast<std::size_t>(places - written));
    }
    t = digits + places;
  }
  out.append(text, static_cast<std::size_t>(t - text));
  return true;
}
}  // namespace

double roundHalfEven(double value, int decimals) {
  const double scale = powerOfTen(decimals);
  const double whole = scaledHalfEven(value, scale);
  if (!std::isfinite(whole)) return value;
  return whole / scale;
}

void appendRounded(std::string& out, double value, int decimals) {
  const double scale = powerOfTen(decimals);
  const double whole = scaledHalfEven(value, scale);
  if (!std::isfinite(whole)) return appendGeneralNumber(out, value);
  if (appendScaledWhole(out, whole, decimals)) return;
  appendGeneralNumber(out, whole / scale);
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
  if (equalsIgnoreCase(t, "True")) return true;
  if (equalsIgnoreCase(t, "False")) return false;
  return parseDouble(t) != 0.0;
}

}  // namespace macro
