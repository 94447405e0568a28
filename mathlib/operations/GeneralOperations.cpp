/*
 * Works on lists of x/y points: scaling, resampling onto grids, correlation, thresholds, sorting
 * and sums. Functions that take a non-const XYPointList change it in place, the others return a
 * new result, and resampleOntoGrid adds into a caller's array. Checks throw MessageError before
 * the first write to the caller's points, so a refused call leaves them unchanged. Many conditions
 * have the form !(a < b) so that NaN fails them too. Index ranges go through checkIndexRange and
 * grid sizes through truncatedCount, and the loops behind them rely on those bounds.
 */
#include "mathlib/operations/GeneralOperations.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "mathlib/processing/CurvixError.h"

namespace curvix {
namespace {

void requireSameCount(const XYPointList& a, const XYPointList& b) {
  if (a.size() != b.size()) throw MessageError("Both data objects must contain the same number of points.");
}

// Truncation toward zero of a count computed in floating point; refuses what
// does not convert (NaN, infinities) or would not fit a host object.
std::size_t truncatedCount(double value) {
  // The upper limit is kMaxPointCount + 1, exclusive, because the fraction is cut off afterwards:
  // kMaxPointCount + 0.9 still yields kMaxPointCount.
  if (!(value >= 0.0) || !(value < static_cast<double>(kMaxPointCount) + 1.0)) {
    throw MessageError("The number of grid points is out of range.");
  }
  return static_cast<std::size_t>(value);
}

}  // namespace

// Turns a 1-based inclusive range into a 0-based inclusive one; an endIndex of 0 or less means the
// last point. With 10 points, (3, 0) gives {2, 9}. An empty list is refused whatever the indices,
// so a returned range holds at least one valid point and callers can loop with i <= last.
IndexRange checkIndexRange(std::size_t count, std::int32_t startIndex, std::int32_t endIndex) {
  // Work in 64 bits: startIndex - 1 of INT32_MIN must not wrap.
  const std::int64_t n = static_cast<std::int64_t>(count);
  const std::int64_t s = static_cast<std::int64_t>(startIndex) - 1;
  std::int64_t e = static_cast<std::int64_t>(endIndex) - 1;
  if (e < 0) e = n - 1;
  if (s < 0) throw MessageError("The start index is out of bounds.");
  if (e >= n) throw MessageError("The end index is out of bounds.");
  // Also catches a start beyond the data when the end was left at 0: 10 points with (12, 0) give s
  // = 11 and e = 9.
  if (e < s) throw MessageError("The start index must not be greater than the end index.");
  return {static_cast<std::size_t>(s), static_cast<std::size_t>(e)};
}

void adjustXValues(XYPointList& points, double multFactor, double addFactor,
                   std::int32_t startIndex, std::int32_t endIndex) {
  const IndexRange r = checkIndexRange(points.size(), startIndex, endIndex);
  for (std::size_t i = r.first; i <= r.last; ++i) points[i].x = addFactor + multFactor * points[i].x;
}

void adjustYValues(XYPointList& points, double multFactor, double addFactor,
                   std::int32_t startIndex, std::int32_t endIndex) {
  const IndexRange r = checkIndexRange(points.size(), startIndex, endIndex);
  for (std::size_t i = r.first; i <= r.last; ++i) points[i].y = addFactor + multFactor * points[i].y;
}

// Rounds the number of steps to the nearest whole number and adds one for the starting point. From
// 0 to 1, a step of 0.3 gives 3.33 + 1.5, cut to 4 points ending at 0.9; a step of 0.4 gives 2.5 +
// 1.5 = 4 points ending at 1.2, so the last point may lie past endX.
std::size_t gridPointCount(double startX, double endX, double stepX) {
  if (!(startX < endX)) throw MessageError("The start must be less than the end.");
  if (!(stepX > 0.0)) throw MessageError("The step size must be positive.");
  return truncatedCount((endX - startX) / stepX + 1.0 + 0.5);
}

namespace {

// The resampling loop, adding into cell k through add(k, amount).
template <class Add>
void resample(const XYPointList& points, double startX, double stepX, std::size_t count, Add add) {
  const double cells = static_cast<double>(count);
  for (const XYPoint& p : points) {
    const double q = (p.x - startX) / stepX;
    // trunc(q) lies in 0..count-1 exactly when -1 < q < count; testing q
    // first keeps NaN and huge values away from the integer conversion.
    if (!(q > -1.0 && q < cells)) continue;
    const std::size_t k = static_cast<std::size_t>(static_cast<std::int64_t>(q));
    // f is the distance from grid point k in steps, and y is split in proportion so that the two
    // shares add up to it. On a grid of step 1 from 0, a point at x = 2.25 with y = 4 puts 3 into
    // cell 2 and 1 into cell 3.
    const double f = (p.x - (startX + stepX * static_cast<double>(k))) / stepX;
    add(k, (1.0 - f) * p.y);
    // The last cell has no right neighbour, so the share that would go there is dropped.
    if (k + 1 < count) add(k + 1, f * p.y);
  }
}

}  // namespace

// Adds to what out already holds and does not clear it, so the caller supplies count initialised
// doubles and may accumulate several lists. stepX is not checked here and must be positive.
void resampleOntoGrid(const XYPointList& points, double startX, double stepX,
                      std::size_t count, double* out) {
  resample(points, startX, stepX, count, [out](std::size_t k, double amount) { out[k] += amount; });
}

XYPointList addMissingZeros(const XYPointList& points, double startX, double endX, double stepX) {
  const std::size_t m = gridPointCount(startX, endX, stepX);
  XYPointList grid(m);
  // Multiplying by k instead of adding stepX repeatedly keeps rounding errors from building up
  // along the grid.
  for (std::size_t k = 0; k < m; ++k) grid[k].x = startX + stepX * static_cast<double>(k);
  resample(points, startX, stepX, m, [&grid](std::size_t k, double amount) { grid[k].y += amount; });
  return grid;
}

// Builds a grid that is even in flight time, not in mass, using t = sqrt(mass) / calA + cal2 and
// its inverse mass = (calA (t - cal2))^2. With calA = 1, cal2 = 0, masses 1 to 9 and a step of 1,
// the times 1, 2, 3 give grid masses 1, 4, 9.
XYPointList addMissingZerosTOF(const XYPointList& points, double startMass, double endMass,
                               double calA, double cal2, double stepTime) {
  if (!(startMass < endMass)) throw MessageError("The start must be less than the end.");
  if (!(startMass > 0.0)) throw MessageError("The start mass must be positive.");
  if (!(stepTime > 0.0)) throw MessageError("The step time must be positive.");
  if (!(calA > 0.0)) throw MessageError("The 'a' calibration parameter must be positive.");
  auto flightTime = [&](double mass) { return std::sqrt(mass) / calA + cal2; };
  const double t0 = flightTime(startMass);
  const double t1 = flightTime(endMass);
  const std::size_t m = truncatedCount((t1 - t0) / stepTime + 1.0 + 0.5);

  XYPointList grid(m);
  for (std::size_t k = 0; k < m; ++k) {
    const double tk = stepTime * static_cast<double>(k) + t0;
    const double root = calA * (tk - cal2);
    grid[k] = {root * root, 0.0};
  }
  const double cells = static_cast<double>(m);
  for (const XYPoint& p : points) {
    if (!(startMass <= p.x && p.x <= endMass)) continue;
    // The added 0.5 makes the cut below round to the nearest time cell, which receives the whole
    // y; nothing is split as in resample. On the grid 1, 4, 9, mass 5 gives 2.236 - 1 + 0.5 =
    // 1.736, so cell 1.
    const double q = (flightTime(p.x) - t0) / stepTime + 0.5;
    if (!(q > -1.0 && q < cells)) continue;
    grid[static_cast<std::size_t>(static_cast<std::int64_t>(q))].y += p.y;
  }
  return grid;
}

// Keeps the two end points and the point count, and moves the inner points to even spacing by
// linear interpolation. The strict order is required because the interpolation divides by the
// distance between neighbours. For x = 0, 1, 4 and y = 0, 10, 40 the middle point becomes x = 2, y
// = 10 + 30 * 1 / 3 = 20.
void makeEquallySpaced(XYPointList& points) {
  const std::size_t n = points.size();
  if (n < 2) throw MessageError("There must be at least two data points.");
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (!(points[i].x < points[i + 1].x)) throw MessageError("The x-values must be in increasing order.");
  }
  // The points are overwritten from left to right while later steps still need the old neighbours,
  // so interpolation reads from a copy.
  const XYPointList in = points;
  const double x0 = in[0].x;
  const double step = (in[n - 1].x - x0) / static_cast<double>(n - 1);
  std::size_t p = 0;
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const double X = static_cast<double>(i) * step + x0;
    // The cursor stops at the last interval: rounding of X may put it a hair
    // past x[n - 1], and the interpolation needs p + 1 < n.
    while (p + 2 < n && in[p + 1].x < X) ++p;
    const double Y = in[p].y + (in[p + 1].y - in[p].y) * (X - in[p].x) / (in[p + 1].x - in[p].x);
    points[i] = {X, Y};
  }
}

void normalise(XYPointList& points, double normaliseTo) {
  if (points.empty()) return;
  double maxY = points[0].y;
  for (const XYPoint& p : points) {
    if (p.y > maxY) maxY = p.y;
  }
  // A maximum of zero cannot be scaled, so the data stays as it is. maxY is NaN exactly when the
  // first y is, since a later NaN never wins the comparison.
  if (maxY == 0.0 || std::isnan(maxY)) return;
  for (XYPoint& p : points) p.y = normaliseTo * p.y / maxY;
}

void replaceWithOnes(XYPointList& points, double threshold) {
  // The threshold itself counts as reached; NaN does not and becomes 0.
  for (XYPoint& p : points) p.y = p.y >= threshold ? 1.0 : 0.0;
}

void powerWeightIntensities(XYPointList& points, double power) {
  if (!(power > 0.0)) throw MessageError("The power must be positive.");
  // Zero, negative and NaN values become 0, so pow is not given a negative base, for which a
  // fractional power would return NaN.
  for (XYPoint& p : points) p.y = p.y > 0.0 ? std::pow(p.y, power) : 0.0;
}

// Sums products of y for each of the 2n - 1 shifts at which the lists overlap; the time grows with
// n squared. For y = {1, 2} and {3, 4} the results are 2 * 3 = 6, 1 * 3 + 2 * 4 = 11 and 1 * 4 =
// 4. The x of a result is a distance from a's first x, negative for negative lags; b's x values
// are not used.
XYPointList correlate(const XYPointList& a, const XYPointList& b) {
  requireSameCount(a, b);
  const std::size_t n = a.size();
  if (n == 0) throw MessageError("The data objects contain no points.");

  // Plain arrays of y keep the inner product loop free of the x stride.
  std::vector<double> ya(n), yb(n);
  for (std::size_t i = 0; i < n; ++i) {
    ya[i] = a[i].y;
    yb[i] = b[i].y;
  }
  XYPointList out(2 * n - 1);
  const double x0 = a[0].x;
  for (std::size_t r = 0; r < 2 * n - 1; ++r) {
    // Lag L = r - (n - 1): pairs ya[k] * yb[k + L] over the overlap.
    double x;
    std::size_t kFirst, kLast, offsetB;  // yb index = k + L = k - (n - 1) + r
    if (r < n) {
      x = -(a[n - 1 - r].x - x0);
      kFirst = n - 1 - r;
      kLast = n - 1;
    } else {
      x = a[r - n + 1].x - x0;
      kFirst = 0;
      kLast = 2 * n - 2 - r;
    }
    // This cannot wrap below zero: kFirst + r equals n - 1 in the first branch, and r is at least
    // n in the second.
    offsetB = kFirst + r - (n - 1);
    const double* pa = ya.data() + kFirst;
    const double* pb = yb.data() + offsetB;
    const std::size_t len = kLast - kFirst + 1;
    double sum = 0.0;
    for (std::size_t k = 0; k < len; ++k) sum += pa[k] * pb[k];
    out[r] = {x, sum};
  }
  return out;
}

XYPointList extractRange(const XYPointList& points, std::int32_t startIndex, std::int32_t endIndex) {
  const IndexRange r = checkIndexRange(points.size(), startIndex, endIndex);
  return XYPointList(points.begin() + static_cast<std::ptrdiff_t>(r.first),
                     points.begin() + static_cast<std::ptrdiff_t>(r.last) + 1);
}

void pad(XYPointList& points, double padValue, std::int32_t numToAdd) {
  const std::size_t n = points.size();
  if (n < 2) throw MessageError("There must initially be at least two data points.");
  if (numToAdd < 0) throw MessageError("The number of points to add cannot be negative.");
  const std::size_t add = static_cast<std::size_t>(numToAdd);
  // add is tested first so that the unsigned subtraction kMaxPointCount - add cannot wrap.
  if (add > kMaxPointCount || n > kMaxPointCount - add) {
    throw MessageError("The number of points to add is too large.");
  }
  // New points continue the last spacing: after x = 4, 6 come 8, 10.
  const double d = points[n - 1].x - points[n - 2].x;
  const double xLast = points[n - 1].x;
  points.reserve(n + add);
  for (std::size_t k = 1; k <= add; ++k) points.push_back({static_cast<double>(k) * d + xLast, padValue});
}

XYPointList multiply(const XYPointList& a, const XYPointList& b) {
  requireSameCount(a, b);
  XYPointList out(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) out[i] = {a[i].x, a[i].y * b[i].y};
  return out;
}

XYPointList divide(const XYPointList& a, const XYPointList& b, double valueIfDiv0) {
  requireSameCount(a, b);
  XYPointList out(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double d = b[i].y;
    // A divisor of zero or NaN gives valueIfDiv0, while a NaN in a still passes through.
    out[i] = {a[i].x, (d != 0.0 && !std::isnan(d)) ? a[i].y / d : valueIfDiv0};
  }
  return out;
}

void thresholdData(XYPointList& points, double threshold) {
  // Negating >= rather than testing y < threshold removes NaN points as well. The remaining points
  // keep their order.
  std::erase_if(points, [threshold](const XYPoint& p) { return !(p.y >= threshold); });
}

// Multiplies each y by the sum of y over the window x - w <= x[j] < x + w, which includes the
// point itself. For x = 0, 1, 2, y = 1, 2, 3 and w = 1 the sums are 1, 3, 5 and the results 1, 6,
// 15. Further passes repeat this on the previous results with the same windows.
XYPointList wilmCorrelation(const XYPointList& points, double halfWindow, std::int16_t numPasses) {
  if (!(halfWindow > 0.0)) throw MessageError("The window must be positive.");
  if (numPasses < 1) throw MessageError("The number of passes must be positive.");
  const double w = halfWindow;
  // Signed positions: the cursor arithmetic goes below zero by design.
  const std::int64_t n = static_cast<std::int64_t>(points.size());
  XYPointList out = points;
  std::vector<double> t(points.size());
  for (std::int64_t i = 0; i < n; ++i) t[i] = points[i].y;

  for (int pass = 0; pass < numPasses; ++pass) {
    if (pass > 0) {
      // Sums read t and results go to out, so points already updated in this pass do not enter the
      // sums of later ones.
      for (std::int64_t i = 0; i < n; ++i) t[i] = out[i].y;
    }
    // Both cursors are offsets from i. Stepping left up and right down as i advances keeps them on
    // the same points, so the window slides on instead of being searched afresh; these starting
    // values put both on point 0 for i = 0.
    std::int64_t left = -1;  // points before i in the window
    std::int64_t right = 1;  // points after i in the window
    for (std::int64_t i = 0; i < n; ++i) {
      const double xi = points[i].x;
      ++left;
      // left <= i always; left >= 0 for any w > 0, since x[i] < x[i] - w
      // never holds.
      while (left > 0 && points[i - left].x < xi - w) --left;
      --right;
      // With increasing x the right cursor never stands before i - 1; for
      // other data (or x + w rounding to x) it may fall further back, and is
      // then resumed from the first point instead of before the data.
      if (i + right < 0) right = -i;
      while (i + right < n && points[i + right].x < xi + w) ++right;
      // The loop stopped on the first point outside the window, so step back to the last one
      // inside.
      --right;
      double sum = 0.0;
      for (std::int64_t j = i - left; j <= i + right; ++j) sum += t[j];
      out[i].y = t[i] * sum;
    }
  }
  return out;
}

namespace {

// Quicksort on [lo, hi) by y: pivot = first element, recursion on the
// smaller part and a loop on the larger, so the stack stays logarithmic.
void quickSortByY(XYPointList& p, std::size_t lo, std::size_t hi, bool ascending) {
  while (hi - lo > 1) {
    const double pivot = p[lo].y;
    std::size_t i = lo;
    std::size_t j = hi;
    for (;;) {
      // Ascending, i stops at a y not below the pivot and j at one not above it; descending, the
      // directions swap. Starting from 3, 5, 1, 4, 2, the 5 and 2 are exchanged, then i stops on 4
      // and j on 1. The bounds on i and j end the scans when no such value exists.
      do {
        ++i;
      } while (i < hi && (p[i].y < pivot) == ascending);
      do {
        --j;
      } while (j > lo && (p[j].y > pivot) == ascending);
      if (i < j) {
        std::swap(p[i], p[j]);
      } else {
        break;
      }
    }
    // Nothing belongs before the pivot, so it is already in its final place and the range shrinks
    // by one.
    if (j == lo) {
      ++lo;
      continue;
    }
    // j is the last position of the front part, so this puts the pivot between the parts: 3, 2, 1,
    // 4, 5 becomes 1, 2, 3, 4, 5.
    std::swap(p[lo], p[j]);
    if (j - lo < hi - j - 1) {
      quickSortByY(p, lo, j, ascending);
      lo = j + 1;
    } else {
      quickSortByY(p, j + 1, hi, ascending);
      hi = j;
    }
  }
}

}  // namespace

// Whole points are moved, so x stays with its y. Points with equal y may change their relative
// order.
void sortXY(XYPointList& points, bool ascending) {
  if (points.size() < 2) return;
  quickSortByY(points, 0, points.size(), ascending);
}

void checkNaturalLogMinY(double minY) {
  if (!(minY > 0.0)) throw MessageError("The 'minY' parameter must be positive.");
}

void naturalLogY(XYPointList& points, double minY) {
  checkNaturalLogMinY(minY);
  const double floorLog = std::log(minY);
  // Values below minY, including zero, negatives and NaN, get log(minY), so log is not taken of
  // them. With minY = 1, y = 0.5 gives 0.
  for (XYPoint& p : points) p.y = p.y >= minY ? std::log(p.y) : floorLog;
}

// Plain running sums: a NaN in y makes all three NaN, and an empty list returns s as YStatistics
// initialises it.
YStatistics getYStatistics(const XYPointList& points) {
  YStatistics s;
  for (const XYPoint& p : points) {
    s.sumY += p.y;
    s.sumY2 += p.y * p.y;
    s.sumAbsY += std::fabs(p.y);
  }
  return s;
}

}  // namespace curvix
