/*
 * Checks the JSON and text summaries against one small file built in memory, whose first sample
 * has cycles and whose second has none.
 */
#include "FileInfoReport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "MemoryDataFile.h"

namespace lumeris {
namespace {

TEST(LumerisInfo, JsonHasTheDocumentedShape) {
  // The order of calls carries the nesting. The second cycle has a scan of experiment 0 only,
  // hence 2 scans for experiment 0 and 1 for experiment 1.
  auto f = DataFileBuilder()
               .sample("BSA digest")
               .period()
               .experiment(8)
               .experiment(9)
               .cycle(600)  // seconds
               .scan(0)
               .scan(1)
               .cycle(603)
               .scan(0)
               .sample("Standards")
               .period()
               .experiment(6, 500.5)
               .period()
               .build("/data/run.tuvi");
  // Times compare exactly: 603.0 / 60 is the double nearest to 10.05, which parsing "10.05" also
  // gives. The last period has no experiments and must show [], not null.
  const auto expected = nlohmann::json::parse(R"({"file": "/data/run.tuvi", "samples": [
    {"index": 1, "name": "BSA digest", "dataDependent": true, "timeRange": {"startMinutes": 10, "endMinutes": 10.05},
     "periods": [{"index": 0, "cycles": 2, "experiments": [
      {"index": 0, "scanType": 8, "scanTypeText": "TOF MS", "fixedMass": 0.0, "scans": 2},
      {"index": 1, "scanType": 9, "scanTypeText": "TOF Product", "fixedMass": 0.0, "scans": 1}]}]},
    {"index": 2, "name": "Standards", "dataDependent": false, "timeRange": null, "periods": [
      {"index": 0, "cycles": 0, "experiments": [
        {"index": 0, "scanType": 6, "scanTypeText": "Product", "fixedMass": 500.5, "scans": 0}]},
      {"index": 1, "cycles": 0, "experiments": []}]}]})");
  EXPECT_EQ(lumerisInfo(*f), expected);
  // Parsed back before comparing, so indentation and key order are not tested here.
  EXPECT_EQ(nlohmann::json::parse(lumerisInfoJson(*f)), expected);
  EXPECT_EQ(lumerisInfoJson(*f).back(), '\n');
  const std::string text = lumerisInfoText(*f);
  EXPECT_THAT(text, ::testing::HasSubstr("Sample 1: BSA digest (data-dependent), 1 period(s), 10 to 10.05 min\n"));
  // The newline in the expected text proves that neither the data-dependent mark nor a time range
  // follows for this sample.
  EXPECT_THAT(text, ::testing::HasSubstr("Sample 2: Standards, 2 period(s)\n"));
  EXPECT_THAT(text, ::testing::HasSubstr("  Period 1: 2 cycle(s), 2 experiment(s)\n"));
  EXPECT_THAT(text, ::testing::HasSubstr("    Experiment 2: TOF Product (type 9), fixed mass 0, 1 scan(s)\n"));
  EXPECT_THAT(text, ::testing::HasSubstr("    Experiment 1: Product (type 6), fixed mass 500.5, 0 scan(s)\n"));
}

}  // namespace
}  // namespace lumeris
