/*
 * Pins down the byte layout of packed XY blocks and how packing, reading, byte swapping and
 * merging treat it. A block is a 4-byte point count followed by 8 bytes per point, x then y as
 * single floats, so n points take 4 + 8n bytes. Most tests build their input with toBinary and
 * read results back with fromBinary, so the literal byte checks in the first test anchor the rest.
 * Failures are compared by message text through messageOf.
 */
#include "mathlib/operations/XYBinary.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "mathlib/operations/OperationsTestSupport.h"
#include "mathlib/processing/CurvixError.h"

namespace curvix {
namespace {

using testing::messageOf;

// Appends value by value so that zero bytes are kept; building the string from a C literal would
// stop at the first one. Values above 127, such as 0xC0, keep their bit pattern in the cast to
// char.
std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

constexpr const char* kInvalid = "The input does not represent valid binary data.";

TEST(XYBinary, PacksPointsAsSinglesInLittleEndian) {
  EXPECT_EQ(toBinary({}, false), bytes({0, 0, 0, 0}));
  const XYPointList one = {{1.5, 2.0}};
  // 1.5 is 0x3FC00000 and 2.0 is 0x40000000 as singles. With the count, that makes 4 + 8 = 12
  // bytes, and the swapped form below reverses each group of four, the count included.
  EXPECT_EQ(toBinary(one, false), bytes({0x01, 0, 0, 0, 0, 0, 0xC0, 0x3F, 0, 0, 0, 0x40}));
  EXPECT_EQ(toBinary(one, true), bytes({0, 0, 0, 0x01, 0x3F, 0xC0, 0, 0, 0x40, 0, 0, 0}));
  // Doubles are rounded to single precision.
  const XYPointList back = fromBinary(toBinary({{0.1, 1e300}}, false));
  EXPECT_EQ(back[0].x, static_cast<double>(0.1f));
  EXPECT_EQ(back[0].y, std::numeric_limits<double>::infinity());
}

TEST(XYBinary, ReadsBlocksOfAtLeastTheirStatedLength) {
  std::string block = toBinary({{1, 2}, {3, 4}, {5, 6}}, false);
  ASSERT_EQ(block.size(), 28u);
  // The count says 3, which needs 28 bytes. The 20 bytes given hold two whole points, yet the
  // block is refused instead of being read short.
  EXPECT_EQ(messageOf([&] { fromBinary(std::string_view(block).substr(0, 20)); }), kInvalid);
  block += "xy";  // 30 bytes: the tail is ignored
  const XYPointList points = fromBinary(std::string_view(block));
  EXPECT_EQ(points, (XYPointList{{1, 2}, {3, 4}, {5, 6}}));
}

TEST(XYBinary, RefusesMalformedBlocks) {
  struct Case {
    const char* name;
    std::string block;
  };
  const Case cases[] = {
      {"empty", ""},
      {"three bytes", bytes({0, 0, 0})},
      {"negative count", bytes({0xFF, 0xFF, 0xFF, 0xFF})},
      {"most negative count", bytes({0, 0, 0, 0x80})},
      // 4 + 8n must not wrap in 32 bits: n = INT32_MAX asks for 16 GiB.
      {"huge count", bytes({0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4, 5, 6, 7, 8})},
      {"count 0x20000000 wraps to 4 in 32 bits", bytes({0, 0, 0, 0x20})},
      {"one point short by a byte", bytes({1, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(messageOf([&] { fromBinary(std::string_view(c.block)); }), kInvalid);
    // Each bad block is tried in both positions beside a valid empty block, so a refusal can come
    // from the bad one alone.
    EXPECT_EQ(messageOf([&] { addBinary(c.block, toBinary({}, false), 1.0f); }), kInvalid);
    EXPECT_EQ(messageOf([&] { addBinary(toBinary({}, false), c.block, 1.0f); }), kInvalid);
  }
}

TEST(XYBinary, SwapsFourByteGroupsInPlace) {
  const std::string original = toBinary({{1.5, 2.0}, {-3, 1e-3}}, false);
  std::string s = original;
  swap4Bytes(s);
  EXPECT_EQ(s, toBinary({{1.5, 2.0}, {-3, 1e-3}}, true));
  swap4Bytes(s);
  EXPECT_EQ(s, original);
  std::string six = "abcdef";
  EXPECT_EQ(messageOf([&] { swap4Bytes(six); }), "The number of bytes must be a multiple of 4.");
  // The length is checked before any byte moves: the complete group "abcd" is still in its old
  // order.
  EXPECT_EQ(six, "abcdef");
  std::string empty;
  swap4Bytes(empty);
  EXPECT_TRUE(empty.empty());
}

TEST(XYBinary, ConvertFromSwappedBlockSwapsTheCallersBytes) {
  std::string swapped = toBinary({{1.5, 2.0}}, true);
  EXPECT_EQ(fromBinary(swapped, true), (XYPointList{{1.5, 2.0}}));
  EXPECT_EQ(swapped, toBinary({{1.5, 2.0}}, false));  // swapped in place

  // A swap that leaves an invalid block stays applied.
  std::string bad = bytes({0, 0, 0, 5});  // native count 0x05000000
  std::string swappedBad = bad;
  EXPECT_EQ(messageOf([&] { fromBinary(swappedBad, true); }), kInvalid);
  // The swapped count is 5, which would need 44 bytes, so the 4-byte block is refused after the
  // swap.
  EXPECT_EQ(swappedBad, bytes({5, 0, 0, 0}));
  std::string odd = "abcde";
  EXPECT_EQ(messageOf([&] { fromBinary(odd, true); }), "The number of bytes must be a multiple of 4.");
}

XYPointList merged(const XYPointList& a, const XYPointList& b, float tolerance) {
  const std::string sum = addBinary(toBinary(a, false), toBinary(b, false), tolerance);
  // The sum keeps room for every input point even when pairs merge; the count inside it tells
  // fromBinary how many to read.
  EXPECT_EQ(sum.size(), 4 + 8 * (a.size() + b.size()));
  return fromBinary(std::string_view(sum));
}

TEST(XYBinary, AddBinaryMergesPairsWithinTheTolerance) {
  const XYPointList a = {{100, 1}, {200, 2}};
  const XYPointList b = {{100.05, 3}, {300, 4}};
  // 100 and 100.05 lie within 0.1, so they become one point with the intensities added, 1 + 3 = 4.
  // At 0.01 they stay apart.
  EXPECT_EQ(merged(a, b, 0.1f), (XYPointList{{100, 4}, {200, 2}, {300, 4}}));
  EXPECT_EQ(merged(a, b, 0.01f),
            (XYPointList{{100, 1}, {static_cast<double>(100.05f), 3}, {200, 2}, {300, 4}}));
  EXPECT_EQ(merged({{5, 1}}, {{1, 2}}, 0.5f), (XYPointList{{1, 2}, {5, 1}}));
  // Equal x with tolerance 0: not merged, block 2's point first.
  const std::string sum = addBinary(toBinary({{7, 1}}, false), toBinary({{7, 2}}, false), 0.0f);
  EXPECT_EQ(fromBinary(std::string_view(sum)), (XYPointList{{7, 2}, {7, 1}}));
  // Merging is pairwise: three close points in block 2 merge only once.
  EXPECT_EQ(merged({{10, 1}}, {{10.01, 1}, {10.02, 1}}, 1.0f), (XYPointList{{10, 2}, {static_cast<double>(10.02f), 1}}));
  // The merged x is the smaller one, whichever block holds it.
  EXPECT_EQ(merged({{10.02, 1}}, {{10, 1}}, 1.0f), (XYPointList{{10, 2}}));
  EXPECT_EQ(merged({}, {}, 1.0f), XYPointList{});
}

TEST(XYBinary, AddBinaryLeavesZeroBytesAfterTheMergedPoints) {
  const std::string sum = addBinary(toBinary({{1, 1}}, false), toBinary({{1, 1}}, false), 0.5f);
  ASSERT_EQ(sum.size(), 20u);
  EXPECT_EQ(sum.substr(0, 4), bytes({1, 0, 0, 0}));
  // The single merged point ends at byte 12, leaving the second point's 8 bytes unused.
  EXPECT_EQ(sum.substr(12), std::string(8, '\0'));
}

TEST(XYBinary, AddBinaryToleratesNaNAndUnorderedInput) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const XYPointList a = {{3, 1}, {1, 2}, {static_cast<double>(nan), 3}};
  const XYPointList b = {{2, 4}, {static_cast<double>(nan), 5}};
  for (float tolerance : {0.5f, nan, 1e30f}) {
    const std::string sum = addBinary(toBinary(a, false), toBinary(b, false), tolerance);
    const XYPointList points = fromBinary(std::string_view(sum));
    // NaN and unsorted x leave no meaningful order to compare, so just the count is bounded: 3 + 2
    // points without a merge, and no fewer than the larger block's 3, since a merge takes one
    // point from each block.
    EXPECT_LE(points.size(), 5u);
    EXPECT_GE(points.size(), 3u);
  }
}

}  // namespace
}  // namespace curvix
