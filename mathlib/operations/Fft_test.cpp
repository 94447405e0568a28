/*
 * Checks the FFT code in two layers. The transform itself is compared with slow long double sums
 * at small sizes and with round trips and closed forms at large ones; these tests run once per
 * kernel variant. The point-list operations built on it are then checked against values small
 * enough to work out by hand, including the x values, the refusals and their messages. Random
 * input comes from fixed seeds, so a failure can be repeated. Several tests pass one work area
 * through transforms of different lengths, which also exercises the rebuild of its tables.
 */
#include "mathlib/operations/Fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "mathlib/operations/FftKernels.h"
#include "mathlib/operations/OperationsTestSupport.h"
#include "mathlib/processing/CurvixError.h"
#include "platform/system/testing/ThrownMessage.h"

namespace curvix {
namespace {

using quorvex::testing::thrownMessage;

using testing::messageOf;

// The two definitions evaluated directly, in long double; angles come from a
// table of the M roots, indexed by j k mod M, so each term is exact to long
// double rounding.
struct RootTable {
  // c[i] and s[i] are the cosine and sine of 2 pi i / m for 0 <= i < m, one full turn.
  std::vector<long double> c, s;
  explicit RootTable(std::size_t m) : c(m), s(m) {
    for (std::size_t i = 0; i < m; ++i) {
      const long double angle = 2 * std::numbers::pi_v<long double> * static_cast<long double>(i) / m;
      c[i] = std::cos(angle);
      s[i] = std::sin(angle);
    }
  }
};

// Fills the packing of rdft from its defining sums, so the result can be compared slot by slot
// with the transformed array. The cost grows with M squared: M = 8192 already takes 4097 * 8192,
// about 33.6 million, terms.
std::vector<long double> directRdft(const std::vector<double>& a) {
  const std::size_t M = a.size();
  const RootTable roots(M);
  std::vector<long double> out(M);
  for (std::size_t k = 0; k <= M / 2; ++k) {
    long double re = 0, im = 0;
    for (std::size_t j = 0; j < M; ++j) {
      // The roots repeat after M steps, so the reduced index names the same angle: M = 8, j = 3, k
      // = 5 gives 15 % 8 = 7.
      const std::size_t r = (j * k) % M;
      re += a[j] * roots.c[r];
      im += a[j] * roots.s[r];
    }
    // R[M/2] goes to slot 1, which is free because I[0] is zero. It needs its own branch, since 2
    // * k equals M here and would be one past the end.
    if (k == M / 2) {
      out[1] = re;
    } else {
      out[2 * k] = re;
      if (k > 0) out[2 * k + 1] = im;
    }
  }
  return out;
}

std::vector<long double> directIrdft(const std::vector<double>& a) {
  const std::size_t M = a.size();
  const RootTable roots(M);
  std::vector<long double> b(M);
  for (std::size_t j = 0; j < M; ++j) {
    // The first and last bins count half, and cos(pi j) is 1 for even j and -1 for odd j. With M =
    // 2 the loop below does not run: a = {6, 2} gives b = {4, 2}.
    long double sum = (a[0] + a[1] * ((j % 2 == 0) ? 1.0L : -1.0L)) / 2;
    for (std::size_t k = 1; k < M / 2; ++k) {
      const std::size_t r = (j * k) % M;
      sum += a[2 * k] * roots.c[r] + a[2 * k + 1] * roots.s[r];
    }
    b[j] = sum;
  }
  return b;
}

std::vector<double> randomData(std::size_t m, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  std::vector<double> a(m);
  for (double& v : a) v = dist(gen);
  return a;
}

// Largest error relative to the largest magnitude of the exact result.
double relativeError(const std::vector<double>& got, const std::vector<long double>& want) {
  long double scale = 0, err = 0;
  for (std::size_t i = 0; i < got.size(); ++i) {
    scale = std::max(scale, std::fabs(want[i]));
    err = std::max(err, std::fabs(static_cast<long double>(got[i]) - want[i]));
  }
  // An exact result of zeros has no scale to divide by, so the absolute error is returned instead.
  return static_cast<double>(scale > 0 ? err / scale : err);
}

// Both kernel variants: the AVX2 one (where the processor has it) and the
// baseline one.
class RdftKernels : public ::testing::TestWithParam<bool> {
 protected:
  // The switch is not tied to a work area and outlives the test, so TearDown puts it back;
  // otherwise the tests after a Baseline run would stay on the baseline kernels.
  void SetUp() override { fftkernel::useBaselineKernels(GetParam()); }
  void TearDown() override { fftkernel::useBaselineKernels(false); }
};

INSTANTIATE_TEST_SUITE_P(Variants, RdftKernels, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& variant) { return variant.param ? "Baseline" : "Best"; });

// The sizes reach both methods of the plan. With n = M / 2, M = 2 to 16 gives n below 16 and the
// direct evaluation, M = 32 starts the radix-4 passes, and each doubling switches between even and
// odd log2 n, so sequences with and without a closing radix-2 pass are run.
TEST_P(RdftKernels, AgreesWithDirectEvaluationForEverySizeUpTo8192) {
  FftWorkArea work;
  for (std::size_t m = 2; m <= 8192; m *= 2) {
    SCOPED_TRACE("M = " + std::to_string(m));
    const std::vector<double> input = randomData(m, static_cast<unsigned>(m));
    std::vector<double> a = input;
    work.rdft(a);
    EXPECT_LT(relativeError(a, directRdft(input)), 1e-9);
    std::vector<double> b = input;
    work.irdft(b);
    EXPECT_LT(relativeError(b, directIrdft(input)), 1e-9);
  }
}

// A round trip cannot notice an error that the two directions cancel, so the impulse test below
// checks the bins themselves at the largest sizes.
TEST_P(RdftKernels, ForwardThenScaledInverseRestoresLargeInputs) {
  FftWorkArea work;
  for (std::size_t m = 8192; m <= (std::size_t{1} << 20); m *= 2) {
    SCOPED_TRACE("M = " + std::to_string(m));
    const std::vector<double> input = randomData(m, 7);
    std::vector<double> a = input;
    work.rdft(a);
    work.irdft(a);
    double err = 0;
    // Forward followed by inverse multiplies the data by M / 2; the factor 2 / M takes that out
    // before the comparison.
    for (std::size_t i = 0; i < m; ++i) err = std::max(err, std::fabs(a[i] * 2.0 / static_cast<double>(m) - input[i]));
    EXPECT_LT(err, 1e-12);
  }
}

// An impulse at j0 transforms to R[k] = cos(2 pi j0 k / M), I[k] = sin(...)
// in every bin: a closed form that checks the large (padded) transforms bin
// by bin, where a direct evaluation would take too long.
TEST_P(RdftKernels, ImpulsesGiveExactRootsAtLargeSizes) {
  FftWorkArea work;
  // Padding starts at n = 262144 values and n is M / 2, so M = 2^19 is the first padded size.
  for (std::size_t m : {std::size_t{1} << 19, std::size_t{1} << 20}) {
    for (std::size_t j0 : {std::size_t{1}, std::size_t{12345}}) {
      SCOPED_TRACE("M = " + std::to_string(m) + ", j0 = " + std::to_string(j0));
      std::vector<double> a(m, 0.0);
      a[j0] = 1.0;
      work.rdft(a);
      double err = 0;
      for (std::size_t k = 0; k <= m / 2; ++k) {
        const long double angle = 2 * std::numbers::pi_v<long double> * static_cast<long double>((j0 * k) % m) / m;
        const double re = k == m / 2 ? a[1] : a[2 * k];
        err = std::max(err, std::fabs(re - static_cast<double>(std::cos(angle))));
        if (k > 0 && k < m / 2) err = std::max(err, std::fabs(a[2 * k + 1] - static_cast<double>(std::sin(angle))));
      }
      EXPECT_LT(err, 1e-9);
      // The inverse of a single bin k0 is the cosine of that frequency.
      std::vector<double> b(m, 0.0);
      // Slot 2 * j0 is R[j0]. Bins strictly between 0 and M / 2 enter the inverse with weight 1,
      // so the expected cosine has amplitude 1; bin 0 would give 1/2.
      b[2 * j0] = 1.0;
      work.irdft(b);
      err = 0;
      for (std::size_t j = 0; j < m; ++j) {
        const long double angle = 2 * std::numbers::pi_v<long double> * static_cast<long double>((j0 * j) % m) / m;
        err = std::max(err, std::fabs(b[j] - static_cast<double>(std::cos(angle))));
      }
      EXPECT_LT(err, 1e-9);
    }
  }
}

TEST(Rdft, KnownSmallTransforms) {
  // 1, 2, 3, 4 interleaved with zeros is the packing ForwardFFT builds.
  std::vector<double> a = {1, 0, 2, 0, 3, 0, 4, 0};
  // With M = 8, R[0] = 1 + 2 + 3 + 4 = 10, and R[4] in slot 1 is also 10 because the odd samples
  // are zero. R[1] = 1 - 3 = -2 and I[1] = 2 - 4 = -2.
  rdft(a);
  const std::vector<double> want = {10, 10, -2, -2, -2, 0, -2, 2};
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], want[i], 1e-12) << i;
  std::vector<double> two = {3, 5};
  rdft(two);
  EXPECT_DOUBLE_EQ(two[0], 8);
  EXPECT_DOUBLE_EQ(two[1], -2);
}

// The lengths grow, shrink and return, so tables left over from another length would show up as
// wrong values. The final 16 (n = 8) also moves from the passes to the direct evaluation.
TEST(Rdft, ReusesOneWorkAreaAcrossSizes) {
  FftWorkArea work;
  for (std::size_t m : {64u, 1024u, 64u, 16u}) {
    SCOPED_TRACE(m);
    const std::vector<double> input = randomData(m, 3);
    std::vector<double> a = input;
    work.rdft(a);
    EXPECT_LT(relativeError(a, directRdft(input)), 1e-12);
  }
}

// The empty vector is in the list, so the length has to be checked before an element is touched.
TEST(Rdft, RefusesLengthsThatAreNotPowersOfTwo) {
  FftWorkArea work;
  for (std::size_t m : {0u, 1u, 3u, 6u, 12u}) {
    SCOPED_TRACE(m);
    std::vector<double> a(m, 1.0);
    const std::string thrown = thrownMessage<MessageError>([&] { work.rdft(a); });
    EXPECT_EQ(thrown, "The number of data points must be a power of two.");
    EXPECT_THROW(work.irdft(a), MessageError);
  }
}

XYPointList fromY(const std::vector<double>& ys, double x0 = 0.0, double dx = 1.0) {
  XYPointList p;
  for (std::size_t i = 0; i < ys.size(); ++i) p.push_back({x0 + dx * static_cast<double>(i), ys[i]});
  return p;
}

// ASSERT_EQ leaves just this helper when the sizes differ, which keeps the loop from reading past
// the end; the calling test carries on.
void expectY(const XYPointList& got, const std::vector<double>& want, double tol = 1e-12) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i].y, want[i], tol) << "at " << i;
}

// GoogleTest builds a new fixture object for each test, so the work area is shared by the calls
// within one test but not between tests.
class FftOperations : public ::testing::Test {
 protected:
  FftWorkArea m_work;
};

TEST_F(FftOperations, ForwardOfFourValues) {
  const XYPointList fft = forwardFFT(fromY({1, 2, 3, 4}, 10.0, 2.0), m_work);
  expectY(fft, {10, 10, -2, -2, -2, 0, -2, 2});
  // x: the input's x with a midpoint after each, continued with the last spacing.
  const std::vector<double> xs = {10, 11, 12, 13, 14, 15, 16, 17};
  for (std::size_t i = 0; i < xs.size(); ++i) EXPECT_DOUBLE_EQ(fft[i].x, xs[i]) << i;
}

TEST_F(FftOperations, ForwardPadsToAPowerOfTwo) {
  // Three points are padded to the N = 4 values 1, 2, 3, 0, hence 8 result points. The sum 6 fills
  // points 0 and 1; the next pair is 1 - 3 = -2 and 2.
  const XYPointList fft = forwardFFT({{0, 1}, {1, 2}, {3, 3}}, m_work);
  expectY(fft, {6, 6, -2, 2, 2, 0, -2, -2});
  // h = (3 - 1) / 2; the last pair continues past x = 3.
  const std::vector<double> xs = {0, 0.5, 1, 2, 3, 4, 5, 6};
  for (std::size_t i = 0; i < xs.size(); ++i) EXPECT_DOUBLE_EQ(fft[i].x, xs[i]) << i;
  const XYPointList two = forwardFFT(fromY({3, 5}), m_work);
  expectY(two, {8, 8, -2, 0});
}

TEST_F(FftOperations, ReverseRestoresTheInputAndFlipsHalves) {
  const XYPointList input = fromY({1, 2, 3, 4}, 10.0, 2.0);
  const XYPointList fft = forwardFFT(input, m_work);
  const XYPointList back = reverseFFT(fft, kFftRealPart, false, m_work);
  expectY(back, {1, 2, 3, 4});
  for (std::size_t i = 0; i < back.size(); ++i) EXPECT_DOUBLE_EQ(back[i].x, input[i].x);
  expectY(reverseFFT(fft, kFftRealPart, true, m_work), {2, 1, 4, 3});
  // The samples were real, so their imaginary part comes back as zero, and the magnitude below
  // equals the samples because they are positive.
  expectY(reverseFFT(fft, kFftImaginaryPart, false, m_work), {0, 0, 0, 0});
  expectY(reverseFFT(fft, kFftMagnitude, false, m_work), {1, 2, 3, 4});

  // Padded input comes back followed by zeros.
  const XYPointList padded = reverseFFT(forwardFFT(fromY({5, -1, 2}), m_work), kFftRealPart, false, m_work);
  expectY(padded, {5, -1, 2, 0});
}

TEST_F(FftOperations, FlipReversesEachHalfOfOddAndEvenCounts) {
  // 16 FFT points give 8 results: halves 0..3 and 4..7 reversed.
  std::vector<double> ys(8);
  for (int i = 0; i < 8; ++i) ys[static_cast<std::size_t>(i)] = i + 1;
  const XYPointList fft = forwardFFT(fromY(ys), m_work);
  const XYPointList flipped = reverseFFT(fft, kFftRealPart, true, m_work);
  expectY(flipped, {4, 3, 2, 1, 8, 7, 6, 5}, 1e-12);
  // Two FFT points give one result: nothing to flip.
  expectY(reverseFFT(fromY({6, 2}), kFftRealPart, true, m_work), {4});
}

TEST_F(FftOperations, ConjugateThenReverseReversesTimeMinusTheMean) {
  XYPointList fft = forwardFFT(fromY({1, 2, 3}), m_work);
  conjugateFFT(fft);
  // Conjugating the bins reverses the data in time: 1, 2, 3, 0 becomes 1, 0, 3, 2. Negating point
  // 1 as well makes it cancel R[0] at the real positions, which takes away the mean 6 / 4 = 1.5
  // and leaves -0.5, -1.5, 1.5, 0.5.
  expectY(reverseFFT(fft, kFftRealPart, false, m_work), {-0.5, -1.5, 1.5, 0.5});
}

TEST_F(FftOperations, OnePartAndMultiply) {
  const XYPointList fft = fromY({3, 4, 1, -1, 0, 2, -6, 8});
  expectY(getOnePartOfFFT(fft, kFftRealPart), {3, 1, 0, -6});
  expectY(getOnePartOfFFT(fft, kFftImaginaryPart), {4, -1, 2, 8});
  // A type other than 0 and 1 selects the magnitude: the pair 3, 4 gives 5.
  expectY(getOnePartOfFFT(fft, 7), {5, std::sqrt(2.0), 2, 10});
  const XYPointList parts = getOnePartOfFFT(fft, kFftRealPart);
  EXPECT_EQ(parts[1].x, 2);

  const XYPointList product = multiplyFFT(fromY({1, 2, 3, 4}, 5.0), fromY({5, 6, 7, 8}));
  // The pairs multiply as complex numbers: (1 + 2i)(5 + 6i) = -7 + 16i.
  expectY(product, {1 * 5 - 2 * 6, 1 * 6 + 2 * 5, 3 * 7 - 4 * 8, 3 * 8 + 4 * 7});
  EXPECT_EQ(product[0].x, 5);
}

TEST_F(FftOperations, RefusesCountsAgainstThePowerOfTwoRule) {
  EXPECT_EQ(messageOf([&] { forwardFFT({}, m_work); }), "There must be at least two data points.");
  EXPECT_EQ(messageOf([&] { forwardFFT(fromY({1}), m_work); }), "There must be at least two data points.");
  const char* kRule = "The number of data points must be a power of two.";
  for (std::size_t n : {0u, 1u, 3u, 6u}) {
    SCOPED_TRACE(n);
    XYPointList data = fromY(std::vector<double>(n, 1.0));
    EXPECT_EQ(messageOf([&] { reverseFFT(data, kFftRealPart, false, m_work); }), kRule);
    EXPECT_EQ(messageOf([&] { getOnePartOfFFT(data, kFftRealPart); }), kRule);
    EXPECT_EQ(messageOf([&] { conjugateFFT(data); }), kRule);
    // conjugateFFT works in place, so a refused call must leave the points as they were.
    EXPECT_EQ(data, fromY(std::vector<double>(n, 1.0)));
    EXPECT_EQ(messageOf([&] { multiplyFFT(data, data); }), kRule);
  }
  EXPECT_EQ(messageOf([&] { multiplyFFT(fromY({1, 2}), fromY({1, 2, 3, 4})); }),
            "Both data sets must have the same number of points.");
  // Three is not a power of two either; the message shows that the two counts are compared first.
  EXPECT_EQ(messageOf([&] { multiplyFFT(fromY({1, 2, 3}), fromY({1, 2})); }),
            "Both data sets must have the same number of points.");
  // Two points are accepted.
  EXPECT_EQ(messageOf([&] { reverseFFT(fromY({1, 2}), kFftRealPart, false, m_work); }), "");
}

TEST_F(FftOperations, NaNDataTravelsThroughWithoutHarm) {
  const XYPointList fft = forwardFFT(fromY({1, std::nan(""), 3, 4, 5}), m_work);
  // Five values are padded to 8, giving 16 points, and the NaN reaches the sum in point 0.
  ASSERT_EQ(fft.size(), 16u);
  EXPECT_TRUE(std::isnan(fft[0].y));
}

}  // namespace
}  // namespace curvix
