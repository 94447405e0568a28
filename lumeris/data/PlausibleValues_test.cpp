/*
 * Checks the limits for m/z, time, intensity and charge by running accepted and refused numbers
 * through each check, then passes a mixed point list through dropImplausiblePoints to see what
 * stays and how the losses are counted.
 */
#include "PlausibleValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace lumeris {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kLargest = std::numeric_limits<double>::max();

TEST(PlausibleValues, BoundsTakeWhatInstrumentsWriteAndNothingBeyond) {
  struct Case {
    const char* name;
    bool (*check)(double);
    std::vector<double> taken, refused;
  };
  // The values sit on both sides of each limit: 1.0 passes as a precursor and 0.999 does not,
  // while a point may lie at 0; 100000.0 is out for both m/z checks, but 604800 s and 1e30 are
  // still in.
  const Case cases[] = {
      {"precursor m/z", isPlausiblePrecursorMz, {1.0, 445.25, 99999.99}, {0.0, 1e-300, 0.999, -445.25, 100000.0, 1e20, kNan, kInf}},
      {"point m/z", isPlausiblePeakMz, {0.0, -0.0, 1e-300, 110.07, 99999.99}, {-1e-300, -110.07, 100000.0, kLargest, kNan, -kInf}},
      {"seconds", isPlausibleSeconds, {0.0, 66.0, 604800.0}, {-5.0, -1e-300, 604800.5, 1e308, kNan, kInf}},
      {"intensity", isPlausibleIntensity, {0.0, -3.5, 1e30, -1e30}, {1.0000001e30, 1.7e308, -kLargest, kNan, kInf}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const double v : c.taken) EXPECT_TRUE(c.check(v)) << v;
    for (const double v : c.refused) EXPECT_FALSE(c.check(v)) << v;
  }
  for (const std::int64_t z : {1, 2, 100}) EXPECT_TRUE(isPlausibleCharge(z)) << z;
  for (const std::int64_t z : {std::int64_t{0}, std::int64_t{-2}, std::int64_t{101}, std::int64_t{99999999999}})
    EXPECT_FALSE(isPlausibleCharge(z)) << z;
}

TEST(PlausibleValues, DroppedPointsAreCountedByTheirFirstReasonAndTheRestKeepTheirOrder) {
  // Three of these eight points stay. {-5.0, kInf} fails two checks but is counted as not finite
  // alone, so a dropped point raises one counter.
  std::vector<Point> points = {{-110.07, 3600}, {100.0, 1.0}, {kNan, 2.0}, {150.1, 1.7e308}, {120.0, 3.0},
                               {-5.0, kInf},    {2e5, 4.0},   {90.0, 5.0}};
  ImplausibleValues counts;
  counts.precursorsOutside = 7;  // left as it was
  dropImplausiblePoints(points, counts);
  EXPECT_EQ(points, (std::vector<Point>{{100.0, 1.0}, {120.0, 3.0}, {90.0, 5.0}}));
  ImplausibleValues expected;
  expected.precursorsOutside = 7;
  expected.pointsNotFinite = 2;
  expected.pointsMzOutside = 2;
  expected.pointsIntensityOutside = 1;
  EXPECT_EQ(counts, expected);
  // The total takes in the point counters, 2 + 2 + 1, and leaves out the 7 precursors.
  EXPECT_EQ(counts.points(), 5u);
}

}  // namespace
}  // namespace lumeris
