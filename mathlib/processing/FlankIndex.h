#pragma once
// Answers the questions the peak walk asks of a profile (where does a flank
// end, what are the smallest and largest x spacings over a stretch) in
// O(log n) each, so that no profile makes the centroider quadratic: a flat
// or band-limited profile has flanks as long as the profile itself.
//
// Valid only for profiles whose x values are finite and never decrease;
// `applies` says whether a profile qualifies. y may hold NaN and infinities.
#include <cstddef>
#include <limits>
#include <vector>

#include "XYPoint.h"

namespace curvix {

// Block summaries of a sequence of derived values and a complete binary tree
// over them. Value and Combine are stateless functors: Value(pts, t) is the
// t-th value, Combine an associative, commutative reduction with identity
// Combine::kIdentity. Searches take a predicate that holds for a summary
// whenever it holds for one of the values it summarises.
template <class Value, class Combine>
class BlockTree {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  BlockTree(const XYPoint* pts, std::size_t count);

  // Reduction of the values at positions lo..hi (both included, lo <= hi < count).
  double reduce(std::size_t lo, std::size_t hi) const;

  // Last position p <= hi with hit(value p), or npos.
  template <class Hit>
  std::size_t findLast(std::size_t hi, Hit hit) const;

  // First position p >= lo with hit(value p), or npos.
  template <class Hit>
  std::size_t findFirst(std::size_t lo, Hit hit) const;

 private:
  static constexpr std::size_t kBlock = 16;

  double value(std::size_t t) const { return Value{}(m_pts, t); }
  template <class Hit>
  std::size_t lastBlockAtOrBefore(std::size_t node, std::size_t nodeLo, std::size_t nodeHi,
                                  std::size_t limit, Hit& hit) const;
  template <class Hit>
  std::size_t firstBlockAtOrAfter(std::size_t node, std::size_t nodeLo, std::size_t nodeHi,
                                  std::size_t limit, Hit& hit) const;

  const XYPoint* m_pts;
  std::size_t m_count;
  std::size_t m_leaves;        // power of two >= number of blocks
  std::vector<double> m_tree;  // 1-based heap; leaves at m_leaves + block
};

// What the peak walk needs, built once per profile.
class FlankIndex {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  // True when x is finite and non-decreasing over the whole profile.
  static bool applies(const XYPoint* pts, std::size_t n);

  FlankIndex(const XYPoint* pts, std::size_t n);

  // Nearest position before / after i whose y is above `apex` or at most
  // `level` (NaN y is neither), and whether that position is above the apex.
  struct Stop {
    std::size_t position = npos;
    bool aboveApex = false;
  };
  Stop stopBefore(std::size_t i, double apex, double level) const;
  Stop stopAfter(std::size_t i, double apex, double level) const;

  // Spacing t is x[t + 1] - x[t], for t in 0 .. n - 2.
  double smallestPositiveSpacing(std::size_t lo, std::size_t hi) const;  // +inf when none
  double largestSpacing(std::size_t lo, std::size_t hi) const;
  std::size_t firstZeroSpacing(std::size_t from) const;  // npos when none

 private:
  struct Max {
    static constexpr double kIdentity = -std::numeric_limits<double>::infinity();
    double operator()(double a, double b) const { return a > b ? a : b; }
  };
  struct Min {
    static constexpr double kIdentity = std::numeric_limits<double>::infinity();
    double operator()(double a, double b) const { return a < b ? a : b; }
  };
  // NaN y never ends a flank: it maps to the identity of each search.
  struct YForMax {
    double operator()(const XYPoint* p, std::size_t t) const {
      return p[t].y == p[t].y ? p[t].y : Max::kIdentity;
    }
  };
  struct YForMin {
    double operator()(const XYPoint* p, std::size_t t) const {
      return p[t].y == p[t].y ? p[t].y : Min::kIdentity;
    }
  };
  struct Spacing {
    double operator()(const XYPoint* p, std::size_t t) const { return p[t + 1].x - p[t].x; }
  };
  struct PositiveSpacing {
    double operator()(const XYPoint* p, std::size_t t) const {
      const double gap = p[t + 1].x - p[t].x;
      return gap > 0.0 ? gap : Min::kIdentity;
    }
  };

  BlockTree<YForMax, Max> m_yMax;
  BlockTree<YForMin, Min> m_yMin;
  BlockTree<Spacing, Max> m_spacingMax;
  BlockTree<Spacing, Min> m_spacingMin;
  BlockTree<PositiveSpacing, Min> m_positiveSpacingMin;
};

}  // namespace curvix
