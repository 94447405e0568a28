#pragma once
// Export of a whole LC-MS run as a Level 4 MAT-file (MatLabUtils).
//
// File layout: the concatenation of matrix records, nothing before the
// first. Record (32-bit little-endian integers): type (10 = single-precision
// numbers, 51 = 8-bit text), mrows, ncols, imagf = 0, namlen = name bytes + 1,
// the name and a zero byte, then the data column by column (4-byte IEEE
// singles for type 10, one byte per character for type 51). Records in
// order: mass axis (B x 1), scan axis (1 x S), optional data-file name
// (1 x length), intensities (B x S, column i = scan i resampled onto the mass
// bins).
#include <cstdint>
#include <string>

#include "mathlib/processing/XYPoint.h"

namespace curvix {

// The chromatogram and its spectra as the export sees them. The frame
// implements it over HostFileChromatogram and HostFileSpectrum; the export
// calls it in exactly this order, and nothing else:
//   1. scanCount() once, after the file is opened and the mass matrix is
//      written (GetNumberOfPoints; an implementation attaches to the
//      chromatogram interface here, so a wrong object fails here); a
//      negative count is taken as no scans;
//   2. if the scan axis is in seconds: scanTimeMinutes(i) for i = 1..S (GetX);
//   3. if the file name matrix is saved: dataFileName() (GetDataFileName);
//   4. openSpectra(): GetDataFileName again, create the HostFileSpectrum and
//      SetDataFile with that name;
//   5. for i = 1..S: scanTimeMinutes(i) (GetX), then loadScan(i, t) with
//      t = GetX(i) * 60 rounded to single precision (GetSampleIndex,
//      GetPeriodIndex, GetExperimentIndex, Load(sample, period, experiment,
//      t, t), ReadXYData).
// Any exception thrown by these ends the export: the file is closed and
// deleted, and the exception is rethrown unchanged.
struct ScanSource {
  virtual ~ScanSource() = default;
  virtual std::int32_t scanCount() = 0;
  virtual double scanTimeMinutes(std::int32_t scan) = 0;  // scan is 1-based
  virtual std::string dataFileName() = 0;  // in the 8-bit character set (UTF-8)
  virtual void openSpectra() = 0;
  virtual XYPointList loadScan(std::int32_t scan, float timeSeconds) = 0;
};

// The object's properties, with their defaults.
struct MatLabOptions {
  std::string massListMatrixName = "Masses";
  std::string scanTimeMatrixName = "Scans";
  std::string fileNameMatrixName = "Filename";
  std::string intensityMatrixName = "Data";
  bool saveFileNameMatrix = true;
  bool useScanTimeNotScanNumber = true;  // seconds; scan numbers 1, 2, ... when false
};

// Checks, before the file or the source is touched: "The start mass must be
// less than the end mass.", "The step size must be positive." (also NaN),
// "The number of grid points is out of range." (a bin count that is not
// finite or does not fit a 32-bit row count). Then writes path (created or
// truncated). File errors: "The MatLab file cannot be opened.", "Cannot
// write to MatLab file.", "The MatLab file cannot be closed.", each followed
// by " (" + strerror(errno) + ".)"; errno is reset to 0. A failure after the
// file was opened (file error, source exception, "Fatal error: vector size
// mismatch.") closes the file and deletes it when it is a regular file, so
// that no partial MAT-file remains; then the error propagates.
void convertToMatLab(ScanSource& source, double startMass, double endMass, double stepMass,
                     const std::string& path, const MatLabOptions& options);

}  // namespace curvix
