// Feeds arbitrary bytes to the block readers: the first byte picks the
// tolerance and the split point, the rest is cut into two blocks. Every
// outcome must be a result or a MessageError, and every result must hold
// what the inputs promise.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "mathlib/operations/XYBinary.h"
#include "mathlib/processing/CurvixError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t control = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t split = rest.size() * (control & 0x0F) / 15;
  const std::string_view block1 = rest.substr(0, split);
  const std::string_view block2 = rest.substr(split);
  static const float kTolerances[4] = {0.0f, 0.5f, 1e30f, __builtin_nanf("")};
  const float tolerance = kTolerances[(control >> 4) & 3];

  try {
    const curvix::XYPointList points = curvix::fromBinary(block1);
    // A valid block round-trips through its own packing (NaN bits aside,
    // the count and the length must agree).
    const std::string again = curvix::toBinary(points, false);
    if (again.size() != 4 + 8 * points.size() || again.size() > block1.size()) std::abort();
  } catch (const curvix::MessageError&) {
  }

  try {
    std::string swapped(block2);
    curvix::XYPointList points = curvix::fromBinary(swapped, (control & 0x40) != 0);
    (void)points;
  } catch (const curvix::MessageError&) {
  }

  try {
    const std::int32_t a = curvix::binaryPointCount(block1);
    const std::int32_t b = curvix::binaryPointCount(block2);
    const std::string sum = curvix::addBinary(block1, block2, tolerance);
    if (sum.size() != 4 + 8 * (static_cast<std::size_t>(a) + static_cast<std::size_t>(b))) std::abort();
    const std::int32_t m = curvix::binaryPointCount(sum);
    // Pairwise merging: at least max(a, b) points, at most a + b.
    if (m < (a > b ? a : b) || m > a + b) std::abort();
  } catch (const curvix::MessageError&) {
  }
  return 0;
}
