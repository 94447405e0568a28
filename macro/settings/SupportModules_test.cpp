// CommonWin32API, MNumberUtils and MFileUtils.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "macro/settings/CommonWin32API.h"
#include "macro/settings/MFileUtils.h"
#include "macro/settings/MNumberUtils.h"
#include "macro/settings/MacroError.h"
#include "macro/settings/TestSupport.h"

namespace macro {
namespace {

TEST(CommonWin32API, KeyStateAndForegroundGoThroughTheToolkit) {
  // Has to be in place before the calls below, which reach the keyboard and the windows through
  // the current toolkit.
  testing::ScopedHeadlessToolkit toolkit;
  EXPECT_FALSE(CommonWin32API::IsKeyDown(16));
  toolkit->setKeyDown(16, true);
  EXPECT_TRUE(CommonWin32API::IsKeyDown(16));
  EXPECT_FALSE(CommonWin32API::IsKeyDown(17));
  CommonWin32API::BringWindowToFront("browser-7");
  EXPECT_EQ(toolkit->foregroundRequests(), std::vector<std::string>{"browser-7"});
}

TEST(CommonWin32API, TempFilesAreNewEmptyPrivateAndUnique) {
  testing::ScopedTempDir dir;
  // Declared after dir, so it is destroyed first: TMPDIR has its old value again before the folder
  // is removed.
  testing::ScopedEnv tmp("TMPDIR", dir.path().string());
  const std::filesystem::path a = CommonWin32API::CreateTempFile("qvx");
  const std::filesystem::path b = CommonWin32API::CreateTempFile("qvx");
  EXPECT_NE(a, b);
  for (const auto& p : {a, b}) {
    SCOPED_TRACE(p.string());
    EXPECT_EQ(p.parent_path(), dir.path());
    // rfind with start 0 can match only at the beginning, so this tests the prefix.
    EXPECT_EQ(p.filename().string().rfind("qvx", 0), 0u);
    EXPECT_EQ(p.extension(), ".tmp");
    EXPECT_EQ(std::filesystem::file_size(p), 0u);
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    // The mask drops the file type bits; 0600 leaves reading and writing to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  // The parent folder shows that the argument is used and not TMPDIR. The file lies outside dir,
  // whose cleanup does not reach it, hence the explicit remove below.
  const std::filesystem::path c = CommonWin32API::CreateTempFileIn("mine", (dir.path() / "..").string());
  EXPECT_EQ(c.filename().string().rfind("mine", 0), 0u);
  std::filesystem::remove(c);
}

TEST(CommonWin32API, TempFileInAMissingFolderIsAFileError) {
  testing::ScopedTempDir dir;
  const std::string folder = (dir.path() / "missing").string();
  try {
    CommonWin32API::CreateTempFileIn("qvx", folder);
    FAIL();
  } catch (const MacroError& e) {
    EXPECT_EQ(e.number(), kErrorPathNotFound);
    // No file name was ever made, so the message shows the pattern, with * in place of the unique
    // part.
    EXPECT_EQ(e.description(), "Path not found: " + folder + "/qvx*.tmp");
  }
}

TEST(MNumberUtils, IsIntegerInRange) {
  struct Case {
    const char* text;
    int min, max;
    bool ok;
    int value;  // expected value when the conversion itself succeeds
  };
  // The value is written even when the answer is false, as long as the text converts: "11" gives
  // 11 although the limit is 10. Halves round to the even neighbour, so "5.5" gives 6 and "4.5"
  // gives 4. Both are refused even though the rounded value is in range, because the text is not
  // whole.
  const Case cases[] = {
      {"5", 1, 10, true, 5},      {"5.0", 1, 10, true, 5},    {"1", 1, 10, true, 1},     {"10", 1, 10, true, 10},
      {"11", 1, 10, false, 11},   {"0", 1, 10, false, 0},     {"5.5", 1, 10, false, 6},  {" 7 ", 1, 10, true, 7},
      {"-3", -5, 5, true, -3},    {"4.5", 1, 10, false, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A start value that no case expects, so an untouched result can be told from a written one.
    std::int16_t value = -999;
    EXPECT_EQ(MNumberUtils::IsIntegerInRange(c.text, c.min, c.max, value), c.ok);
    EXPECT_EQ(value, c.value);
  }
  // These do not convert at all, and the value must stay as it was. The widest 16-bit range is
  // allowed, so "40000" fails by not fitting the type and not by the limits.
  for (const char* text : {"abc", "", "40000", "1,5"}) {
    SCOPED_TRACE(text);
    std::int16_t value = -999;
    EXPECT_FALSE(MNumberUtils::IsIntegerInRange(text, -32768, 32767, value));
    EXPECT_EQ(value, -999);
  }
}

TEST(MNumberUtils, IsNumberInRangeIncludesBothEnds) {
  struct Case {
    const char* text;
    bool ok;
  };
  const Case cases[] = {{"0", true}, {"100", true}, {"50.5", true}, {"-0.001", false}, {"100.0001", false},
                        {"abc", false}, {"", false}, {"0,5", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    double value = 0;
    EXPECT_EQ(MNumberUtils::IsNumberInRange(c.text, 0, 100, value), c.ok);
  }
  double value = 0;
  EXPECT_TRUE(MNumberUtils::IsNumberInRange("12.5", 0, 100, value));
  EXPECT_EQ(value, 12.5);
}

TEST(MNumberUtils, TextBoxVariantsReturnTheValueOrFocusSelectAndRaise) {
  quorvex::ui::TextBox good("7");
  EXPECT_EQ(MNumberUtils::GetIntegerFromTextBox(good, 1, 10), 7);
  // Reading a good value must not move the focus.
  EXPECT_FALSE(good.hasFocus());
  quorvex::ui::TextBox goodNumber("0.25");
  EXPECT_EQ(MNumberUtils::GetNumberFromTextBox(goodNumber, 0, 0.5), 0.25);

  struct Case {
    const char* name;
    bool integer;
    const char* text;
    // Doubles serve both kinds of field; the integer rows are cast back to 16 bits for the call.
    double min, max;
    const char* message;
  };
  const Case cases[] = {
      {"integer out of range", true, "11", 1, 10, "This field must be an integer between 1 and 10."},
      {"integer not whole", true, "2.5", -5, 5, "This field must be an integer between -5 and 5."},
      {"number not a number", false, "abc def", 0, 100, "This field must be a number between 0 and 100."},
      {"number with fractional bounds", false, "3", 0.5, 2.25, "This field must be a number between 0.5 and 2.25."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    quorvex::ui::TextBox box(c.text);
    try {
      if (c.integer)
        MNumberUtils::GetIntegerFromTextBox(box, static_cast<std::int16_t>(c.min), static_cast<std::int16_t>(c.max));
      else
        MNumberUtils::GetNumberFromTextBox(box, c.min, c.max);
      // Reached only when nothing was thrown. Unlike FAIL it does not leave the test, so the
      // remaining rows still run.
      ADD_FAILURE() << "no error";
    } catch (const MacroError& e) {
      EXPECT_EQ(e.number(), 1);
      EXPECT_EQ(e.description(), c.message);
    }
    // After the error the user can type over the bad text at once, because the box has the focus
    // and its text is selected.
    EXPECT_TRUE(box.hasFocus());
    EXPECT_EQ(box.selectionStart(), 0u);
    EXPECT_EQ(box.selectedText(), c.text);  // start 0, length 1000: the whole text
  }
}

TEST(MFileUtils, FileExistsAndFileNamePart) {
  testing::ScopedTempDir dir;
  const auto file = dir.path() / "run12.tuvi";
  { std::ofstream(file) << "{}"; }
  EXPECT_TRUE(MFileUtils::FileExists(file.string()));
  EXPECT_TRUE(MFileUtils::FileExists(CommonWin32API::CreateTempFileIn("e", dir.path().string())));  // empty file
  EXPECT_FALSE(MFileUtils::FileExists((dir.path() / "missing").string()));
  // A folder exists as a path but does not count as a file.
  EXPECT_FALSE(MFileUtils::FileExists(dir.path().string()));
  EXPECT_FALSE(MFileUtils::FileExists(""));

  EXPECT_EQ(MFileUtils::GetFileNamePart("/data/run12.tuvi"), "run12.tuvi");
  EXPECT_EQ(MFileUtils::GetFileNamePart("run12.tuvi"), "run12.tuvi");
  // Nothing follows the last slash, so the name is empty and not "data".
  EXPECT_EQ(MFileUtils::GetFileNamePart("/data/"), "");
  EXPECT_EQ(MFileUtils::GetFileNamePart(""), "");
}

}  // namespace
}  // namespace macro
