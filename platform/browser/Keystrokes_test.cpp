/*
 * Holds the keystroke decoder to a table of notations with the exact text each must produce, to
 * malformed notations that must throw KeystrokeError, and to a round trip in which escaped text
 * decodes back to itself.
 */
#include "platform/browser/Keystrokes.h"

#include <gtest/gtest.h>

namespace quorvex::browser {
namespace {

const std::string kEnter = "\xee\x80\x87";  // U+E007
const std::string kShift = "\xee\x80\x88";  // U+E008
const std::string kCtrl = "\xee\x80\x89";   // U+E009
const std::string kAlt = "\xee\x80\x8a";    // U+E00A
// Expected after whatever a modifier covers, one character or one group: +(ab)c gives Shift, ab,
// this code, then a plain c.
const std::string kRelease = "\xee\x80\x80";  // U+E000
const std::string kTab = "\xee\x80\x84";
const std::string kF12 = "\xee\x80\xbc";  // U+E03C

TEST(Keystrokes, DecodesTheNotation) {
  struct Case {
    const char* name;
    std::string notation, text;
  };
  const std::vector<Case> cases = {
      {"plain text and UTF-8", "abc \xc3\xa9\xe2\x82\xac/x", "abc \xc3\xa9\xe2\x82\xac/x"},
      {"tilde is Enter", "a~", "a" + kEnter},
      {"braced tilde is a tilde", "C:\\DOCUME{~}1\\qvx{~}1.tmp", "C:\\DOCUME~1\\qvx~1.tmp"},
      {"braced specials", "{+}{^}{%}{(}{)}{{}{}}{[}{]}", "+^%(){}[]"},
      {"brackets are literal", "[a]", "[a]"},
      {"modifiers", "+a^b%c", kShift + "a" + kRelease + kCtrl + "b" + kRelease + kAlt + "c" + kRelease},
      {"modifier on a group", "+(ab)c", kShift + "ab" + kRelease + "c"},
      {"named keys, any case", "{ENTER}{tab}{F12}", kEnter + kTab + kF12},
      {"repeats", "{TAB 3}{x 2}", kTab + kTab + kTab + "xx"},
      {"plain group", "(ab)", "ab"},
      {"braced UTF-8 character", "{\xc3\xa9}", "\xc3\xa9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeKeystrokes(c.notation), c.text);
  }
}

TEST(Keystrokes, RefusesWhatItCannotRead) {
  // A modifier with nothing after it is refused at the start and at the end of the text, and a
  // count of 5000 is refused although {TAB 3} decodes, so repeats are bounded.
  for (const char* bad : {"{NOSUCH}", "{ENTER", "{", "a)", "(ab", "+", "x^", "{a 5000}"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(decodeKeystrokes(bad), KeystrokeError);
  }
}

TEST(Keystrokes, EscapedTextDecodesToItself) {
  for (const std::string text : {"/home/user/qvx~1A (copy)+[2]%{x}^.tmp", "plain", "", "~~", "C:\\DOCUME~1\\LOCALS~1"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(decodeKeystrokes(escapeKeystrokeText(text)), text);
  }
  // Pins the escaped form itself, which a round trip alone would not notice changing.
  EXPECT_EQ(escapeKeystrokeText("a~b"), "a{~}b");
}

}  // namespace
}  // namespace quorvex::browser
