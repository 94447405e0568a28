/*
 * Checks the column reduction and the nearest-point search against hand-worked tables, and the
 * binary-search path against the plain walk. Both paths must agree on the same points, so the
 * tables are run through each of them where the order of the points allows it. The large random
 * trace then covers views that cut the data at either end, which the small tables do only with a
 * few points.
 */
#include "lumeris/workstation/Envelope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace lumeris::workstation {
namespace {

using ::host::XYEntry;

std::vector<XYEntry> trace(std::initializer_list<std::pair<double, double>> xy) {
  std::vector<XYEntry> points;
  for (auto [x, y] : xy) points.push_back({x, y, 0});
  return points;
}

// The case with several points in one column tells the four values apart: intensities 4, 9, 1, 2
// give low 1, high 9, first 4 and last 2, so a mix-up of any two of them shows.
TEST(Envelope, ColumnsHoldLowHighFirstAndLastInTraceOrder) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<XYEntry> points;
    double x0, x1;
    std::size_t columns;
    // per column: empty, or {low, high, first, last}
    std::vector<std::vector<double>> expected;
  };
  const Case cases[] = {
      {"one column per point", trace({{0, 1}, {1, 5}, {2, 3}}), 0, 3, 3, {{1, 1, 1, 1}, {5, 5, 5, 5}, {3, 3, 3, 3}}},
      {"several points in one column", trace({{0, 4}, {0.2, 9}, {0.4, 1}, {0.6, 2}, {1.5, 7}}), 0, 2, 2,
       {{1, 9, 4, 2}, {7, 7, 7, 7}}},
      {"the end of the range falls in the last column", trace({{0, 1}, {2, 6}}), 0, 2, 2, {{1, 1, 1, 1}, {6, 6, 6, 6}}},
      {"points outside the view are left out", trace({{-1, 100}, {0.5, 2}, {3, 100}}), 0, 2, 2, {{2, 2, 2, 2}, {}}},
      {"NaN intensities and positions are left out", trace({{0.5, nan}, {nan, 3}, {1.5, 4}}), 0, 2, 2, {{}, {4, 4, 4, 4}}},
      {"no points", {}, 0, 1, 2, {{}, {}}},
      {"no columns", trace({{0, 1}}), 0, 1, 0, {}},
      {"empty range", trace({{0, 1}}), 1, 1, 4, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool sorted : {false, true}) {
      // Points out of order may not be passed as sorted; the case with a NaN position is run as a
      // walk only.
      if (sorted && !ascendingX(c.points)) continue;
      const std::vector<EnvelopeColumn> got = columnEnvelope(c.points, sorted, c.x0, c.x1, c.columns);
      // Fatal, because the loop below indexes both vectors by the same i.
      ASSERT_EQ(got.size(), c.expected.size());
      for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        // Also fatal: an empty expected column has no values to index.
        ASSERT_EQ(got[i].empty, c.expected[i].empty());
        if (got[i].empty) continue;
        EXPECT_EQ(got[i].low, c.expected[i][0]);
        EXPECT_EQ(got[i].high, c.expected[i][1]);
        EXPECT_EQ(got[i].first, c.expected[i][2]);
        EXPECT_EQ(got[i].last, c.expected[i][3]);
      }
    }
  }
}

TEST(Envelope, SortedSearchGivesTheSameColumnsAsTheWalk) {
  // A fixed seed gives the same intensities on every run.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> intensity(0, 1e6);
  std::vector<XYEntry> points;
  for (int i = 0; i < 20000; ++i) points.push_back({i * 0.001, intensity(random), 0});
  ASSERT_TRUE(ascendingX(points));
  // The points run from 0 to 19.999 in steps of 0.001. The four views take in the whole trace, a
  // stretch inside it (about 290 points over 777 columns, so many stay empty), its first point
  // alone, and its tail with empty space after it.
  for (auto [x0, x1] : {std::pair{0.0, 20.0}, std::pair{3.21, 3.5}, std::pair{-5.0, 0.0005}, std::pair{19.9, 40.0}}) {
    const auto walked = columnEnvelope(points, false, x0, x1, 777);
    const auto searched = columnEnvelope(points, true, x0, x1, 777);
    ASSERT_EQ(walked.size(), searched.size());
    for (std::size_t i = 0; i < walked.size(); ++i) {
      EXPECT_EQ(walked[i].empty, searched[i].empty);
      EXPECT_EQ(walked[i].high, searched[i].high);
      EXPECT_EQ(walked[i].low, searched[i].low);
      EXPECT_EQ(walked[i].first, searched[i].first);
      EXPECT_EQ(walked[i].last, searched[i].last);
    }
  }
}

TEST(Envelope, NearestPointSortedAndUnsorted) {
  const auto sorted = trace({{1, 10}, {2, 20}, {4, 40}});
  const auto unsorted = trace({{4, 40}, {1, 10}, {2, 20}});
  EXPECT_TRUE(ascendingX(sorted));
  EXPECT_FALSE(ascendingX(unsorted));
  EXPECT_FALSE(ascendingX(trace({{1, 1}, {std::nan(""), 1}})));
  struct Case {
    double x;
    double expectedX;
  };
  for (const Case c : {Case{-5, 1}, Case{1.4, 1}, Case{1.5, 1}, Case{1.6, 2}, Case{3, 2}, Case{3.1, 4}, Case{99, 4}}) {
    SCOPED_TRACE(c.x);
    const long s = nearestPoint(sorted, true, c.x);
    // The same point has a different index in each trace, so the x values are compared below, not
    // the indices. The cases 1.5 and 3 are ties and expect the lower x.
    const long u = nearestPoint(unsorted, false, c.x);
    ASSERT_GE(s, 0);
    ASSERT_GE(u, 0);
    EXPECT_EQ(sorted[static_cast<std::size_t>(s)].x, c.expectedX);
    EXPECT_EQ(unsorted[static_cast<std::size_t>(u)].x, c.expectedX);
  }
  EXPECT_EQ(nearestPoint({}, true, 1), -1);
  EXPECT_EQ(nearestPoint(sorted, true, std::nan("")), -1);
}

}  // namespace
}  // namespace lumeris::workstation
