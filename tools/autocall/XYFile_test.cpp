/*
 * Checks the XY text form in memory and then the file operations on disk. The text tests run
 * tables of cases through parseXYText, compare formatXYText with exact strings and send values
 * through both. The on-disk tests work in a folder of their own, where they read a file, change it
 * in memory and write it back, then look at contents, permissions and leftover files. Failure
 * tables compare messages by substring, so a case may give only the part that matters.
 */
#include "tools/autocall/XYFile.h"

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/system/testing/ThrownMessage.h"
#include "tools/autocall/ProgramTestSupport.h"

namespace quorvex::autocall {
namespace {

using quorvex::testing::thrownMessage;

using ::testing::HasSubstr;
using testing::readFile;
using testing::writeFile;
namespace fs = std::filesystem;

// Compares exactly, in order and without tolerance. A NaN coordinate never equals itself, so lists
// holding one always differ here; the not-a-number test checks its points singly for that reason.
bool samePoints(const std::vector<host::XYEntry>& a, const std::vector<host::XYEntry>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].user != b[i].user) return false;
  return true;
}

TEST(XYFileText, ReadsTitlesPointsAndUserValues) {
  struct Case {
    const char* name;
    std::string text;
    bool hasTitleLine;
    std::string title;
    std::vector<host::XYEntry> points;
  };
  const Case cases[] = {
      {"title and points", "#title\tSample 1 TIC\n400.25\t1250\n401\t17.5\t2\n", true, "Sample 1 TIC",
       {{400.25, 1250, 0}, {401, 17.5, 2}}},
      {"no title", "1\t2\n3\t4\t-1\n", false, "", {{1, 2, 0}, {3, 4, -1}}},
      {"CR LF, no final line end", "#title\tT\r\n1\t2\r\n3\t4", true, "T", {{1, 2, 0}, {3, 4, 0}}},
      {"blank lines and blanks around fields", "\n 1 \t 2 \n\n  \n3\t4\t 5\n", false, "", {{1, 2, 0}, {3, 4, 5}}},
      {"byte-order mark", "\xEF\xBB\xBF#title\tT\n1\t2\n", true, "T", {{1, 2, 0}}},
      {"title holding TABs", "#title\ta\tb\n", true, "a\tb", {}},
      {"empty title line", "#title\n5\t6\n", true, "", {{5, 6, 0}}},
      {"empty file", "", false, "", {}},
      {"one point, exponents and signs", "-1e-3\t+2.5E2\t+7\n", false, "", {{-0.001, 250, 7}}},
      {"unsorted points keep their order", "3\t1\n1\t2\n2\t3\n", false, "", {{3, 1, 0}, {1, 2, 0}, {2, 3, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const XYFile file = parseXYText(c.text, "data.xy");
    EXPECT_EQ(file.hasTitleLine, c.hasTitleLine);
    EXPECT_EQ(file.title, c.title);
    EXPECT_TRUE(samePoints(file.points, c.points));
  }
}

TEST(XYFileText, KeepsNotANumberAndInfinities) {
  const XYFile file = parseXYText("nan\tinf\n1\t-inf\n", "data.xy");
  ASSERT_EQ(file.points.size(), 2u);
  EXPECT_TRUE(std::isnan(file.points[0].x));
  EXPECT_EQ(file.points[0].y, std::numeric_limits<double>::infinity());
  // The text comparison covers what samePoints cannot: NaN must come out as "nan", and both lines
  // gain the user value 0.
  EXPECT_EQ(formatXYText(file), "nan\tinf\t0\n1\t-inf\t0\n");
}

TEST(XYFileText, RefusesMalformedLinesNamingThem) {
  struct Case {
    const char* name;
    std::string text;
    std::string message;
  };
  // A message can stop before the quoted line, as the four-column one does, or start after the
  // line number. 4294967296 is 2^32, past the signed 32-bit maximum 2147483647, and must be
  // refused rather than wrapped to 0.
  const Case cases[] = {
      {"one column", "1\t2\n3\n", "data.xy line 2: expected x, a TAB and y (and optionally a TAB and the user value), got \"3\""},
      {"four columns", "1\t2\t3\t4\n", "data.xy line 1: expected x, a TAB and y"},
      {"blank-separated", "1 2\n", "data.xy line 1: expected x, a TAB and y"},
      {"bad x", "a\t2\n", "data.xy line 1: x \"a\" is not a number"},
      {"bad y", "1\t2,5\n", "data.xy line 1: y \"2,5\" is not a number"},
      {"empty y", "1\t\n", "data.xy line 1: y \"\" is not a number"},
      {"fractional user value", "1\t2\t1.5\n", "data.xy line 1: the user value \"1.5\" is not a 32-bit whole number"},
      {"user value too large", "1\t2\t4294967296\n", "the user value \"4294967296\" is not a 32-bit whole number"},
      {"title line not first", "1\t2\n#title\tT\n", "data.xy line 2: only the first line may be the #title line"},
      {"title tag without TAB", "#titles\n", "data.xy line 1: a title line is #title, a TAB and the title"},
      {"second title line", "#title\tA\n#title\tB\n", "data.xy line 2: only the first line may be the #title line"},
      {"a comment", "#note\n", "data.xy line 1: expected x, a TAB and y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string thrown = thrownMessage<XYFileError>([&] { parseXYText(c.text, "data.xy"); });
    EXPECT_THAT(thrown, HasSubstr(c.message));
  }
}

TEST(XYFileText, WritesEveryUserValueAndShortestNumbers) {
  XYFile file;
  // hasTitleLine stays false, so the title text alone must be enough to produce the line.
  file.title = "T, Y Adjusted";
  // 1e-7 and 1e21 bring out the exponent form, written with at least two exponent digits (1e-07);
  // 1.0 / 3.0 needs sixteen digits to read back, and 2147483647 is the largest user value.
  file.points = {{0.1, 2, 0}, {1e-7, 1e21, -3}, {400.123456789, 1.0 / 3.0, 2147483647}};
  EXPECT_EQ(formatXYText(file),
            "#title\tT, Y Adjusted\n0.1\t2\t0\n1e-07\t1e+21\t-3\n400.123456789\t0.3333333333333333\t2147483647\n");

  XYFile untitled;
  untitled.points = {{1, 2, 0}};
  EXPECT_EQ(formatXYText(untitled), "1\t2\t0\n");
  untitled.hasTitleLine = true;
  EXPECT_EQ(formatXYText(untitled), "#title\t\n1\t2\t0\n");
  EXPECT_EQ(formatXYText(XYFile{}), "");
}

TEST(XYFileText, NumbersReadBackToTheSameValues) {
  XYFile file;
  double x = 1.0;
  for (int i = 0; i < 200; ++i) {
    // Multiplying by about 1.732 for 200 rounds takes x from near 1 to beyond 1e47 with long,
    // irregular digits; y shrinks towards zero with a minus sign, and user runs from -100 to 99.
    x = x * 1.7320508075688772 + 1e-9 * i;
    file.points.push_back({x, -1.0 / x, i - 100});
  }
  const XYFile again = parseXYText(formatXYText(file), "round trip");
  EXPECT_TRUE(samePoints(again.points, file.points));
}

TEST(XYFileText, RefusesATitleWithALineBreak) {
  XYFile file;
  file.title = "two\nlines";
  EXPECT_THROW(formatXYText(file), XYFileError);
  // CR is refused on its own too: one at the end of a title would be taken as part of a CR LF line
  // end when read back.
  file.title = "carriage\rreturn";
  EXPECT_THROW(formatXYText(file), XYFileError);
}

class XYFileOnDisk : public quorvex::testing::PrivateFolderTest {
 protected:
  // Counts what lies directly in the test's folder, which shows whether a write left its temporary
  // file behind.
  std::size_t entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()));
  }
};

TEST_F(XYFileOnDisk, ReplacesTheFileKeepingItsPermissions) {
  const fs::path path = m_folder / "data.xy";
  writeFile(path, "#title\tT\n1\t2\n");
  // Group and others may read, unlike with a freshly created private file, so the check below
  // fails if the new file's own mode survives the rename.
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  XYFile file = readXYFile(path);
  file.points[0].y = 4;
  file.title += ", Y Adjusted";
  writeXYFile(path, file);
  EXPECT_EQ(readFile(path), "#title\tT, Y Adjusted\n1\t4\t0\n");
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(entries(), 1u) << "no temporary file may stay behind";
}

TEST_F(XYFileOnDisk, WritesThroughALink) {
  const fs::path target = m_folder / "target.xy";
  const fs::path link = m_folder / "link.xy";
  writeFile(target, "1\t2\n");
  fs::create_symlink(target, link);
  XYFile file = readXYFile(link);
  file.points[0].x = 9;
  writeXYFile(link, file);
  // A rename onto the link's own path would have replaced the link with a plain file and left the
  // target unchanged.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(readFile(target), "9\t2\t0\n");
}

TEST_F(XYFileOnDisk, AFailedWriteLeavesTheOldContents) {
  const fs::path path = m_folder / "data.xy";
  writeFile(path, "#title\tOld\n1\t2\n");
  XYFile file = readXYFile(path);
  // This failure comes from formatting, before a temporary file exists; the second one below comes
  // from a folder that is not there.
  file.title = "New\nbroken";
  EXPECT_THROW(writeXYFile(path, file), XYFileError);
  EXPECT_EQ(readFile(path), "#title\tOld\n1\t2\n");

  file.title = "fine";
  const std::string thrown =
      thrownMessage<XYFileError>([&] { writeXYFile(m_folder / "no" / "such" / "folder.xy", file); });
  EXPECT_THAT(thrown, HasSubstr("cannot write the XY file " + (m_folder / "no" / "such" / "folder.xy").string()));
  EXPECT_EQ(entries(), 1u);
}

TEST_F(XYFileOnDisk, ReadingNamesTheFileThatFailed) {
  struct Case {
    const char* name;
    fs::path path;
    std::string message;
  };
  writeFile(m_folder / "bad.xy", "1\t2\nthree\t4\n");
  // Nothing opens the other end, so an ordinary open for reading would hang the test instead of
  // failing it.
  ASSERT_EQ(::mkfifo((m_folder / "pipe.xy").c_str(), 0600), 0);
  // Malformed content is reported with the path as origin and the line number, without the "cannot
  // read" prefix of the other cases.
  const Case cases[] = {
      {"a FIFO (would block)", m_folder / "pipe.xy",
       "cannot read the XY file " + (m_folder / "pipe.xy").string() + ": it is a FIFO (named pipe), not a regular file"},
      {"missing", m_folder / "none.xy", "cannot read the XY file " + (m_folder / "none.xy").string() + ": No such file"},
      {"a folder", m_folder, "cannot read the XY file " + m_folder.string() + ": it is a folder"},
      {"malformed", m_folder / "bad.xy", (m_folder / "bad.xy").string() + " line 2: x \"three\" is not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string thrown = thrownMessage<XYFileError>([&] { readXYFile(c.path); });
    EXPECT_THAT(thrown, HasSubstr(c.message));
  }
}

}  // namespace
}  // namespace quorvex::autocall
