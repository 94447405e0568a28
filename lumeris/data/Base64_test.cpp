/*
 * Checks the Base64 encoder and decoders against fixed vectors, against each other and against a
 * plain reference decoder. The early tests pin known texts, whitespace, padding and the wording of
 * errors. The last one feeds thousands of generated texts, many of them damaged, to the reference
 * and to both decoding entry points, and compares verdicts and, where decoding succeeds, bytes. It
 * also watches the memory past the promised capacity, since the block decoders store more bytes
 * than they decode.
 */
#include "Base64.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace lumeris::detail {
namespace {

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

// The plain lengths 0, 1, 2, 3 and 11 cover each remainder modulo 3, hence each padding form:
// "hello world" is three whole groups and two bytes over, which gives 16 characters ending in a
// single '='.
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

// Multiplying by the odd number 7 modulo 256 visits every byte value once per round, and r shifts
// the sequence between rounds. The three sizes 1280, 1279 and 1278 leave remainders 2, 1 and 0
// modulo 3, so the long run ends with one '=', two '=' and none.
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
  // The '=' counts as a character, so the four groups give 16 although they decode to 11 bytes.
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
    // A substring search lets a case leave out the character count, as the last two do.
    EXPECT_NE(r.problem.find(c.problem), std::string::npos) << r.problem;
  }
  // Five characters leave one over after a whole group, and its 6 bits cannot make a byte.
  EXPECT_FALSE(base64DecodedSize("TWFuT").has_value());
  EXPECT_FALSE(base64DecodedSize("a*").has_value());
}

// The decoder's contract spelled out one character at a time, without any fast path.
struct Reference {
  std::vector<std::uint8_t> out;
  std::size_t characters = 0;
  std::string problem;
};

// Must stay independent of the decoder's tables and block paths, or a shared mistake would go
// unnoticed. The problem texts have to match the decoder's word for word, because the random test
// compares them for equality.
Reference referenceDecode(std::string_view text) {
  static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  Reference r;
  std::uint32_t quad = 0;
  int have = 0;
  std::size_t i = 0;
  for (; i < text.size() && text[i] != '='; ++i) {
    if (isSpace(text[i])) continue;
    // The index in the alphabet is itself the 6-bit value.
    const auto v = kAlphabet.find(text[i]);
    if (v == std::string::npos) {
      r.problem = "invalid base64 character at position " + std::to_string(i);
      return r;
    }
    quad = (quad << 6) | static_cast<std::uint32_t>(v);
    ++r.characters;
    if (++have == 4) {
      r.out.insert(r.out.end(), {std::uint8_t(quad >> 16), std::uint8_t(quad >> 8), std::uint8_t(quad)});
      quad = 0;
      have = 0;
    }
  }
  int pads = 0;
  for (; i < text.size(); ++i) {
    if (text[i] == '=') {
      ++pads;
      ++r.characters;
    } else if (!isSpace(text[i])) {
      r.problem = "base64 text continues after its '=' padding at position " + std::to_string(i);
      return r;
    }
  }
  // With 2 or 3 characters left over, padding may be absent, but if present it must fill the group
  // to four: "TQ" and "TQ==" pass, "TQ=" does not.
  if (have == 1 || (have == 0 && pads > 0) || (have > 0 && pads > 0 && have + pads != 4) || pads > 2) {
    r.problem = "base64 text ends in the middle of a group (" + std::to_string(r.characters) + " characters)";
    return r;
  }
  // Two characters hold 12 bits, of which the low 4 are filler: "TQ" gives 19 * 64 + 16 = 1232,
  // and 1232 >> 4 is 77, 'M'. Three hold 18 bits, of which the low 2 are dropped.
  if (have == 2) r.out.push_back(std::uint8_t(quad >> 4));
  if (have == 3) r.out.insert(r.out.end(), {std::uint8_t(quad >> 10), std::uint8_t(quad >> 2)});
  return r;
}

TEST(Base64, MatchesTheCharacterByCharacterDecoderOnRandomTexts) {
  // Long valid runs (the block paths) broken by whitespace, padding and stray characters at
  // random places, so that every path starts and stops at every alignment.
  std::mt19937 rng(20240611);
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const std::string odd = " \t\r\n=*-_.:@[`{\x7f\x80\xff";
  // Draws use a constant seed and plain remainders, not a library distribution, so a failing round
  // comes back on each run.
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    if (round % 3 == 0) {
      std::vector<std::uint8_t> plain(rng() % 300);
      for (auto& b : plain) b = static_cast<std::uint8_t>(rng());
      text = encodeBase64(plain.data(), plain.size());
    } else {
      // Lengths are not rounded to whole groups, so some texts fail for a lone last character even
      // without damage.
      text.resize(rng() % 300);
      for (auto& c : text) c = alphabet[rng() % alphabet.size()];
    }
    const int damage = static_cast<int>(rng() % 4);
    for (int d = 0; d < damage && !text.empty(); ++d) {
      const std::size_t at = rng() % text.size();
      const char c = odd[rng() % odd.size()];
      // Overwriting keeps the length, while inserting shifts what follows and so moves the later
      // group boundaries.
      if (rng() % 2) {
        text[at] = c;
      } else {
        text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), c);
      }
    }
    SCOPED_TRACE(text);
    const Reference want = referenceDecode(text);
    std::vector<std::uint8_t> got = {0xAB};  // decodeBase64 appends
    const auto r = decodeBase64(text, got);
    EXPECT_EQ(r.problem, want.problem);
    // After a failure only the verdict is compared, not the count or the partial bytes.
    if (want.problem.empty()) {
      EXPECT_EQ(r.characters, want.characters);
      EXPECT_EQ(std::vector<std::uint8_t>(got.begin() + 1, got.end()), want.out);
    }
    // Into raw memory: the same verdict, and nothing written past the capacity.
    std::vector<std::uint8_t> room(base64DecodeCapacity(text.size()) + 16, 0xCD);
    std::size_t written = 0;
    const auto raw = decodeBase64Into(text, room.data(), written);
    EXPECT_EQ(raw.problem, want.problem);
    EXPECT_EQ(raw.badAt, r.badAt);
    if (want.problem.empty()) {
      EXPECT_EQ(std::vector<std::uint8_t>(room.begin(), room.begin() + static_cast<std::ptrdiff_t>(written)), want.out);
    }
    // The 16 bytes after the capacity must keep their fill value, which shows that the wide stores
    // stay inside it.
    for (std::size_t i = base64DecodeCapacity(text.size()); i < room.size(); ++i) ASSERT_EQ(room[i], 0xCD) << i;
  }
}

}  // namespace
}  // namespace lumeris::detail
