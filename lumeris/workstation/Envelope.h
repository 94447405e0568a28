#pragma once
// What a pane draws of a long trace: per pixel column the lowest and
// highest intensity of the points that fall in it, and the first and last
// point in trace order (so that the line joining neighbouring columns is the
// one the full trace would draw). Drawing this costs the width of the pane,
// not the number of points, whatever the run's length.
#include <cstddef>
#include <vector>

#include "lumeris/host/XYDataImpl.h"

namespace lumeris::workstation {

struct EnvelopeColumn {
  bool empty = true;
  double low = 0.0;
  double high = 0.0;
  double first = 0.0;  // intensity of the first point of the column in trace order
  double last = 0.0;
};

// Column c covers [x0 + c*w, x0 + (c+1)*w) with w = (x1 - x0) / columns; a
// point at x1 falls in the last column. Points outside [x0, x1] and points
// whose x or y is not a number are left out. When the points are in
// ascending x (sorted = true) only the visible ones are visited. columns = 0
// or x1 <= x0 gives no columns.
std::vector<EnvelopeColumn> columnEnvelope(const std::vector<::host::XYEntry>& points, bool sorted, double x0,
                                           double x1, std::size_t columns);

// Whether the points' x never decreases (NaN counts as out of order).
bool ascendingX(const std::vector<::host::XYEntry>& points);

// The point whose x is nearest to x (a tie takes the lower x), or -1 when
// there is none; a binary search when sorted, a walk otherwise.
long nearestPoint(const std::vector<::host::XYEntry>& points, bool sorted, double x);

}  // namespace lumeris::workstation
