#include "ChargeStateAssigner.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

// largestSpacingWithChargeAtLeast(k) for k = 1 .. kTabledCharges + 1 (at [k]), bisected once for
// the process: an assigner is made for every centroided spectrum.
const std::array<double, ChargeStateAssigner::kTabledCharges + 2>& spacingBounds() {
  static const auto bounds = [] {
    std::array<double, ChargeStateAssigner::kTabledCharges + 2> b{};
    for (int k = 1; k <= ChargeStateAssigner::kTabledCharges + 1; ++k)
      b[static_cast<std::size_t>(k)] = largestSpacingWithChargeAtLeast(k);
    return b;
  }();
  return bounds;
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
  std::size_t start;  // the first centroid looked at (the one after i)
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

// One later centroid j against the partner tests that do not depend on the
// scoring (zero values, the search limit, charge, tolerance, existing
// charge), with the plain formulas. Returns -1 when the search ends at j,
// 1 when j is a candidate (its charge in z), else 0.
int judgePlainly(const PartnerSearch& s, std::size_t j, int16_t& z) {
  const double qx = s.centroids[j].x;
  const double qy = s.centroids[j].y;
  if (qx == 0.0 || qy == 0.0) return 0;
  if (qx > s.limit) return -1;
  if (qx == s.x) return 0;
  z = chargeFromSpacing(qx - s.x);
  if (z == 0 || z > s.maxCharge) return 0;
  if (!(std::fabs(qx - (s.x + kIsotopeSpacing / z)) <= s.t)) return 0;
  if (s.existing >= 1 && s.existing != z) return 0;
  return 1;
}

// Writes the positions and charges of the centroids from start on that pass
// the partner tests independent of the scoring and returns their number;
// the lists need room for 4 entries more than there are centroids. Every
// test only skips and sees nothing the scoring changes, so with K > 0 a
// positive spacing is judged without a branch: its charge is the number of
// bounds at or above it, 0 at or below bound[K + 1], and step[0] (NaN)
// passes no tolerance test. Other spacings (and K = 0) take the plain
// formulas.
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
  for (std::size_t j = s.start; j < n; ++j) {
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
      int16_t z = 0;
      const int verdict = judgePlainly(s, j, z);
      if (verdict < 0) break;
      partner[found] = j;
      partnerCharge[found] = z;
      found += static_cast<std::size_t>(verdict);
    }
  }
  return found;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define CURVIX_CHARGE_AVX2 1

// For each 4-bit mask of lanes: how many are set, the 32-bit permutation
// that moves the set 64-bit lanes to the front in order, and the byte
// shuffle that does the same to the low 16 bits of four 32-bit lanes.
struct LaneCompaction {
  std::array<uint8_t, 16> count{};
  alignas(32) std::array<std::array<int32_t, 8>, 16> wide{};
  alignas(16) std::array<std::array<int8_t, 16>, 16> narrow{};
};
constexpr LaneCompaction makeLaneCompaction() {
  LaneCompaction l;
  for (std::size_t m = 0; m < 16; ++m) {
    std::size_t c = 0;
    for (auto& byte : l.narrow[m]) byte = -128;  // zero
    for (int b = 0; b < 4; ++b) {
      if (!(m & (1u << b))) continue;
      l.wide[m][2 * c] = 2 * b;
      l.wide[m][2 * c + 1] = 2 * b + 1;
      l.narrow[m][2 * c] = static_cast<int8_t>(4 * b);
      l.narrow[m][2 * c + 1] = static_cast<int8_t>(4 * b + 1);
      ++c;
    }
    l.count[m] = static_cast<uint8_t>(c);
  }
  return l;
}
constexpr LaneCompaction kLaneCompaction = makeLaneCompaction();
static_assert(sizeof(std::size_t) == 8);
static_assert(sizeof(XYPoint) == 2 * sizeof(double));  // x, y back to back along the list

// collectPartners<K> four centroids at a time: the same IEEE operations and
// comparisons per centroid (ordered compares, false on NaN), the charge as
// the count of bounds at or above the spacing, the tolerance target picked
// from x + step[k] computed as the scalar code does. A group with a
// non-zero centroid whose spacing is not positive goes through the plain
// tests, the last centroids of the list through collectPartners<K>.
template <int K>
__attribute__((target("avx2"))) std::size_t collectPartnersAvx2(const PartnerSearch& s, std::size_t* partner,
                                                                int16_t* partnerCharge) {
  const XYPoint* const centroids = s.centroids;
  const std::size_t n = s.n;
  const __m256d zero = _mm256_setzero_pd();
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d signBit = _mm256_set1_pd(-0.0);
  const __m256d vx = _mm256_set1_pd(s.x);
  const __m256d vt = _mm256_set1_pd(s.t);
  const __m256d vlimit = _mm256_set1_pd(s.limit);
  const __m256d vexisting = _mm256_set1_pd(static_cast<double>(s.existing));
  const bool anyCharge = s.existing < 1;
  __m256d vbound[K + 2];
  __m256d vtarget[K + 1];
  __m256d vcharge[K + 1];
  for (std::size_t c = 1; c <= static_cast<std::size_t>(K); ++c) {
    vbound[c] = _mm256_set1_pd(s.bound[c]);
    vtarget[c] = _mm256_set1_pd(s.x + s.step[c]);
    vcharge[c] = _mm256_set1_pd(static_cast<double>(c));
  }
  vbound[static_cast<std::size_t>(K) + 1] = _mm256_set1_pd(s.bound[K + 1]);
  const __m256d noTarget = _mm256_set1_pd(s.step[0]);  // NaN

  std::size_t found = 0;
  std::size_t j = s.start;
  for (; j + 4 <= n; j += 4) {
    const double* p = reinterpret_cast<const double*>(centroids + j);
    const __m256d a = _mm256_loadu_pd(p);      // x0 y0 x1 y1
    const __m256d b = _mm256_loadu_pd(p + 4);  // x2 y2 x3 y3
    const __m256d qx = _mm256_permute4x64_pd(_mm256_unpacklo_pd(a, b), 0xD8);
    const __m256d qy = _mm256_permute4x64_pd(_mm256_unpackhi_pd(a, b), 0xD8);
    const __m256d isZero = _mm256_or_pd(_mm256_cmp_pd(qx, zero, _CMP_EQ_OQ), _mm256_cmp_pd(qy, zero, _CMP_EQ_OQ));
    const int ends = _mm256_movemask_pd(_mm256_andnot_pd(isZero, _mm256_cmp_pd(qx, vlimit, _CMP_GT_OQ)));
    // Lanes before the first centroid that ends the search.
    const int before = ends != 0 ? (1 << __builtin_ctz(static_cast<unsigned>(ends))) - 1 : 0xF;
    const int live = ~_mm256_movemask_pd(isZero) & before;
    const __m256d spacing = _mm256_sub_pd(qx, vx);
    if (live & ~_mm256_movemask_pd(_mm256_cmp_pd(spacing, zero, _CMP_GT_OQ))) {
      for (std::size_t q = 0; q < 4; ++q) {
        int16_t z = 0;
        const int verdict = judgePlainly(s, j + q, z);
        if (verdict < 0) return found;
        partner[found] = j + q;
        partnerCharge[found] = z;
        found += static_cast<std::size_t>(verdict);
      }
      continue;
    }
    __m256d charge = zero;
#pragma GCC unroll 8
    for (std::size_t c = 1; c <= static_cast<std::size_t>(K); ++c) {
      charge = _mm256_add_pd(charge, _mm256_and_pd(_mm256_cmp_pd(spacing, vbound[c], _CMP_LE_OQ), one));
    }
    charge = _mm256_and_pd(charge, _mm256_cmp_pd(spacing, vbound[static_cast<std::size_t>(K) + 1], _CMP_GT_OQ));
    __m256d target = noTarget;
#pragma GCC unroll 8
    for (std::size_t c = 1; c <= static_cast<std::size_t>(K); ++c) {
      target = _mm256_blendv_pd(target, vtarget[c], _mm256_cmp_pd(charge, vcharge[c], _CMP_EQ_OQ));
    }
    __m256d ok = _mm256_cmp_pd(_mm256_andnot_pd(signBit, _mm256_sub_pd(qx, target)), vt, _CMP_LE_OQ);
    if (!anyCharge) ok = _mm256_and_pd(ok, _mm256_cmp_pd(charge, vexisting, _CMP_EQ_OQ));
    const int pass = _mm256_movemask_pd(ok) & live;
    // Store the passing positions and charges at the end of the lists (four
    // entries are written, `count` of them kept).
    const auto m = static_cast<std::size_t>(pass);
    const __m256i positions = _mm256_add_epi64(_mm256_set1_epi64x(static_cast<long long>(j)), _mm256_setr_epi64x(0, 1, 2, 3));
    const __m256i wide = _mm256_load_si256(reinterpret_cast<const __m256i*>(kLaneCompaction.wide[m].data()));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(partner + found), _mm256_permutevar8x32_epi32(positions, wide));
    const __m128i narrow = _mm_load_si128(reinterpret_cast<const __m128i*>(kLaneCompaction.narrow[m].data()));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(partnerCharge + found), _mm_shuffle_epi8(_mm256_cvttpd_epi32(charge), narrow));
    found += kLaneCompaction.count[m];
    if (ends != 0) return found;
  }
  // The last centroids (fewer than four) by the scalar collector.
  PartnerSearch rest = s;
  rest.start = j;
  return found + collectPartners<K>(rest, partner + found, partnerCharge + found);
}

bool haveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}
#endif

using CollectPartners = std::size_t (*)(const PartnerSearch&, std::size_t*, int16_t*);
template <std::size_t... K>
constexpr std::array<CollectPartners, sizeof...(K)> collectors(std::index_sequence<K...>) {
  return {&collectPartners<static_cast<int>(K)>...};
}
constexpr auto kCollect = collectors(std::make_index_sequence<ChargeStateAssigner::kTabledCharges + 1>());
#ifdef CURVIX_CHARGE_AVX2
template <std::size_t... K>
constexpr std::array<CollectPartners, sizeof...(K) + 1> avx2Collectors(std::index_sequence<K...>) {
  return {&collectPartners<0>, &collectPartnersAvx2<static_cast<int>(K) + 1>...};
}
constexpr auto kCollectAvx2 = avx2Collectors(std::make_index_sequence<ChargeStateAssigner::kTabledCharges>());
#endif

// The partner collector for K tabled charges (0: none), vectorised where
// the processor allows.
CollectPartners collectorFor(int tabled) {
#ifdef CURVIX_CHARGE_AVX2
  if (tabled > 0 && haveAvx2()) return kCollectAvx2[static_cast<std::size_t>(tabled)];
#endif
  return kCollect[static_cast<std::size_t>(tabled)];
}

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
      m_spacingBound[static_cast<std::size_t>(k)] = spacingBounds()[static_cast<std::size_t>(k)];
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
  // (4 more: the collectors store whole groups before counting them).
  std::vector<std::size_t> partner(n + 4);
  std::vector<int16_t> partnerCharge(n + 4);
  const CollectPartners collect = collectorFor(m_tabled);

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
    const PartnerSearch search{centroids.data(), n, i + 1, x, t, limit, existing, m_maxCharge,
                               m_spacingBound.data(), m_step.data()};
    const std::size_t found = collect(search, partner.data(), partnerCharge.data());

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
