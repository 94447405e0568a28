#include "ChargeStateAssigner.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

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

// The largest positive spacing whose charge quotient is at least k, or 0
// if it cannot be bracketed. Between about 3e-5 (below which the quotient
// leaves 16 bits) and infinity the quotient does not increase with the
// spacing: the division, the addition of 0.5 and the truncation are each
// monotone under rounding. So "charge >= k" holds exactly up to this bound,
// found by bisecting the bit patterns of positive doubles, which are
// ordered like their values.
double largestSpacingWithChargeAtLeast(int k) {
  const double guess = kIsotopeSpacing / (k - 0.5);
  const double low = guess * (1.0 - 1e-9);
  const double high = guess * (1.0 + 1e-9);
  if (!(chargeFromSpacing(low) >= k) || chargeFromSpacing(high) >= k) return 0.0;
  uint64_t yes = std::bit_cast<uint64_t>(low);
  uint64_t no = std::bit_cast<uint64_t>(high);
  while (no - yes > 1) {
    const uint64_t mid = yes + (no - yes) / 2;
    if (chargeFromSpacing(std::bit_cast<double>(mid)) >= k) {
      yes = mid;
    } else {
      no = mid;
    }
  }
  return std::bit_cast<double>(yes);
}

// True when x never decreases along the list (false as soon as a NaN
// takes part in a comparison).
bool nonDecreasing(const XYPointList& centroids) {
  for (std::size_t p = 1; p < centroids.size(); ++p) {
    if (!(centroids[p].x >= centroids[p - 1].x)) return false;
  }
  return true;
}

// What the partner search of one centroid needs.
struct PartnerSearch {
  const XYPoint* centroids;
  std::size_t n;
  std::size_t i;
  double x;
  double t;
  double limit;
  int32_t existing;
  double maxCharge;
  const double* bound;  // the spacing bounds of the constructor, [1 .. K + 1]
  const double* step;   // 1.00335 / z, [0] NaN
};

// Number of bound[1 .. K] at or above the spacing, as straight-line code.
template <std::size_t... C>
int boundsAtOrAbove(double spacing, const double* bound, std::index_sequence<C...>) {
  return (0 + ... + static_cast<int>(spacing <= bound[C + 1]));
}

// Writes the positions and charges of the centroids after i that pass the
// partner tests independent of the scoring (zero values, the search limit,
// charge, tolerance, existing charge) and returns their number. Every test
// only skips and sees nothing the scoring changes, so with K > 0 a positive
// spacing is judged without a branch: its charge is the number of bounds
// at or above it, 0 at or below bound[K + 1], and step[0] (NaN) passes no
// tolerance test. Other spacings (and K = 0) take the plain formulas.
template <int K>
std::size_t collectPartners(const PartnerSearch& s, std::size_t* partner, int16_t* partnerCharge) {
  // Locals, so that the stores into the partner lists cannot be taken to
  // change them.
  const XYPoint* const centroids = s.centroids;
  const std::size_t n = s.n;
  const double x = s.x;
  const double t = s.t;
  const double limit = s.limit;
  const int32_t existing = s.existing;
  const bool anyCharge = existing < 1;
  std::array<double, static_cast<std::size_t>(K) + 2> bound{};
  std::array<double, static_cast<std::size_t>(K) + 1> step{};
  for (std::size_t c = 0; c < bound.size(); ++c) bound[c] = s.bound[c];
  for (std::size_t c = 0; c < step.size(); ++c) step[c] = s.step[c];
  std::size_t found = 0;
  for (std::size_t j = s.i + 1; j < n; ++j) {
    const double qx = centroids[j].x;
    const double qy = centroids[j].y;
    const bool zero = (qx == 0.0) | (qy == 0.0);
    // A zero centroid is skipped before the search limit is looked at.
    if (!zero & (qx > limit)) break;
    const double spacing = qx - x;
    if (K > 0 && spacing > 0.0) {
      const int k = boundsAtOrAbove(spacing, bound.data(), std::make_index_sequence<static_cast<std::size_t>(K)>()) &
                    -static_cast<int>(spacing > bound[K + 1]);
      const bool near = std::fabs(qx - (x + step[static_cast<std::size_t>(k)])) <= t;
      // A centroid already labelled as an isotope of an earlier peak only
      // accepts the same charge.
      const bool allowed = anyCharge | (existing == k);
      partner[found] = j;
      partnerCharge[found] = static_cast<int16_t>(k);
      found += !zero & near & allowed;
    } else {
      if (zero || qx == x) continue;
      const int16_t z = chargeFromSpacing(spacing);
      if (z == 0 || z > s.maxCharge) continue;
      if (!(std::fabs(qx - (x + kIsotopeSpacing / z)) <= t)) continue;
      if (existing >= 1 && existing != z) continue;
      partner[found] = j;
      partnerCharge[found] = z;
      ++found;
    }
  }
  return found;
}

using CollectPartners = std::size_t (*)(const PartnerSearch&, std::size_t*, int16_t*);
template <std::size_t... K>
constexpr std::array<CollectPartners, sizeof...(K)> collectors(std::index_sequence<K...>) {
  return {&collectPartners<static_cast<int>(K)>...};
}
constexpr auto kCollect = collectors(std::make_index_sequence<ChargeStateAssigner::kTabledCharges + 1>());

}  // namespace

ChargeStateAssigner::ChargeStateAssigner(double massTolerance, bool toleranceInPPM,
                                         double maxCharge)
    : m_massTolerance(massTolerance), m_toleranceInPPM(toleranceInPPM), m_maxCharge(maxCharge) {
  if (!(massTolerance > 0.0)) throw MessageError("The mass tolerance must be positive.");
  // With K = the highest accepted charge, a positive spacing has charge k
  // (1 <= k <= K) exactly when bound[k + 1] < spacing <= bound[k]; at or
  // below bound[K + 1] its charge is above maxCharge (or out of 16 bits),
  // above bound[1] it is 0. Either way such a spacing is skipped.
  if (maxCharge >= 1.0 && maxCharge < kTabledCharges + 1.0) {
    const int highest = static_cast<int>(std::floor(maxCharge));
    bool bracketed = true;
    for (int k = 1; k <= highest + 1; ++k) {
      m_spacingBound[static_cast<std::size_t>(k)] = largestSpacingWithChargeAtLeast(k);
      bracketed = bracketed && m_spacingBound[static_cast<std::size_t>(k)] > 0.0;
    }
    for (int z = 1; z <= highest; ++z) {
      m_step[static_cast<std::size_t>(z)] = kIsotopeSpacing / z;
      m_doubleStep[static_cast<std::size_t>(z)] = 2.0 * kIsotopeSpacing / z;
    }
    m_step[0] = std::numeric_limits<double>::quiet_NaN();
    if (bracketed) m_tabled = highest;
  }
}

double ChargeStateAssigner::toleranceAt(double x) const {
  return m_toleranceInPPM ? m_massTolerance * x / 1000000.0 : m_massTolerance;
}

// True when the first centroid from position start on that is not below
// target - t lies at or below target + t. A NaN x stops the walk and
// answers false. Intensities are not looked at. On a non-decreasing list
// (no NaN) the centroids below target - t form a prefix of the rest, so
// the first one not below is found by galloping and bisection instead of
// the walk.
bool ChargeStateAssigner::hasPeakNear(const XYPointList& centroids, std::size_t start,
                                      double target, bool sorted) const {
  const double t = toleranceAt(target);
  const double low = target - t;
  const double high = target + t;
  const std::size_t n = centroids.size();
  std::size_t p = start;
  if (sorted) {
    if (p < n && centroids[p].x < low) {
      // centroids[below].x < low; widen the step until a centroid is not below.
      std::size_t below = p;
      std::size_t step = 1;
      while (step < n - below && centroids[below + step].x < low) {
        below += step;
        step *= 2;
      }
      const auto first = centroids.begin() + static_cast<std::ptrdiff_t>(below + 1);
      const auto last = centroids.begin() + static_cast<std::ptrdiff_t>(std::min(n, below + step));
      p = static_cast<std::size_t>(
          std::partition_point(first, last, [low](const XYPoint& c) { return c.x < low; }) -
          centroids.begin());
    }
  } else {
    while (p < n && centroids[p].x < low) ++p;
  }
  return p < n && centroids[p].x <= high;
}

std::vector<int32_t> ChargeStateAssigner::assign(const XYPointList& centroids) const {
  const std::size_t n = centroids.size();
  std::vector<int32_t> charges(n, 0);
  const bool sorted = nonDecreasing(centroids);
  // Partners of the current centroid (at most all later ones) and their charges.
  std::vector<std::size_t> partner(n);
  std::vector<int16_t> partnerCharge(n);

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

    // First pass: the later centroids whose spacing, charge and tolerance
    // admit them as partners, in order.
    const PartnerSearch search{centroids.data(), n, i, x, t, limit, existing, m_maxCharge,
                               m_spacingBound.data(), m_step.data()};
    const std::size_t found = kCollect[static_cast<std::size_t>(m_tabled)](search, partner.data(), partnerCharge.data());

    // Second pass: the candidates in order, scored against the best so far.
    // The verdict is formed without branches; only a strong partner that
    // would win looks for its third peak.
    for (std::size_t c = 0; c < found; ++c) {
      const std::size_t j = partner[c];
      const int16_t z = partnerCharge[c];
      const double r = centroids[j].y / y;
      const double e = z * x / kRatioDivisor;
      // min(r, e) is (e < r ? e : r) and max(e, r) is (e < r ? r : e): the
      // same operands as the plain form, NaN included.
      const double similarity = std::min(r, e) / std::max(e, r);
      // Written as "not above" so that a NaN similarity (NaN or infinite
      // intensities) is refused rather than becoming the best; charge 1 is
      // refused once two higher charges were accepted.
      bool wins = (similarity > kMinSimilarity) & (similarity > bestSimilarity) & ((z != 1) | (runnerUpCharge == 0));
      // A strong partner must be followed by a third isotope peak.
      if (wins && r >= kStrongRatio) {
        const double doubleStep = (z >= 1 && z <= m_tabled) ? m_doubleStep[static_cast<std::size_t>(z)]
                                                            : 2.0 * kIsotopeSpacing / z;
        wins = hasPeakNear(centroids, j + 1, x + doubleStep, sorted);
      }
      runnerUpSimilarity = wins ? bestSimilarity : runnerUpSimilarity;
      runnerUpCharge = wins ? bestCharge : runnerUpCharge;
      runnerUpPartner = wins ? bestPartner : runnerUpPartner;
      bestSimilarity = wins ? similarity : bestSimilarity;
      bestCharge = wins ? z : bestCharge;
      bestPartner = wins ? j : bestPartner;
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
