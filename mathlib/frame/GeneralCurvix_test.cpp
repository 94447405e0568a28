// IGeneralCurvix and ISimpleCurvix through the module: each method reaches
// its core with its arguments in order, writes its label to the right
// object, and a refused check writes nothing.
#include <gtest/gtest.h>

#include <functional>

#include "mathlib/frame/FrameTestSupport.h"
#include "mathlib/operations/GeneralOperations.h"

namespace curvix {
namespace {

using test::makeRecording;
using test::makeXY;
using test::pointsOf;
using test::takeThreadError;

// The x-values rise by uneven steps (0.5, 0.75, 0.25, 0.5, 1), so resampling has real work to do,
// and the y-values are out of order and include a zero, which gives sorting, thresholds and
// logarithms something to act on.
const XYPointList kA = {{100.0, 2}, {100.5, 8}, {101.25, 4}, {101.5, 0}, {102.0, 10}, {103.0, 6}};
// Has as many points as kA, as the two-input methods require, but different x-values, so mixing up
// the inputs shows. The y of 0 in third place gives Divide a zero divisor, and the last y is
// negative.
const XYPointList kB = {{200, 1}, {201, 3}, {202, 0}, {203, 2}, {204, 5}, {205, -1}};

using Call = std::function<com::HRESULT(IGeneralCurvix*, IUnknown* a, IUnknown* b, IUnknown* out)>;

// Turns a core function that edits its argument into an expression that yields the expected list.
// The list is taken by value, so op works on a copy and the constant kA stays intact for the other
// cases.
template <class Op>
XYPointList changed(XYPointList p, Op op) {
  op(p);
  return p;
}

class GeneralCurvixTest : public ::testing::Test {
 protected:
  // Created anew for each test, through the runtime and by ProgID, so the module must already be
  // registered when the fixture is built. The calls then run the code inside the loaded module,
  // not a copy linked into the test.
  com::ComPtr<IGeneralCurvix> m_general = test::createCurvix<IGeneralCurvix>("Curvix.GeneralMathUtils.1");
};

// Expected lists come from calling the core functions directly with the same arguments. The test
// therefore proves the wiring, meaning the argument order, the target object and the label, and
// not the arithmetic itself. Arguments that could be confused mostly differ from each other, so
// that a swapped pair gives another result.
TEST_F(GeneralCurvixTest, EachMethodReachesItsCoreAndWritesItsLabel) {
  struct Case {
    const char* name;
    Call call;
    XYPointList expected;
    const char* label;
    // Selects the object that must change: a when true, out when false. The other one must then
    // keep its points.
    bool inPlace;
  };
  // Each lambda takes all four parameters to fit Call and leaves unnamed those its method doesn't
  // use. The methods with two directions or a range get values that tell them apart, such as
  // SortXY with both 1 and 0.
  const Case cases[] = {
      {"AdjustXValues", [](auto* g, auto a, auto, auto) { return g->AdjustXValues(a, 2, 1, 2, 4); },
       changed(kA, [](auto& p) { adjustXValues(p, 2, 1, 2, 4); }), "X Adjusted", true},
      {"AdjustYValues", [](auto* g, auto a, auto, auto) { return g->AdjustYValues(a, -3, 0.5, 1, 0); },
       changed(kA, [](auto& p) { adjustYValues(p, -3, 0.5, 1, 0); }), "Y Adjusted", true},
      {"AddMissingZeros", [](auto* g, auto a, auto, auto) { return g->AddMissingZeros(a, 100, 103, 0.25); },
       addMissingZeros(kA, 100, 103, 0.25), "Zeros Added", true},
      {"AddMissingZerosTOF",
       [](auto* g, auto a, auto, auto) { return g->AddMissingZerosTOF(a, 100, 103, 0.5, 0.25, 0.01); },
       addMissingZerosTOF(kA, 100, 103, 0.5, 0.25, 0.01), "Zeros Added", true},
      {"MakeEquallySpaced", [](auto* g, auto a, auto, auto) { return g->MakeEquallySpaced(a); },
       changed(kA, [](auto& p) { makeEquallySpaced(p); }), "Equally Spaced", true},
      {"Normalise", [](auto* g, auto a, auto, auto) { return g->Normalise(a, 50); },
       changed(kA, [](auto& p) { normalise(p, 50); }), "Normalised", true},
      {"ReplaceWithOnes", [](auto* g, auto a, auto, auto) { return g->ReplaceWithOnes(a, 4); },
       changed(kA, [](auto& p) { replaceWithOnes(p, 4); }), "Replaced with Ones", true},
      {"PowerWeightIntensities", [](auto* g, auto a, auto, auto) { return g->PowerWeightIntensities(a, 0.5); },
       changed(kA, [](auto& p) { powerWeightIntensities(p, 0.5); }), "Power Weighted", true},
      {"Correlate", [](auto* g, auto a, auto b, auto out) { return g->Correlate(a, b, out); }, correlate(kA, kB),
       "Correlated", false},
      {"ExtractRange", [](auto* g, auto a, auto, auto out) { return g->ExtractRange(a, 2, 4, out); },
       extractRange(kA, 2, 4), "Extracted", false},
      {"Pad", [](auto* g, auto a, auto, auto) { return g->Pad(a, 7, 3); },
       changed(kA, [](auto& p) { pad(p, 7, 3); }), "Padded", true},
      {"Multiply", [](auto* g, auto a, auto b, auto out) { return g->Multiply(a, b, out); }, multiply(kA, kB),
       "Multiplied", false},
      {"Divide", [](auto* g, auto a, auto b, auto out) { return g->Divide(a, b, -9, out); }, divide(kA, kB, -9),
       "Divided", false},
      {"ThresholdData", [](auto* g, auto a, auto, auto) { return g->ThresholdData(a, 4); },
       changed(kA, [](auto& p) { thresholdData(p, 4); }), "Thresholded", true},
      {"WilmCorrelation", [](auto* g, auto a, auto, auto out) { return g->WilmCorrelation(a, 0.6, 2, out); },
       wilmCorrelation(kA, 0.6, 2), "Wilm Correlated", false},
      {"SortXY ascending", [](auto* g, auto a, auto, auto) { return g->SortXY(a, 1); },
       changed(kA, [](auto& p) { sortXY(p, true); }), "Sorted", true},
      {"SortXY descending", [](auto* g, auto a, auto, auto) { return g->SortXY(a, 0); },
       changed(kA, [](auto& p) { sortXY(p, false); }), "Sorted", true},
      {"NaturalLogY", [](auto* g, auto a, auto, auto) { return g->NaturalLogY(a, 3); },
       changed(kA, [](auto& p) { naturalLogY(p, 3); }), "log taken", true},
  };
  // The data objects are built again for every case, because an in-place method alters both points
  // and title, and a leftover change would spoil the next comparison.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto a = makeXY(kA, "A");
    auto b = makeXY(kB, "B");
    // A single point that matches no expected list: if it survives, the output was not written,
    // and a method that does write must also change the number of points.
    auto out = makeXY({{9, 9}}, "Out");
    ASSERT_EQ(c.call(m_general.get(), a->identity(), b->identity(), out->identity()), com::S_OK);
    auto* target = c.inPlace ? a.get() : out.get();
    EXPECT_EQ(pointsOf(target), c.expected);
    // The label is appended to the old title after a comma and a space, so the first case expects
    // "A, X Adjusted" and Correlate expects "Out, Correlated".
    EXPECT_EQ(target->title(), std::string(c.inPlace ? "A" : "Out") + ", " + c.label);
    if (!c.inPlace) {
      EXPECT_EQ(pointsOf(a.get()), kA);
      EXPECT_EQ(a->title(), "A");
    } else {
      EXPECT_EQ(pointsOf(out.get()), (XYPointList{{9, 9}}));
    }
    // b is at most an input in these cases, so it must keep its points whichever object was the
    // target.
    EXPECT_EQ(pointsOf(b.get()), kB);
  }
}

// Covers one object in all three roles, the second input as output, and a source that receives its
// own extract. Each would go wrong if writing began before the inputs had been read in full.
TEST_F(GeneralCurvixTest, AnInputMayAlsoBeTheOutput) {
  auto a = makeXY(kA, "A");
  ASSERT_EQ(m_general->Multiply(a->identity(), a->identity(), a->identity()), com::S_OK);
  EXPECT_EQ(pointsOf(a.get()), multiply(kA, kA));
  auto b = makeXY(kB, "B");
  auto c = makeXY(kA, "C");
  // The output is the divisor, and kA and kB differ, so a result computed from partly overwritten
  // values would not match the direct core call.
  ASSERT_EQ(m_general->Divide(c->identity(), b->identity(), 0, b->identity()), com::S_OK);
  EXPECT_EQ(pointsOf(b.get()), divide(kA, kB, 0));
  EXPECT_EQ(b->title(), "B, Divided");
  auto d = makeXY(kA, "D");
  ASSERT_EQ(m_general->ExtractRange(d->identity(), 3, 3, d->identity()), com::S_OK);
  // Indices count from 1, so the range 3 to 3 is the element at offset 2, the point (101.25, 4).
  // The object shrinks from six points to one.
  EXPECT_EQ(pointsOf(d.get()), (XYPointList{kA[2]}));
}

// Each case breaks one precondition of a core function and expects its exact message. The
// recording objects then show that the failed call changed nothing.
TEST_F(GeneralCurvixTest, RefusedChecksWriteNothing) {
  struct Case {
    const char* name;
    Call call;
    const char* message;
    // Cases that don't name their lists use the six points of kA and kB. Writing {} in a case is
    // different: it gives an empty list, not this default.
    XYPointList a = kA;
    XYPointList b = kB;
  };
  const XYPointList one = {{1, 1}};
  // One point short of kA, to trigger the check for unequal counts.
  const XYPointList five(kB.begin(), kB.begin() + 5);
  // Some entries pin down which check answers. An end index of 0 on an empty object resolves to no
  // points, so start 1 lies beyond the end and the order message appears. Two empty lists have
  // equal counts, so Correlate gets past that comparison and reports the missing points instead.
  // The spacing case with x-values 1, 1, 2 shows that a repeated x counts as not increasing.
  const Case cases[] = {
      {"start index 0", [](auto* g, auto a, auto, auto) { return g->AdjustYValues(a, 1, 0, 0, 0); },
       "The start index is out of bounds."},
      {"end index past the end", [](auto* g, auto a, auto, auto) { return g->AdjustXValues(a, 1, 0, 1, 7); },
       "The end index is out of bounds."},
      {"start after end", [](auto* g, auto a, auto, auto out) { return g->ExtractRange(a, 4, 2, out); },
       "The start index must not be greater than the end index."},
      {"empty object, whole range", [](auto* g, auto a, auto, auto) { return g->AdjustYValues(a, 1, 0, 1, 0); },
       "The start index must not be greater than the end index.", {}},
      {"grid start after end", [](auto* g, auto a, auto, auto) { return g->AddMissingZeros(a, 101, 100, 1); },
       "The start must be less than the end."},
      {"grid step 0", [](auto* g, auto a, auto, auto) { return g->AddMissingZeros(a, 100, 101, 0); },
       "The step size must be positive."},
      {"TOF start mass 0", [](auto* g, auto a, auto, auto) { return g->AddMissingZerosTOF(a, 0, 10, 1, 0, 1); },
       "The start mass must be positive."},
      {"TOF step time 0", [](auto* g, auto a, auto, auto) { return g->AddMissingZerosTOF(a, 1, 10, 1, 0, 0); },
       "The step time must be positive."},
      {"TOF calA 0", [](auto* g, auto a, auto, auto) { return g->AddMissingZerosTOF(a, 1, 10, 0, 0, 1); },
       "The 'a' calibration parameter must be positive."},
      {"equal spacing of one point", [](auto* g, auto a, auto, auto) { return g->MakeEquallySpaced(a); },
       "There must be at least two data points.", one},
      {"equal spacing of repeated x", [](auto* g, auto a, auto, auto) { return g->MakeEquallySpaced(a); },
       "The x-values must be in increasing order.", {{1, 1}, {1, 2}, {2, 3}}},
      {"power 0", [](auto* g, auto a, auto, auto) { return g->PowerWeightIntensities(a, 0); },
       "The power must be positive."},
      {"correlate unequal counts", [](auto* g, auto a, auto b, auto out) { return g->Correlate(a, b, out); },
       "Both data objects must contain the same number of points.", kA, five},
      {"correlate nothing", [](auto* g, auto a, auto b, auto out) { return g->Correlate(a, b, out); },
       "The data objects contain no points.", {}, {}},
      {"pad one point", [](auto* g, auto a, auto, auto) { return g->Pad(a, 0, 1); },
       "There must initially be at least two data points.", one},
      {"pad negative", [](auto* g, auto a, auto, auto) { return g->Pad(a, 0, -1); },
       "The number of points to add cannot be negative."},
      {"multiply unequal counts", [](auto* g, auto a, auto b, auto out) { return g->Multiply(a, b, out); },
       "Both data objects must contain the same number of points.", kA, five},
      {"divide unequal counts", [](auto* g, auto a, auto b, auto out) { return g->Divide(a, b, 0, out); },
       "Both data objects must contain the same number of points.", kA, five},
      {"window 0", [](auto* g, auto a, auto, auto out) { return g->WilmCorrelation(a, 0, 1, out); },
       "The window must be positive."},
      {"passes 0", [](auto* g, auto a, auto, auto out) { return g->WilmCorrelation(a, 1, 0, out); },
       "The number of passes must be positive."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto a = makeRecording(c.a);
    auto b = makeRecording(c.b);
    auto out = makeRecording({{9, 9}});
    // The HRESULT is the same for every refused check, so only the description tells the cases
    // apart.
    EXPECT_EQ(c.call(m_general.get(), a->identity(), b->identity(), out->identity()), com::DISP_E_EXCEPTION);
    auto e = takeThreadError();
    EXPECT_EQ(e.description, c.message);
    // The source is the ProgID the object was created with, version suffix included.
    EXPECT_EQ(e.source, "Curvix.GeneralMathUtils.1");
    // Only changing calls are ruled out for the inputs, since they have to be read before most of
    // these checks can run. The output is held to more: it must have no recorded call at all.
    EXPECT_TRUE(a->writes().empty());
    EXPECT_TRUE(b->writes().empty());
    EXPECT_TRUE(out->calls.empty());
  }
}

// Looks at all recorded calls and not just the writes, because a read before the check would
// already be a failure here. A minY of 0 is the boundary value and is refused.
TEST_F(GeneralCurvixTest, NaturalLogChecksMinYBeforeReading) {
  auto a = makeRecording(kA);
  EXPECT_EQ(m_general->NaturalLogY(a->identity(), 0), com::DISP_E_EXCEPTION);
  EXPECT_EQ(takeThreadError().description, "The 'minY' parameter must be positive.");
  EXPECT_TRUE(a->calls.empty());
  // Even an unusable object is not looked at first.
  EXPECT_EQ(m_general->NaturalLogY(nullptr, -1), com::DISP_E_EXCEPTION);
  // Both arguments of that call are bad, so the message shows which was tested first: it names
  // minY and not the null object.
  EXPECT_EQ(takeThreadError().description, "The 'minY' parameter must be positive.");
}

// With y-values -1 and 2 the sum is 1, the sum of squares 1 + 4 = 5 and the sum of absolute values
// 1 + 2 = 3. The three results differ, so exchanged pointers would be noticed, and the negative y
// separates the plain sum from the absolute one.
TEST(SimpleCurvix, SumsTheYValuesIntoTheGivenPointers) {
  auto simple = test::createCurvix<ISimpleCurvix>("Curvix.SimpleCurvix.1");
  auto data = makeRecording({{5, -1}, {6, 2}});
  double sumY = 0, sumY2 = 0, sumAbsY = 0;
  ASSERT_EQ(simple->GetYStatistics(data->identity(), &sumY, &sumY2, &sumAbsY), com::S_OK);
  EXPECT_EQ(sumY, 1);
  EXPECT_EQ(sumY2, 5);
  EXPECT_EQ(sumAbsY, 3);
  EXPECT_TRUE(data->writes().empty());
  // Any of the pointers may be left out.
  double only = 0;
  // Only the middle pointer is given, so the 5 also shows that a null in front of it doesn't shift
  // the results.
  ASSERT_EQ(simple->GetYStatistics(data->identity(), nullptr, &only, nullptr), com::S_OK);
  EXPECT_EQ(only, 5);
  ASSERT_EQ(simple->GetYStatistics(data->identity(), nullptr, nullptr, nullptr), com::S_OK);
  // Through IDispatch the three sums come back in by-reference arguments.
  double byRef[3] = {-7, -7, -7};
  // Arguments are listed first to last: the data object, then one for each sum.
  std::vector<com::Variant> args(4);
  args[0] = com::Variant::unknown(data->identity());
  for (int i = 0; i < 3; ++i) {
    // Both flags are needed: VT_R8 gives the type and VT_BYREF says that the variant holds an
    // address. The results land in byRef itself, which must stay alive until the call returns; its
    // starting value of -7 matches none of the sums.
    args[i + 1].vt = com::VT_R8 | com::VT_BYREF;
    args[i + 1].pdblVal = &byRef[i];
  }
  ASSERT_EQ(test::invoke(simple.get(), "GetYStatistics", args).hr, com::S_OK);
  EXPECT_EQ(byRef[0], 1);
  EXPECT_EQ(byRef[1], 5);
  EXPECT_EQ(byRef[2], 3);
  // An empty object gives three zeros.
  auto empty = makeXY({});
  // Starting from 9 proves that the zeros are written by the call and not left over from the
  // initial values.
  sumY = sumY2 = sumAbsY = 9;
  ASSERT_EQ(simple->GetYStatistics(empty->identity(), &sumY, &sumY2, &sumAbsY), com::S_OK);
  EXPECT_EQ(sumY + sumY2 + sumAbsY, 0);
}

}  // namespace
}  // namespace curvix
