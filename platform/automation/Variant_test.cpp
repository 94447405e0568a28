/*
 * Exercises conversion, copying and array bounds by calling the automation functions directly and
 * checking their results. Conversions run from one table, each row naming itself in a failure. The
 * locale test changes process-wide state, so it puts the old setting back at its end.
 */
#include "platform/automation/Variant.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

using namespace com;

TEST(Variant, ChangesTypeBetweenNumbersAndText) {
  struct Case {
    const char* name;
    Variant from;
    VARTYPE to;
    HRESULT hr;
    double expected;
  };
  // Rows that expect a failure carry 0 as a filler, which the loop does not compare. 2.5 becomes 2
  // because a half goes to the even neighbour, 40000 exceeds the 32767 a short can hold, and a
  // true boolean is -1, not 1.
  const Case cases[] = {
      {"text to double", Variant::text("0.5"), VT_R8, S_OK, 0.5},
      {"text with spaces", Variant::text(" 12 "), VT_I4, S_OK, 12},
      {"exponent", Variant::text("1e-3"), VT_R8, S_OK, 1e-3},
      {"round half to even", Variant::r8(2.5), VT_I4, S_OK, 2},
      {"negative to short", Variant::r8(-4), VT_I2, S_OK, -4},
      {"short overflow", Variant::i4(40000), VT_I2, DISP_E_OVERFLOW, 0},
      {"garbage text", Variant::text("abc"), VT_R8, DISP_E_TYPEMISMATCH, 0},
      {"bool from number", Variant::i4(5), VT_BOOL, S_OK, -1},
      {"NaN to integer", Variant::r8(std::nan("")), VT_I4, DISP_E_OVERFLOW, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Variant out;
    ASSERT_EQ(VariantChangeType(&out, &c.from, c.to), c.hr);
    if (c.hr != S_OK) continue;
    ASSERT_EQ(out.vt, c.to);
    double got = c.to == VT_R8 ? out.dblVal : c.to == VT_I4 ? out.lVal : c.to == VT_I2 ? out.iVal : static_cast<double>(out.boolVal);
    EXPECT_EQ(got, c.expected);
  }
}

TEST(Variant, NumberTextIgnoresTheLocale) {
  // A decimal comma locale must not change how "0.5" is read.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale call may overwrite the string returned here.
  std::string saved = old ? old : "C";
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 locale not installed";
  Variant out;
  Variant in = Variant::text("0.5");
  EXPECT_EQ(VariantChangeType(&out, &in, VT_R8), S_OK);
  EXPECT_EQ(out.dblVal, 0.5);
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(Variant, CopyIsDeepAndClearReleases) {
  Variant a = Variant::text("hello");
  Variant b = a;
  // Different pointers show that the copy has a string of its own.
  EXPECT_NE(a.bstrVal, b.bstrVal);
  EXPECT_EQ(utf8FromBstr(b.bstrVal), "hello");
  VariantClear(&b);
  EXPECT_EQ(b.vt, VT_EMPTY);
}

TEST(SafeArray, BoundsFollowTheLowerBound) {
  SAFEARRAY* a = SafeArrayCreateVector(VT_BOOL, 0, 0);
  // Upper bound is lower bound plus count minus one: 0 + 0 - 1 = -1 when empty, 3 + 4 - 1 = 6
  // below.
  EXPECT_EQ(SafeArrayUBound(a), -1);
  SafeArrayDestroy(a);
  a = SafeArrayCreateVector(VT_BOOL, 3, 4);
  EXPECT_EQ(SafeArrayUBound(a), 6);
  // The data pointer counts from zero whatever the lower bound, so [1] is the element with index
  // 4.
  SafeArrayData<VARIANT_BOOL>(a)[1] = VARIANT_TRUE;
  SAFEARRAY* copy = SafeArrayCopy(a);
  EXPECT_EQ(SafeArrayData<VARIANT_BOOL>(copy)[1], VARIANT_TRUE);
  SafeArrayDestroy(copy);
  SafeArrayDestroy(a);
}
