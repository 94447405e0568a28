#pragma once
// Summing scans and building chromatograms: what the host's file spectrum and file chromatogram
// objects load.

#include <string>
#include <vector>

#include "DataFile.h"

namespace lumeris {

// The host's X tolerance for adding spectra into each other.
inline constexpr double kDefaultSumTolerance = 0.001;

struct ScanToSum {
  std::vector<Point> points;  // ascending m/z (sorted here if not)
  bool centroided = true;
};

// Sums scans into one point list, ascending m/z.
//
// One scan comes back unchanged. For several:
//   - Centroided (any scan centroided): the points of all scans are merged in m/z order into
//     clusters; a cluster starts at its first point and takes the following points until one lies
//     more than `tolerance` m/z above that first point or comes from a scan already in the
//     cluster (so no scan's own peaks ever merge with each other). A cluster becomes one point:
//     the intensity sum, at the intensity-weighted mean m/z (plain mean when the intensities sum
//     to 0).
//   - Profile (every scan profile): the grid is the union of all scans' m/z values, with values
//     within `tolerance` of each other made one (their mean); each scan adds, at every grid
//     m/z inside its own range, its intensity interpolated linearly between its two neighbouring
//     points, and nothing outside its range (a grid m/z within `tolerance` of its end points takes
//     the end point's intensity). Zero-compressed profile scans keep their flanking zeros, so
//     nothing is invented across gaps. Scans on one common grid (TOF bins) add point by point.
std::vector<Point> sumScans(const std::vector<ScanToSum>& scans, double tolerance = kDefaultSumTolerance);

// What HostFileSpectrum.Load gives.
struct SummedSpectrum {
  std::vector<Point> points;
  bool centroided = false;  // every summed scan centroided (false when there is none)
  std::string title;        // single scan: its title; several: the workstation's range title
  int scanCount = 0;
  int firstCycle = -1;      // -1 when no scan lay in the range
  int lastCycle = -1;
  double startTime = 0.0;   // seconds, of the first and last scan summed
  double endTime = 0.0;
};

// Sums every scan of the experiment whose time lies in [startSeconds, endSeconds] (both ends
// included, so equal times load the scan at that time; the times are swapped when given in the
// wrong order). No scan in the range gives an empty spectrum. Throws DataFileError on bad
// indexes or undecodable scans.
SummedSpectrum loadSummedSpectrum(const DataFile& file, int sample, int period, int experiment,
                                  double startSeconds, double endSeconds,
                                  double tolerance = kDefaultSumTolerance);

// HostFileChromatogram.Load: one point per cycle of the period, X = cycleTime in minutes, Y = the
// experiment's TIC in that cycle, or 0 when it produced no scan there.
struct ChromatogramPoint {
  double minutes = 0.0;
  double tic = 0.0;
  friend bool operator==(const ChromatogramPoint&, const ChromatogramPoint&) = default;
};
std::vector<ChromatogramPoint> loadChromatogram(const DataFile& file, int sample, int period, int experiment);

}  // namespace lumeris
