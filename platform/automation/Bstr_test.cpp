#include "platform/automation/Bstr.h"

#include <gtest/gtest.h>

using namespace com;

TEST(Bstr, ByteLengthIsTheTruthForBinaryContent) {
  const std::string bytes("\x01\x00\xff\x00\x7f", 5);  // odd length, embedded zeros
  Bstr b = Bstr::fromBytes(bytes);
  EXPECT_EQ(SysStringByteLen(b.get()), 5u);
  EXPECT_EQ(SysStringLen(b.get()), 2u);
  EXPECT_EQ(b.bytes(), bytes);
  Bstr copy = b;
  EXPECT_EQ(copy.bytes(), bytes);
  EXPECT_NE(copy.get(), b.get());
}

TEST(Bstr, Utf8RoundTripsThroughUtf16) {
  const std::string text = "Probe \xC3\xA9\xE2\x82\xAC \xF0\x9F\x94\xAC";  // é € and a surrogate pair
  Bstr b(text);
  EXPECT_EQ(b.utf8(), text);
  EXPECT_EQ(SysStringLen(b.get()), 11u);  // the last character takes two units
  EXPECT_EQ(b.get()[SysStringLen(b.get())], u'\0');
}

TEST(Bstr, NullBehavesAsEmpty) {
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  EXPECT_EQ(utf8FromBstr(nullptr), "");
  EXPECT_TRUE(bytesOf(nullptr).empty());
  SysFreeString(nullptr);
}
