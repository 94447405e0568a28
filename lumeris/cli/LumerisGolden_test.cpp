// Query files checked in for a small generated run: any change to what an export writes shows
// here as the first line that differs, beside the tests that check the rules one by one. After a
// change that should alter the query text, make them again with the commands in kGolden's
// comment and look at the difference before checking it in.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lumeris/cli/CliTestSupport.h"

namespace {

using lumeris::cli::testing::folder;
using lumeris::cli::testing::Outcome;
using lumeris::cli::testing::readFile;
using lumeris::cli::testing::runLumeris;

class GoldenQueryFiles : public lumeris::cli::testing::RegisteredMacroTest {};

// The line (from 1) where the two texts first differ, with both lines; "" when they are equal.
std::string firstDifference(const std::string& expected, const std::string& actual) {
  std::size_t line = 1;
  std::size_t i = 0;
  while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) {
    if (expected[i] == '\n') ++line;
    ++i;
  }
  if (i == expected.size() && i == actual.size()) return "";
  const auto lineAt = [](const std::string& text, std::size_t at) {
    const std::size_t start = text.rfind('\n', at == 0 ? 0 : at - 1);
    const std::size_t from = start == std::string::npos || at == 0 ? 0 : start + 1;
    return text.substr(from, text.find('\n', from) - from);
  };
  return "line " + std::to_string(line) + ": expected \"" + lineAt(expected, i) + "\", written \"" +
         lineAt(actual, i) + "\"";
}

TEST_F(GoldenQueryFiles, TheExportOfASmallRunIsTheCheckedInFile) {
  // lumeris make-example ex.mzML --cycles 6 --seed 2; lumeris export ex.mzML [--select ...] --out F
  struct Case {
    const char* name;
    std::vector<std::string> selections;
    const char* golden;
  };
  const std::filesystem::path run = folder() / "golden" / "ex.mzML";
  std::filesystem::create_directories(run.parent_path());
  ASSERT_EQ(runLumeris({"make-example", run.string(), "--cycles", "6", "--seed", "2"}).status, 0);
  for (const Case& c : {Case{"every MS/MS spectrum", {}, "example-6-cycles.qgf"},
                        Case{"a selected region", {"--select", "0.55-0.6"}, "example-6-cycles-0.55-0.6.qgf"}}) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path query = folder() / "golden" / c.golden;
    std::vector<std::string> args = {"export", run.string()};
    args.insert(args.end(), c.selections.begin(), c.selections.end());
    args.insert(args.end(), {"--out", query.string()});
    const Outcome exported = runLumeris(args);
    ASSERT_EQ(exported.status, 0) << exported.err;
    const std::string expected = readFile(std::filesystem::path(QUORVEX_SOURCE_DIR) / "lumeris/cli/golden" / c.golden);
    ASSERT_FALSE(expected.empty()) << "the checked-in file is missing";
    EXPECT_EQ(firstDifference(expected, readFile(query)), "");
  }
}

}  // namespace
