#include "macro/core/MMathUtils.h"

#include <gtest/gtest.h>

#include <cmath>

#include "macro/core/CoreTestSupport.h"
#include "macro/settings/MacroError.h"

namespace macro {
namespace {

using testing::gaussianPeak;
using testing::pointsOf;
using testing::spectrumOf;
using testing::XY;

// X rises by 1 from 100 and Y by 1 from 1, so flat(3) is (100,1), (101,2), (102,3). Every Y
// differs and none is zero, which makes a doubled or lost point visible.
std::vector<XY> flat(int n) {
  std::vector<XY> points;
  for (int i = 0; i < n; ++i) points.push_back({100.0 + i, 1.0 + i});
  return points;
}

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own.
class MMathUtilsTest : public testing::SpectrumTest {};

TEST_F(MMathUtilsTest, CallsTheLibraryMethodsTheSwitchesChoose) {
  // `calls` lists the expected library methods in order, so a case fails on a wrong order as well
  // as on a missing or extra call.
  struct Case {
    const char* name;
    int points;
    bool doSmooth, ppm, assign, intensity;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"4 points are not smoothed", 4, true, false, false, false, {"Centroid2"}},
      {"5 points are smoothed first", 5, true, false, false, false, {"SavitzkyGolaySmooth", "Centroid2"}},
      {"no smoothing asked", 9, false, false, false, false, {"Centroid2"}},
      {"ppm", 5, false, true, false, false, {"Centroid2PPM"}},
      {"peak heights", 5, false, false, false, true, {"Centroid2WithStartsAndStops"}},
      {"peak heights in ppm", 5, false, true, false, true, {"Centroid2WithStartsAndStopsPPM"}},
      {"charges", 5, false, false, true, false, {"Centroid2", "AssignChargeStates"}},
      {"everything", 6, true, true, true, true,
       {"SavitzkyGolaySmooth", "Centroid2WithStartsAndStopsPPM", "AssignChargeStates"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScopedFakeCurvix library;
    // Both ranges hold points even of the shortest profile here (X 100 to 103), so the peak-height
    // cases find an intensity for each centroid.
    library.state().centroids = {{101, 5}, {103, 7}};
    library.state().startsAndStops = {{100, 102}, {102, 104}};
    auto spectrum = spectrumOf(flat(c.points));
    MMathUtils::DoCentroidXY(spectrum.get(), c.doSmooth, 50, 0.25, c.ppm, c.assign, c.intensity);
    EXPECT_EQ(library.state().methods(), c.calls);
    for (const testing::LibraryCall& call : library.state().calls) {
      SCOPED_TRACE(call.method);
      if (call.method == "SavitzkyGolaySmooth") {
        EXPECT_EQ(call.halfWindow, 2);
      } else if (call.method == "AssignChargeStates") {
        EXPECT_EQ(call.heightFraction, 0.05);  // the mass tolerance
        EXPECT_EQ(call.pointsIn, 2);           // the centroids
      } else {
        EXPECT_EQ(call.heightFraction, 0.5);
        EXPECT_EQ(call.mergeDistance, 0.25);
        // In-place work: the library gets the same object as source and as destination.
        EXPECT_TRUE(call.inputIsOutput);
        // Smoothing changes intensities but not the number of points, so centroiding sees as many
        // as the case put in.
        EXPECT_EQ(call.pointsIn, c.points);
      }
    }
    // Whatever the case's point count, the two scripted centroids must have replaced the profile.
    EXPECT_EQ(pointsOf(spectrum.get()).size(), 2u);
  }
}

// 75.5 percent must arrive as 0.755. The comparison allows for rounding in the division, and the
// size is asserted first because the next line reads the first call.
TEST_F(MMathUtilsTest, HeightPercentageReachesTheLibraryAsAFraction) {
  for (double percent : {50.0, 10.0, 75.5}) {
    SCOPED_TRACE(percent);
    testing::ScopedFakeCurvix library;
    auto spectrum = spectrumOf(flat(3));
    MMathUtils::DoCentroidXY(spectrum.get(), false, percent, 0.1, false, false, false);
    ASSERT_EQ(library.state().calls.size(), 1u);
    EXPECT_DOUBLE_EQ(library.state().calls[0].heightFraction, percent / 100);
  }
}

// The scripted sums 16 and 18 are the raw totals 1+4+9+2 and 3+8+6+1. The highest raw points
// within the ranges are 9 and 8, doubled to 18 and 16 by the smoothing. Sums and smoothed heights
// are thus the same two numbers in opposite order, so taking one for the other cannot pass.
TEST_F(MMathUtilsTest, PeakHeightsReplaceTheSumsFromTheSmoothedProfile) {
  // Profile points 1..8; the stand-in library smooths by doubling every Y.
  const std::vector<XY> profile = {{100, 1}, {100.1, 4}, {100.2, 9}, {100.3, 2},
                                   {200, 3}, {200.1, 8}, {200.2, 6}, {200.3, 1}};
  struct Case {
    const char* name;
    bool smooth, intensity;
    std::vector<XY> want;
  };
  const Case cases[] = {
      {"heights of the raw profile", false, true, {{100.15, 9}, {200.12, 8}}},
      {"heights of the smoothed profile", true, true, {{100.15, 18}, {200.12, 16}}},
      {"sums stay without the switch", true, false, {{100.15, 16}, {200.12, 18}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScopedFakeCurvix library;
    library.state().centroids = {{100.15, 16}, {200.12, 18}};
    // The second peak's range leaves out its last point but takes in 200.1.
    library.state().startsAndStops = {{100.0, 100.3}, {200.05, 200.2}};
    auto spectrum = spectrumOf(profile);
    MMathUtils::DoCentroidXY(spectrum.get(), c.smooth, 50, 0.1, false, false, c.intensity);
    // Exact equality is fine here: heights are taken over from profile points, and doubling small
    // whole numbers does not round.
    EXPECT_EQ(pointsOf(spectrum.get()), c.want);
  }
}

// Six points with smoothing on let the smoothing call succeed before the centroiding call fails,
// which is what makes the partly changed spectrum at the end observable.
TEST_F(MMathUtilsTest, LibraryFailureIsLoggedAndRaisedAsErrorOne) {
  testing::ScopedDebugLog log;
  testing::ScopedFakeCurvix library;
  // The failure is tied to the ppm variant, so the test reaches it only because the call below
  // passes true for mergeDistInPPM.
  library.state().failingMethod = "Centroid2PPM";
  auto spectrum = spectrumOf(flat(6));
  try {
    MMathUtils::DoCentroidXY(spectrum.get(), true, 12.5, 20, true, false, false);
    FAIL() << "no error";
  } catch (const MacroError& e) {
    EXPECT_EQ(e.number(), 1);
    EXPECT_EQ(e.description(), "Error centroiding data. (The height percentage must be between 0 and 1.)");
  }
  // The log shows the arguments as the caller gave them: 12.5 percent, not the fraction 0.125
  // handed to the library. The order of the lines is part of the check.
  EXPECT_EQ(log.texts(), (std::vector<std::string>{
                             "MMathUtils.DoCentroidXY failed",
                             "\tError = The height percentage must be between 0 and 1.",
                             "\tdoSmooth = True",
                             "\theightPercentage = 12.5",
                             "\tmergeDistance = 20",
                             "\tmergeDistInPPM = True",
                             "\tassignChargeStates = False",
                             "\tuseIntensityNotArea = False",
                         }));
  // Nothing is rolled back: the smoothing before the failure stays.
  EXPECT_EQ(pointsOf(spectrum.get())[0], (XY{100, 2}));
}

// Runs one success and then one failure on the same spectrum. The log is compared only at the end,
// so it also proves that the successful call wrote nothing there.
TEST_F(MMathUtilsTest, ChargeAssignmentAloneTouchesOnlyTheCharges) {
  testing::ScopedDebugLog log;
  testing::ScopedFakeCurvix library;
  library.state().charges = {2, 0, 3};
  auto spectrum = spectrumOf(flat(3));
  const auto before = pointsOf(spectrum.get());
  MMathUtils::AssignChargeStatesXY(spectrum.get());
  ASSERT_EQ(library.state().methods(), std::vector<std::string>{"AssignChargeStates"});
  EXPECT_EQ(library.state().calls[0].heightFraction, 0.05);  // the mass tolerance
  EXPECT_EQ(pointsOf(spectrum.get()), before);
  std::int32_t charge = 0;
  // User values are indexed from 1 like the points, so index 3 reads the last of the charges 2, 0,
  // 3.
  spectrum->GetUserValue(3, &charge);
  EXPECT_EQ(charge, 3);

  library.state().failingMethod = "AssignChargeStates";
  try {
    MMathUtils::AssignChargeStatesXY(spectrum.get());
    FAIL() << "no error";
  } catch (const MacroError& e) {
    EXPECT_EQ(e.number(), 1);
    EXPECT_EQ(e.description(), "Error assigning charge states. (The height percentage must be between 0 and 1.)");
  }
  // No argument lines follow the error, since this call has no settings to report.
  EXPECT_EQ(log.texts(), (std::vector<std::string>{"MMathUtils.AssignChargeStatesXY failed",
                                                   "\tError = The height percentage must be between 0 and 1."}));
}

TEST_F(MMathUtilsTest, MissingLibraryAndNullSpectrumAreWrappedToo) {
  {
    // No library object exists in this block, so creating the processor by its class identifier
    // fails, and that failure must be wrapped like one from the library itself.
    SCOPED_TRACE("library not registered");
    auto spectrum = spectrumOf(flat(3));
    try {
      MMathUtils::DoCentroidXY(spectrum.get(), false, 50, 0.1, false, false, false);
      FAIL() << "no error";
    } catch (const MacroError& e) {
      EXPECT_EQ(e.number(), 1);
      // The expected text is built from the runtime's own message, so the test does not depend on
      // its wording.
      EXPECT_EQ(e.description(),
                "Error centroiding data. (" + com::messageForHResult(com::REGDB_E_CLASSNOTREG) + ")");
    }
  }
  {
    SCOPED_TRACE("no spectrum");
    testing::ScopedFakeCurvix library;
    try {
      MMathUtils::DoCentroidXY(nullptr, false, 50, 0.1, false, false, false);
      FAIL() << "no error";
    } catch (const MacroError& e) {
      EXPECT_EQ(e.description(), "Error centroiding data. (Invalid pointer)");
    }
    // The null spectrum must be refused before any library method runs.
    EXPECT_TRUE(library.state().calls.empty());
  }
}

TEST_F(MMathUtilsTest, RealLibraryCentroidsInPlaceAndAssignsCharges) {
  testing::ScopedCurvix curvix;
  // A 2+ isotope pair at 445.23 / 445.73 (a second peak below 0.4 of the first needs no third)
  // and a lone peak at 600.
  const auto profile = testing::joined(
      {gaussianPeak(445.23, 100), gaussianPeak(445.73, 30), gaussianPeak(600.0, 40)});
  // Taken from the sampled points rather than from the nominal height, because no sample need fall
  // exactly on the top of the peak.
  double highestFirst = 0;
  for (const XY& p : gaussianPeak(445.23, 100)) highestFirst = std::max(highestFirst, p.y);

  // Centroiding overwrites its input, so each of the two modes gets a spectrum of its own from the
  // same profile.
  auto sums = spectrumOf(profile);
  MMathUtils::DoCentroidXY(sums.get(), false, 50, 0.1, false, true, false);
  auto heights = spectrumOf(profile);
  MMathUtils::DoCentroidXY(heights.get(), false, 50, 0.1, false, false, true);

  const auto centroids = pointsOf(sums.get());
  ASSERT_EQ(centroids.size(), 3u);
  EXPECT_NEAR(centroids[0].x, 445.23, 0.005);
  EXPECT_NEAR(centroids[2].x, 600.0, 0.005);
  EXPECT_GT(centroids[0].y, highestFirst);  // a sum of several points
  std::int32_t charge = 0;
  ASSERT_EQ(sums->GetUserValue(1, &charge), com::S_OK);
  // Isotope peaks of an ion lie about 1/charge apart in m/z: the spacing of 0.5 means charge 2.
  EXPECT_EQ(charge, 2);

  const auto peaks = pointsOf(heights.get());
  ASSERT_EQ(peaks.size(), 3u);
  // The peak-height switch may change only Y, so X must match the other run exactly, while Y is
  // the highest sampled point and not a sum.
  EXPECT_EQ(peaks[0].x, centroids[0].x);
  EXPECT_EQ(peaks[0].y, highestFirst);
}

// The largest Y is 100, so each percentage is also the threshold itself: at 50 the point with 50
// stays and 49.99 goes. Two points share the maximum, and both must survive at 100 percent; at 150
// not even the maximum qualifies.
TEST_F(MMathUtilsTest, ThresholdKeepsPointsAtOrAboveThePercentage) {
  const std::vector<XY> points = {{100, 10}, {101, 50}, {102, 100}, {103, 49.99}, {104, 100}};
  struct Case {
    const char* name;
    double percent;
    std::vector<XY> want;
  };
  const Case cases[] = {
      {"zero leaves it", 0, points},
      {"negative leaves it", -5, points},
      {"NaN leaves it", std::nan(""), points},
      {"half keeps the point at the threshold", 50, {{101, 50}, {102, 100}, {104, 100}}},
      {"all of the maximum", 100, {{102, 100}, {104, 100}}},
      {"above all", 150, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto spectrum = spectrumOf(points);
    MMathUtils::ThresholdPercentOfMax(spectrum.get(), c.percent);
    EXPECT_EQ(pointsOf(spectrum.get()), c.want);
  }
  // Without points there is no maximum to scale by; the call must still return normally and leave
  // the spectrum empty.
  auto empty = spectrumOf({});
  MMathUtils::ThresholdPercentOfMax(empty.get(), 10);
  EXPECT_TRUE(pointsOf(empty.get()).empty());
}

// The range 3 to 2 has 2 - 3 + 1 = 0 points and is a valid empty copy, unlike a range that runs
// further backwards.
TEST_F(MMathUtilsTest, CopyXYRangeResizesTheDestination) {
  const std::vector<XY> source = {{1, 10}, {2, 20}, {3, 30}, {4, 40}};
  struct Case {
    const char* name;
    std::int32_t first, last;
    std::vector<XY> want;
  };
  const Case cases[] = {
      {"last 0 means to the end", 1, 0, source},
      {"negative last means to the end", 3, -1, {{3, 30}, {4, 40}}},
      {"inner range", 2, 3, {{2, 20}, {3, 30}}},
      {"one point", 4, 4, {{4, 40}}},
      {"empty range", 3, 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto from = spectrumOf(source);
    // Six filler points outnumber every expected result, so any left behind by a copy would show
    // up.
    auto to = spectrumOf({{9, 9}, {9, 9}, {9, 9}, {9, 9}, {9, 9}, {9, 9}});
    MMathUtils::CopyXYRange(from.get(), c.first, c.last, to.get());
    EXPECT_EQ(pointsOf(to.get()), c.want);
  }
}

// The errors arrive as ComError, not as the MacroError that centroiding raises: copying does not
// wrap host failures.
TEST_F(MMathUtilsTest, CopyXYRangeBeyondTheSourceIsTheHostsError) {
  auto from = spectrumOf({{1, 10}, {2, 20}});
  auto to = spectrumOf({});
  try {
    MMathUtils::CopyXYRange(from.get(), 1, 3, to.get());
    FAIL() << "no error";
  } catch (const com::ComError& e) {
    EXPECT_EQ(e.hr(), com::DISP_E_BADINDEX);
    EXPECT_EQ(e.description(), "Point index 3 is out of range (the object holds 2 points).");
  }
  try {
    // The size would be 1 - 4 + 1 = -2. The refusal is an invalid argument and not a bad index,
    // although point 4 does not exist either: the destination is sized before any point is read.
    MMathUtils::CopyXYRange(from.get(), 4, 1, to.get());
    FAIL() << "no error";
  } catch (const com::ComError& e) {
    EXPECT_EQ(e.hr(), com::E_INVALIDARG);
  }
}

}  // namespace
}  // namespace macro
