// IFFTCurvix through the module: the transforms reach their cores with the
// part and flip chosen, results land in the right object with its label,
// and refused counts write nothing.
#include <gtest/gtest.h>

#include <functional>

#include "mathlib/frame/FrameTestSupport.h"
#include "mathlib/operations/Fft.h"

namespace curvix {
namespace {

using test::makeRecording;
using test::makeXY;
using test::pointsOf;
using test::takeThreadError;

// Five points, deliberately not a power of two: the reverse transform refuses such counts, yet it
// must accept what the forward transform makes of this signal.
const XYPointList kSignal = {{0, 1}, {0.5, 2}, {1, 3}, {1.5, 4}, {2, -1}};

// Computes the reference result with a new work area, so nothing left over from an earlier
// transform can influence it.
XYPointList forwardOf(const XYPointList& points) {
  FftWorkArea work;
  return forwardFFT(points, work);
}

class FFTCurvixTest : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, so work arrays kept by the object do not carry over
  // from one test to the next.
  com::ComPtr<IFFTCurvix> m_fft = test::createCurvix<IFFTCurvix>("Curvix.FFTCurvix");
};

TEST_F(FFTCurvixTest, ForwardTransformOfFourValues) {
  auto in = makeXY({{1, 1}, {2, 2}, {3, 3}, {4, 4}}, "Signal");
  auto out = makeXY({}, "Spectrum");
  ASSERT_EQ(m_fft->ForwardFFT(in->identity(), out->identity()), com::S_OK);
  XYPointList result = pointsOf(out.get());
  // Pairs of real and imaginary part for the y values 1, 2, 3, 4. The first pair has the sum, 10,
  // in both points. The second is 1 - 3 = -2 and 2 - 4 = -2, the third 1 - 2 + 3 - 4 = -2 and 0,
  // and the fourth mirrors the second with the imaginary sign reversed.
  const double expected[] = {10, 10, -2, -2, -2, 0, -2, 2};
  ASSERT_EQ(result.size(), 8u);
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(result[i].y, expected[i], 1e-12) << i;
  EXPECT_EQ(out->title(), "Spectrum, FFT");
  // The label belongs to the output alone; the input keeps its title.
  EXPECT_EQ(in->title(), "Signal");
}

// Runs each method through the interface and compares it with a direct call of the core function.
// Both sides do the same arithmetic on the same values, so the points are compared exactly,
// without a tolerance.
TEST_F(FFTCurvixTest, EachMethodReachesItsCore) {
  const XYPointList transformed = forwardOf(kSignal);
  const XYPointList other = forwardOf({{0, 2}, {1, -1}, {2, 0.5}, {3, 4}, {4, 1}});
  FftWorkArea work;
  // conjugateFFT changes its argument, so the expected value is made on a copy and transformed
  // stays usable for the other cases.
  XYPointList conjugated = transformed;
  conjugateFFT(conjugated);
  using Call = std::function<com::HRESULT(IFFTCurvix*, IUnknown* a, IUnknown* b, IUnknown* out)>;
  // One call and its expected outcome. The lambdas share one signature and ignore the operands
  // their method does not take; inPlace marks a method that writes its result back into a.
  struct Case {
    const char* name;
    XYPointList a;
    Call call;
    XYPointList expected;
    const char* label;
    bool inPlace = false;
  };
  const Case cases[] = {
      {"ForwardFFT", kSignal, [](auto* f, auto a, auto, auto out) { return f->ForwardFFT(a, out); }, transformed,
       "FFT"},
      {"ReverseFFT real", transformed,
       [](auto* f, auto a, auto, auto out) { return f->ReverseFFT(a, kFFTRealPart, com::VARIANT_FALSE, out); },
       reverseFFT(transformed, kFFTRealPart, false, work), "RFFT"},
      {"ReverseFFT imaginary flipped", transformed,
       [](auto* f, auto a, auto, auto out) { return f->ReverseFFT(a, kFFTImaginaryPart, com::VARIANT_TRUE, out); },
       reverseFFT(transformed, kFFTImaginaryPart, true, work), "RFFT"},
      {"ReverseFFT real flipped", transformed,
       [](auto* f, auto a, auto, auto out) { return f->ReverseFFT(a, kFFTRealPart, com::VARIANT_TRUE, out); },
       reverseFFT(transformed, kFFTRealPart, true, work), "RFFT"},
      {"GetOnePartOfFFT imaginary", transformed,
       [](auto* f, auto a, auto, auto out) { return f->GetOnePartOfFFT(a, kFFTImaginaryPart, out); },
       getOnePartOfFFT(transformed, kFFTImaginaryPart), "One Part"},
      {"GetOnePartOfFFT other values are magnitudes", transformed,
       [](auto* f, auto a, auto, auto out) { return f->GetOnePartOfFFT(a, static_cast<PartOfFFTType>(7), out); },
       getOnePartOfFFT(transformed, kFFTMagnitude), "One Part"},
      {"ConjugateFFT", transformed, [](auto* f, auto a, auto, auto) { return f->ConjugateFFT(a); }, conjugated,
       "Conjugate", true},
      {"MultiplyFFT", transformed, [](auto* f, auto a, auto b, auto out) { return f->MultiplyFFT(a, b, out); },
       multiplyFFT(transformed, other), "Multiplied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto a = makeXY(c.a, "A");
    auto b = makeXY(other, "B");
    // The output starts with a point of its own, so a method that appended instead of replacing
    // would fail the comparison.
    auto out = makeXY({{9, 9}}, "Out");
    ASSERT_EQ(c.call(m_fft.get(), a->identity(), b->identity(), out->identity()), com::S_OK);
    // For ConjugateFFT the result is expected in a, for the others in out.
    auto* target = c.inPlace ? a.get() : out.get();
    EXPECT_EQ(pointsOf(target), c.expected);
    // The label follows the old title after a comma: "Out" becomes "Out, FFT", and in place "A"
    // becomes "A, Conjugate".
    EXPECT_EQ(target->title(), std::string(c.inPlace ? "A" : "Out") + ", " + c.label);
    // An in-place call is meant to change a, so only the other cases check that their input
    // survived. The second operand must survive in all of them.
    if (!c.inPlace) {
      EXPECT_EQ(pointsOf(a.get()), c.a);
    }
    EXPECT_EQ(pointsOf(b.get()), other);
  }
}

TEST_F(FFTCurvixTest, OneObjectServesTransformsOfChangingLength) {
  // The object keeps its work arrays between calls; another length must
  // not see the previous tables.
  const XYPointList lengths[] = {kSignal, {{0, 1}, {1, 2}}, kSignal, {{0, 3}, {1, 1}, {2, 4}, {3, 1}, {4, 5},
                                                                       {5, 9}, {6, 2}, {7, 6}, {8, 5}}};
  for (const XYPointList& points : lengths) {
    SCOPED_TRACE(points.size());
    auto in = makeXY(points);
    auto out = makeXY({});
    auto back = makeXY({});
    ASSERT_EQ(m_fft->ForwardFFT(in->identity(), out->identity()), com::S_OK);
    // The reference comes from a new work area, so a table left from the previous length would
    // show as a difference.
    EXPECT_EQ(pointsOf(out.get()), forwardOf(points));
    ASSERT_EQ(m_fft->ReverseFFT(out->identity(), kFFTRealPart, com::VARIANT_FALSE, back->identity()), com::S_OK);
    XYPointList restored = pointsOf(back.get());
    // The way back may yield more points than went in, because the forward transform fills up to a
    // power of two. Only the original points are compared, and only in y, with a tolerance for the
    // rounding of two transforms.
    ASSERT_GE(restored.size(), points.size());
    for (std::size_t i = 0; i < points.size(); ++i) EXPECT_NEAR(restored[i].y, points[i].y, 1e-9) << i;
  }
}

TEST_F(FFTCurvixTest, ArgumentsArriveThroughIDispatch) {
  const XYPointList transformed = forwardOf(kSignal);
  auto a = makeXY(transformed);
  auto out = makeXY({});
  // The arguments stand in the order of the method's declaration. The flip is passed as true so
  // that losing it on the way would change the result compared below.
  std::vector<com::Variant> args = {com::Variant::unknown(a->identity()), com::Variant::i4(kFFTRealPart),
                                    com::Variant::boolean(true), com::Variant::unknown(out->identity())};
  ASSERT_EQ(test::invoke(m_fft.get(), "ReverseFFT", args).hr, com::S_OK);
  FftWorkArea work;
  EXPECT_EQ(pointsOf(out.get()), reverseFFT(transformed, kFFTRealPart, true, work));
}

// A refused call must return DISP_E_EXCEPTION, leave its text and source in the thread's error
// object, and change none of the three data objects.
TEST_F(FFTCurvixTest, RefusedCountsWriteNothing) {
  using Call = std::function<com::HRESULT(IFFTCurvix*, IUnknown* a, IUnknown* b, IUnknown* out)>;
  struct Case {
    const char* name;
    XYPointList a, b;
    Call call;
    const char* message;
  };
  const XYPointList six(6, XYPoint{1, 1});
  // Eight and four are both powers of two, so the unequal case can only be refused for the
  // difference in counts.
  const XYPointList eight(8, XYPoint{1, 1});
  const XYPointList four(4, XYPoint{1, 1});
  const char* kPowerOfTwo = "The number of data points must be a power of two.";
  const Case cases[] = {
      {"forward of one point", {{1, 1}}, {}, [](auto* f, auto a, auto, auto out) { return f->ForwardFFT(a, out); },
       "There must be at least two data points."},
      {"reverse of six", six, {}, [](auto* f, auto a, auto, auto out) { return f->ReverseFFT(a, kFFTRealPart, com::VARIANT_FALSE, out); },
       kPowerOfTwo},
      {"one part of six", six, {},
       [](auto* f, auto a, auto, auto out) { return f->GetOnePartOfFFT(a, kFFTMagnitude, out); }, kPowerOfTwo},
      {"conjugate of six", six, {}, [](auto* f, auto a, auto, auto) { return f->ConjugateFFT(a); }, kPowerOfTwo},
      {"conjugate of nothing", {}, {}, [](auto* f, auto a, auto, auto) { return f->ConjugateFFT(a); }, kPowerOfTwo},
      {"multiply unequal", eight, four,
       [](auto* f, auto a, auto b, auto out) { return f->MultiplyFFT(a, b, out); },
       "Both data sets must have the same number of points."},
      {"multiply of six", six, six, [](auto* f, auto a, auto b, auto out) { return f->MultiplyFFT(a, b, out); },
       kPowerOfTwo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto a = makeRecording(c.a);
    auto b = makeRecording(c.b);
    auto out = makeRecording({{9, 9}});
    EXPECT_EQ(c.call(m_fft.get(), a->identity(), b->identity(), out->identity()), com::DISP_E_EXCEPTION);
    // Taken straight after the call, before another call on this thread can replace the error.
    auto e = takeThreadError();
    EXPECT_EQ(e.description, c.message);
    EXPECT_EQ(e.source, "Curvix.FFTCurvix.1");
    // Inputs may be read, so only their writes are checked. For ConjugateFFT, a is also the
    // output, which makes its check the important one.
    EXPECT_TRUE(a->writes().empty());
    EXPECT_TRUE(b->writes().empty());
    // The output may not be touched at all, not even to ask for its count.
    EXPECT_TRUE(out->calls.empty());
  }
}

}  // namespace
}  // namespace curvix
