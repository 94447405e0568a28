/*
 * Builds a reproducible synthetic profile spectrum and stores point lists as raw binary. The
 * generator lays out an ascending m/z grid with noise, then adds isotope clusters onto it. The
 * writer and reader share a headerless layout of consecutive (x, y) doubles, so the file size
 * alone gives the point count.
 */
#include "SyntheticSpectrum.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <stdexcept>
#include <vector>

namespace curvix::bench {

namespace {

constexpr double kIsotopeSpacing = 1.00335;
// Averagine-like: the mean number of heavy isotopes grows by about one per
// 1800 Da of neutral mass.
constexpr double kMassPerHeavyIsotope = 1800.0;

}  // namespace

// One generator feeds every draw, so adding, removing or reordering draws changes the spectrum a
// given seed produces.
XYPointList makeProfileSpectrum(const SpectrumShape& shape) {
  const std::size_t n = shape.points;
  XYPointList points(n);
  if (n == 0) return points;
  std::mt19937_64 rng(shape.seed);
  std::uniform_real_distribution<double> uni(0.0, 1.0);
  std::normal_distribution<double> gauss(0.0, 1.0);

  // Time-of-flight sampling: equal steps in sqrt(m/z).
  const double r0 = std::sqrt(shape.firstMz);
  const double r1 = std::sqrt(shape.lastMz);
  // A single point would divide by zero here, so its step is 0 and it sits at firstMz.
  const double step = n > 1 ? (r1 - r0) / static_cast<double>(n - 1) : 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double r = r0 + step * static_cast<double>(i);
    points[i].x = r * r;
    points[i].y = shape.noiseLevel * std::fabs(gauss(rng));
  }
  // The binary search needs x ascending, which the grid gives as long as lastMz is not below
  // firstMz.
  const auto lowerIndex = [&](double mz) {
    return static_cast<std::size_t>(
        std::lower_bound(points.begin(), points.end(), mz,
                         [](const XYPoint& p, double v) { return p.x < v; }) -
        points.begin());
  };

  std::vector<double> pattern;
  for (std::size_t c = 0; c < shape.clusters; ++c) {
    const int charge = 1 + static_cast<int>(rng() % 4);
    // Keeps the first peak between firstMz + 20 and lastMz - 40, leaving room for the heavier
    // isotopes.
    const double mono = shape.firstMz + 20 + uni(rng) * (shape.lastMz - shape.firstMz - 60);
    const double height = std::pow(10.0, 2.0 + 3.0 * uni(rng));
    // For example, m/z 900 at charge 2 gives 1800 / 1800 = 1, so the first two isotope terms are
    // equal (about 0.368) and the third is half that.
    const double lambda = mono * charge / kMassPerHeavyIsotope;
    // Poisson isotope pattern, scaled to its most intense peak.
    pattern.clear();
    double term = std::exp(-lambda);
    for (int k = 0; k < 8; ++k) {
      // Each Poisson term follows from the one before, which avoids computing powers and
      // factorials.
      if (k > 0) term *= lambda / k;
      pattern.push_back(term);
    }
    const double top = *std::max_element(pattern.begin(), pattern.end());
    for (std::size_t k = 0; k < pattern.size(); ++k) {
      const double amplitude = height * pattern[k] / top;
      if (amplitude < height * 0.01) continue;
      const double centre = mono + static_cast<double>(k) * kIsotopeSpacing / charge;
      // Resolution is m/z over full width at half maximum, and 2.3548 converts that width to a
      // Gaussian sigma.
      const double sigma = centre / shape.resolution / 2.3548;
      const std::size_t first = lowerIndex(centre - 5 * sigma);
      const std::size_t last = lowerIndex(centre + 5 * sigma);
      // Signal is added, so overlapping clusters sum; beyond five sigma it is negligible.
      for (std::size_t i = first; i < last; ++i) {
        const double d = (points[i].x - centre) / sigma;
        const double signal = amplitude * std::exp(-0.5 * d * d);
        points[i].y += signal * (1.0 + 0.02 * gauss(rng));
      }
    }
  }
  for (auto& p : points) p.y = std::max(p.y, 0.0);
  return points;
}

void writePoints(const std::string& path, const XYPointList& points) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot create " + path);
  static_assert(sizeof(XYPoint) == 2 * sizeof(double));
  out.write(reinterpret_cast<const char*>(points.data()),
            static_cast<std::streamsize>(points.size() * sizeof(XYPoint)));
  if (!out) throw std::runtime_error("cannot write " + path);
}

XYPointList readPoints(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw std::runtime_error("cannot open " + path);
  const auto bytes = static_cast<std::size_t>(in.tellg());
  // With 16-byte points, 32 bytes load as two points and 40 are rejected.
  if (bytes % sizeof(XYPoint) != 0) throw std::runtime_error(path + " is not a list of (x, y) pairs");
  XYPointList points(bytes / sizeof(XYPoint));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(points.data()), static_cast<std::streamsize>(bytes));
  if (!in) throw std::runtime_error("cannot read " + path);
  return points;
}

}  // namespace curvix::bench
