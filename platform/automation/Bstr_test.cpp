/*
 * Checks the BSTR functions and their owner class for binary content, text conversion and null.
 */
#include "platform/automation/Bstr.h"

#include <gtest/gtest.h>

using namespace com;

TEST(Bstr, ByteLengthIsTheTruthForBinaryContent) {
  // The explicit length keeps the zeros, at which a plain literal would end. Five bytes count as
  // two characters, but all five must survive.
  const std::string bytes("\x01\x00\xff\x00\x7f", 5);  // odd length, embedded zeros
  Bstr b = Bstr::fromBytes(bytes);
  EXPECT_EQ(SysStringByteLen(b.get()), 5u);
  EXPECT_EQ(SysStringLen(b.get()), 2u);
  EXPECT_EQ(b.bytes(), bytes);
  Bstr copy = b;
  EXPECT_EQ(copy.bytes(), bytes);
  // A copy has its own buffer, so both owners can free theirs.
  EXPECT_NE(copy.get(), b.get());
}

TEST(Bstr, Utf8RoundTripsThroughUtf16) {
  struct Case {
    std::string text;
    std::u16string units;
  };
  for (const Case& c : {
           // é, € and a character that takes a surrogate pair
           Case{"Probe \xC3\xA9\xE2\x82\xAC \xF0\x9F\x94\xAC", u"Probe \u00E9\u20AC \U0001F52C"},
           Case{"+ TOF MS^2 (512.2735) 1.234 min", u"+ TOF MS^2 (512.2735) 1.234 min"},  // ASCII only
           Case{"", u""},
       }) {
    SCOPED_TRACE(c.text);
    Bstr b(c.text);
    // The first text is 16 bytes of UTF-8 but 11 units, the last character taking two.
    ASSERT_EQ(SysStringLen(b.get()), c.units.size());
    EXPECT_EQ(std::u16string(b.get(), SysStringLen(b.get())), c.units);
    EXPECT_EQ(b.get()[SysStringLen(b.get())], u'\0');
    EXPECT_EQ(b.utf8(), c.text);
  }
}

TEST(Bstr, NullBehavesAsEmpty) {
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  EXPECT_EQ(utf8FromBstr(nullptr), "");
  EXPECT_TRUE(bytesOf(nullptr).empty());
  SysFreeString(nullptr);
}
