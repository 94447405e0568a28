#pragma once
// Values no instrument writes. A reader treats metadata outside these bounds as missing, as it
// treats NaN, and leaves such points out of a scan; it counts each by reason, so that an export
// can say what it did not take.
//
// The bounds are generous on purpose: they refuse only what no acquisition can yield, never an
// unusual but real measurement.
//   precursor m/z in [1, 100000): every ion carries at least a proton's mass (1.007) per
//     charge, and the largest m/z that mass analysers report (native MS of megadalton
//     complexes) stay well below 100000. A point's m/z in [0, 100000): writers pad spectra with
//     0 and reference files count their m/z from it; only negative ones are refused.
//   time in [0, 604800] seconds (a week): a retention time cannot be negative, and the longest
//     acquisitions (continuous monitoring) last days, not weeks.
//   charge 1 to 100: 0 means unknown, and electrospray charges even very large proteins fewer
//     than 100 times; larger numbers are overflowed or garbled fields.
//   |intensity| at most 1e30: far above any detector's counts (about 1e12 at most) and within
//     32-bit floats, yet small enough that a sum of any number of scans stays finite and its text
//     reads back as the same finite number.
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

#include "DataFile.h"

namespace lumeris {

inline constexpr double kSmallestPrecursorMz = 1.0;         // inclusive
inline constexpr double kLargestMz = 100000.0;              // exclusive
inline constexpr double kLongestRunSeconds = 7 * 86400.0;   // inclusive
inline constexpr int kLargestCharge = 100;                  // inclusive
inline constexpr double kLargestIntensity = 1e30;           // inclusive, either sign

// False for NaN and infinities too.
bool isPlausiblePrecursorMz(double mz);  // [kSmallestPrecursorMz, kLargestMz)
bool isPlausiblePeakMz(double mz);       // a point's: [0, kLargestMz)
bool isPlausibleSeconds(double seconds);
bool isPlausibleCharge(std::int64_t charge);
bool isPlausibleIntensity(double intensity);
bool isPlausiblePoint(const Point& p);

// What a reader left out or read as missing, by reason.
struct ImplausibleValues {
  std::size_t pointsNotFinite = 0;       // m/z or intensity NaN or infinite
  std::size_t pointsMzOutside = 0;       // a finite m/z outside [0, 100000)
  std::size_t pointsIntensityOutside = 0;  // a finite intensity beyond 1e30 either way
  std::size_t precursorsOutside = 0;     // precursor m/z read as none
  std::size_t timesOutside = 0;          // scan times read as missing
  std::size_t chargesOutside = 0;        // charges read as unknown

  std::size_t points() const { return pointsNotFinite + pointsMzOutside + pointsIntensityOutside; }
  ImplausibleValues& operator+=(const ImplausibleValues& other);
  friend bool operator==(const ImplausibleValues&, const ImplausibleValues&) = default;
};
// Every count with its reason, for messages and tests.
std::ostream& operator<<(std::ostream& out, const ImplausibleValues& values);

// Removes the points isPlausiblePoint refuses, keeping the order of the rest, and counts each
// under the first reason that applies (not finite, then m/z, then intensity).
void dropImplausiblePoints(std::vector<Point>& points, ImplausibleValues& counts);

}  // namespace lumeris
