/*
 * Reduces blocks of 16 derived values to one summary each and stacks a binary tree on them, so a
 * range reduction or a nearest-match search reads raw values only in the blocks at its ends and
 * takes the rest from the tree. The flank queries at the bottom combine such trees over y and over
 * x spacings. The trees are filled once, in the constructor, and need the x order that applies
 * checks beforehand.
 */
#include "FlankIndex.h"

#include <cmath>

namespace curvix {

// The template bodies live in this source file, so other translation units cannot instantiate
// them. With 40 values there are 3 blocks and 4 leaves; the spare leaf keeps the identity and so
// never changes a reduction.
template <class Value, class Combine>
BlockTree<Value, Combine>::BlockTree(const XYPoint* pts, std::size_t count)
    : m_pts(pts), m_count(count) {
  const std::size_t blocks = (count + kBlock - 1) / kBlock;
  m_leaves = 1;
  while (m_leaves < blocks) m_leaves *= 2;
  m_tree.assign(2 * m_leaves, Combine::kIdentity);
  const Combine combine;
  for (std::size_t t = 0; t < count; ++t) {
    double& leaf = m_tree[m_leaves + t / kBlock];
    leaf = combine(leaf, value(t));
  }
  // Children must be final before their parent, hence the descending order. With a single leaf the
  // loop does not run, since the leaf at index 1 is also the root.
  for (std::size_t node = m_leaves - 1; node >= 1; --node)
    m_tree[node] = combine(m_tree[2 * node], m_tree[2 * node + 1]);
}

template <class Value, class Combine>
double BlockTree<Value, Combine>::reduce(std::size_t lo, std::size_t hi) const {
  const Combine combine;
  double result = Combine::kIdentity;
  std::size_t firstBlock = lo / kBlock;
  std::size_t lastBlock = hi / kBlock;
  if (firstBlock == lastBlock) {
    for (std::size_t t = lo; t <= hi; ++t) result = combine(result, value(t));
    return result;
  }
  for (std::size_t t = lo; t < (firstBlock + 1) * kBlock; ++t) result = combine(result, value(t));
  for (std::size_t t = lastBlock * kBlock; t <= hi; ++t) result = combine(result, value(t));
  // Whole blocks strictly between, bottom-up over the half-open leaf range.
  std::size_t left = m_leaves + firstBlock + 1;
  std::size_t right = m_leaves + lastBlock;
  // For lo = 5, hi = 70 and 8 leaves, left is 9 and right is 12: node 9 (block 1) is taken, then
  // node 5 (blocks 2 and 3), and the range is empty.
  while (left < right) {
    if (left & 1) result = combine(result, m_tree[left++]);
    if (right & 1) result = combine(result, m_tree[--right]);
    left /= 2;
    right /= 2;
  }
  return result;
}

template <class Value, class Combine>
template <class Hit>
std::size_t BlockTree<Value, Combine>::lastBlockAtOrBefore(std::size_t node, std::size_t nodeLo,
                                                           std::size_t nodeHi, std::size_t limit,
                                                           Hit& hit) const {
  if (nodeLo > limit || !hit(m_tree[node])) return npos;
  if (node >= m_leaves) return node - m_leaves;
  const std::size_t mid = nodeLo + (nodeHi - nodeLo) / 2;
  // The right half goes first because the last block is wanted. It can still fail after its
  // summary hit, when the matching block lies beyond limit, so the left half must remain a
  // fallback.
  const std::size_t right = lastBlockAtOrBefore(2 * node + 1, mid + 1, nodeHi, limit, hit);
  if (right != npos) return right;
  return lastBlockAtOrBefore(2 * node, nodeLo, mid, limit, hit);
}

template <class Value, class Combine>
template <class Hit>
std::size_t BlockTree<Value, Combine>::firstBlockAtOrAfter(std::size_t node, std::size_t nodeLo,
                                                           std::size_t nodeHi, std::size_t limit,
                                                           Hit& hit) const {
  // A limit past the last leaf is cut off here at the root, so findFirst can pass block + 1
  // unchecked.
  if (nodeHi < limit || !hit(m_tree[node])) return npos;
  if (node >= m_leaves) return node - m_leaves;
  const std::size_t mid = nodeLo + (nodeHi - nodeLo) / 2;
  const std::size_t left = firstBlockAtOrAfter(2 * node, nodeLo, mid, limit, hit);
  if (left != npos) return left;
  return firstBlockAtOrAfter(2 * node + 1, mid + 1, nodeHi, limit, hit);
}

template <class Value, class Combine>
template <class Hit>
std::size_t BlockTree<Value, Combine>::findLast(std::size_t hi, Hit hit) const {
  const std::size_t block = hi / kBlock;
  // Testing before the decrement visits hi down to the block start and ends cleanly at 0 despite
  // the unsigned type; hi = 20 tests 20 to 16.
  for (std::size_t t = hi + 1; t-- > block * kBlock;)
    if (hit(value(t))) return t;
  // Without this return, block - 1 would wrap around.
  if (block == 0) return npos;
  const std::size_t found = lastBlockAtOrBefore(1, 0, m_leaves - 1, block - 1, hit);
  if (found == npos) return npos;
  // This block precedes the one holding hi, so it is full and needs no clamp to m_count.
  for (std::size_t t = (found + 1) * kBlock; t-- > found * kBlock;)
    if (hit(value(t))) return t;
  return npos;  // not reached: the block's summary promised a hit
}

template <class Value, class Combine>
template <class Hit>
std::size_t BlockTree<Value, Combine>::findFirst(std::size_t lo, Hit hit) const {
  if (lo >= m_count) return npos;
  const std::size_t block = lo / kBlock;
  const std::size_t blockEnd = std::min(m_count, (block + 1) * kBlock);
  for (std::size_t t = lo; t < blockEnd; ++t)
    if (hit(value(t))) return t;
  const std::size_t found = firstBlockAtOrAfter(1, 0, m_leaves - 1, block + 1, hit);
  if (found == npos) return npos;
  const std::size_t end = std::min(m_count, (found + 1) * kBlock);
  for (std::size_t t = found * kBlock; t < end; ++t)
    if (hit(value(t))) return t;
  return npos;  // not reached: the block's summary promised a hit
}

bool FlankIndex::applies(const XYPoint* pts, std::size_t n) {
  for (std::size_t t = 0; t < n; ++t) {
    // Rejecting NaN first matters because the order comparison below would be false for it and let
    // it pass.
    if (!std::isfinite(pts[t].x)) return false;
    if (t > 0 && pts[t].x < pts[t - 1].x) return false;
  }
  return true;
}

// Each tree keeps the pts pointer and rereads raw values, so the points must outlive the index and
// stay unchanged. n must be at least 1, as n - 1 is unsigned.
FlankIndex::FlankIndex(const XYPoint* pts, std::size_t n)
    : m_yMax(pts, n),
      m_yMin(pts, n),
      m_spacingMax(pts, n - 1),
      m_spacingMin(pts, n - 1),
      m_positiveSpacingMin(pts, n - 1) {}

FlankIndex::Stop FlankIndex::stopBefore(std::size_t i, double apex, double level) const {
  if (i == 0) return {};
  const std::size_t above = m_yMax.findLast(i - 1, [apex](double v) { return v > apex; });
  const std::size_t low = m_yMin.findLast(i - 1, [level](double v) { return v <= level; });
  // The nearer stop decides. For y = 9, 2, 5 with i = 2, apex 5 and level 2.5, above is 0 and low
  // is 1, so the flank ends properly at 1.
  if (above != npos && (low == npos || above > low)) return {above, true};
  return {low, false};
}

FlankIndex::Stop FlankIndex::stopAfter(std::size_t i, double apex, double level) const {
  // For the last point, i + 1 equals the count and both searches return npos.
  const std::size_t above = m_yMax.findFirst(i + 1, [apex](double v) { return v > apex; });
  const std::size_t low = m_yMin.findFirst(i + 1, [level](double v) { return v <= level; });
  if (above != npos && (low == npos || above < low)) return {above, true};
  return {low, false};
}

double FlankIndex::smallestPositiveSpacing(std::size_t lo, std::size_t hi) const {
  return m_positiveSpacingMin.reduce(lo, hi);
}

double FlankIndex::largestSpacing(std::size_t lo, std::size_t hi) const {
  return m_spacingMax.reduce(lo, hi);
}

// The search runs to the end of the profile, so the caller must check that the result lies within
// its own flank.
std::size_t FlankIndex::firstZeroSpacing(std::size_t from) const {
  // Spacings are never negative here, so the first one at most 0 is a zero.
  return m_spacingMin.findFirst(from, [](double v) { return v <= 0.0; });
}

}  // namespace curvix
