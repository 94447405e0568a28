/*
 * Checks the smoothing at three levels: the weights against hand-worked fractions, whole smoothed
 * lists against a separately computed least-squares fit, and the vector kernels against the scalar
 * dot product. Input comes from fromY for chosen values or randomPoints for noise; referenceSmooth
 * turns the same input into expected values by calling fitAt once per point. Since
 * smoothSavitzkyGolay overwrites its argument, the tests compute the reference or copy the input
 * before calling it. Each randomised test owns a generator with a fixed seed, so its data do not
 * depend on which other tests ran.
 */
#include "SavitzkyGolay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>

#include "CurvixError.h"
#include "SavitzkyGolayKernels.h"
#include "platform/system/testing/ThrownMessage.h"

namespace curvix {
namespace {

using quorvex::testing::thrownMessage;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

XYPointList fromY(const std::vector<double>& ys) {
  XYPointList points;
  for (std::size_t i = 0; i < ys.size(); ++i) points.push_back({10.0 + 0.5 * i, ys[i]});
  return points;
}

// Steps in x vary between about 0.009 and 0.011, so x rises strictly but unevenly. The generator
// is taken by reference and advances with every point, so successive calls give different lists.
XYPointList randomPoints(std::size_t n, std::mt19937_64& rng, double offset, double amplitude) {
  std::uniform_real_distribution<double> uni(-1.0, 1.0);
  XYPointList points(n);
  double x = 300;
  for (auto& p : points) {
    x += 0.01 + 0.001 * uni(rng);
    p = {x, offset + amplitude * uni(rng)};
  }
  return points;
}

// Independent reference: the least-squares quadratic of a window, built
// from polynomials orthonormal over the window's points (Gram-Schmidt in
// long double), evaluated at one point of the window.
long double fitAt(const double* y, std::size_t width, std::size_t at) {
  // Needs width >= 3: with fewer points the quadratic depends on the lower degrees, its remainder
  // has a norm of about zero, and the division below would ruin the basis.
  std::vector<std::vector<long double>> basis;
  for (int degree = 0; degree <= 2; ++degree) {
    std::vector<long double> v(width);
    for (std::size_t t = 0; t < width; ++t) v[t] = std::pow(static_cast<long double>(t), degree);
    // Each projection is taken from the already reduced v, not from the original power, which
    // keeps the basis closer to orthogonal under rounding.
    for (const auto& q : basis) {
      long double dot = 0;
      for (std::size_t t = 0; t < width; ++t) dot += v[t] * q[t];
      for (std::size_t t = 0; t < width; ++t) v[t] -= dot * q[t];
    }
    long double norm = 0;
    for (long double e : v) norm += e * e;
    norm = std::sqrt(norm);
    for (long double& e : v) e /= norm;
    basis.push_back(v);
  }
  // With an orthonormal basis the fit is the sum of the projections, so no equations are solved.
  // For y = 0, 0, 35, 0, 0 at the middle, the constant gives 35/5 = 7, the linear part 0 and the
  // quadratic part 10, together 17.
  long double value = 0;
  for (const auto& q : basis) {
    long double dot = 0;
    for (std::size_t t = 0; t < width; ++t) dot += y[t] * q[t];
    value += dot * q[at];
  }
  return value;
}

// The list must hold at least 2h + 1 points, because n - width is unsigned and would wrap round.
std::vector<double> referenceSmooth(const XYPointList& points, std::size_t h) {
  const std::size_t n = points.size();
  const std::size_t width = 2 * h + 1;
  std::vector<double> y(n);
  for (std::size_t i = 0; i < n; ++i) y[i] = points[i].y;
  std::vector<double> out(n);
  for (std::size_t s = 0; s < n; ++s) {
    // The test s >= h keeps the unsigned subtraction from wrapping at the left end, and min stops
    // the window at the right end. With n = 10 and h = 2, point 0 uses window 0..4 at position 0,
    // and point 9 uses min(7, 5) = 5, so window 5..9 at position 4.
    const std::size_t first = std::min(s >= h ? s - h : 0, n - width);
    out[s] = static_cast<double>(fitAt(y.data() + first, width, s - first));
  }
  return out;
}

TEST(SavitzkyGolay, SmoothsASpikeWithTheClassicalWeights) {
  XYPointList points = fromY({0, 0, 35, 0, 0});
  const XYPointList before = points;
  smoothSavitzkyGolay(points, 2);
  // Five points with half-window 2 leave a single window, so only the middle value is a centred
  // fit. Each output is 35 times the weight its own evaluation point gives to the spike: point 0
  // takes offset +2 of the (0, 4) weights, -3/35, hence -3.
  const double expected[] = {-3, 12, 17, 12, -3};
  for (std::size_t i = 0; i < points.size(); ++i) {
    SCOPED_TRACE("point " + std::to_string(i));
    EXPECT_NEAR(points[i].y, expected[i], 1e-12);
    EXPECT_EQ(points[i].x, before[i].x);
  }
}

TEST(SavitzkyGolay, CoefficientsForHalfWindowTwo) {
  struct Case {
    const char* name;
    int nl, nr;
    // The weights over their common denominator 35, starting at offset -nl. Swapping nl and nr
    // reverses the row.
    std::vector<double> times35;
  };
  const Case cases[] = {
      {"inner point", 2, 2, {-3, 12, 17, 12, -3}},
      {"first point", 0, 4, {31, 9, -3, -5, 3}},
      {"second point", 1, 3, {9, 13, 12, 6, -5}},
      {"last point", 4, 0, {3, -5, -3, 9, 31}},
      {"second to last point", 3, 1, {-5, 6, 12, 13, 9}},
      {"three-point window", 1, 1, {0, 35, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto weights = savGolCoefficients(c.nl, c.nr);
    ASSERT_EQ(weights.size(), c.times35.size());
    for (std::size_t k = 0; k < weights.size(); ++k)
      EXPECT_NEAR(weights[k] * 35, c.times35[k], 1e-12) << "offset " << static_cast<int>(k) - c.nl;
  }
}

// A single point at offset 0 says nothing about slope or curvature, so those rows of the fit
// matrix are zero.
TEST(SavitzkyGolay, SingularFitMatrixIsReported) {
  try {
    savGolCoefficients(0, 0);
    FAIL() << "no error";
  } catch (const MessageError& e) {
    EXPECT_STREQ(e.what(), "Singular matrix in routine ludcmp.");
  }
}

// A quadratic passes exactly through any three points, so only rounding may alter y.
TEST(SavitzkyGolay, HalfWindowOneKeepsTheData) {
  std::mt19937_64 rng(1);
  XYPointList points = randomPoints(300, rng, 0, 1000);
  const XYPointList before = points;
  smoothSavitzkyGolay(points, 1);
  for (std::size_t i = 0; i < points.size(); ++i) {
    EXPECT_NEAR(points[i].y, before[i].y, 1e-12 * 1000) << "point " << i;
    EXPECT_EQ(points[i].x, before[i].x);
  }
}

TEST(SavitzkyGolay, AgreesWithAnIndependentLeastSquaresFit) {
  std::mt19937_64 rng(2024);
  for (int h : {1, 2, 5, 10, 70}) {
    const std::size_t width = 2 * static_cast<std::size_t>(h) + 1;
    // Just one window, one inner point, a few inner points, one partial
    // block of the inner pass, exactly two blocks, several with a remainder.
    for (std::size_t n : {width, width + 1, width + 7, std::size_t{257}, 2048 + width,
                          std::size_t{3000}}) {
      for (double offset : {0.0, 1.0e5}) {
        SCOPED_TRACE("h " + std::to_string(h) + ", n " + std::to_string(n) + ", offset " +
                     std::to_string(offset));
        XYPointList points = randomPoints(n, rng, offset, 500);
        const auto expected = referenceSmooth(points, static_cast<std::size_t>(h));
        const XYPointList before = points;
        smoothSavitzkyGolay(points, h);
        // Rounding error grows with the largest input magnitude, so the tolerance does too:
        // roughly 1e-7 at offset 1.0e5, at most 5e-10 at offset 0.
        double scale = 0;
        for (const auto& p : before) scale = std::max(scale, std::fabs(p.y));
        for (std::size_t i = 0; i < n; ++i) {
          ASSERT_NEAR(points[i].y, expected[i], 1e-12 * scale) << "point " << i;
          ASSERT_EQ(points[i].x, before[i].x);
        }
      }
    }
  }
}

// The weights of a half-window are kept from one call to the next: a call
// after others with different half-windows gives the bits of the first.
TEST(SavitzkyGolay, ACallGivesTheSameBitsWhateverHalfWindowsCameBefore) {
  std::mt19937_64 rng(5);
  const XYPointList data = randomPoints(500, rng, 1.0e3, 100);
  std::map<int, XYPointList> first;
  for (int h : {2, 5, 2, 70, 5, 1, 70, 2}) {
    SCOPED_TRACE("h " + std::to_string(h));
    XYPointList points = data;
    smoothSavitzkyGolay(points, h);
    // emplace leaves an existing entry alone, so every repeat is compared with the first result
    // for that half-window.
    const auto [it, isFirst] = first.emplace(h, points);
    if (!isFirst) {
      ASSERT_EQ(points.size(), it->second.size());
      for (std::size_t i = 0; i < points.size(); ++i)
        ASSERT_EQ(std::bit_cast<std::uint64_t>(points[i].y), std::bit_cast<std::uint64_t>(it->second[i].y)) << i;
    }
  }
}

TEST(SavitzkyGolay, RejectsBadHalfWindowsAndShortData) {
  struct Case {
    const char* name;
    std::size_t n;
    int h;
    const char* message;
  };
  const char* kHalf = "The smoothing half-window must be positive.";
  const char* kShort = "There are not enough data points to smooth.";
  // The 2h rows are one point short of a full window, the largest count that must still be
  // refused.
  const Case cases[] = {
      {"half-window 0", 10, 0, kHalf},
      {"negative half-window", 10, -3, kHalf},
      {"half-window tested before the point count", 0, 0, kHalf},
      {"2h points", 4, 2, kShort},
      {"2h points, h 10", 20, 10, kShort},
      {"empty list", 0, 1, kShort},
      {"one point", 1, 1, kShort},
      {"huge half-window", 100, 32767, kShort},
  };
  std::mt19937_64 rng(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XYPointList points = randomPoints(c.n, rng, 0, 1);
    const XYPointList before = points;
    const std::string thrown = thrownMessage<MessageError>([&] { smoothSavitzkyGolay(points, c.h); });
    EXPECT_EQ(thrown, c.message);
    EXPECT_EQ(points, before);
  }
}

TEST(SavitzkyGolay, NonFiniteValuesStayInsideTheirWindows) {
  std::mt19937_64 rng(4);
  const std::size_t n = 40;
  const int h = 3;
  for (double bad : {kNaN, kInf}) {
    SCOPED_TRACE(std::to_string(bad));
    XYPointList points = randomPoints(n, rng, 0, 10);
    points[20].y = bad;
    points[5].x = kNaN;  // x is carried through untouched
    XYPointList clean = points;
    clean[20].y = 0;
    const auto expected = referenceSmooth(clean, h);
    smoothSavitzkyGolay(points, h);
    EXPECT_TRUE(std::isnan(points[5].x));
    for (std::size_t i = 0; i < n; ++i) {
      SCOPED_TRACE("point " + std::to_string(i));
      // Half-window 3 puts point 20 in the windows of 20 - 3 to 20 + 3. The shifted end windows,
      // 0..6 and 33..39, do not reach it.
      if (i >= 17 && i <= 23)
        EXPECT_FALSE(std::isfinite(points[i].y));
      else
        EXPECT_NEAR(points[i].y, expected[i], 1e-11);
    }
  }
  // A non-finite value inside the first window reaches every edge output.
  XYPointList edge = randomPoints(10, rng, 0, 10);
  edge[0].y = kNaN;
  smoothSavitzkyGolay(edge, 2);
  // Outputs 0, 1 and 2 share window 0..4, while output 3 starts at point 1 and so misses the NaN.
  for (std::size_t i = 0; i <= 2; ++i) EXPECT_TRUE(std::isnan(edge[i].y));
  for (std::size_t i = 3; i < 10; ++i) EXPECT_TRUE(std::isfinite(edge[i].y));
}

TEST(SavitzkyGolay, VectorKernelsMatchThePlainDotProductBitForBit) {
  std::mt19937_64 rng(6);
  std::uniform_real_distribution<double> uni(-1.0, 1.0);
  struct Variant {
    const char* name;
    void (*run)(const double*, const double*, std::size_t, double*, std::size_t);
  };
  std::vector<Variant> variants{{"baseline", detail::convolveBaseline},
                                {"dispatched", detail::convolve}};
  // Running this variant on a processor without AVX2 would stop the test program with an illegal
  // instruction.
  if (detail::cpuHasAvx2()) variants.push_back({"avx2", detail::convolveAvx2});
  for (const Variant& v : variants) {
    for (std::size_t width : {3u, 5u, 21u, 41u}) {
      std::vector<double> weights(width);
      for (double& w : weights) w = uni(rng);
      // Counts around the 16- and 32-output groups and their remainders.
      for (std::size_t count : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 100u, 1024u}) {
        SCOPED_TRACE(std::string(v.name) + ", width " + std::to_string(width) + ", count " +
                     std::to_string(count));
        // The last output starts at count - 1 and reads width values, so this is the exact length
        // needed.
        std::vector<double> in(count + width - 1);
        for (double& e : in) e = 1000 * uni(rng);
        std::vector<double> out(count + 1, -7.0);  // one guard value after the end
        v.run(in.data(), weights.data(), width, out.data(), count);
        for (std::size_t b = 0; b < count; ++b)
          ASSERT_EQ(out[b], detail::applyWeights(in.data() + b, weights.data(), width)) << b;
        EXPECT_EQ(out[count], -7.0);
      }
    }
  }
}

}  // namespace
}  // namespace curvix
