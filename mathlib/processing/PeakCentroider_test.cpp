/*
 * Checks peak search, level interpolation, centroid sums and the merge step by calling the public
 * interface with hand-computed profiles. For long generated profiles the expected peaks come
 * instead from a second, plain walk, whose sums pass through the same merge step before they are
 * compared bit for bit with the result of a run. A last test feeds random data with NaN and
 * infinities and checks only what must hold for every result. The tests share constants and
 * helpers but no mutable state, and each random generator is local with a fixed seed, so they can
 * run in any order.
 */
#include "PeakCentroider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>
#include <limits>
#include <random>
#include <string>

#include "CurvixError.h"
#include "platform/system/testing/ThrownMessage.h"

namespace curvix {
namespace {

using quorvex::testing::thrownMessage;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The other flags keep their defaults, so the distance is in x units and y is summed intensity,
// here counted from the level up.
CentroidSettings centroid2(double fraction, double distance) {
  CentroidSettings s{fraction, distance};
  s.useCentroid2 = true;
  return s;
}

// The size check ends only this helper, not the calling test. A NaN on either side fails the
// comparison, so tests that expect NaN check it with std::isnan instead.
void expectPoints(const XYPointList& actual, const XYPointList& expected, double tol = 1e-12) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    SCOPED_TRACE("point " + std::to_string(i));
    EXPECT_NEAR(actual[i].x, expected[i].x, tol);
    EXPECT_NEAR(actual[i].y, expected[i].y, tol);
  }
}

const XYPointList kTriangle{{1, 0}, {2, 5}, {3, 10}, {4, 5}, {5, 0}};

// The peak walk exactly as first written: every walk runs point by point to
// its end. The centroider must find the same peaks, bit for bit, however it
// gets there.
std::vector<std::pair<std::size_t, std::size_t>> literalPeaks(const XYPointList& pts,
                                                              double fraction) {
  // Each entry holds the positions of the left and right boundary points, both of them part of the
  // peak.
  std::vector<std::pair<std::size_t, std::size_t>> peaks;
  const std::size_t n = pts.size();
  std::size_t i = 0;
  while (i < n) {
    const double u = pts[i].y;
    bool found = false;
    std::size_t j = i;
    std::size_t k = i;
    // The lambda is called at once so that a return drops candidate i from inside either walk. j
    // and k live outside it because the caller needs them when the candidate is accepted.
    [&] {
      // Written as a negation so that a NaN height is refused too. Only a higher next point
      // disqualifies, so the first point of a flat top can be the apex.
      if (!(u > 0.0) || i + 1 >= n || pts[i + 1].y > u) return;
      const double level = fraction * u;
      // A minGap of 0 means that no usable spacing is known yet. A repeated x inside the left
      // flank sets it back to 0 and the next step outwards replaces it; if the flank ends on the
      // repeat it stays 0, which turns off the spacing test below.
      double minGap = 0.0, maxGap = 0.0, prevX = pts[i].x, leftY = 0.0;
      for (;;) {
        if (j == 0) return;
        --j;
        const double v = pts[j].y;
        // An equal height lets the walk go on, and so does NaN, which fails this comparison and
        // the level test alike. The walk therefore passes over a NaN and looks for a boundary
        // beyond it.
        if (v > u) return;
        const double gap = prevX - pts[j].x;
        if (minGap == 0.0 || gap < minGap) minGap = gap;
        if (gap > maxGap) maxGap = gap;
        prevX = pts[j].x;
        if (v <= level) {
          leftY = v;
          break;
        }
      }
      prevX = pts[i].x;
      for (;;) {
        ++k;
        if (k >= n) return;
        const double v = pts[k].y;
        if (v > u) return;
        // A right point at zero drops the candidate when the left boundary was zero as well. With
        // heights 0, 10, 0 the walk ends here; with 1, 10, 0 it goes on to accept the zero as
        // boundary.
        if (v == 0.0 && leftY == 0.0) return;
        const double gap = pts[k].x - prevX;
        // Unlike on the left, a zero step is left out of the minimum here, so a repeated x cannot
        // turn the spacing test off. For x 1, 2, 2, 9 with the apex at the first 2, the minimum
        // stays 1 and the maximum becomes 7, which refuses the peak.
        if (gap < minGap && pts[k].x != prevX) minGap = gap;
        if (gap > maxGap) maxGap = gap;
        prevX = pts[k].x;
        if (v <= level) break;
      }
      // The form of the test matters: when minGap is 0, negative (descending x) or NaN, the first
      // comparison is false and the peak is kept.
      found = !(minGap > 0.0 && maxGap > 2.9 * minGap);
    }();
    if (found) {
      peaks.emplace_back(j, k);
      // The right boundary point is never tried as an apex, but the left walk of the next
      // candidate may still step back onto it, so neighbouring peaks can share it.
      i = k + 1;
    } else {
      ++i;
    }
  }
  return peaks;
}

// Stricter than ==: it tells 0.0 from -0.0, and it accepts a NaN that has the same bits.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Profiles on which a point-by-point walk from every apex is long: flat,
// plateaus, noise inside one band, slow ramps, repeated x, NaN and
// infinities, and ordinary peaks of every width.
std::vector<std::pair<std::string, XYPointList>> longFlankProfiles() {
  // All profiles draw from this one generator in turn, so adding, removing or reordering one
  // changes the random values of those after it.
  std::mt19937_64 rng(2024);
  std::uniform_real_distribution<double> uni(0.0, 1.0);
  std::vector<std::pair<std::string, XYPointList>> out;
  // A flat lead-in makes the walks long from the start, so the rest of the
  // profile is walked the way long walks are.
  auto add = [&](const std::string& name, const XYPointList& body) {
    constexpr std::size_t kLeadIn = 1000;
    XYPointList pts;
    const double x0 = body.empty() ? 400.0 : body.front().x;
    // The lead-in rises in steps of 0.013 and ends one step before the body. Its height of 3
    // closes the left flank of a plateau of 7 at fraction 0.5 (level 3.5) but not at 0.05 (level
    // 0.35), where the walk runs on to the first point and the candidate is dropped.
    for (std::size_t t = kLeadIn; t > 0; --t) pts.push_back({x0 - 0.013 * double(t), 3.0});
    pts.insert(pts.end(), body.begin(), body.end());
    out.emplace_back(name, std::move(pts));
  };
  auto make = [&](const std::string& name, std::size_t n, auto y, double repeatX = 0.0,
                  double irregular = 0.0) {
    XYPointList pts(n);
    double x = 400.0;
    for (std::size_t t = 0; t < n; ++t) {
      // repeatX is the chance that a point keeps the x before it, irregular the chance that a step
      // is four times as wide. Such a step exceeds 2.9 times the normal one, so a peak that holds
      // both is refused unless the spacing test is off.
      if (t > 0 && !(uni(rng) < repeatX)) x += uni(rng) < irregular ? 0.013 * 4 : 0.013;
      pts[t] = {x, y(t)};
    }
    add(name, pts);
  };
  // A 400-point triangle whose left flank ends on a repeated x (the spacing
  // test is then off) and whose right flank has one wide step.
  {
    XYPointList tri(401);
    double x = 400.0;
    for (std::size_t t = 0; t <= 400; ++t) {
      // Points 100 and 101 share an x. At fraction 0.5 the level is 100, so the left flank ends at
      // point 100 on a zero step and the peak survives the wide step at 250. At 0.05 the walk goes
      // past the repeat, the minimum becomes 0.013 again, and the same wide step refuses the peak.
      if (t > 0 && t != 101) x += t == 250 ? 0.013 * 4 : 0.013;
      tri[t] = {x, t <= 200 ? double(t) : double(400 - t)};
    }
    add("triangle whose left flank ends on a repeated x", tri);
  }
  // At fraction 0.95 the peak of height 9 already closes at the first 7 (level 8.55). Each later
  // plateau point then walks left, further every time, until the 9 turns it away.
  make("plateau after a higher point", 3000,
       [](std::size_t t) { return t == 0 || t == 2999 ? 1.0 : (t == 1 ? 9.0 : 7.0); });
  make("flat", 3000, [](std::size_t) { return 7.0; });
  make("plateau between zeros", 3000,
       [](std::size_t t) { return t == 0 || t == 2999 ? 0.0 : 7.0; });
  make("plateau rising at its end", 3000, [](std::size_t t) { return t == 2999 ? 9.0 : (t == 0 ? 0.0 : 7.0); });
  make("noise in one band", 3000, [&](std::size_t) { return 60.0 + 40.0 * uni(rng); });
  make("noise in one band, repeated x", 3000, [&](std::size_t) { return 60.0 + 40.0 * uni(rng); }, 0.3);
  make("flat, repeated x", 3000, [](std::size_t) { return 7.0; }, 0.2);
  make("flat, irregular spacing", 3000, [](std::size_t) { return 7.0; }, 0.0, 0.01);
  make("sawtooth", 3000, [](std::size_t t) { return 60.0 + double(t % 300) / 10.0; });
  make("descending sawtooth", 3000, [](std::size_t t) { return 90.0 - double(t % 250) / 10.0; });
  make("wide and narrow peaks", 6000, [&](std::size_t t) {
    const double w = t < 3000 ? 400.0 : 6.0;
    // The centre is the first point of each 40-point cell, so a narrow peak jumps up in one step
    // and falls over the following points: point 4539 is almost down to the noise and point 4540
    // is at about 1000.
    const double c = t < 3000 ? 1500.0 : 4500.0 + 40.0 * std::floor((double(t) - 4500.0) / 40.0);
    return 1000.0 * std::exp(-std::pow((double(t) - c) / w, 2)) + uni(rng);
  }, 0.05);
  make("wide peaks, repeated and irregular x", 6000, [&](std::size_t t) {
    const double c = 500.0 + 1000.0 * std::floor(double(t) / 1000.0);
    return 1000.0 * std::exp(-std::pow((double(t) - c) / 150.0, 2)) + 0.5 * uni(rng);
  }, 0.03, 0.004);
  make("band with NaN and infinities", 3000, [&](std::size_t) {
    // One draw picks the kind of value: about 2 % NaN, 1 % infinity and 1 % zero. The rest take a
    // second draw for a height from 60 to 100.
    const double r = uni(rng);
    if (r < 0.02) return kNaN;
    if (r < 0.03) return kInf;
    if (r < 0.04) return 0.0;
    return 60.0 + 40.0 * uni(rng);
  }, 0.1);
  make("zeros and equal heights", 3000, [&](std::size_t) { return uni(rng) < 0.1 ? 0.0 : 5.0; }, 0.1);
  return out;
}

TEST(PeakCentroider, LongFlanksGiveTheSamePeaksAsThePointByPointWalk) {
  // The whole-peak variant with merging off reports each peak's sums and
  // boundary points, which pins down the peaks found.
  const double fractions[] = {0.5, 0.05, 0.95};
  for (const auto& [name, profile] : longFlankProfiles()) {
    for (double fraction : fractions) {
      SCOPED_TRACE(name + ", fraction " + std::to_string(fraction));
      XYPointList centroids, bounds;
      for (const auto& [j, k] : literalPeaks(profile, fraction)) {
        double sumY = 0.0, sumXY = 0.0;
        // The sums run from left to right over both boundary points. The order matters because the
        // results are compared by their bits, and adding in another order can round differently.
        for (std::size_t p = j; p <= k; ++p) {
          sumY += profile[p].y;
          sumXY += profile[p].x * profile[p].y;
        }
        // Drops NaN sums as well as those that are not positive, as a run does; otherwise the two
        // lists would differ in length.
        if (!(sumY > 0.0)) continue;
        centroids.push_back({sumXY / sumY, sumY});
        bounds.push_back({profile[j].x, profile[k].x});
      }
      // Peaks that end at the x their predecessor ended at (repeated x)
      // merge even at distance 0; the merge step is not on trial here.
      const PeakCentroider centroider({fraction, 0.0});
      centroider.mergeCentroids(centroids, &bounds);
      // Goes backwards so that erasing an entry does not shift those still to be visited.
      // Centroids and bounds are erased together to keep their positions matched.
      for (std::size_t q = centroids.size(); q-- > 0;) {
        if (centroids[q].y > 0.0) continue;
        centroids.erase(centroids.begin() + static_cast<std::ptrdiff_t>(q));
        bounds.erase(bounds.begin() + static_cast<std::ptrdiff_t>(q));
      }
      const auto result = centroider.run(profile, true);
      ASSERT_EQ(result.centroids.size(), centroids.size());
      for (std::size_t q = 0; q < centroids.size(); ++q) {
        SCOPED_TRACE("peak " + std::to_string(q));
        EXPECT_TRUE(sameBits(result.centroids[q].x, centroids[q].x));
        EXPECT_TRUE(sameBits(result.centroids[q].y, centroids[q].y));
        EXPECT_TRUE(sameBits(result.startsAndStops[q].x, bounds[q].x));
        EXPECT_TRUE(sameBits(result.startsAndStops[q].y, bounds[q].y));
      }
    }
  }
}

TEST(PeakCentroider, CentroidsOneTriangularPeakInEveryMode) {
  struct Case {
    const char* name;
    CentroidSettings settings;
    XYPointList centroids;
    XYPointList startsAndStops;
  };
  CentroidSettings whole{0.5, 0.0};
  CentroidSettings wholeIntensity{0.5, 0.0, false, true};
  CentroidSettings above = centroid2(0.5, 0.0);
  // At fraction 0.5 the level is 5, and the points at x 2 and 4 lie exactly on it, so the outer
  // zeros are never reached. The whole peak sums 5 + 10 + 5 = 20, while above the level only 10 -
  // 5 = 5 is left.
  const Case cases[] = {
      {"whole peak reports its area", whole, {{3, 20}}, {{2, 4}}},
      {"whole peak reports its height", wholeIntensity, {{3, 10}}, {{2, 4}}},
      {"above fraction reports height above the level", above, {{3, 5}}, {{2, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = PeakCentroider(c.settings).run(kTriangle, true);
    expectPoints(result.centroids, c.centroids);
    expectPoints(result.startsAndStops, c.startsAndStops);
    EXPECT_TRUE(PeakCentroider(c.settings).run(kTriangle, false).startsAndStops.empty());
  }
}

TEST(PeakCentroider, RefusesPeaksItCannotBound) {
  struct Case {
    const char* name;
    XYPointList profile;
  };
  // All cases use fraction 0.5. In the case with the smallest spacing on the right, the left step
  // is 2 and the right steps are 0.5, so the limit is 1.45 and the peak is refused; both flanks
  // must therefore feed the same minimum and maximum.
  const Case cases[] = {
      {"single point between zeros", {{1, 0}, {2, 10}, {3, 0}}},
      {"wide peak on zeros on both sides", {{1, 0}, {2, 6}, {3, 10}, {4, 6}, {5, 0}}},
      {"largest spacing beyond 2.9 times the smallest", {{1, 1}, {2, 10}, {3, 8}, {10, 1}}},
      {"largest spacing 2.9375 times the smallest", {{1, 1}, {2, 10}, {3, 8}, {5.9375, 1}}},
      {"smallest spacing on the right flank", {{0, 1}, {2, 10}, {2.5, 8}, {3, 1}}},
      {"repeated x on the right flank keeps the spacing test", {{1, 1}, {2, 10}, {2, 8}, {9, 1}}},
      {"apex at the first point", {{1, 10}, {2, 8}, {3, 1}}},
      {"left flank reaches the first point above the level", {{1, 6}, {2, 10}, {3, 1}}},
      {"right flank reaches the last point above the level", {{1, 1}, {2, 10}, {3, 6}}},
      {"apex at the last point", {{1, 1}, {2, 4}, {3, 10}}},
      {"no positive point", {{1, 0}, {2, -5}, {3, -10}, {4, -5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The refusals belong to the peak search, so both centroid variants must give the same empty
    // result.
    for (bool second : {false, true}) {
      CentroidSettings s{0.5, 0.0};
      s.useCentroid2 = second;
      const auto result = PeakCentroider(s).run(c.profile, true);
      EXPECT_TRUE(result.centroids.empty());
      EXPECT_TRUE(result.startsAndStops.empty());
    }
  }
}

TEST(PeakCentroider, AcceptsSpacingUpToTheGapRatio) {
  // Spacings 1 and 2.875 (exact in binary): within 2.9 times, so the peak is kept.
  const XYPointList profile{{1, 1}, {2, 10}, {3, 8}, {5.875, 1}};
  const auto result = PeakCentroider(centroid2(0.5, 0.0)).run(profile, false);
  ASSERT_EQ(result.centroids.size(), 1u);
  // The boundary points of height 1 lie below the level 5 and add nothing; they do not take away
  // from the sum.
  EXPECT_NEAR(result.centroids[0].y, (10 - 5) + (8 - 5), 1e-12);
}

TEST(PeakCentroider, FlatTopUsesFirstEqualPointAndContinuesAfterThePeak) {
  const XYPointList profile{{1, 0.5}, {2, 10}, {3, 10}, {4, 0.5}, {5, 0.2}};
  // The level is 5, so each of the two tops adds 5, giving y = 10 midway at x 2.5. The search
  // resumes at x 5, the last point, which cannot be an apex.
  const auto result = PeakCentroider(centroid2(0.5, 0.0)).run(profile, true);
  expectPoints(result.centroids, {{2.5, 10}});
  // Flanks cross the level 5 between the boundary and the first interior point.
  expectPoints(result.startsAndStops, {{2 - 5 / 9.5, 3 + 5 / 9.5}});
}

TEST(PeakCentroider, NeighbouringPeaksShareABoundaryPoint) {
  // The right boundary of the first peak is the left boundary of the second.
  const XYPointList profile{{1, 1}, {2, 10}, {3, 2}, {4, 8}, {5, 1}};
  // The shared point at x 3 has height 2 and counts in full in both sums: 1 + 10 + 2 = 13 and 2 +
  // 8 + 1 = 11.
  const auto result = PeakCentroider({0.5, 0.0}).run(profile, true);
  expectPoints(result.centroids,
               {{(1 * 1 + 2 * 10 + 3 * 2) / 13.0, 13}, {(3 * 2 + 4 * 8 + 5 * 1) / 11.0, 11}});
  expectPoints(result.startsAndStops, {{1, 3}, {3, 5}});
}

TEST(PeakCentroider, InterpolatesStartAndStopAtTheLevel) {
  // Asymmetric flanks: level 4 (0.4 x 10) crossed at 1.5 + 0.5 * (6 - 4) / (6 - 2) on the left.
  const XYPointList profile{{1, 2}, {1.5, 6}, {2, 10}, {2.5, 7}, {3, 3}};
  const auto result = PeakCentroider(centroid2(0.4, 0.0)).run(profile, true);
  // Heights above the level serve as weights: 2, 6 and 3, so y is 11 and x is 22.5 / 11. The level
  // is crossed at 1.25 on the left and 2.875 on the right.
  const double d1 = 6 - 4, d2 = 10 - 4, d3 = 7 - 4;
  expectPoints(result.centroids, {{(1.5 * d1 + 2 * d2 + 2.5 * d3) / (d1 + d2 + d3), d1 + d2 + d3}});
  expectPoints(result.startsAndStops,
               {{1.5 - 0.5 * (6 - 4) / (6 - 2.0), 2.5 + 0.5 * (7 - 4) / (7 - 3.0)}});
}

TEST(PeakCentroider, BoundaryAtTheLevelStartsAndStopsThePeakThere) {
  // Both boundaries lie exactly at the level 4 (0.5 x 8).
  const XYPointList profile{{1, 4}, {2, 8}, {3, 4}};
  const auto result = PeakCentroider(centroid2(0.5, 0.0)).run(profile, true);
  expectPoints(result.centroids, {{2, 4}});
  expectPoints(result.startsAndStops, {{1, 3}});
}

// Both lists have the same length because merging marks entries instead of erasing them. A marked
// entry keeps its own x.
struct MergeCase {
  const char* name;
  CentroidSettings settings;
  XYPointList centroids;
  XYPointList merged;  // after the merge, with -1 marks
};

TEST(PeakCentroider, MergesCentroidsWithinTheDistance) {
  CentroidSettings ppm500{0.5, 500, true};
  // 10 %: 10 at x 100, 10.5 at the group x 105 after the first merge.
  CentroidSettings ppmWideIntensity{0.5, 100000, true, true};
  // Merged x is weighted by y: (100 x 10 + 100.1 x 30) / 40 = 100.075. When intensity is reported,
  // the weight is the larger y the group keeps, not a sum: the second ppm merge gives (105 x 10 +
  // 115.2 x 10) / 20 = 110.1. Groups are also consecutive: after the NaN entry, 100.05 starts a
  // new group although it lies within 0.2 of 100.
  const MergeCase cases[] = {
      {"absolute 0.2 merges", {0.5, 0.2}, {{100.0, 10}, {100.1, 30}}, {{100.075, 40}, {100.1, -1}}},
      {"intensity keeps the larger y",
       {0.5, 0.2, false, true},
       {{100.0, 10}, {100.1, 30}},
       {{100.075, 30}, {100.1, -1}}},
      {"absolute 0.05 keeps them apart",
       {0.5, 0.05},
       {{100.0, 10}, {100.1, 30}},
       {{100.0, 10}, {100.1, 30}}},
      {"500 ppm at 100 is 0.05: 0.1 apart", ppm500, {{100.0, 10}, {100.1, 30}}, {{100.0, 10}, {100.1, 30}}},
      {"500 ppm at 100 is 0.05: 0.04 merges", ppm500, {{100.0, 10}, {100.04, 30}}, {{100.03, 40}, {100.04, -1}}},
      {"distance 0 merges equal x", {0.5, 0.0}, {{100.0, 10}, {100.0, 30}}, {{100.0, 40}, {100.0, -1}}},
      {"distance 0 keeps a larger x apart",
       {0.5, 0.0},
       {{100.0, 10}, {100.000001, 30}},
       {{100.0, 10}, {100.000001, 30}}},
      {"tolerance measured from the running group x",
       {0.5, 0.2},
       {{100.0, 10}, {100.15, 10}, {100.25, 20}},
       {{100.1625, 40}, {100.15, -1}, {100.25, -1}}},
      {"ppm tolerance follows the running group x",
       ppmWideIntensity,
       {{100.0, 10}, {110.0, 10}, {115.2, 10}},
       {{110.1, 10}, {110.0, -1}, {115.2, -1}}},
      {"a not-positive centroid is skipped",
       {0.5, 0.2},
       {{100.0, 10}, {100.05, -1}, {100.1, 30}},
       {{100.075, 40}, {100.05, -1}, {100.1, -1}}},
      {"a NaN x starts a group that takes nothing",
       {0.5, 0.2},
       {{100.0, 10}, {kNaN, 5}, {100.05, 5}, {100.1, 5}},
       {{100.0, 10}, {kNaN, 5}, {100.075, 10}, {100.1, -1}}},
      {"later centroids start new groups", {0.5, 0.2}, {{100, 10}, {101, 10}, {101.1, 30}}, {{100, 10}, {101.075, 40}, {101.1, -1}}},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.name);
    XYPointList centroids = c.centroids;
    PeakCentroider(c.settings).mergeCentroids(centroids, nullptr);
    ASSERT_EQ(centroids.size(), c.merged.size());
    for (std::size_t i = 0; i < centroids.size(); ++i) {
      SCOPED_TRACE("centroid " + std::to_string(i));
      // A NaN never compares as near to anything, so it needs its own check.
      if (std::isnan(c.merged[i].x))
        EXPECT_TRUE(std::isnan(centroids[i].x));
      else
        EXPECT_NEAR(centroids[i].x, c.merged[i].x, 1e-9);
      EXPECT_NEAR(centroids[i].y, c.merged[i].y, 1e-9);
    }
  }
}

TEST(PeakCentroider, MergedGroupStopsWhereItsLastPeakStops) {
  XYPointList centroids{{100.0, 10}, {100.1, 30}, {105.0, 5}};
  XYPointList startsAndStops{{99.9, 100.05}, {100.05, 100.2}, {104.9, 105.1}};
  PeakCentroider({0.5, 0.2}).mergeCentroids(centroids, &startsAndStops);
  // The group keeps its start and takes over the stop of the peak it absorbed. The absorbed entry
  // itself is left as it was.
  expectPoints(startsAndStops, {{99.9, 100.2}, {100.05, 100.2}, {104.9, 105.1}});
  EXPECT_EQ(centroids[1].y, -1.0);
}

TEST(PeakCentroider, RunDropsMergedCentroidsAndTheirStartsAndStops) {
  // Two peaks 0.1 apart, one far away; heights 20, 60 and 40 give 10, 30, 20 above the level.
  const XYPointList profile{{99.975, 5},   {100.0, 20},  {100.025, 5}, {100.05, 5},
                            {100.075, 10}, {100.1, 60},  {100.125, 10}, {100.15, 6},
                            {100.175, 6},  {100.2, 40},  {100.225, 6}};
  auto settings = centroid2(0.5, 0.05);
  auto apart = PeakCentroider(settings).run(profile, true);
  expectPoints(apart.centroids, {{100.0, 10}, {100.1, 30}, {100.2, 20}}, 1e-9);

  settings.mergeDistance = 0.12;
  auto merged = PeakCentroider(settings).run(profile, true);
  // 100.0 + 0.12 reaches 100.1; the group x 100.075 + 0.12 does not reach 100.2.
  expectPoints(merged.centroids, {{100.075, 40}, {100.2, 20}}, 1e-9);
  // Starts and stops must be removed along with their centroids, or the third peak's entry would
  // no longer stand at position 1. That entry took no part in a merge, so it is compared exactly.
  ASSERT_EQ(merged.startsAndStops.size(), 2u);
  EXPECT_NEAR(merged.startsAndStops[0].x, apart.startsAndStops[0].x, 1e-12);
  EXPECT_NEAR(merged.startsAndStops[0].y, apart.startsAndStops[1].y, 1e-12);
  EXPECT_EQ(merged.startsAndStops[1], apart.startsAndStops[2]);
}

TEST(PeakCentroider, RejectsSettingsWithTheLibraryMessages) {
  struct Case {
    const char* name;
    double fraction;
    double distance;
    const char* message;
  };
  const char* kFraction = "The centroid height fraction must be between 0.0 and 1.0.";
  const char* kDistance = "The centroid merge distance must be positive.";
  const Case cases[] = {
      {"fraction 0", 0.0, 0.1, kFraction},
      {"fraction 1", 1.0, 0.1, kFraction},
      {"fraction negative", -0.5, 0.1, kFraction},
      {"fraction NaN", kNaN, 0.1, kFraction},
      {"distance negative", 0.5, -0.1, kDistance},
      {"distance NaN", 0.5, kNaN, kDistance},
      {"distance -inf", 0.5, -kInf, kDistance},
      {"fraction is tested first", 1.5, -0.1, kFraction},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string thrown = thrownMessage<MessageError>([&] {
      PeakCentroider centroider({c.fraction, c.distance});
    });
    EXPECT_EQ(thrown, c.message);
  }
  // Shows the accepted ends of the ranges: a distance of 0 and an infinite distance are both
  // valid.
  EXPECT_NO_THROW(PeakCentroider({0.999, 0.0}));
  EXPECT_NO_THROW(PeakCentroider({1e-9, kInf}));
}

TEST(PeakCentroider, DegenerateProfilesGiveDefinedResults) {
  const auto settings = centroid2(0.5, 0.0);
  EXPECT_TRUE(PeakCentroider(settings).run({}, true).centroids.empty());
  EXPECT_TRUE(PeakCentroider(settings).run({{1, 5}}, true).centroids.empty());
  // The highest point is the last one, so there is no right flank to close the peak.
  EXPECT_TRUE(PeakCentroider(settings).run({{1, 1}, {2, 5}}, true).centroids.empty());

  // Descending x is used as given: the peak is found, mirrored.
  const XYPointList descending{{5, 1}, {4, 5}, {3, 10}, {2, 5}, {1, 1}};
  auto mirrored = PeakCentroider(settings).run(descending, true);
  // The start, 4, is larger than the stop, 2, because they follow the position in the profile and
  // not the size of x.
  expectPoints(mirrored.centroids, {{3, 5}});
  expectPoints(mirrored.startsAndStops, {{4, 2}});
}

TEST(PeakCentroider, NonFiniteValuesGiveDefinedResults) {
  const auto second = centroid2(0.5, 0.0);
  const CentroidSettings whole{0.5, 0.0};
  // A NaN apex is never a candidate; a NaN inside a peak spoils its sums.
  const XYPointList nanApex{{1, 1}, {2, kNaN}, {3, 1}};
  EXPECT_TRUE(PeakCentroider(second).run(nanApex, true).centroids.empty());
  // The peak at x 3 is still found, since the walk passes the NaN and closes at x 6. It is dropped
  // only afterwards, when its sum turns out to be NaN.
  const XYPointList nanFlank{{1, 1}, {2, 8}, {3, 10}, {4, kNaN}, {5, 8}, {6, 1}};
  EXPECT_TRUE(PeakCentroider(second).run(nanFlank, true).centroids.empty());
  EXPECT_TRUE(PeakCentroider(whole).run(nanFlank, true).centroids.empty());

  // An infinite apex has an infinite level: Centroid2 gets inf - inf and
  // keeps nothing; the whole-peak sum is infinite and its x undefined.
  const XYPointList infApex{{1, 1}, {2, kInf}, {3, 1}, {4, 1}};
  EXPECT_TRUE(PeakCentroider(second).run(infApex, true).centroids.empty());
  const auto wholeInf = PeakCentroider(whole).run(infApex, true).centroids;
  ASSERT_EQ(wholeInf.size(), 1u);
  EXPECT_TRUE(std::isnan(wholeInf[0].x));
  EXPECT_EQ(wholeInf[0].y, kInf);

  // NaN in x switches off the spacing test and yields a NaN centroid x.
  const XYPointList nanX{{1, 1}, {kNaN, 10}, {3, 1}, {4, 0.5}};
  const auto nanXResult = PeakCentroider(second).run(nanX, true);
  ASSERT_EQ(nanXResult.centroids.size(), 1u);
  EXPECT_TRUE(std::isnan(nanXResult.centroids[0].x));
  // The height above the level, 10 - 5, does not involve x and so stays finite.
  EXPECT_EQ(nanXResult.centroids[0].y, 5.0);

  // A -inf boundary: the level is crossed at the interior point itself.
  const XYPointList minusInf{{1, -kInf}, {2, 10}, {3, 2}};
  const auto minusInfResult = PeakCentroider(second).run(minusInf, true);
  expectPoints(minusInfResult.centroids, {{2, 5}});
  // On the left the interpolated share is 5 / infinity = 0, which leaves the start at 2. On the
  // right it is (10 - 5) / (10 - 2) of a step of 1.
  expectPoints(minusInfResult.startsAndStops, {{2, 2 + 5.0 / 8}});
}

TEST(PeakCentroider, RandomProfilesWithNonFiniteValuesStayInBounds) {
  // Run under the sanitizers: every walk must stop at the ends of the data.
  std::mt19937_64 rng(12345);
  std::uniform_real_distribution<double> uni(0.0, 1.0);
  const double specials[] = {kNaN, kInf, -kInf, 0.0, -1.0};
  for (int round = 0; round < 300; ++round) {
    const std::size_t n = rng() % 40;
    XYPointList profile(n);
    double x = 100;
    for (auto& p : profile) {
      // About one step in ten goes backwards, so unsorted x is covered as well.
      x += (uni(rng) < 0.1) ? -uni(rng) : uni(rng);
      p = {x, uni(rng) * 100};
      if (uni(rng) < 0.1) p.y = specials[rng() % 5];
      if (uni(rng) < 0.05) p.x = specials[rng() % 5];
    }
    // The three bits of mode cover every combination of ppm distance, reported intensity and the
    // above-level variant, each with a fresh fraction from 0.05 to 0.95.
    for (int mode = 0; mode < 8; ++mode) {
      CentroidSettings s{0.05 + 0.9 * uni(rng), uni(rng) * 2, (mode & 1) != 0, (mode & 2) != 0,
                         (mode & 4) != 0};
      const auto result = PeakCentroider(s).run(profile, true);
      ASSERT_EQ(result.centroids.size(), result.startsAndStops.size());
      ASSERT_LE(result.centroids.size(), n);
      // This also fails for a NaN y, so it shows that neither spoiled sums nor -1 marks reach the
      // caller.
      for (const auto& c : result.centroids) EXPECT_GT(c.y, 0.0);
    }
  }
}

}  // namespace
}  // namespace curvix
