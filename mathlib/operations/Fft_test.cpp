#include "mathlib/operations/Fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "mathlib/processing/CurvixError.h"

namespace curvix {
namespace {

// The two definitions evaluated directly, in long double; angles come from a
// table of the M roots, indexed by j k mod M, so each term is exact to long
// double rounding.
struct RootTable {
  std::vector<long double> c, s;
  explicit RootTable(std::size_t m) : c(m), s(m) {
    for (std::size_t i = 0; i < m; ++i) {
      const long double angle = 2 * std::numbers::pi_v<long double> * static_cast<long double>(i) / m;
      c[i] = std::cos(angle);
      s[i] = std::sin(angle);
    }
  }
};

std::vector<long double> directRdft(const std::vector<double>& a) {
  const std::size_t M = a.size();
  const RootTable roots(M);
  std::vector<long double> out(M);
  for (std::size_t k = 0; k <= M / 2; ++k) {
    long double re = 0, im = 0;
    for (std::size_t j = 0; j < M; ++j) {
      const std::size_t r = (j * k) % M;
      re += a[j] * roots.c[r];
      im += a[j] * roots.s[r];
    }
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
  return static_cast<double>(scale > 0 ? err / scale : err);
}

TEST(Rdft, AgreesWithDirectEvaluationForEverySizeUpTo4096) {
  FftWorkArea work;
  for (std::size_t m = 2; m <= 4096; m *= 2) {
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

TEST(Rdft, ForwardThenScaledInverseRestoresLargeInputs) {
  FftWorkArea work;
  for (std::size_t m = 8192; m <= (std::size_t{1} << 20); m *= 2) {
    SCOPED_TRACE("M = " + std::to_string(m));
    const std::vector<double> input = randomData(m, 7);
    std::vector<double> a = input;
    work.rdft(a);
    work.irdft(a);
    double err = 0;
    for (std::size_t i = 0; i < m; ++i) err = std::max(err, std::fabs(a[i] * 2.0 / static_cast<double>(m) - input[i]));
    EXPECT_LT(err, 1e-12);
  }
}

TEST(Rdft, KnownSmallTransforms) {
  // 1, 2, 3, 4 interleaved with zeros is the packing ForwardFFT builds.
  std::vector<double> a = {1, 0, 2, 0, 3, 0, 4, 0};
  rdft(a);
  const std::vector<double> want = {10, 10, -2, -2, -2, 0, -2, 2};
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], want[i], 1e-12) << i;
  std::vector<double> two = {3, 5};
  rdft(two);
  EXPECT_DOUBLE_EQ(two[0], 8);
  EXPECT_DOUBLE_EQ(two[1], -2);
}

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

TEST(Rdft, RefusesLengthsThatAreNotPowersOfTwo) {
  FftWorkArea work;
  for (std::size_t m : {0u, 1u, 3u, 6u, 12u}) {
    SCOPED_TRACE(m);
    std::vector<double> a(m, 1.0);
    try {
      work.rdft(a);
      ADD_FAILURE() << "no error";
    } catch (const MessageError& e) {
      EXPECT_STREQ(e.what(), "The number of data points must be a power of two.");
    }
    EXPECT_THROW(work.irdft(a), MessageError);
  }
}

}  // namespace
}  // namespace curvix
