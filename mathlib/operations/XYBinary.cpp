/*
 * Converts point lists to and from packed single-precision blocks and merges two such blocks.
 * Reading goes through binaryPointCount, which checks the length against the stored count before
 * any point is touched; writing checks the size limit before allocating. Blocks are built and
 * parsed in native little-endian order, and byte swapping is a separate pass over the whole block,
 * last when writing and first when reading.
 */
#include "mathlib/operations/XYBinary.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#include "mathlib/processing/CurvixError.h"

namespace curvix {
namespace {

// Fields are read and written byte by byte in little-endian order, so the
// block is the same on any host.
std::uint32_t load32(const char* p) {
  // Plain char may be signed, and a byte such as 0xFF would then spread its sign over the higher
  // bits.
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
         static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

void store32(char* p, std::uint32_t v) {
  auto* b = reinterpret_cast<unsigned char*>(p);
  b[0] = static_cast<unsigned char>(v);
  b[1] = static_cast<unsigned char>(v >> 8);
  b[2] = static_cast<unsigned char>(v >> 16);
  b[3] = static_cast<unsigned char>(v >> 24);
}

float loadFloat(const char* p) { return std::bit_cast<float>(load32(p)); }
void storeFloat(char* p, float v) { store32(p, std::bit_cast<std::uint32_t>(v)); }

// Reverses each group of four and leaves a tail of one to three bytes alone; callers pass
// multiples of 4.
void swapGroups(char* p, std::size_t bytes) {
  for (std::size_t k = 0; k + 4 <= bytes; k += 4) {
    std::swap(p[k], p[k + 3]);
    std::swap(p[k + 1], p[k + 2]);
  }
}

std::uint64_t blockBytes(std::uint64_t points) { return 4 + 8 * points; }

// The largest count that passes is 536870911 (4294967292 bytes), so an accepted count also fits
// the signed 32-bit field.
void requireBlockSize(std::uint64_t points) {
  if (blockBytes(points) > kMaxBinaryBlockBytes) throw MessageError("The binary data is too large.");
}

}  // namespace

std::int32_t binaryPointCount(std::string_view bytes) {
  // Must come first, because load32 reads four bytes unconditionally.
  if (bytes.size() < 4) throw MessageError("The input does not represent valid binary data.");
  const auto n = static_cast<std::int32_t>(load32(bytes.data()));
  // 4 + 8n in 64 bits: n up to INT32_MAX cannot overflow.
  if (n < 0 || static_cast<std::uint64_t>(bytes.size()) < blockBytes(static_cast<std::uint64_t>(n))) {
    throw MessageError("The input does not represent valid binary data.");
  }
  return n;
}

std::string toBinary(const XYPointList& points, bool swapBytes) {
  requireBlockSize(points.size());
  std::string block(static_cast<std::size_t>(blockBytes(points.size())), '\0');
  store32(block.data(), static_cast<std::uint32_t>(points.size()));
  char* out = block.data() + 4;
  for (const XYPoint& p : points) {
    storeFloat(out, static_cast<float>(p.x));
    storeFloat(out + 4, static_cast<float>(p.y));
    out += 8;
  }
  // Runs after all fields are stored, so the count is swapped too. The size 4 + 8n is a multiple
  // of 4, so no byte is left out.
  if (swapBytes) swapGroups(block.data(), block.size());
  return block;
}

XYPointList fromBinary(std::string_view bytes) {
  const std::int32_t n = binaryPointCount(bytes);
  XYPointList points(static_cast<std::size_t>(n));
  const char* in = bytes.data() + 4;
  for (XYPoint& p : points) {
    p.x = loadFloat(in);
    p.y = loadFloat(in + 4);
    in += 8;
  }
  return points;
}

XYPointList fromBinary(std::string& bytes, bool swapBytes) {
  // Has to precede validation: a swapped count of 1 would read as 16777216.
  if (swapBytes) swap4Bytes(bytes);
  return fromBinary(std::string_view(bytes));
}

void swap4Bytes(std::string& bytes) {
  if (bytes.size() % 4 != 0) throw MessageError("The number of bytes must be a multiple of 4.");
  swapGroups(bytes.data(), bytes.size());
}

// A two-cursor merge. With tolerance 0.1, x values 1, 3 and 1.05, 2 give 1, 2, 3: m = 3 in a block
// of 36 bytes, the last 8 zero.
std::string addBinary(std::string_view block1, std::string_view block2, float tolerance) {
  const std::size_t a = static_cast<std::size_t>(binaryPointCount(block1));
  const std::size_t b = static_cast<std::size_t>(binaryPointCount(block2));
  // Tests the upper bound a + b, since the number of merged pairs is not known yet.
  requireBlockSize(static_cast<std::uint64_t>(a) + b);

  std::string sum(static_cast<std::size_t>(blockBytes(static_cast<std::uint64_t>(a) + b)), '\0');
  const char* p1 = block1.data() + 4;
  const char* p2 = block2.data() + 4;
  char* out = sum.data() + 4;
  std::size_t i = 0, j = 0, m = 0;
  // Every round emits one point and advances at least one cursor, so at most
  // a + b points are written, whatever the x values (NaN included).
  while (i < a || j < b) {
    float x, y;
    if (i < a && j < b) {
      const float x1 = loadFloat(p1 + 8 * i), x2 = loadFloat(p2 + 8 * j);
      // The comparison is strict, so with tolerance 0 equal x values stay two points, block 2's
      // first. A NaN also fails both comparisons and takes block 2's point.
      if (std::fabs(x1 - x2) < tolerance) {
        x = x1 < x2 ? x1 : x2;
        y = loadFloat(p1 + 8 * i + 4) + loadFloat(p2 + 8 * j + 4);
        ++i;
        ++j;
      } else if (x1 < x2) {
        x = x1;
        y = loadFloat(p1 + 8 * i + 4);
        ++i;
      } else {
        x = x2;
        y = loadFloat(p2 + 8 * j + 4);
        ++j;
      }
    } else if (j >= b) {
      x = loadFloat(p1 + 8 * i);
      y = loadFloat(p1 + 8 * i + 4);
      ++i;
    } else {
      x = loadFloat(p2 + 8 * j);
      y = loadFloat(p2 + 8 * j + 4);
      ++j;
    }
    storeFloat(out, x);
    storeFloat(out + 4, y);
    out += 8;
    ++m;
  }
  // Written last, because m is known only after the merge.
  store32(sum.data(), static_cast<std::uint32_t>(m));
  return sum;
}

}  // namespace curvix
