// IProcessingCurvix through the module: each method reaches its core with
// the right settings, writes where and how it should, and a refused call
// leaves the objects as they were.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "mathlib/frame/FrameTestSupport.h"
#include "mathlib/processing/ChargeStateAssigner.h"
#include "mathlib/processing/PeakCentroider.h"
#include "mathlib/processing/SavitzkyGolay.h"

namespace curvix {
namespace {

using test::makeXY;
using test::pointsOf;
using test::takeThreadError;
using ::testing::ElementsAre;

// Every ordered comparison with NaN is false, so a range check written as "refuse if x <= 0" would
// let it through. The refusal tests use it to pin that down.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Two Gaussian peaks 0.3 apart (heights 10 and 20) sampled every 0.02.
XYPointList twoPeakProfile() {
  XYPointList points;
  // 76 samples run from 99.5 to 101.0. The apexes fall on samples 25 and 40, so the sampled
  // heights are 10 and 20 up to rounding.
  for (int i = 0; i <= 75; ++i) {
    const double x = 99.5 + 0.02 * i;
    // The width 0.03 puts the peaks ten standard deviations apart, so the signal falls almost to
    // zero between them and only the merge distance can join them.
    const double y = 10 * std::exp(-std::pow((x - 100.0) / 0.03, 2) / 2) +
                     20 * std::exp(-std::pow((x - 100.3) / 0.03, 2) / 2);
    points.push_back({x, y});
  }
  return points;
}

// GoogleTest builds a new fixture for each test, so no test sees an object another one used.
// Creation by ProgID also covers the class lookup, not just the methods.
class ProcessingCurvixTest : public ::testing::Test {
 protected:
  com::ComPtr<IProcessingCurvix> m_processing = test::createCurvix<IProcessingCurvix>("Curvix.ProcessingCurvix");
};

// Names the five entry points so that tables and loops can pick one as data.
enum class CentroidMethod { Centroid, Centroid2, Centroid2WithStartsAndStops, Centroid2PPM, Centroid2WithStartsAndStopsPPM };

// Gives the five methods one argument list. Arguments a method doesn't take are dropped here:
// reportIntensity reaches only Centroid, and startsAndStops only the two methods that write
// bounds.
com::HRESULT callCentroid(IProcessingCurvix* p, CentroidMethod v, IUnknown* in, double fraction, double merge,
                          std::int32_t reportIntensity, IUnknown* out, IUnknown* startsAndStops) {
  switch (v) {
    case CentroidMethod::Centroid: return p->Centroid(in, fraction, merge, reportIntensity, out);
    case CentroidMethod::Centroid2: return p->Centroid2(in, fraction, merge, out);
    case CentroidMethod::Centroid2WithStartsAndStops:
      return p->Centroid2WithStartsAndStops(in, fraction, merge, out, startsAndStops);
    case CentroidMethod::Centroid2PPM: return p->Centroid2PPM(in, fraction, merge, out);
    case CentroidMethod::Centroid2WithStartsAndStopsPPM:
      return p->Centroid2WithStartsAndStopsPPM(in, fraction, merge, out, startsAndStops);
  }
  // Reached only by a value outside the enumerators. No test expects this code, so such a call
  // shows up as a failure.
  return com::E_UNEXPECTED;
}

// Compares each method with the core run directly on the same profile, so it checks how arguments
// are passed on and results stored, not the arithmetic.
TEST_F(ProcessingCurvixTest, CentroidMethodsReachTheCentroiderWithTheirSettings) {
  // The core field holds the settings the method is expected to build, in the order height
  // fraction, merge distance, distance in ppm, report intensity, use Centroid2.
  struct Case {
    const char* name;
    CentroidMethod variant;
    double fraction, merge;
    std::int32_t reportIntensity;
    CentroidSettings core;
    bool startsAndStops;
  };
  // The peaks lie 0.3 apart, so 0.05 keeps them separate and 0.5 joins them. As ppm, 0.5 is about
  // 0.00005 at x = 100, while 5000 is about 0.5 and wide enough to join them. Intensity uses 7 to
  // show that the flag is tested for non-zero, not for 1.
  const Case cases[] = {
      {"Centroid, area", CentroidMethod::Centroid, 0.5, 0.05, 0, {0.5, 0.05, false, false, false}, false},
      {"Centroid, intensity", CentroidMethod::Centroid, 0.3, 0.05, 7, {0.3, 0.05, false, true, false}, false},
      {"Centroid merging", CentroidMethod::Centroid, 0.5, 0.5, 0, {0.5, 0.5, false, false, false}, false},
      {"Centroid2", CentroidMethod::Centroid2, 0.5, 0.5, 0, {0.5, 0.5, false, false, true}, false},
      {"Centroid2 apart", CentroidMethod::Centroid2, 0.7, 0.05, 0, {0.7, 0.05, false, false, true}, false},
      {"Centroid2WithStartsAndStops", CentroidMethod::Centroid2WithStartsAndStops, 0.5, 0.05, 0,
       {0.5, 0.05, false, false, true}, true},
      {"Centroid2PPM", CentroidMethod::Centroid2PPM, 0.5, 0.5, 0, {0.5, 0.5, true, false, true}, false},
      {"Centroid2PPM merging", CentroidMethod::Centroid2PPM, 0.5, 5000, 0, {0.5, 5000, true, false, true}, false},
      {"Centroid2WithStartsAndStopsPPM", CentroidMethod::Centroid2WithStartsAndStopsPPM, 0.4, 5000, 0,
       {0.4, 5000, true, false, true}, true},
  };
  const XYPointList profile = twoPeakProfile();
  // The table only tells the variants apart if merging changes the outcome.
  ASSERT_EQ(PeakCentroider({0.5, 0.5, false, false, true}).run(profile, false).centroids.size(), 1u);
  // The same 0.5 read as ppm leaves both peaks, so a method that lost the ppm flag would return
  // one centroid where two are expected.
  ASSERT_EQ(PeakCentroider({0.5, 0.5, true, false, true}).run(profile, false).centroids.size(), 2u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Exact comparison of doubles is sound here because both sides come from the same computation
    // on the same input.
    const PeakCentroider::Result expected = PeakCentroider(c.core).run(profile, c.startsAndStops);
    auto in = makeXY(profile, "Profile");
    // The target starts with a point of its own, so a method that appended to it, or wrote
    // nothing, would not match the expected list.
    auto out = makeXY({{1, 1}}, "Target");
    auto startsAndStops = makeXY({{2, 2}}, "Bounds");
    ASSERT_EQ(callCentroid(m_processing.get(), c.variant, in->identity(), c.fraction, c.merge, c.reportIntensity,
                           out->identity(), startsAndStops->identity()),
              com::S_OK);
    EXPECT_EQ(pointsOf(out.get()), expected.centroids);
    // The label is added after the title already there, separated by a comma, and does not replace
    // it.
    EXPECT_EQ(out->title(), "Target, Centroided");
    EXPECT_EQ(pointsOf(in.get()), profile);
    EXPECT_EQ(in->title(), "Profile");
    if (c.startsAndStops) {
      EXPECT_EQ(pointsOf(startsAndStops.get()), expected.startsAndStops);
      EXPECT_EQ(startsAndStops->title(), "Bounds");  // written without a label
    } else {
      // The seeded point must survive, since these methods are never given the bounds object.
      EXPECT_EQ(pointsOf(startsAndStops.get()), (XYPointList{{2, 2}}));
    }
  }
}

// Checks fixed numbers instead of comparing with the core, so an error inside the centroider shows
// up here as well. The peak is symmetric about x = 3, which is therefore the centroid each time.
TEST_F(ProcessingCurvixTest, CentroidsTheFivePointPeak) {
  const XYPointList peak = {{1, 0}, {2, 5}, {3, 10}, {4, 5}, {5, 0}};
  auto in = makeXY(peak);
  auto out = makeXY({});
  auto bounds = makeXY({});
  ASSERT_EQ(m_processing->Centroid(in->identity(), 0.5, 0, 0, out->identity()), com::S_OK);
  // Half of the height 10 is 5. The reported area 20 equals the sum of the five y values, 0 + 5 +
  // 10 + 5 + 0.
  EXPECT_EQ(pointsOf(out.get()), (XYPointList{{3, 20}}));
  // With the flag set, y is the apex height 10. The target still holds the previous centroid, so a
  // single point also proves that old content is replaced.
  ASSERT_EQ(m_processing->Centroid(in->identity(), 0.5, 0, 1, out->identity()), com::S_OK);
  EXPECT_EQ(pointsOf(out.get()), (XYPointList{{3, 10}}));
  ASSERT_EQ(m_processing->Centroid2WithStartsAndStops(in->identity(), 0.5, 0, out->identity(), bounds->identity()),
            com::S_OK);
  // The Centroid2 calculation reports 5 for this peak, neither the area nor the apex height, so
  // the two calculations are not interchangeable.
  EXPECT_EQ(pointsOf(out.get()), (XYPointList{{3, 5}}));
  // A bounds row carries the start as x and the stop as y. Here they are 2 and 4, the points where
  // the signal is at half height.
  EXPECT_EQ(pointsOf(bounds.get()), (XYPointList{{2, 4}}));
}

// Input and output are one object. The whole profile has to be read before the first write, or
// centroids would overwrite points still to be read.
TEST_F(ProcessingCurvixTest, CentroidsInPlace) {
  for (CentroidMethod v : {CentroidMethod::Centroid, CentroidMethod::Centroid2, CentroidMethod::Centroid2WithStartsAndStopsPPM}) {
    SCOPED_TRACE(static_cast<int>(v));
    const XYPointList profile = twoPeakProfile();
    auto data = makeXY(profile, "Profile");
    ASSERT_EQ(callCentroid(m_processing.get(), v, data->identity(), 0.5, 0.05, 0, data->identity(), nullptr),
              com::S_OK);
    // Only the first two settings are given; the flags keep their defaults until the next lines
    // set them. The same 0.05 is an absolute distance for the first two methods and ppm for the
    // third.
    CentroidSettings core{0.5, 0.05};
    core.useCentroid2 = v != CentroidMethod::Centroid;
    core.mergeDistanceInPPM = v == CentroidMethod::Centroid2WithStartsAndStopsPPM;
    EXPECT_EQ(pointsOf(data.get()), PeakCentroider(core).run(profile, false).centroids);
    EXPECT_EQ(data->title(), "Profile, Centroided");
  }
}

// A null bounds pointer is a valid request, not an error, and the call must then match Centroid2
// in both points and title.
TEST_F(ProcessingCurvixTest, NullStartsAndStopsMeansNoneAreMade) {
  const XYPointList profile = twoPeakProfile();
  auto in = makeXY(profile);
  auto withNull = makeXY({});
  auto plain = makeXY({});
  ASSERT_EQ(m_processing->Centroid2WithStartsAndStops(in->identity(), 0.5, 0.05, withNull->identity(), nullptr),
            com::S_OK);
  ASSERT_EQ(m_processing->Centroid2(in->identity(), 0.5, 0.05, plain->identity()), com::S_OK);
  EXPECT_EQ(pointsOf(withNull.get()), pointsOf(plain.get()));
  EXPECT_EQ(withNull->title(), plain->title());
}

// Settings are validated before any data object is used, so a refused call cannot leave a
// half-written result.
TEST_F(ProcessingCurvixTest, RefusedSettingsTouchNoDataObject) {
  struct Case {
    const char* name;
    CentroidMethod variant;
    double fraction, merge;
    const char* message;
  };
  const char* kFraction = "The centroid height fraction must be between 0.0 and 1.0.";
  const char* kMerge = "The centroid merge distance must be positive.";
  // Both ends of the fraction range are excluded, so 0.0 and 1.0 are refused. With -1 for both
  // settings only the fraction message appears, which fixes the order of the checks. A merge
  // distance of exactly 0 is not listed, because the five-point test passes it and succeeds.
  const Case cases[] = {
      {"fraction 0", CentroidMethod::Centroid, 0.0, 0.1, kFraction},
      {"fraction 1", CentroidMethod::Centroid2, 1.0, 0.1, kFraction},
      {"fraction NaN", CentroidMethod::Centroid2PPM, kNaN, 0.1, kFraction},
      {"fraction checked first", CentroidMethod::Centroid2WithStartsAndStops, -1, -1, kFraction},
      {"merge negative", CentroidMethod::Centroid2WithStartsAndStops, 0.5, -0.1, kMerge},
      {"merge NaN", CentroidMethod::Centroid2WithStartsAndStopsPPM, 0.5, kNaN, kMerge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Recording objects log the calls made on them, so an empty log rules out reads as well as
    // writes.
    auto in = test::makeRecording(twoPeakProfile());
    auto out = test::makeRecording({{1, 1}});
    auto bounds = test::makeRecording({{2, 2}});
    EXPECT_EQ(callCentroid(m_processing.get(), c.variant, in->identity(), c.fraction, c.merge, 0, out->identity(),
                           bounds->identity()),
              com::DISP_E_EXCEPTION);
    // DISP_E_EXCEPTION says only that a description exists; the text itself travels through the
    // thread's error object.
    EXPECT_EQ(takeThreadError().description, c.message);
    // The centroider refuses before the profile is even read.
    EXPECT_TRUE(in->calls.empty());
    EXPECT_TRUE(out->calls.empty());
    EXPECT_TRUE(bounds->calls.empty());
  }
}

// Outputs are checked later than settings: the profile is read first, and a bad target then ends
// the call before anything is written.
TEST_F(ProcessingCurvixTest, UnusableOutputFailsAfterTheComputationAndWritesNothing) {
  const XYPointList profile = twoPeakProfile();
  // A live object that is not an XY data object, so the failure comes from its type and not from a
  // null pointer.
  auto version = test::createCurvix<ICurvixVersionObject>("Curvix.CurvixVersionObject");
  auto in = test::makeRecording(profile);
  EXPECT_EQ(m_processing->Centroid2(in->identity(), 0.5, 0.05, nullptr), com::E_POINTER);
  EXPECT_EQ(takeThreadError().description, "Invalid pointer");
  EXPECT_FALSE(in->calls.empty());  // read
  EXPECT_TRUE(in->writes().empty());
  // A starts-and-stops object that is no data object is refused before the
  // centroids are written.
  auto out = test::makeRecording({{1, 1}});
  // The centroid target is valid here and only the bounds object is wrong. Both must be checked
  // before either is written, or the caller would be left with centroids and no bounds.
  EXPECT_EQ(m_processing->Centroid2WithStartsAndStops(in->identity(), 0.5, 0.05, out->identity(), version.get()),
            com::E_POINTER);
  EXPECT_EQ(takeThreadError().description, "Invalid pointer");
  EXPECT_TRUE(out->calls.empty());
  EXPECT_EQ(in->content(), profile);
}

// Charges are stored beside the points as user values, so the x and y values and the title have to
// come back unchanged.
TEST_F(ProcessingCurvixTest, AssignsChargeStatesAsUserValuesOnly) {
  constexpr double kSpacing = 1.00335;
  // The first pair is one full spacing apart, which gives charge 1. The second is half a spacing
  // apart, which gives charge 2. The point at 1400 has no partner and gets 0, the value for
  // unassigned.
  const XYPointList centroids = {{500, 100}, {500 + kSpacing, 30}, {1000, 100}, {1000 + kSpacing / 2, 30},
                                 {1400, 50}};
  auto data = makeXY(centroids, "Centroids");
  ASSERT_EQ(m_processing->AssignChargeStates(data->identity(), 0.05), com::S_OK);
  EXPECT_EQ(test::userValuesOf(data.get()), ChargeStateAssigner(0.05).assign(centroids));
  // The charges are also written out, because the comparison above would still hold if the
  // assigner itself were wrong.
  EXPECT_THAT(test::userValuesOf(data.get()), ElementsAre(1, 1, 2, 2, 0));
  EXPECT_EQ(pointsOf(data.get()), centroids);
  EXPECT_EQ(data->title(), "Centroids");
  // The tolerance reaches the assigner: too tight for the 1.004 partner.
  auto tight = test::makeXY({{500, 100}, {500 + kSpacing + 0.01, 30}});
  // The partner is 0.01 off the expected spacing, twice the tolerance of 0.005, so neither point
  // gets a charge.
  ASSERT_EQ(m_processing->AssignChargeStates(tight->identity(), 0.005), com::S_OK);
  EXPECT_THAT(test::userValuesOf(tight.get()), ElementsAre(0, 0));
  // An empty list stores nothing and succeeds.
  auto empty = test::makeRecording({});
  ASSERT_EQ(m_processing->AssignChargeStates(empty->identity(), 0.05), com::S_OK);
}

// Zero is refused here, unlike a zero merge distance, and the check comes before any read.
TEST_F(ProcessingCurvixTest, RefusedMassToleranceReadsNothing) {
  for (double tolerance : {0.0, -0.05, kNaN}) {
    SCOPED_TRACE(tolerance);
    auto data = test::makeRecording({{500, 100}, {501.00335, 30}});
    EXPECT_EQ(m_processing->AssignChargeStates(data->identity(), tolerance), com::DISP_E_EXCEPTION);
    EXPECT_EQ(takeThreadError().description, "The mass tolerance must be positive.");
    EXPECT_TRUE(data->calls.empty());
  }
}

TEST_F(ProcessingCurvixTest, SmoothsInPlaceWithTheHalfWindow) {
  // Seven points are exactly the 2 * 3 + 1 that the largest half-window needs, so all three sizes
  // can run on the same data.
  const XYPointList spike = {{1, 0}, {2, 0}, {3, 35}, {4, 0}, {5, 0}, {6, 0}, {7, 0}};
  for (std::int16_t halfWindow : {std::int16_t{1}, std::int16_t{2}, std::int16_t{3}}) {
    SCOPED_TRACE(halfWindow);
    auto data = makeXY(spike, "Profile");
    ASSERT_EQ(m_processing->SavitzkyGolaySmooth(data->identity(), halfWindow), com::S_OK);
    XYPointList expected = spike;
    // The core works in place too, so the expected list starts as a copy of the spike.
    smoothSavitzkyGolay(expected, halfWindow);
    EXPECT_EQ(pointsOf(data.get()), expected);
    EXPECT_EQ(data->title(), "Profile, Smoothed");
  }
}

// The order is the reverse of the centroid methods: the points are read first and the half-window
// is judged afterwards, together with the number of points.
TEST_F(ProcessingCurvixTest, SmoothingReadsBeforeItChecksTheHalfWindow) {
  struct Case {
    const char* name;
    std::int16_t halfWindow;
    std::size_t points;
    const char* message;
  };
  // A half-window h needs 2h + 1 points. With h = 2 that is 5, so 4 points is the longest list
  // still refused.
  const Case cases[] = {
      {"zero", 0, 9, "The smoothing half-window must be positive."},
      {"negative", -2, 9, "The smoothing half-window must be positive."},
      {"2h points", 2, 4, "There are not enough data points to smooth."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XYPointList points;
    for (std::size_t i = 0; i < c.points; ++i) points.push_back({double(i), double(i % 3)});
    auto data = test::makeRecording(points);
    EXPECT_EQ(m_processing->SavitzkyGolaySmooth(data->identity(), c.halfWindow), com::DISP_E_EXCEPTION);
    EXPECT_EQ(takeThreadError().description, c.message);
    // Nine points give 10 calls and four give 5, which proves that the read was complete before
    // the refusal.
    EXPECT_EQ(data->calls.size(), c.points + 1);  // the count and every point
    EXPECT_TRUE(data->writes().empty());
  }
  // An unreadable object fails with the adapter's error before the test.
  EXPECT_EQ(m_processing->SavitzkyGolaySmooth(nullptr, 0), com::E_POINTER);
  EXPECT_EQ(takeThreadError().description, "Invalid pointer");
}

TEST_F(ProcessingCurvixTest, SwitchesDataEventsOnForAnyNonZeroStatus) {
  auto data = makeXY({{1, 1}});
  // Events are switched off first, so the later non-zero status has a visible effect whatever
  // state the object started in.
  ASSERT_EQ(m_processing->SetDataEventsStatus(data->identity(), 0), com::S_OK);
  EXPECT_FALSE(data->eventsEnabled());
  ASSERT_EQ(m_processing->SetDataEventsStatus(data->identity(), 5), com::S_OK);
  EXPECT_TRUE(data->eventsEnabled());
  // Events are already on at this step, so it shows that a negative status does not turn them off.
  ASSERT_EQ(m_processing->SetDataEventsStatus(data->identity(), -1), com::S_OK);
  EXPECT_TRUE(data->eventsEnabled());
  EXPECT_EQ(m_processing->SetDataEventsStatus(nullptr, 1), com::E_POINTER);
  EXPECT_EQ(takeThreadError().description, "Invalid pointer");
}

}  // namespace
}  // namespace curvix
