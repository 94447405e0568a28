#pragma once
// Numerical cores of the general XY operations (GeneralCurvix, SimpleCurvix).
//
// Every function works on plain point lists: positions are 0-based, the
// 1-based indices of the automation interface are taken as they come and
// converted here. A failed check throws curvix::MessageError with the
// library's fixed English message before any output exists, so the frame
// can write its target only after the function returned.
//
// Order of work for the frame: read every input object completely, then call
// the function (which runs its checks, in the order the messages are listed
// below, then computes), then write the result. The one exception is
// naturalLogY, whose parameter check must run before the input is read:
// call checkNaturalLogMinY first.
//
// NaN parameters: a check that asks for a positive value or for start < end
// fails for NaN as well (NaN is neither positive nor less than anything).
#include <cstddef>
#include <cstdint>

#include "mathlib/processing/XYPoint.h"

namespace curvix {

// Largest point count a host XY data object can take: the adapter first sets
// the count to n + 1 (a 32-bit signed value) before writing n points.
inline constexpr std::size_t kMaxPointCount = 2147483646;

// Positions [first, last] (0-based, inclusive) named by the 1-based interface
// indices; endIndex <= 0 means up to the last point.
struct IndexRange {
  std::size_t first = 0;
  std::size_t last = 0;
};

// Checks, in order: "The start index is out of bounds.", "The end index is
// out of bounds.", "The start index must not be greater than the end index."
// (an empty list with startIndex 1 and endIndex 0 gives the last one).
IndexRange checkIndexRange(std::size_t count, std::int32_t startIndex, std::int32_t endIndex);

// x[i] (resp. y[i]) = addFactor + multFactor * x[i] for positions in the range.
// Checks: checkIndexRange.
void adjustXValues(XYPointList& points, double multFactor, double addFactor,
                   std::int32_t startIndex, std::int32_t endIndex);
void adjustYValues(XYPointList& points, double multFactor, double addFactor,
                   std::int32_t startIndex, std::int32_t endIndex);

// Number of points of the regular grid startX, startX + stepX, ... up to endX:
// truncation of ((endX - startX) / stepX + 1.5). Checks: "The start must be
// less than the end.", "The step size must be positive.", then a count that
// is not finite or above kMaxPointCount gives "The number of grid points is
// out of range.".
std::size_t gridPointCount(double startX, double endX, double stepX);

// Adds each point's intensity into the grid startX + stepX * k (k = 0..count-1),
// split linearly between the two grid points around it; out[k] receives the
// sums (out must hold count values, set to 0 by the caller). The cell index is
// truncated toward zero, so a point less than one step below startX lands in
// cell 0 with a negative share: cell 0 gets more than its intensity and cell 1
// a negative amount. Points whose cell falls outside the grid (and points with
// NaN x) are dropped. Shared with the MAT export.
void resampleOntoGrid(const XYPointList& points, double startX, double stepX,
                      std::size_t count, double* out);

// The grid of gridPointCount points with resampleOntoGrid's intensities.
// Checks: those of gridPointCount.
XYPointList addMissingZeros(const XYPointList& points, double startX, double endX, double stepX);

// Resampling onto a regular flight-time grid, t(M) = sqrt(M) / calA + cal2:
// grid x = (calA * (tk - cal2))^2 for tk = t(startMass) + stepTime * k; each
// point with startMass <= x <= endMass goes whole into its nearest time bin.
// Checks, in order: "The start must be less than the end.", "The start mass
// must be positive.", "The step time must be positive.", "The 'a' calibration
// parameter must be positive.", "The number of grid points is out of range."
// (a bin count that is not finite, e.g. for a NaN cal2, or too large).
XYPointList addMissingZerosTOF(const XYPointList& points, double startMass, double endMass,
                               double calA, double cal2, double stepTime);

// Moves the inner points onto the equal spacing of the end points by linear
// interpolation of the input. Checks: "There must be at least two data
// points.", "The x-values must be in increasing order." (x must strictly
// increase; a NaN x counts as out of order).
void makeEquallySpaced(XYPointList& points);

// y = normaliseTo * y / M, M the first maximum of y; unchanged when M is 0 or
// NaN (or the list is empty). No checks.
void normalise(XYPointList& points, double normaliseTo);

// y = 1 where y >= threshold, else 0. No checks.
void replaceWithOnes(XYPointList& points, double threshold);

// y = y^power for y > 0, else 0. Checks: "The power must be positive.".
void powerWeightIntensities(XYPointList& points, double power);

// Full cross-correlation: 2n - 1 points, lag axis from a's x values.
// Checks: "Both data objects must contain the same number of points.",
// "The data objects contain no points.".
XYPointList correlate(const XYPointList& a, const XYPointList& b);

// Points of the range, copied. Checks: checkIndexRange.
XYPointList extractRange(const XYPointList& points, std::int32_t startIndex, std::int32_t endIndex);

// Appends numToAdd points continuing the last spacing, with y = padValue.
// Checks: "There must initially be at least two data points.", "The number of
// points to add cannot be negative.", then a total above kMaxPointCount gives
// "The number of points to add is too large.".
void pad(XYPointList& points, double padValue, std::int32_t numToAdd);

// (a.x, a.y * b.y). Checks: "Both data objects must contain the same number
// of points." (zero points allowed).
XYPointList multiply(const XYPointList& a, const XYPointList& b);

// (a.x, a.y / b.y), or (a.x, valueIfDiv0) where b.y is 0 or NaN.
// Checks: as multiply.
XYPointList divide(const XYPointList& a, const XYPointList& b, double valueIfDiv0);

// Keeps, in order, the points with y >= threshold. No checks.
void thresholdData(XYPointList& points, double threshold);

// Window correlation: per pass, y[i] = t[i] * (sum of t over the points j with
// x[i] - w <= x[j] < x[i] + w), t being the previous pass's result (the input
// y on the first pass). The window is found with cursors that assume
// increasing x. For x that is not increasing the cursors still give, for each
// point, one run of consecutive positions (the left end moves right from
// where it stood for the previous point past points below x[i] - w; the right
// end resumes from where it stood, clamped to the first position of the
// data, and moves right while the next point is below x[i] + w), and S is
// the sum over that run (0 when it is empty): never a position outside the
// data, but not the set of the definition. Checks: "The window must be
// positive." (also for NaN), "The number of passes must be positive.".
XYPointList wilmCorrelation(const XYPointList& points, double halfWindow, std::int16_t numPasses);

// Orders whole points by y (not x), increasing when ascending, with the
// library's own in-place quicksort (first element as pivot, recursion on the
// smaller part); not stable, and quadratic on already ordered or, in
// descending order, on all-equal data. No checks.
void sortXY(XYPointList& points, bool ascending);

// Check of naturalLogY, to run before the input is read:
// "The 'minY' parameter must be positive." (also for NaN).
void checkNaturalLogMinY(double minY);

// y = ln(y) for y >= minY, else ln(minY). Runs checkNaturalLogMinY again.
void naturalLogY(XYPointList& points, double minY);

// Sums over all points, starting at 0 (an empty list gives three zeros).
struct YStatistics {
  double sumY = 0.0;
  double sumY2 = 0.0;
  double sumAbsY = 0.0;
};
YStatistics getYStatistics(const XYPointList& points);

}  // namespace curvix
