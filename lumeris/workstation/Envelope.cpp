/*
 * Reduces a trace to one low/high/first/last record per pixel column, and finds the point closest
 * to a given x. The caller vouches for the order of the points through the sorted flag; ascendingX
 * gives the answer to pass, since a binary search over points in another order could miss some.
 */
#include "lumeris/workstation/Envelope.h"

#include <algorithm>
#include <cmath>

namespace lumeris::workstation {

std::vector<EnvelopeColumn> columnEnvelope(const std::vector<::host::XYEntry>& points, bool sorted, double x0,
                                           double x1, std::size_t columns) {
  std::vector<EnvelopeColumn> result;
  // Written as a negation so that a NaN bound is refused too.
  if (columns == 0 || !(x1 > x0) || !std::isfinite(x0) || !std::isfinite(x1)) return result;
  result.resize(columns);
  const double scale = static_cast<double>(columns) / (x1 - x0);
  auto begin = points.begin(), end = points.end();
  if (sorted) {
    begin = std::lower_bound(points.begin(), points.end(), x0,
                             [](const ::host::XYEntry& p, double x) { return p.x < x; });
    end = std::upper_bound(begin, points.end(), x1, [](double x, const ::host::XYEntry& p) { return x < p.x; });
  }
  for (auto it = begin; it != end; ++it) {
    const double x = it->x, y = it->y;
    if (!(x >= x0 && x <= x1) || std::isnan(y)) continue;
    // With x0 = 0, x1 = 2 and 2 columns the scale is 1: x = 1.5 goes to column 1, while x = 2
    // gives 2, which min pulls back to 1.
    const auto c = std::min(static_cast<std::size_t>((x - x0) * scale), columns - 1);
    EnvelopeColumn& column = result[c];
    if (column.empty) {
      column = EnvelopeColumn{false, y, y, y, y};
    } else {
      column.low = std::min(column.low, y);
      column.high = std::max(column.high, y);
      column.last = y;
    }
  }
  return result;
}

bool ascendingX(const std::vector<::host::XYEntry>& points) {
  for (std::size_t i = 0; i < points.size(); ++i) {
    // NaN compares false with everything, so the order test below would let it pass.
    if (std::isnan(points[i].x)) return false;
    if (i > 0 && points[i].x < points[i - 1].x) return false;
  }
  return true;
}

long nearestPoint(const std::vector<::host::XYEntry>& points, bool sorted, double x) {
  if (points.empty() || std::isnan(x)) return -1;
  if (sorted) {
    auto it = std::lower_bound(points.begin(), points.end(), x,
                               [](const ::host::XYEntry& p, double v) { return p.x < v; });
    long i = static_cast<long>(it - points.begin());
    if (i == static_cast<long>(points.size())) return i - 1;
    // Among x = 1, 2, 4 a search for 3 stops at 4; both neighbours are 1 away and <= picks the 2.
    if (i > 0 && x - points[static_cast<std::size_t>(i - 1)].x <= points[static_cast<std::size_t>(i)].x - x) return i - 1;
    return i;
  }
  long best = -1;
  double bestDistance = 0.0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const double d = std::fabs(points[i].x - x);
    if (std::isnan(d)) continue;
    // The walk meets points in no known order, so a tie has to compare x itself.
    if (best < 0 || d < bestDistance ||
        (d == bestDistance && points[i].x < points[static_cast<std::size_t>(best)].x)) {
      best = static_cast<long>(i);
      bestDistance = d;
    }
  }
  return best;
}

}  // namespace lumeris::workstation
