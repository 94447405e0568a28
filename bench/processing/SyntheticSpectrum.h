#pragma once
// Synthetic profile spectra for the processing benchmarks: peptide-like
// isotope clusters of charges 1 to 4 with Gaussian peak shapes on a noisy
// baseline, sampled like a time-of-flight analyser (spacing grows with the
// square root of m/z). Deterministic for a given seed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "XYPoint.h"

namespace curvix::bench {

struct SpectrumShape {
  std::size_t points = 1000000;
  double firstMz = 300.0;
  double lastMz = 2000.0;
  std::size_t clusters = 2500;
  double resolution = 20000.0;  // m/z over peak width at half height
  double noiseLevel = 3.0;      // mean baseline intensity
  uint64_t seed = 20240611;
};

XYPointList makeProfileSpectrum(const SpectrumShape& shape = {});

// Raw little-endian float64 pairs (x, y), no header: what numpy.fromfile reads.
void writePoints(const std::string& path, const XYPointList& points);
XYPointList readPoints(const std::string& path);

}  // namespace curvix::bench
