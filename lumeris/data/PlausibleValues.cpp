/*
 * Range checks for single values, and a filter that uses them both to refuse a point and to name
 * the reason. NaN needs no test of its own in the checks: it makes every comparison false, and
 * each check accepts only on true.
 */
#include "PlausibleValues.h"

#include <algorithm>
#include <cmath>

namespace lumeris {

bool isPlausiblePrecursorMz(double mz) { return mz >= kSmallestPrecursorMz && mz < kLargestMz; }

bool isPlausibleSeconds(double seconds) { return seconds >= 0.0 && seconds <= kLongestRunSeconds; }

bool isPlausibleCharge(std::int64_t charge) { return charge >= 1 && charge <= kLargestCharge; }

bool isPlausibleIntensity(double intensity) { return std::fabs(intensity) <= kLargestIntensity; }

bool isPlausiblePeakMz(double mz) { return mz >= 0.0 && mz < kLargestMz; }

bool isPlausiblePoint(const Point& p) { return isPlausiblePeakMz(p.mz) && isPlausibleIntensity(p.intensity); }

ImplausibleValues& ImplausibleValues::operator+=(const ImplausibleValues& other) {
  pointsNotFinite += other.pointsNotFinite;
  pointsMzOutside += other.pointsMzOutside;
  pointsIntensityOutside += other.pointsIntensityOutside;
  precursorsOutside += other.precursorsOutside;
  timesOutside += other.timesOutside;
  chargesOutside += other.chargesOutside;
  return *this;
}

std::ostream& operator<<(std::ostream& out, const ImplausibleValues& v) {
  return out << "{points not finite " << v.pointsNotFinite << ", m/z outside " << v.pointsMzOutside
             << ", intensity outside " << v.pointsIntensityOutside << "; precursors " << v.precursorsOutside
             << ", times " << v.timesOutside << ", charges " << v.chargesOutside << "}";
}

void dropImplausiblePoints(std::vector<Point>& points, ImplausibleValues& counts) {
  // remove_if calls the predicate exactly once per point, so no point is counted twice. The counts
  // are captured by reference because the algorithm may copy the predicate.
  const auto kept = std::remove_if(points.begin(), points.end(), [&counts](const Point& p) {
    if (isPlausiblePoint(p)) return false;
    // Must come first, as a NaN m/z would also fail the m/z check below. A point with m/z -5 and
    // intensity 2e30 counts only as pointsMzOutside.
    if (!std::isfinite(p.mz) || !std::isfinite(p.intensity))
      ++counts.pointsNotFinite;
    else if (!isPlausiblePeakMz(p.mz))
      ++counts.pointsMzOutside;
    else
      ++counts.pointsIntensityOutside;
    return true;
  });
  // remove_if only moves the kept points forward; this cuts off the leftover tail.
  points.erase(kept, points.end());
}

}  // namespace lumeris
