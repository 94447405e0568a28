#pragma once
// Point pairs of the math library. Every numerical core works on these
// plain lists and knows nothing of host objects; positions are 0-based
// (host index = position + 1).
#include <vector>

namespace curvix {

struct XYPoint {
  double x = 0.0;
  double y = 0.0;
  friend bool operator==(const XYPoint&, const XYPoint&) = default;
};

using XYPointList = std::vector<XYPoint>;

}  // namespace curvix
