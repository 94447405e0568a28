#pragma once
// Charge-state assignment of isotope clusters in a centroided spectrum
// (x = m/z, y = intensity, x rising with the position).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "XYPoint.h"

namespace curvix {

class ChargeStateAssigner {
 public:
  // massTolerance: in x units (Da per charge for m/z data), or in ppm of
  // the position looked at when toleranceInPPM. Throws MessageError
  // "The mass tolerance must be positive." unless massTolerance > 0.
  // maxCharge holds an integer: the highest charge tried.
  explicit ChargeStateAssigner(double massTolerance, bool toleranceInPPM = false,
                               double maxCharge = 5);

  // One charge per centroid, in point order; 0 = no assignment. Both peaks
  // of an accepted isotope pair get the charge. A charge is a 16-bit value
  // widened with its sign; a spacing whose charge quotient does not fit 16
  // bits gives no charge. A centroid with a non-finite x, or whose
  // intensity ratio with a candidate is NaN, is never paired through it.
  std::vector<int32_t> assign(const XYPointList& centroids) const;

 private:
  double toleranceAt(double x) const;
  bool hasPeakNear(const XYPointList& centroids, std::size_t start, double target) const;

  double m_massTolerance;
  bool m_toleranceInPPM;
  double m_maxCharge;
};

}  // namespace curvix
