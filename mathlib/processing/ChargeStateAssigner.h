#pragma once
// Charge-state assignment of isotope clusters in a centroided spectrum
// (x = m/z, y = intensity, x rising with the position).
#include <array>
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

  // Charges up to this bound are found from the spacing by comparisons (see
  // the constructor); a higher or non-finite maxCharge uses the division.
  static constexpr int kTabledCharges = 8;

 private:
  double toleranceAt(double x) const;
  bool hasPeakNear(const XYPointList& centroids, std::size_t start, double target, bool sorted) const;

  double m_massTolerance;
  bool m_toleranceInPPM;
  double m_maxCharge;
  // Highest accepted charge K when it is at most kTabledCharges, else 0.
  // m_spacingBound[k] (k = 1 .. K + 1) is the largest spacing whose charge
  // quotient is at least k; m_step[z] = 1.00335 / z, m_doubleStep[z] =
  // 2 x 1.00335 / z, as the division gives them.
  int m_tabled = 0;
  std::array<double, kTabledCharges + 2> m_spacingBound{};
  std::array<double, kTabledCharges + 1> m_step{};
  std::array<double, kTabledCharges + 1> m_doubleStep{};
};

}  // namespace curvix
