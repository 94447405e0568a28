#include "Base64.h"

#include <gtest/gtest.h>

namespace lumeris::detail {
namespace {

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Base64, KnownVectorsRoundTrip) {
  struct Case {
    const char* plain;
    const char* encoded;
  };
  const Case cases[] = {{"", ""}, {"M", "TQ=="}, {"Ma", "TWE="}, {"Man", "TWFu"}, {"hello world", "aGVsbG8gd29ybGQ="}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plain);
    const auto plain = bytes(c.plain);
    EXPECT_EQ(encodeBase64(plain.data(), plain.size()), c.encoded);
    std::vector<std::uint8_t> out;
    const auto r = decodeBase64(c.encoded, out);
    EXPECT_EQ(r.problem, "");
    EXPECT_EQ(out, plain);
    EXPECT_EQ(base64DecodedSize(c.encoded), plain.size());
  }
}

TEST(Base64, AllByteValuesRoundTripThroughTheFastPath) {
  std::vector<std::uint8_t> all;
  for (int r = 0; r < 5; ++r) {
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i * 7 + r));
  }
  for (std::size_t n : {all.size(), all.size() - 1, all.size() - 2}) {
    const std::string text = encodeBase64(all.data(), n);
    std::vector<std::uint8_t> out;
    EXPECT_EQ(decodeBase64(text, out).problem, "");
    EXPECT_EQ(out, std::vector<std::uint8_t>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n)));
  }
}

TEST(Base64, SkipsWhitespaceAndCountsOnlyCharacters) {
  std::vector<std::uint8_t> out;
  const auto r = decodeBase64(" aGVs\nbG8g\r\n d29y bGQ= \n", out);
  EXPECT_EQ(r.problem, "");
  EXPECT_EQ(r.characters, 16u);
  EXPECT_EQ(out, bytes("hello world"));
}

TEST(Base64, ReportsBrokenText) {
  struct Case {
    const char* name;
    const char* text;
    const char* problem;
  };
  const Case cases[] = {
      {"bad character", "aGV*bG8=", "invalid base64 character at position 3"},
      {"text after padding", "TQ==TQ==", "base64 text continues after its '=' padding at position 4"},
      {"lone character", "TWFuT", "base64 text ends in the middle of a group (5 characters)"},
      {"too much padding", "TQ===", "base64 text ends in the middle of a group"},
      {"padding alone", "====", "base64 text ends in the middle of a group"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> out;
    const auto r = decodeBase64(c.text, out);
    EXPECT_NE(r.problem.find(c.problem), std::string::npos) << r.problem;
  }
  EXPECT_FALSE(base64DecodedSize("TWFuT").has_value());
  EXPECT_FALSE(base64DecodedSize("a*").has_value());
}

}  // namespace
}  // namespace lumeris::detail
