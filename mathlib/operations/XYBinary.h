#pragma once
// Packed binary XY blocks (XYBinary). A block is raw bytes, not text:
//   offset 0: n, signed 32-bit; offset 4 + 8k: x of point k; 8 + 8k: y of
//   point k; x and y IEEE single precision; all fields little-endian in the
//   native form, every 4-byte group reversed after a byte swap.
// A made block is exactly 4 + 8n bytes; a reader accepts any length of at
// least 4 + 8n and ignores the rest.
//
// The byte strings here are the bytes of the automation string; null
// strings and null result pointers (E_POINTER) are the frame's to refuse,
// before calling in. Nothing here needs the frame to check before reading.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "mathlib/processing/XYPoint.h"

namespace curvix {

// Largest block: the byte length of an automation string is 32 bits.
inline constexpr std::uint64_t kMaxBinaryBlockBytes = 0xFFFFFFFFu;

// Point count of a block after validation: a length below 4, a negative
// count or a length below 4 + 8n gives "The input does not represent valid
// binary data.".
std::int32_t binaryPointCount(std::string_view bytes);

// The block of the points (double rounded to single), swapped when
// swapBytes. A block beyond kMaxBinaryBlockBytes gives "The binary data is
// too large.".
std::string toBinary(const XYPointList& points, bool swapBytes);

// Points of a native block (single widened to double). Checks: binaryPointCount.
XYPointList fromBinary(std::string_view bytes);

// ConvertFromBinary: swaps the caller's bytes in place first when swapBytes
// (that swap stays done even if the block then fails validation), then reads.
// Checks: swap4Bytes's, then binaryPointCount's.
XYPointList fromBinary(std::string& bytes, bool swapBytes);

// Reverses every 4-byte group in place. A length that is not a multiple of 4
// gives "The number of bytes must be a multiple of 4." and changes nothing.
void swap4Bytes(std::string& bytes);

// Merges two blocks whose points are in increasing x into one block: pairs
// closer than tolerance (|x1 - x2| < tolerance, in single precision) become
// one point at the smaller x with the summed y; every other point is copied,
// in x order. The result is 4 + 8(a + b) bytes with the emitted count m in
// the first field; the 8(a + b - m) bytes after the last point are zero.
// Checks: binaryPointCount of block 1, then of block 2, then a result beyond
// kMaxBinaryBlockBytes gives "The binary data is too large.".
std::string addBinary(std::string_view block1, std::string_view block2, float tolerance);

}  // namespace curvix
