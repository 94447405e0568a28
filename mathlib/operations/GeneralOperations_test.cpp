/*
 * Checks each numerical core against small hand-computed point lists, and the window correlation
 * also against a slow reference written here. Inputs come mostly from fromY or literal lists.
 * Results are split by xsOf and ysOf, then compared exactly where the arithmetic is exact in
 * binary and through expectNear where rounding can enter. Refusals go through messageOf, which
 * turns the thrown message into a string, so the exact wording and the precedence of the checks
 * are part of what is pinned. Several tests also look at the input after a refusal, because the
 * in-place operations must leave it as it was.
 */
#include "mathlib/operations/GeneralOperations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "mathlib/operations/OperationsTestSupport.h"
#include "mathlib/processing/CurvixError.h"

namespace curvix {
namespace {

using testing::messageOf;

// NaN is unequal even to itself, so a result that should hold it is tested with std::isnan, not
// with EXPECT_EQ.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// With the defaults x equals the 0-based position, so after an operation that drops or moves
// points, x still tells where a point came from. fromY({1, 2, 3, 4}, 10.0) gives x = 10, 11, 12,
// 13.
XYPointList fromY(const std::vector<double>& ys, double x0 = 0.0, double dx = 1.0) {
  XYPointList p;
  for (std::size_t i = 0; i < ys.size(); ++i) p.push_back({x0 + dx * static_cast<double>(i), ys[i]});
  return p;
}

std::vector<double> ysOf(const XYPointList& p) {
  std::vector<double> y;
  for (const XYPoint& q : p) y.push_back(q.y);
  return y;
}

std::vector<double> xsOf(const XYPointList& p) {
  std::vector<double> x;
  for (const XYPoint& q : p) x.push_back(q.x);
  return x;
}

// The tolerance is absolute, so it must be widened for large values. ASSERT_EQ returns from this
// helper only: on a size mismatch the loop is skipped, which keeps the indexing in range, but the
// calling test carries on.
void expectNear(const std::vector<double>& got, const std::vector<double>& want, double tol = 1e-12) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << "at " << i;
}

TEST(IndexRange, ChecksInOrderWithTheirMessages) {
  struct Case {
    const char* name;
    std::size_t count;
    std::int32_t start, end;
    const char* message;  // "" = accepted
    std::size_t first, last;
  };
  // The start check only catches values below 1. In "start past count" the end 0 first becomes 5,
  // and 7 > 5 is then reported by the last check, not as a start out of bounds.
  const Case cases[] = {
      {"whole list", 5, 1, 0, "", 0, 4},
      {"negative end means last", 5, 2, -7, "", 1, 4},
      {"single point", 5, 3, 3, "", 2, 2},
      {"start zero", 5, 0, 3, "The start index is out of bounds.", 0, 0},
      {"start most negative", 5, std::numeric_limits<std::int32_t>::min(), 3, "The start index is out of bounds.", 0, 0},
      {"start bad wins over end bad", 5, 0, 9, "The start index is out of bounds.", 0, 0},
      {"end past count", 5, 1, 6, "The end index is out of bounds.", 0, 0},
      {"start after end", 5, 4, 2, "The start index must not be greater than the end index.", 0, 0},
      {"start past count", 5, 7, 0, "The start index must not be greater than the end index.", 0, 0},
      {"empty list", 0, 1, 0, "The start index must not be greater than the end index.", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IndexRange r;
    EXPECT_EQ(messageOf([&] { r = checkIndexRange(c.count, c.start, c.end); }), c.message);
    // A refused call throws before r is assigned, so the positions mean something only for
    // accepted rows.
    if (std::string(c.message).empty()) {
      EXPECT_EQ(r.first, c.first);
      EXPECT_EQ(r.last, c.last);
    }
  }
}

TEST(AdjustValues, ChangesOnlyTheRangeAndTheChosenCoordinate) {
  XYPointList p = fromY({1, 2, 3, 4}, 10.0);
  // The 1-based range 2 to 3 covers positions 1 and 2: 1 + 2 * 2 = 5 and 1 + 2 * 3 = 7, while the
  // outer points keep 1 and 4.
  adjustYValues(p, 2.0, 1.0, 2, 3);
  EXPECT_EQ(ysOf(p), (std::vector<double>{1, 5, 7, 4}));
  EXPECT_EQ(xsOf(p), (std::vector<double>{10, 11, 12, 13}));
  // End index 0 reaches the last point, so every x changes: 0.5 - 10 = -9.5 up to 0.5 - 13 =
  // -12.5. These values are exact in binary, which allows EXPECT_EQ.
  adjustXValues(p, -1.0, 0.5, 1, 0);
  EXPECT_EQ(xsOf(p), (std::vector<double>{-9.5, -10.5, -11.5, -12.5}));
  EXPECT_EQ(ysOf(p), (std::vector<double>{1, 5, 7, 4}));

  XYPointList empty;
  EXPECT_EQ(messageOf([&] { adjustYValues(empty, 1, 0, 1, 0); }),
            "The start index must not be greater than the end index.");
  XYPointList q = fromY({1, 2});
  EXPECT_EQ(messageOf([&] { adjustXValues(q, 1, 0, 0, 0); }), "The start index is out of bounds.");
  EXPECT_EQ(q, fromY({1, 2}));
}

TEST(ExtractRange, CopiesThePointsOfTheRange) {
  const XYPointList p = fromY({1, 2, 3, 4, 5});
  const XYPointList third = extractRange(p, 3, 3);
  // ASSERT, not EXPECT: the next line indexes the list and must not run when it is empty.
  ASSERT_EQ(third.size(), 1u);
  EXPECT_EQ(third[0], (XYPoint{2, 3}));
  EXPECT_EQ(extractRange(p, 2, 0).size(), 4u);
  EXPECT_EQ(messageOf([&] { extractRange(p, 1, 6); }), "The end index is out of bounds.");
}

TEST(AddMissingZeros, SplitsIntensityBetweenNeighbouringGridPoints) {
  struct Case {
    const char* name;
    XYPoint point;
    std::vector<double> grid;
  };
  // The position in steps is (x - 100) / 0.25. For 100.1 it is 0.4, so cell 0 gets 6 and cell 1
  // gets 4. For 101.2 it is 4.8: cell 4 gets 2 and the other 8 would belong to a sixth point, so
  // it is lost. For 99.9 it is -0.4, truncated to cell 0 with shares 1.4 and -0.4. For 99.75 it is
  // -1, which is outside the grid.
  const Case cases[] = {
      {"inside first cell", {100.1, 10}, {6, 4, 0, 0, 0}},
      {"exactly on the end", {101.0, 10}, {0, 0, 0, 0, 10}},
      {"past the end, within a step", {101.2, 10}, {0, 0, 0, 0, 2}},
      {"more than a step past the end", {101.3, 10}, {0, 0, 0, 0, 0}},
      // Truncation toward zero puts a point below the start in cell 0 with
      // a negative share: cell 0 gets more than the intensity.
      {"just below the start", {99.9, 10}, {14, -4, 0, 0, 0}},
      {"a step below the start", {99.75, 10}, {0, 0, 0, 0, 0}},
      {"NaN x is dropped", {kNaN, 10}, {0, 0, 0, 0, 0}},
      {"infinite x is dropped", {kInf, 10}, {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The count is 1 / 0.25 + 1.5 = 5.5, truncated to 5, so the end value 101 is itself a grid
    // point.
    const XYPointList grid = addMissingZeros({c.point}, 100.0, 101.0, 0.25);
    expectNear(xsOf(grid), {100, 100.25, 100.5, 100.75, 101});
    expectNear(ysOf(grid), c.grid);
  }
}

TEST(AddMissingZeros, RefusesBadGridsBeforeDoingAnything) {
  struct Case {
    const char* name;
    double start, end, step;
    const char* message;
  };
  // The last two rows pass both parameter checks and fail only on the count: it is infinite in
  // one, and about 1e15 in the other, far above kMaxPointCount.
  const Case cases[] = {
      {"start equals end", 100, 100, 1, "The start must be less than the end."},
      {"start after end", 101, 100, 1, "The start must be less than the end."},
      {"NaN start", kNaN, 100, 1, "The start must be less than the end."},
      {"zero step", 100, 101, 0, "The step size must be positive."},
      {"negative step", 100, 101, -1, "The step size must be positive."},
      {"NaN step", 100, 101, kNaN, "The step size must be positive."},
      {"infinite end", 100, kInf, 1, "The number of grid points is out of range."},
      {"grid too large", 0, 1e6, 1e-9, "The number of grid points is out of range."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(messageOf([&] { addMissingZeros(fromY({1, 2}), c.start, c.end, c.step); }), c.message);
  }
}

TEST(AddMissingZerosTOF, PutsEachPointWholeIntoItsNearestTimeBin) {
  // t(M) = sqrt(M) / a + c2 with a = 1, c2 = 0: the grid runs over sqrt(M).
  const XYPointList points = {{99.0, 1}, {100.0, 2}, {121.0, 3}, {144.0, 4}, {144.5, 5}, {110.0, 7}};
  // The mass limits decide before the binning does: 99 (t = 9.95) and 144.5 (t = 12.02) would both
  // round to an existing bin, yet they are left out because they lie outside 100 to 144.
  const XYPointList grid = addMissingZerosTOF(points, 100.0, 144.0, 1.0, 0.0, 1.0);
  // sqrt runs from 10 to 12: bins at t = 10, 11, 12, that is M = 100, 121, 144.
  expectNear(xsOf(grid), {100, 121, 144});
  // 110 has t = 10.488 and goes whole to the nearest bin (t = 10).
  expectNear(ysOf(grid), {2 + 7, 3, 4});
}

TEST(AddMissingZerosTOF, ChecksInOrder) {
  struct Case {
    const char* name;
    double start, end, calA, cal2, step;
    const char* message;
  };
  // Each row passes the checks ahead of the one it names. cal2 has no check of its own, so a NaN
  // there only shows up as a bin count that is not finite.
  const Case cases[] = {
      {"start equals end", 100, 100, 1, 0, 1, "The start must be less than the end."},
      {"start not positive", -5, 100, 1, 0, 1, "The start mass must be positive."},
      {"step not positive", 100, 200, 1, 0, 0, "The step time must be positive."},
      {"calA not positive", 100, 200, 0, 0, 1, "The 'a' calibration parameter must be positive."},
      {"NaN calA", 100, 200, kNaN, 0, 1, "The 'a' calibration parameter must be positive."},
      {"NaN cal2", 100, 200, 1, kNaN, 1, "The number of grid points is out of range."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(messageOf([&] { addMissingZerosTOF(fromY({1}), c.start, c.end, c.calA, c.cal2, c.step); }), c.message);
  }
}

TEST(MakeEquallySpaced, InterpolatesOntoTheEndPointsSpacing) {
  // The middle x moves to 0 + 3 / 2 = 1.5, a quarter of the way from 1 to 3, so y = 10 + 0.25 * 20
  // = 15.
  XYPointList p = {{0, 0}, {1, 10}, {3, 30}};
  makeEquallySpaced(p);
  expectNear(xsOf(p), {0, 1.5, 3});
  expectNear(ysOf(p), {0, 15, 30});

  // The first target, 2.5, lies beyond three input points, so the search must advance several
  // intervals for one output: between (0.2, 2) and (5, 50) it gives 2 + 48 * 2.3 / 4.8 = 25.
  XYPointList uneven = {{0, 0}, {0.1, 1}, {0.2, 2}, {5, 50}, {10, 0}};
  makeEquallySpaced(uneven);
  expectNear(xsOf(uneven), {0, 2.5, 5, 7.5, 10});
  expectNear(ysOf(uneven), {0, 25, 50, 25, 0});
}

TEST(MakeEquallySpaced, RefusesTooFewOrUnorderedPoints) {
  struct Case {
    const char* name;
    XYPointList points;
    const char* message;
  };
  const Case cases[] = {
      {"empty", {}, "There must be at least two data points."},
      {"one point", {{1, 1}}, "There must be at least two data points."},
      {"equal x", {{0, 1}, {1, 2}, {1, 3}}, "The x-values must be in increasing order."},
      {"decreasing", {{2, 1}, {1, 2}}, "The x-values must be in increasing order."},
      {"NaN x", {{0, 1}, {kNaN, 2}, {2, 3}}, "The x-values must be in increasing order."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The operation works in place and the table is const, so each row is run on a copy.
    XYPointList p = c.points;
    EXPECT_EQ(messageOf([&] { makeEquallySpaced(p); }), c.message);
    EXPECT_EQ(p.size(), c.points.size());
  }
}

TEST(Normalise, ScalesToTheFirstMaximumOrLeavesTheDataAlone) {
  XYPointList p = fromY({2, 4});
  normalise(p, 100);
  EXPECT_EQ(ysOf(p), (std::vector<double>{50, 100}));
  XYPointList zeros = fromY({0, 0, 0});
  normalise(zeros, 100);
  EXPECT_EQ(ysOf(zeros), (std::vector<double>{0, 0, 0}));
  // The first maximum is NaN here, since 5 > NaN is false. The data then stays unscaled, and the 5
  // is not turned into 100.
  XYPointList nanFirst = fromY({kNaN, 5});
  normalise(nanFirst, 100);
  EXPECT_TRUE(std::isnan(nanFirst[0].y));
  EXPECT_EQ(nanFirst[1].y, 5);
  // Dividing by a negative maximum flips the signs and the order: -4 / -2 = 2 and -2 / -2 = 1, so
  // the former maximum ends up as the smaller value.
  XYPointList negative = fromY({-4, -2});
  normalise(negative, 1);  // the maximum is -2
  EXPECT_EQ(ysOf(negative), (std::vector<double>{2, 1}));
  XYPointList empty;
  normalise(empty, 1);
  EXPECT_TRUE(empty.empty());
}

TEST(PointwiseOperations, ReplaceThresholdPowerAndLog) {
  // NaN >= 1 is false, so a NaN intensity becomes 0 here and is dropped by thresholdData below.
  XYPointList ones = fromY({0.5, 1, 2, kNaN});
  replaceWithOnes(ones, 1);
  EXPECT_EQ(ysOf(ones), (std::vector<double>{0, 1, 1, 0}));

  XYPointList kept = fromY({5, 1, 7, 3, kNaN});
  thresholdData(kept, 3);
  // The surviving points keep their own x (0, 2, 3); they are not renumbered.
  EXPECT_EQ(kept, (XYPointList{{0, 5}, {2, 7}, {3, 3}}));

  // Zero and negative intensities become 0 without taking a power; the square root of -9 would be
  // NaN.
  XYPointList powered = fromY({4, 0, -9});
  powerWeightIntensities(powered, 0.5);
  EXPECT_EQ(ysOf(powered), (std::vector<double>{2, 0, 0}));
  for (double bad : {0.0, -1.0, kNaN}) {
    XYPointList p = fromY({4});
    EXPECT_EQ(messageOf([&] { powerWeightIntensities(p, bad); }), "The power must be positive.");
    EXPECT_EQ(p[0].y, 4);
  }

  // The 0 is below minY and is replaced by ln(1) = 0, which avoids the minus infinity of ln(0).
  XYPointList logs = fromY({0, 1, std::exp(2.0)});
  naturalLogY(logs, 1);
  expectNear(ysOf(logs), {0, 0, 2});
  for (double bad : {0.0, -1.0, kNaN}) {
    EXPECT_EQ(messageOf([&] { checkNaturalLogMinY(bad); }), "The 'minY' parameter must be positive.");
  }
}

TEST(Correlate, SumsProductsOverEveryLag) {
  // For n = 1 the result is the single lag 0, at x = 0 whatever the inputs' x values are (5 and 7
  // here).
  const XYPointList one = correlate({{5, 3}}, {{7, 4}});
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0], (XYPoint{0, 12}));

  const XYPointList a = {{10, 1}, {11, 2}, {12, 3}};
  // The x values of b are all 0 and yet the lags come out one apart, because the axis spacing is
  // taken from a alone.
  const XYPointList b = {{0, 4}, {0, 5}, {0, 6}};
  const XYPointList c = correlate(a, b);
  expectNear(xsOf(c), {-2, -1, 0, 1, 2});
  // Lag L pairs a[k] with b[k + L].
  expectNear(ysOf(c), {3 * 4, 2 * 4 + 3 * 5, 1 * 4 + 2 * 5 + 3 * 6, 1 * 5 + 2 * 6, 1 * 6});

  EXPECT_EQ(messageOf([&] { correlate(a, {{0, 1}}); }), "Both data objects must contain the same number of points.");
  EXPECT_EQ(messageOf([&] { correlate({}, {}); }), "The data objects contain no points.");
}

TEST(Pad, ContinuesTheLastSpacing) {
  XYPointList p = {{0, 1}, {1, 2}, {3, 3}};
  // Only the last spacing counts, 3 - 1 = 2, so the new points sit at 5 and 7; the earlier spacing
  // of 1 plays no part.
  pad(p, -1, 2);
  EXPECT_EQ(p, (XYPointList{{0, 1}, {1, 2}, {3, 3}, {5, -1}, {7, -1}}));
  XYPointList same = fromY({1, 2});
  pad(same, 0, 0);
  EXPECT_EQ(same, fromY({1, 2}));
  XYPointList small = fromY({1});
  EXPECT_EQ(messageOf([&] { pad(small, 0, 1); }), "There must initially be at least two data points.");
  XYPointList two = fromY({1, 2});
  EXPECT_EQ(messageOf([&] { pad(two, 0, -1); }), "The number of points to add cannot be negative.");
  // 2 + 2147483647 exceeds kMaxPointCount, so the total must be formed in a type wider than 32
  // signed bits. The refusal comes before the list grows, as the last comparison shows.
  EXPECT_EQ(messageOf([&] { pad(two, 0, std::numeric_limits<std::int32_t>::max()); }),
            "The number of points to add is too large.");
  EXPECT_EQ(two, fromY({1, 2}));
}

TEST(MultiplyDivide, WorkPointByPointWithTheFirstXValues) {
  const XYPointList a = {{1, 6}, {2, 8}, {3, 9}, {4, 1}};
  // The x values of b are all 9, so any mix-up with those of a would show in the results. The 0
  // and the NaN are the two divisors that make divide return its substitute, -7.
  const XYPointList b = {{9, 2}, {9, 0}, {9, 3}, {9, kNaN}};
  const XYPointList product = multiply(a, b);
  EXPECT_EQ(xsOf(product), (std::vector<double>{1, 2, 3, 4}));
  EXPECT_EQ(product[0].y, 12);
  EXPECT_EQ(product[1].y, 0);
  const XYPointList quotient = divide(a, b, -7);
  EXPECT_EQ(ysOf(quotient), (std::vector<double>{3, -7, 3, -7}));
  EXPECT_EQ(xsOf(quotient), (std::vector<double>{1, 2, 3, 4}));
  // Two empty lists have equal counts and are accepted here, whereas correlate refuses them.
  EXPECT_TRUE(multiply({}, {}).empty());
  EXPECT_EQ(messageOf([&] { divide(a, {}, 0); }), "Both data objects must contain the same number of points.");
  EXPECT_EQ(messageOf([&] { multiply({}, a); }), "Both data objects must contain the same number of points.");
}

// Window sum by the definition, for increasing x.
XYPointList wilmByDefinition(const XYPointList& in, double w, int passes) {
  XYPointList out = in;
  std::vector<double> t = ysOf(in);
  for (int pass = 0; pass < passes; ++pass) {
    // t is refreshed only between passes. Summing from out directly would mix values already
    // rewritten in this pass into the windows of later points.
    if (pass > 0) t = ysOf(out);
    for (std::size_t i = 0; i < in.size(); ++i) {
      double sum = 0;
      for (std::size_t j = 0; j < in.size(); ++j) {
        if (in[i].x - w <= in[j].x && in[j].x < in[i].x + w) sum += t[j];
      }
      out[i].y = t[i] * sum;
    }
  }
  return out;
}

TEST(WilmCorrelation, MatchesTheWindowDefinitionOnIncreasingData) {
  const XYPointList p = {{0, 1}, {1, 2}, {2, 3}, {2.5, 1}, {4, 2}, {7, 5}, {7.5, 1}};
  // Several widths put points exactly on a bound. For x = 2.5 and w = 1.5 the window runs from 1
  // (included) to 4 (excluded), so one pass gives 1 * (2 + 3 + 1) = 6.
  for (double w : {0.3, 1.0, 1.5, 2.0, 3.0, 100.0}) {
    for (int passes : {1, 2, 3}) {
      SCOPED_TRACE("w = " + std::to_string(w) + ", passes = " + std::to_string(passes));
      const XYPointList got = wilmCorrelation(p, w, static_cast<std::int16_t>(passes));
      EXPECT_EQ(xsOf(got), xsOf(p));
      // The intensities are small integers, so sums and products stay whole numbers. The largest,
      // for w = 100 after three passes, is 5 * 3375 * 50625 = 854296875, which a double holds
      // exactly.
      expectNear(ysOf(got), ysOf(wilmByDefinition(p, w, passes)), 1e-9);
    }
  }
}

TEST(WilmCorrelation, WindowBoundsAndSmallWindows) {
  // A window narrower than the spacing holds the point alone: y^2.
  const XYPointList squares = wilmCorrelation(fromY({2, 3, 4}), 0.5, 1);
  EXPECT_EQ(ysOf(squares), (std::vector<double>{4, 9, 16}));
  // x = 0 and 1 with w = 1: 0 lies exactly w left of 1 (inside its window),
  // 1 lies exactly w right of 0 (outside 0's window).
  const XYPointList edge = wilmCorrelation({{0, 2}, {1, 3}}, 1.0, 1);
  EXPECT_EQ(ysOf(edge), (std::vector<double>{2 * 2, 3 * (2 + 3)}));
}

TEST(WilmCorrelation, StaysInsideTheDataWhateverTheOrder) {
  // Non-increasing and NaN x values, and a window so small that x + w
  // rounds to x: the cursors must never leave the data (checked under the
  // sanitizers) and the sums are over runs of the data.
  const XYPointList cases[] = {
      {{5, 1}, {4, 2}, {3, 3}, {2, 4}},
      {{kNaN, 1}, {1, 2}, {kNaN, 3}, {0, 4}},
      {{1e20, 1}, {1e20, 2}, {2e20, 3}},
      {{3, 1}, {0, 2}, {3, 3}, {0, 4}, {3, 5}},
  };
  for (const XYPointList& p : cases) {
    for (double w : {1e-300, 0.5, 10.0}) {
      const XYPointList got = wilmCorrelation(p, w, 2);
      // Only the size is compared, because for unordered x the sums depend on the cursor runs and
      // not on the window definition.
      EXPECT_EQ(got.size(), p.size());
    }
  }
  // Decreasing x: every earlier point is above x[i] - w, so the left run
  // reaches the first point; the right run takes all later points (all below
  // x[i] + w). With w = 0.5 point i sums the whole data.
  const XYPointList down = wilmCorrelation({{5, 1}, {4, 2}, {3, 3}}, 0.5, 1);
  EXPECT_EQ(ysOf(down), (std::vector<double>{1 * 6, 2 * 6, 3 * 6}));
}

TEST(WilmCorrelation, RefusesBadParameters) {
  for (double w : {0.0, -1.0, kNaN}) {
    EXPECT_EQ(messageOf([&] { wilmCorrelation(fromY({1}), w, 1); }), "The window must be positive.");
  }
  EXPECT_EQ(messageOf([&] { wilmCorrelation(fromY({1}), 1, 0); }), "The number of passes must be positive.");
  EXPECT_EQ(messageOf([&] { wilmCorrelation(fromY({1}), 1, -3); }), "The number of passes must be positive.");
  // An empty list is no error once the parameters are valid; it gives an empty result.
  EXPECT_TRUE(wilmCorrelation({}, 1, 1).empty());
}

TEST(SortXY, OrdersWholePointsByIntensity) {
  XYPointList p = {{1, 5}, {2, 1}, {3, 9}, {4, 3}, {5, 7}, {6, 3}};
  sortXY(p, true);
  EXPECT_EQ(ysOf(p), (std::vector<double>{1, 3, 3, 5, 7, 9}));
  // The two points with y = 3 (x = 4 and 6) are not checked for x, since the sort is not stable
  // and either may come first.
  for (const XYPoint& q : p) {
    // Points move as pairs.
    if (q.y == 5) {
      EXPECT_EQ(q.x, 1);
    }
    if (q.y == 9) {
      EXPECT_EQ(q.x, 3);
    }
    if (q.y == 1) {
      EXPECT_EQ(q.x, 2);
    }
  }
  sortXY(p, false);
  EXPECT_EQ(ysOf(p), (std::vector<double>{9, 7, 5, 3, 3, 1}));
  EXPECT_EQ(p[0], (XYPoint{3, 9}));
}

TEST(SortXY, SortsLargeAndAwkwardInputs) {
  std::vector<double> ys;
  // 1009 is prime and does not divide 7919, so the first 1009 values are all different and then
  // repeat. The 2000 points thus contain many ties in scattered order. The largest product, 1999 *
  // 7919, fits an int.
  for (int i = 0; i < 2000; ++i) ys.push_back(static_cast<double>((i * 7919) % 1009));
  for (bool ascending : {true, false}) {
    SCOPED_TRACE(ascending);
    XYPointList p = fromY(ys);
    sortXY(p, ascending);
    for (std::size_t i = 1; i < p.size(); ++i) {
      if (ascending) {
        EXPECT_LE(p[i - 1].y, p[i].y);
      } else {
        EXPECT_GE(p[i - 1].y, p[i].y);
      }
    }
    // All-equal keys in descending order and already ordered keys are the quadratic cases of a
    // first-element pivot. Recursing only into the smaller part keeps the stack shallow even then,
    // while the sizes here keep the running time small.
    XYPointList equal = fromY(std::vector<double>(500, 2.0));
    sortXY(equal, ascending);
    EXPECT_EQ(equal.size(), 500u);
    XYPointList sorted = fromY(ys);
    sortXY(sorted, ascending);
    sortXY(sorted, ascending);  // already ordered input
    // Only y is compared: the second sort may exchange points with equal y, so their x values need
    // not match.
    EXPECT_EQ(ysOf(sorted), ysOf(p));
  }
  XYPointList withNaN = fromY({3, kNaN, 1, 2});
  sortXY(withNaN, true);  // any order, but no crash and no lost point
  EXPECT_EQ(withNaN.size(), 4u);
  XYPointList one = fromY({1});
  sortXY(one, true);
  EXPECT_EQ(one, fromY({1}));
}

TEST(GetYStatistics, SumsOverAllPoints) {
  // The mixed signs tell the three sums apart: -1 + 2 = 1, 1 + 4 = 5 and 1 + 2 = 3.
  const YStatistics s = getYStatistics(fromY({-1, 2}));
  EXPECT_EQ(s.sumY, 1);
  EXPECT_EQ(s.sumY2, 5);
  EXPECT_EQ(s.sumAbsY, 3);
  const YStatistics e = getYStatistics({});
  EXPECT_EQ(e.sumY, 0);
  EXPECT_EQ(e.sumY2, 0);
  EXPECT_EQ(e.sumAbsY, 0);
}

}  // namespace
}  // namespace curvix
