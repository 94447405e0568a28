#include "platform/system/AsciiCase.h"

#include <gtest/gtest.h>

namespace quorvex::system {
namespace {

TEST(AsciiCase, FoldsAsciiLettersAndNothingElse) {
  struct Case {
    const char* name;
    std::string text, lower, upper;
  };
  for (const Case& c : {Case{"empty", "", "", ""}, Case{"mixed", "QuorvexURL.mzML", "quorvexurl.mzml", "QUORVEXURL.MZML"},
                        Case{"digits and signs", "/S -u 0x1F", "/s -u 0x1f", "/S -U 0X1F"},
                        Case{"bytes of UTF-8 stay", "Gr\xC3\xBC\xC3\x9F" "e", "gr\xC3\xBC\xC3\x9F" "e", "GR\xC3\xBC\xC3\x9F" "E"},
                        Case{"around the letters", "@[`{", "@[`{", "@[`{"}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(asciiLower(c.text), c.lower);
    EXPECT_EQ(asciiUpper(c.text), c.upper);
  }
}

TEST(AsciiCase, ComparesWithoutRegardToCase) {
  EXPECT_TRUE(equalsIgnoringAsciiCase("DoExportRange", "doexportrange"));
  EXPECT_TRUE(equalsIgnoringAsciiCase("", ""));
  EXPECT_FALSE(equalsIgnoringAsciiCase("True", "Tru"));
  EXPECT_FALSE(equalsIgnoringAsciiCase("@", "`")) << "only letters fold";
  EXPECT_FALSE(equalsIgnoringAsciiCase("\xC3\x9C", "\xC3\xBC")) << "non-ASCII letters are not folded";
}

}  // namespace
}  // namespace quorvex::system
