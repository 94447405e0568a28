/*
 * Checks the number texts against tables of expected strings and against slower reference
 * computations. Random and edge values compare the digit-writing shortcut of writeRounded with
 * generalNumber(roundHalfEven()), and a separate test compares roundHalfEven with std::nearbyint,
 * so that the reference is itself checked. Table checks that must not depend on the locale are
 * plain functions handed to inBothLocales. The random engines have fixed seeds, so a failing value
 * comes back on the next run of the same build.
 */
#include "macro/settings/NumberText.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <functional>
#include <random>
#include <vector>

#include "macro/settings/MacroError.h"
#include "macro/settings/TestSupport.h"

namespace macro {
namespace {

using testing::inBothLocales;

void checkGeneralNumbers() {
  struct Case {
    const char* name;
    double value;
    const char* text;
  };
  // With 15 significant digits, %G turns to the exponent form when the decimal exponent is below
  // -4 or at least 15. That is why 999999999999999 (exponent 14) and 0.0001 (exponent -4) stay
  // plain while 1e15 and 0.00001 do not.
  const Case cases[] = {
      {"decimal", 12.5, "12.5"},
      {"whole", 400.0, "400"},
      {"fraction below one", 0.5, "0.5"},
      {"negative", -2.25, "-2.25"},
      {"zero", 0.0, "0"},
      {"negative zero", -0.0, "0"},
      {"fifteen significant digits", 445.2345678901234, "445.234567890123"},
      {"one third", 1.0 / 3.0, "0.333333333333333"},
      {"binary fraction shown short", 0.1, "0.1"},
      {"largest plain whole number", 999999999999999.0, "999999999999999"},
      {"exponent for large", 1e15, "1E+15"},
      {"exponent rounded", 123456789012345678.0, "1.23456789012346E+17"},
      {"exponent for small", 0.00001, "1E-05"},
      {"small but plain", 0.0001, "0.0001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(generalNumber(c.value), c.text);
  }
}

void checkRounded() {
  struct Case {
    const char* name;
    double value;
    int decimals;
    const char* text;
  };
  // 0.125 and 0.375 are exact in binary, so their products 12.5 and 37.5 are true ties and go to
  // the even 12 and 38. 1e306 times 10^4 overflows to infinity, in which case roundHalfEven
  // returns the value unrounded.
  const Case cases[] = {
      {"half to even down", 0.125, 2, "0.12"},
      {"half to even up", 0.375, 2, "0.38"},
      {"whole number", 12.0, 2, "12"},
      {"peak m/z kept", 445.25, 4, "445.25"},
      {"peak m/z rounded", 445.123456, 4, "445.1235"},
      {"half at zero places down", 2.5, 0, "2"},
      {"half at zero places up", 3.5, 0, "4"},
      {"minutes to three places", 12.3456789, 3, "12.346"},
      {"tiny negative becomes zero", -0.00001, 4, "0"},
      {"too large to scale stays", 1e306, 4, "1E+306"},
      {"intensity", 0.001, 4, "0.001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rounded(c.value, c.decimals), c.text);
  }
}

TEST(NumberText, GeneralNumberIsPercent15GInTheCLocale) { inBothLocales(checkGeneralNumbers); }

TEST(NumberText, RoundedRoundsHalfToEvenThenWritesAGeneralNumber) { inBothLocales(checkRounded); }

// rounded() writes most numbers from the digits of the rounded whole number; every one of them
// must read as the general number of the rounded double does.
TEST(NumberText, RoundedWritesTheGeneralNumberOfTheRoundedValue) {
  const auto reference = [](double value, int decimals) { return generalNumber(roundHalfEven(value, decimals)); };
  const double edges[] = {0.0, -0.0, 0.00005, 0.00015, -0.00005, 0.0001, 0.00049999, 0.9999, 0.99995, 1.0, 9.99995,
                          123.45675, 100000000000.5, 99999999999.99995, 99999999999.9999, 999999999999999.0,
                          1e15, 1e15 - 0.5, 4503599627370495.5, 1e21, 1e22, 1e23, 1e-300, -1e300, 445.123456};
  for (int decimals = 0; decimals <= 16; ++decimals)
    for (double value : edges) {
      SCOPED_TRACE(::testing::Message() << value << " to " << decimals << " places");
      EXPECT_EQ(rounded(value, decimals), reference(value, decimals));
      EXPECT_EQ(rounded(-value, decimals), reference(-value, decimals));
    }
  std::mt19937_64 random(20261230);
  // Drawing the exponent apart from the mantissa spreads the values over the decades from 1e-8 to
  // 1e17; one uniform range would yield almost nothing but large numbers.
  std::uniform_real_distribution<double> exponent(-8.0, 17.0);
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  std::uniform_int_distribution<int> places(0, 8);
  int mismatches = 0;
  for (int i = 0; i < 200000; ++i) {
    const double value = (i % 2 ? -1.0 : 1.0) * mantissa(random) * std::pow(10.0, std::floor(exponent(random)));
    const int decimals = i % 3 == 0 ? 4 : places(random);
    // The increment runs only on a difference, so the count covers them all while at most five are
    // printed.
    if (rounded(value, decimals) != reference(value, decimals) && ++mismatches <= 5)
      ADD_FAILURE() << std::hexfloat << value << " to " << decimals << " places: " << rounded(value, decimals)
                    << " against " << reference(value, decimals);
  }
  EXPECT_EQ(mismatches, 0);
}

// writeRounded into a buffer filled with a byte no number text holds, so that a character it
// leaves unwritten shows.
std::string writtenRounded(double value, int decimals) {
  char buffer[kMaxRoundedChars];
  std::memset(buffer, '#', sizeof buffer);
  // The text runs from the buffer's start to the returned end, so bytes behind that end stay out.
  // For 12.5 at 4 places writeScaledWhole first writes "12.5000" and then returns the end behind
  // "12.5".
  return {buffer, writeRounded(buffer, value, decimals)};
}

// The same at every number of places, on the numbers each place count is used for and on those
// that sit where the written form changes: halves of the last place, whole numbers, the 15-digit
// limit of the plain form and the exponent form of small values.
TEST(NumberText, WriteRoundedWritesTheGeneralNumberAtEveryPlaceCount) {
  const auto reference = [](double value, int decimals) { return generalNumber(roundHalfEven(value, decimals)); };
  std::mt19937_64 random(16);
  std::uniform_real_distribution<double> mz(100.0, 2000.0);
  std::uniform_real_distribution<double> exponent(-18.0, 16.0);
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  std::uniform_int_distribution<std::int64_t> lastPlaces(0, 999999999);
  std::uniform_int_distribution<int> nearLimit(-3, 3);
  int mismatches = 0;
  for (int decimals = 0; decimals <= 18; ++decimals) {
    const double unit = std::pow(10.0, -decimals);
    const auto check = [&](double value) {
      for (const double v : {value, -value})
        if (writtenRounded(v, decimals) != reference(v, decimals) && ++mismatches <= 5)
          ADD_FAILURE() << std::hexfloat << v << " to " << decimals << " places: " << writtenRounded(v, decimals)
                        << " against " << reference(v, decimals);
    };
    for (int i = 0; i < 5000; ++i) {
      check(mz(random));
      check(mantissa(random) * std::pow(10.0, std::floor(exponent(random))));
      // A draw of 12 at 4 places gives about 0.00125. The product may land just beside the half,
      // but writeRounded and roundHalfEven scale by the same power of ten and so must choose
      // alike.
      check((static_cast<double>(lastPlaces(random)) + 0.5) * unit);  // a half of the last place
      check(static_cast<double>(lastPlaces(random)) * unit);          // whole in the last place
      // 10^15 - 1 is the largest magnitude written from its digits. 10^15 itself goes through the
      // general format, which at no places gives "1E+15".
      check((1e15 + nearLimit(random)) * unit);                       // around 15 digits
      // From five places on this rounds to a number whose first digit is the fifth behind the
      // point: at five places the magnitude 1 is below 10, so writtenWithExponent holds and the
      // text is "1E-05".
      check((1e-5 + nearLimit(random) * 1e-20) * 1.0);                // where the exponent form starts
      check(std::pow(10.0, std::floor(exponent(random))) * (1 + nearLimit(random) * 1e-16));
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// The rounding of roundHalfEven is nearbyint's in the default mode, bit for bit (the sign of a
// zero too), whatever rounding mode the caller left set.
TEST(NumberText, RoundHalfEvenIsNearbyintToNearestInEveryRoundingMode) {
  // Indexed by the number of places without a range check, so the loop over decimals below must
  // not go past 4.
  constexpr double kScale[] = {1.0, 10.0, 100.0, 1000.0, 10000.0};
  const auto reference = [&](double value, int decimals) {
    const double scale = kScale[decimals];
    // The product and the final division stay in the caller's rounding mode, as they do in
    // roundHalfEven; only nearbyint, which follows the current mode, runs in FE_TONEAREST.
    // Switching the mode before the product could change its last bit and report differences that
    // are not rounding errors.
    const double scaled = value * scale;
    if (!std::isfinite(scaled)) return value;
    const int mode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double whole = std::nearbyint(scaled);
    std::fesetround(mode);
    return whole / scale;
  };
  std::vector<double> values = {0.0, -0.0, 0.5, -0.5, 1.5, -1.5, 2.5, -2.5, 0.49999999999999994, 0.125, -0.125,
                                0.375, 12.345, 0.00005, -0.00005, 0.00015, 4503599627370495.5, -4503599627370495.5,
                                4503599627370497.0, 9007199254740993.0, 1e300, -1e300, 5e-324};
  // Eighths are exact in binary, so many products are true ties: k = 2 is 0.25, which at one place
  // scales to 2.5, goes to 2 and returns 0.2.
  for (int k = -40; k <= 40; ++k) values.push_back(k / 8.0);
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> spread(-2000.0, 2000.0);
  for (int i = 0; i < 20000; ++i) values.push_back(spread(random));
  for (const int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    std::fesetround(mode);
    for (int decimals = 0; decimals <= 4; ++decimals)
      for (const double value : values) {
        const double got = roundHalfEven(value, decimals);
        const double want = reference(value, decimals);
        // Compared as bits because == takes -0.0 and 0.0 as equal, while -0.5 at no places must
        // give -0.0.
        if (std::bit_cast<std::uint64_t>(got) != std::bit_cast<std::uint64_t>(want)) {
          // FAIL returns from the test at once, so the mode is put back first; later tests in the
          // process would otherwise run in it.
          std::fesetround(FE_TONEAREST);
          FAIL() << "mode " << mode << ": " << std::hexfloat << value << " to " << decimals << " places gave " << got
                 << ", not " << want;
        }
      }
    EXPECT_EQ(std::fegetround(), mode) << "the caller's rounding mode is left as it was";
  }
  std::fesetround(FE_TONEAREST);
}

TEST(NumberText, IntegerAndBooleanTexts) {
  EXPECT_EQ(integerText(0), "0");
  EXPECT_EQ(integerText(-12), "-12");
  EXPECT_EQ(integerText(2147483648LL), "2147483648");
  EXPECT_EQ(booleanText(true), "True");
  EXPECT_EQ(booleanText(false), "False");
}

// Only a MacroError is caught and compared; an exception of another type leaves this helper and is
// not reported by it.
void expectError(const std::function<void()>& f, int number, const char* description) {
  try {
    f();
    ADD_FAILURE() << "no error";
  } catch (const MacroError& e) {
    EXPECT_EQ(e.number(), number);
    EXPECT_EQ(e.description(), description);
  }
}

void checkParseDouble() {
  struct Good {
    const char* text;
    double value;
  };
  const Good good[] = {{"0.1", 0.1}, {" 50 ", 50},   {"\t1.0", 1.0}, {"+5", 5},       {"-2.5", -2.5},
                       {"1e3", 1000}, {"1E-2", 0.01}, {".5", 0.5},    {"5.", 5},        {"445.23", 445.23},
                       {"1e-400", 0}, {"007", 7}};
  for (const Good& g : good) {
    SCOPED_TRACE(g.text);
    EXPECT_EQ(parseDouble(g.text), g.value);
  }
  // isNumberSyntax turns these down before from_chars runs: "0,1" and "5 5" leave characters over
  // after the first digit, "." and "+" hold no digit, and "1e" has none in its exponent.
  const char* mismatches[] = {"abc", "", " ", "0,1", "1,000", "1.2.3", "inf", "nan", "0x10", "1e", "--1", "5 5", ".", "+"};
  for (const char* text : mismatches) {
    SCOPED_TRACE(text);
    expectError([&] { parseDouble(text); }, kErrorTypeMismatch, "Type mismatch");
  }
  expectError([] { parseDouble("1e400"); }, kErrorOverflow, "Overflow");
  // The sign behind "e" tells overflow from zero, not the leading one: "-1e400" overflows, where
  // "1e-400" above gives 0.
  expectError([] { parseDouble("-1e400"); }, kErrorOverflow, "Overflow");
}

TEST(NumberText, ParseDoubleTakesPointTextsInAnyLocaleAndRefusesCommas) { inBothLocales(checkParseDouble); }

TEST(NumberText, ParseIntegerRoundsHalfToEvenWithinSixteenBits) {
  struct Case {
    const char* text;
    int value;
  };
  const Case cases[] = {{"2", 2}, {"2.5", 2}, {"3.5", 4}, {"-32768", -32768}, {"32767", 32767}, {" 10 ", 10}, {"1e2", 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseInteger(c.text), c.value);
  }
  expectError([] { parseInteger("32768"); }, kErrorOverflow, "Overflow");
  expectError([] { parseInteger("40000"); }, kErrorOverflow, "Overflow");
  expectError([] { parseInteger("-32769"); }, kErrorOverflow, "Overflow");
  // The tie goes to the even 32768, one past the limit, so the range check has to follow the
  // rounding.
  expectError([] { parseInteger("32767.5"); }, kErrorOverflow, "Overflow");
  expectError([] { parseInteger("abc"); }, kErrorTypeMismatch, "Type mismatch");
  EXPECT_EQ(toInteger(std::int32_t{-5}), -5);
  expectError([] { toInteger(std::int32_t{70000}); }, kErrorOverflow, "Overflow");
  expectError([] { toInteger(std::nan("")); }, kErrorOverflow, "Overflow");
}

TEST(NumberText, ParseBooleanTakesWordsAndNumbers) {
  struct Case {
    const char* text;
    bool value;
  };
  const Case cases[] = {{"True", true},  {"true", true}, {"FALSE", false}, {"False", false}, {"0", false},
                        {"2", true},     {"-1", true},   {"0.0", false},   {"1", true},       {" True ", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseBoolean(c.text), c.value);
  }
  // A text that is neither word goes on to parseDouble, whose type mismatch is the error seen
  // here; "Tru" shows that a prefix does not count.
  for (const char* text : {"yes", "", "Tru", "1,0"}) {
    SCOPED_TRACE(text);
    expectError([&] { parseBoolean(text); }, kErrorTypeMismatch, "Type mismatch");
  }
}

}  // namespace
}  // namespace macro
