#include "PeakCentroider.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <cstddef>
#include <stdexcept>

#include "CurvixError.h"
#include "FlankIndex.h"

namespace curvix {

namespace {

// A peak's sampling is refused when its largest spacing exceeds this many
// times its smallest one: the peak would span a gap in the data.
constexpr double kMaxGapRatio = 2.9;

struct PeakBounds {
  std::size_t left;   // last point of the left flank (at or below the level)
  std::size_t right;  // last point of the right flank (at or below the level)
};

// Walking point by point from every apex is quadratic on flat or
// band-limited profiles, whose flanks are as long as the profile. Once the
// walks of one run have visited kWalkAllowance points per profile point, any
// walk longer than kLongestPlainWalk points on a flank is handed to the flank
// index. Real spectra never get there and pay nothing for the index.
constexpr std::size_t kWalkAllowance = 4;
constexpr std::size_t kLongestPlainWalk = 64;

enum class Walk { Refused, Found, TooLong };

// Walks down both flanks of the candidate apex at position i, at most
// `budget` points per flank, and adds the points it visits to `walked`. All
// index walks stop at the ends of the profile, so NaN or infinite values can
// only refuse or accept a peak.
Walk walkPeak(const XYPoint* pts, std::size_t n, std::size_t i, double fraction,
              std::size_t budget, std::size_t& walked, PeakBounds& bounds) {
  const double u = pts[i].y;
  if (!(u > 0.0)) return Walk::Refused;
  // The right walk refuses at its first step when there is no next point or
  // it is higher than the apex; deciding that first spares the left walk on
  // every point of a rising flank. A refusal is a refusal whichever walk
  // finds it, so the outcome is unchanged.
  if (i + 1 >= n || pts[i + 1].y > u) return Walk::Refused;

  const double level = fraction * u;
  double minGap = 0.0;
  double maxGap = 0.0;

  // Left walk.
  double prevX = pts[i].x;
  std::size_t j = i;
  double leftY = 0.0;
  for (;;) {
    if (j == 0) return Walk::Refused;  // no left boundary
    if (i - j >= budget) return Walk::TooLong;
    --j;
    ++walked;
    const double v = pts[j].y;
    if (v > u) return Walk::Refused;
    const double gap = prevX - pts[j].x;
    if (minGap == 0.0 || gap < minGap) minGap = gap;
    if (gap > maxGap) maxGap = gap;
    prevX = pts[j].x;
    if (v <= level) {
      leftY = v;
      break;
    }
  }

  // Right walk.
  prevX = pts[i].x;
  std::size_t k = i;
  for (;;) {
    ++k;
    if (k >= n) return Walk::Refused;  // no right boundary
    if (k - i > budget) return Walk::TooLong;
    ++walked;
    const double v = pts[k].y;
    if (v > u) return Walk::Refused;
    // A peak standing on exact zeros on both sides (a lone spike) is noise.
    if (v == 0.0 && leftY == 0.0) return Walk::Refused;
    const double gap = pts[k].x - prevX;
    if (gap < minGap && pts[k].x != prevX) minGap = gap;
    if (gap > maxGap) maxGap = gap;
    prevX = pts[k].x;
    if (v <= level) break;
  }

  if (minGap > 0.0 && maxGap > kMaxGapRatio * minGap) return Walk::Refused;
  bounds.left = j;
  bounds.right = k;
  return Walk::Found;
}

// The same decision as walkPeak's, from the flank index. The index holds
// only for finite, non-decreasing x, where every spacing is >= 0 and the
// walk's running minimum reduces to: the left flank's smallest spacing
// beyond its last zero spacing (0 when the flank ends on one), then the
// smallest positive spacing of the right flank (which skips equal x).
bool walkPeakIndexed(const XYPoint* pts, std::size_t i, double fraction, const FlankIndex& index,
                     PeakBounds& bounds) {
  const double u = pts[i].y;
  const double level = fraction * u;
  const FlankIndex::Stop left = index.stopBefore(i, u, level);
  if (left.position == FlankIndex::npos || left.aboveApex) return false;
  const FlankIndex::Stop right = index.stopAfter(i, u, level);
  if (right.position == FlankIndex::npos || right.aboveApex) return false;
  const std::size_t j = left.position;
  const std::size_t k = right.position;
  if (pts[k].y == 0.0 && pts[j].y == 0.0) return false;

  double minGap;
  const std::size_t zero = index.firstZeroSpacing(j);
  if (zero != FlankIndex::npos && zero < i)
    minGap = zero == j ? 0.0 : index.smallestPositiveSpacing(j, zero - 1);
  else
    minGap = index.smallestPositiveSpacing(j, i - 1);
  if (minGap > 0.0) minGap = std::min(minGap, index.smallestPositiveSpacing(i, k - 1));
  const double maxGap = std::max(0.0, index.largestSpacing(j, k - 1));

  if (minGap > 0.0 && maxGap > kMaxGapRatio * minGap) return false;
  bounds.left = j;
  bounds.right = k;
  return true;
}

// Centroid over all points from boundary to boundary, both included.
void centroidWholePeak(const XYPoint* pts, const PeakBounds& b, bool reportIntensity,
                       XYPointList& centroids, XYPointList* startsAndStops) {
  double sumY = 0.0;
  double sumXY = 0.0;
  double maxY = pts[b.left].y;
  for (std::size_t p = b.left; p <= b.right; ++p) {
    const double y = pts[p].y;
    sumY += y;
    sumXY += pts[p].x * y;
    if (y > maxY) maxY = y;
  }
  if (!(sumY > 0.0)) return;
  centroids.push_back({sumXY / sumY, reportIntensity ? maxY : sumY});
  if (startsAndStops) startsAndStops->push_back({pts[b.left].x, pts[b.right].x});
}

// Centroid over the interior points, weighted by their height above the
// level; start and stop are where the flanks cross the level. A peak
// without interior points (boundaries adjacent) gives no centroid; peaks
// found by walkPeak always contain their apex.
void centroidAboveFraction(const XYPoint* pts, const PeakBounds& b, double fraction,
                           bool reportIntensity, XYPointList& centroids,
                           XYPointList* startsAndStops) {
  const std::size_t j = b.left;
  const std::size_t k = b.right;
  if (k < j + 2) return;
  double maxY = pts[j + 1].y;
  for (std::size_t p = j + 2; p < k; ++p) maxY = std::max(maxY, pts[p].y);
  const double level = maxY * fraction;
  double sumD = 0.0;
  double sumDX = 0.0;
  for (std::size_t p = j + 1; p < k; ++p) {
    const double d = pts[p].y - level;
    sumD += d;
    sumDX += d * pts[p].x;
  }
  if (!(sumD > 0.0)) return;
  centroids.push_back({sumDX / sumD, reportIntensity ? maxY : sumD});
  if (!startsAndStops) return;

  const XYPoint& l0 = pts[j];
  const XYPoint& l1 = pts[j + 1];
  const double start = (l1.y == l0.y) ? (l0.x + l1.x) * 0.5
                                      : l1.x - (l1.x - l0.x) * (l1.y - level) / (l1.y - l0.y);
  const XYPoint& r0 = pts[k - 1];
  const XYPoint& r1 = pts[k];
  const double stop = (r0.y == r1.y) ? (r0.x + r1.x) * 0.5
                                     : r0.x + (r1.x - r0.x) * (r0.y - level) / (r0.y - r1.y);
  startsAndStops->push_back({start, stop});
}

}  // namespace

PeakCentroider::PeakCentroider(const CentroidSettings& settings) : m_settings(settings) {
  if (!(settings.heightFraction > 0.0) || settings.heightFraction >= 1.0)
    throw MessageError("The centroid height fraction must be between 0.0 and 1.0.");
  if (!(settings.mergeDistance >= 0.0))
    throw MessageError("The centroid merge distance must be positive.");
}

PeakCentroider::Result PeakCentroider::run(const XYPointList& profile,
                                           bool wantStartsAndStops) const {
  Result result;
  const std::size_t n = profile.size();
  // Room for the worst case up front: the scan never reallocates.
  result.centroids.reserve(n);
  XYPointList* startsAndStops = nullptr;
  if (wantStartsAndStops) {
    result.startsAndStops.reserve(n);
    startsAndStops = &result.startsAndStops;
  }

  const XYPoint* pts = profile.data();
  const double fraction = m_settings.heightFraction;
  const bool reportIntensity = m_settings.reportIntensityNotArea;
  // The flank index holds only for finite, non-decreasing x; elsewhere every
  // walk runs to its end.
  std::optional<bool> indexable;
  std::optional<FlankIndex> index;
  std::size_t walked = 0;
  std::size_t i = 0;
  while (i < n) {
    PeakBounds bounds;
    std::size_t budget = n;
    if (walked > kWalkAllowance * n) {
      if (!indexable) indexable = FlankIndex::applies(pts, n);
      if (*indexable) budget = kLongestPlainWalk;
    }
    Walk walk = walkPeak(pts, n, i, fraction, budget, walked, bounds);
    if (walk == Walk::TooLong) {
      // An infinite apex puts its level at infinity, where the index cannot
      // tell NaN from a stop; such a walk runs point by point.
      if (std::isinf(pts[i].y)) {
        walk = walkPeak(pts, n, i, fraction, n, walked, bounds);
      } else {
        if (!index) index.emplace(pts, n);
        walk = walkPeakIndexed(pts, i, fraction, *index, bounds) ? Walk::Found : Walk::Refused;
      }
    }
    if (walk != Walk::Found) {
      ++i;
      continue;
    }
    if (m_settings.useCentroid2)
      centroidAboveFraction(pts, bounds, fraction, reportIntensity, result.centroids,
                            startsAndStops);
    else
      centroidWholePeak(pts, bounds, reportIntensity, result.centroids, startsAndStops);
    i = bounds.right + 1;
  }

  mergeCentroids(result.centroids, startsAndStops);

  // Keep the entries with y > 0 (merged-away ones carry -1), in place.
  std::size_t out = 0;
  for (std::size_t q = 0; q < result.centroids.size(); ++q) {
    if (!(result.centroids[q].y > 0.0)) continue;
    result.centroids[out] = result.centroids[q];
    if (startsAndStops) result.startsAndStops[out] = result.startsAndStops[q];
    ++out;
  }
  result.centroids.resize(out);
  if (startsAndStops) result.startsAndStops.resize(out);
  return result;
}

void PeakCentroider::mergeCentroids(XYPointList& centroids,
                                    XYPointList* startsAndStops) const {
  const std::size_t m = centroids.size();
  if (startsAndStops && startsAndStops->size() != m)
    throw std::invalid_argument("mergeCentroids: one start and stop per centroid expected");
  if (m == 0) return;
  const bool ppm = m_settings.mergeDistanceInPPM;
  const bool reportIntensity = m_settings.reportIntensityNotArea;
  const double distance = m_settings.mergeDistance;

  double gx = centroids[0].x;
  double gy = centroids[0].y;
  std::size_t g = 0;
  for (std::size_t q = 1; q < m; ++q) {
    const double cx = centroids[q].x;
    const double cy = centroids[q].y;
    if (!(cy > 0.0)) continue;
    // In ppm mode the tolerance follows the running group x.
    const double tolerance = ppm ? gx * distance / 1000000.0 : distance;
    if (gx + tolerance >= cx) {
      gx = (gx * gy + cx * cy) / (gy + cy);
      gy = reportIntensity ? std::max(gy, cy) : gy + cy;
      centroids[g] = {gx, gy};
      if (startsAndStops) (*startsAndStops)[g].y = (*startsAndStops)[q].y;
      centroids[q].y = -1.0;
    } else {
      // Also taken when a NaN makes the comparison false.
      gx = cx;
      gy = cy;
      g = q;
    }
  }
}

}  // namespace curvix
