/*
 * Checks summing and chromatogram loading against small hand-worked scans. The SumScans tests pass
 * point lists straight to sumScans, one rule at a time; the loading tests read a small in-memory
 * file, built afresh by file() for each test, in which experiment 1 has no scan in the middle
 * cycle.
 */
#include "ScanSum.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "MemoryDataFile.h"

namespace lumeris {
namespace {

using ::testing::HasSubstr;

void expectPoints(const std::vector<Point>& actual, const std::vector<Point>& expected) {
  // A length mismatch ends this helper, not the calling test, and keeps the loop from reading past
  // the shorter list.
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(actual[i].mz, expected[i].mz, 1e-9);
    EXPECT_NEAR(actual[i].intensity, expected[i].intensity, 1e-9);
  }
}

TEST(SumScans, OneScanComesBackUnchanged) {
  // Even points closer than the tolerance stay apart when they come from one scan.
  const std::vector<Point> points = {{100.0, 1}, {100.0004, 2}, {200.0, 3}};
  EXPECT_EQ(sumScans({ScanToSum{points, true}}), points);
  EXPECT_TRUE(sumScans({}).empty());
}

TEST(SumScans, CentroidsMergeWithinToleranceOnePointPerScan) {
  const std::vector<ScanToSum> scans = {
      {{{100.0, 1.0}, {100.0005, 1.0}, {300.0, 2.0}}, true},
      {{{100.0008, 3.0}, {250.0, 4.0}}, true},
  };
  // 100.0005 comes from scan 0 again, so it closes the cluster of 100.0 and starts the next,
  // which takes 100.0008 of scan 1.
  expectPoints(sumScans(scans, 0.001),
               {{100.0, 1.0}, {(100.0005 * 1 + 100.0008 * 3) / 4, 4.0}, {250.0, 4.0}, {300.0, 2.0}});
}

TEST(SumScans, ClusterWidthIsMeasuredFromItsFirstPoint) {
  // Three scans each 0.0006 apart: a chain would merge all, the rule merges the first two only.
  const std::vector<ScanToSum> scans = {{{{500.0, 1}}, true}, {{{500.0006, 1}}, true}, {{{500.0012, 1}}, true}};
  // 500.0012 lies 0.0012 above the first point, past the 0.001 allowed, although just 0.0006 above
  // its neighbour.
  expectPoints(sumScans(scans, 0.001), {{500.0003, 2}, {500.0012, 1}});
}

TEST(SumScans, ZeroIntensitiesTakeThePlainMean) {
  // A weighted mean would be 0 / 0 here; (10.0 + 10.0004) / 2 is 10.0002.
  expectPoints(sumScans({{{{10.0, 0}}, true}, {{{10.0004, 0}}, true}}), {{10.0002, 0}});
}

TEST(SumScans, ProfileScansOnOneGridAddPointByPoint) {
  const std::vector<ScanToSum> scans = {{{{100.0, 0}, {100.01, 5}, {100.02, 0}}, false},
                                        {{{100.0, 0}, {100.01, 7}, {100.02, 1}}, false}};
  expectPoints(sumScans(scans), {{100.0, 0}, {100.01, 12}, {100.02, 1}});
}

TEST(SumScans, ShiftedProfileGridsInterpolate) {
  // Scan 1 is sampled half-way between scan 0's points.
  const std::vector<ScanToSum> scans = {{{{100.00, 0}, {100.02, 10}, {100.04, 0}}, false},
                                        {{{100.01, 4}, {100.03, 4}}, false}};
  // 100.00 and 100.04 lie 0.01 outside scan 1, more than the default tolerance of 0.001, so it
  // adds nothing there; at 100.01 scan 0 gives half of 10.
  expectPoints(sumScans(scans),
               {{100.00, 0}, {100.01, 5 + 4}, {100.02, 10 + 4}, {100.03, 5 + 4}, {100.04, 0}});
}

TEST(SumScans, UnsortedInputIsSortedFirst) {
  const std::vector<ScanToSum> scans = {{{{300.0, 1}, {100.0, 2}}, true}, {{{100.0, 3}}, true}};
  expectPoints(sumScans(scans), {{100.0, 5}, {300.0, 1}});
}

std::unique_ptr<MemoryDataFile> file() {
  return DataFileBuilder()
      .sample("s")
      .period()
      .experiment(8)
      .experiment(6, 500.0)
      .cycle(60)
      .scan(0, {{100, 1}})
      .scan(1, {{150, 2}})
      .cycle(120)
      .scan(0, {{100, 3}})
      .cycle(180)
      .scan(0, {{100, 5}})
      .scan(1, {{150, 4}, {160, 1}})
      .build("sum.tuvi");
}

TEST(LoadSummedSpectrum, SumsScansInsideTheClosedRange) {
  auto f = file();
  const SummedSpectrum all = loadSummedSpectrum(*f, 1, 0, 0, 60, 180);
  EXPECT_EQ(all.scanCount, 3);
  EXPECT_EQ(all.firstCycle, 0);
  EXPECT_EQ(all.lastCycle, 2);
  EXPECT_TRUE(all.centroided);
  EXPECT_EQ(all.points, (std::vector<Point>{{100, 9}}));
  EXPECT_EQ(all.title, "+TOF MS: 1.000 to 3.000 min");
  // The title shows the times of the scans found, 60 and 180 s, not the 0 s asked for; at 150 the
  // intensities 2 and 4 add to 6.
  const SummedSpectrum products = loadSummedSpectrum(*f, 1, 0, 1, 180, 0);  // swapped range
  EXPECT_EQ(products.scanCount, 2);
  EXPECT_EQ(products.title, "+Product (500): 1.000 to 3.000 min");
  EXPECT_EQ(products.points, (std::vector<Point>{{150, 6}, {160, 1}}));
}

TEST(LoadSummedSpectrum, EqualTimesLoadTheOneScan) {
  auto f = file();
  const SummedSpectrum one = loadSummedSpectrum(*f, 1, 0, 0, 120, 120);
  EXPECT_EQ(one.scanCount, 1);
  EXPECT_EQ(one.title, "+TOF MS: 2.000 min");
  EXPECT_EQ(one.points, (std::vector<Point>{{100, 3}}));
  // Cycle 1 at 120 s is the one cycle in this range, and experiment 1 has no scan in it.
  const SummedSpectrum none = loadSummedSpectrum(*f, 1, 0, 1, 100, 150);
  EXPECT_EQ(none.scanCount, 0);
  EXPECT_TRUE(none.points.empty());
  EXPECT_EQ(none.firstCycle, -1);
  // Experiments count from 0, so 2 is the first number past the end; no scan has to lie in the
  // range for the error to appear.
  EXPECT_THAT([&] { loadSummedSpectrum(*f, 1, 0, 2, 0, 1); }, ::testing::ThrowsMessage<DataFileError>(HasSubstr("experiment 2 does not exist")));
}

TEST(LoadChromatogram, OnePointPerCycleWithZeroWhereNoScan) {
  auto f = file();
  // The middle cycle still gets a point, at its own time; in the last one 4 + 1 makes 5.
  EXPECT_EQ(loadChromatogram(*f, 1, 0, 1),
            (std::vector<ChromatogramPoint>{{1.0, 2.0}, {2.0, 0.0}, {3.0, 5.0}}));
  EXPECT_EQ(loadChromatogram(*f, 1, 0, 0),
            (std::vector<ChromatogramPoint>{{1.0, 1.0}, {2.0, 3.0}, {3.0, 5.0}}));
}

}  // namespace
}  // namespace lumeris
