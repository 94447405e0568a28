#include "ChargeStateAssigner.h"

#include <cmath>
#include <limits>

#include "CurvixError.h"

namespace curvix {

namespace {

// Mass difference between neighbouring isotope peaks at charge 1 (x units).
constexpr double kIsotopeSpacing = 1.00335;
// Expected intensity ratio of the second to the first isotope peak of a
// peptide is z * m/z / kRatioDivisor (mass / 1600).
constexpr double kRatioDivisor = 1600.0;
// A partner at least this strong relative to the peak must be followed by a
// third isotope peak.
constexpr double kStrongRatio = 0.4;
constexpr double kMinSimilarity = 0.2;
// The previously best candidate (normally of higher charge) wins back when
// its similarity exceeds this share of the best one and its charge is a
// multiple of the best charge.
constexpr double kRunnerUpShare = 0.25;

// The charge is a 16-bit integer: 1.00335 / spacing + 0.5, truncated toward
// zero. A quotient whose truncation does not fit 16 bits (spacing below
// about 3e-5, or NaN from non-finite positions) gives 0, which the caller
// skips, instead of wrapping into a small spurious charge.
int16_t chargeFromSpacing(double spacing) {
  const double z = std::trunc(kIsotopeSpacing / spacing + 0.5);
  if (!(z >= std::numeric_limits<int16_t>::min() && z <= std::numeric_limits<int16_t>::max()))
    return 0;
  return static_cast<int16_t>(z);
}

}  // namespace

ChargeStateAssigner::ChargeStateAssigner(double massTolerance, bool toleranceInPPM,
                                         double maxCharge)
    : m_massTolerance(massTolerance), m_toleranceInPPM(toleranceInPPM), m_maxCharge(maxCharge) {
  if (!(massTolerance > 0.0)) throw MessageError("The mass tolerance must be positive.");
}

double ChargeStateAssigner::toleranceAt(double x) const {
  return m_toleranceInPPM ? m_massTolerance * x / 1000000.0 : m_massTolerance;
}

// True when the first centroid from position start on that is not below
// target - t lies at or below target + t. A NaN x stops the walk and
// answers false. Intensities are not looked at.
bool ChargeStateAssigner::hasPeakNear(const XYPointList& centroids, std::size_t start,
                                      double target) const {
  const double t = toleranceAt(target);
  const double low = target - t;
  const double high = target + t;
  const std::size_t n = centroids.size();
  std::size_t p = start;
  while (p < n && centroids[p].x < low) ++p;
  return p < n && centroids[p].x <= high;
}

std::vector<int32_t> ChargeStateAssigner::assign(const XYPointList& centroids) const {
  const std::size_t n = centroids.size();
  std::vector<int32_t> charges(n, 0);

  for (std::size_t i = 0; i < n; ++i) {
    const double x = centroids[i].x;
    const double y = centroids[i].y;
    if (x == 0.0 || y == 0.0) continue;
    // From a non-finite x every spacing is infinite or NaN and gives charge
    // 0, so no partner can be found; skipping keeps NaN data linear.
    if (!std::isfinite(x)) continue;
    const int32_t existing = charges[i];

    double bestSimilarity = -1.0;
    double runnerUpSimilarity = -1.0;
    int16_t bestCharge = 0;
    int16_t runnerUpCharge = 0;
    std::size_t bestPartner = n;
    std::size_t runnerUpPartner = n;

    const double t = toleranceAt(x);
    const double limit = x + kIsotopeSpacing + t;
    for (std::size_t j = i + 1; j < n; ++j) {
      const double qx = centroids[j].x;
      const double qy = centroids[j].y;
      if (qx == 0.0 || qy == 0.0) continue;
      if (qx > limit) break;
      if (qx == x) continue;
      const int16_t z = chargeFromSpacing(qx - x);
      if (z == 0 || z > m_maxCharge) continue;
      if (!(std::fabs(qx - (x + kIsotopeSpacing / z)) <= t)) continue;
      // A centroid already labelled as an isotope of an earlier peak only
      // accepts the same charge.
      if (existing >= 1 && existing != z) continue;
      const double r = qy / y;
      if (r >= kStrongRatio && !hasPeakNear(centroids, j + 1, x + 2.0 * kIsotopeSpacing / z))
        continue;
      const double e = z * x / kRatioDivisor;
      const double similarity = (r > e) ? e / r : r / e;
      // Written as "not above" so that a NaN similarity (NaN or infinite
      // intensities) is refused rather than becoming the best.
      if (!(similarity > kMinSimilarity) || !(similarity > bestSimilarity)) continue;
      if (z == 1 && runnerUpCharge != 0) continue;
      runnerUpSimilarity = bestSimilarity;
      runnerUpCharge = bestCharge;
      runnerUpPartner = bestPartner;
      bestSimilarity = similarity;
      bestCharge = z;
      bestPartner = j;
    }

    if (bestSimilarity > 0.0) {
      if (kRunnerUpShare * bestSimilarity < runnerUpSimilarity &&
          runnerUpCharge % bestCharge == 0) {
        bestCharge = runnerUpCharge;
        bestPartner = runnerUpPartner;
      }
      charges[i] = bestCharge;  // widened with its sign
      charges[bestPartner] = bestCharge;
    }
  }
  return charges;
}

}  // namespace curvix
