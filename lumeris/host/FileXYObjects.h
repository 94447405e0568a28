#pragma once
// The creatable XY data objects that load themselves from a data file:
// the file spectrum (one scan or the sum over a time range) and the file
// chromatogram (an experiment's total ion current per cycle). Both keep
// their points in the shared point store, so every HostXYData member works
// on what they loaded.
#include <span>
#include <string>
#include <vector>

#include "lumeris/data/DataFile.h"
#include "lumeris/host/HostSupport.h"
#include "lumeris/host/XYDataImpl.h"

namespace lumeris::host {

using ::host::HostFileChromatogram;
using ::host::HostFileSpectrum;

class FileSpectrumObject : public ::host::XYDataImpl<FileSpectrumObject, HostFileSpectrum> {
 public:
  FileSpectrumObject() = default;

  // Sums every scan of the experiment whose time (seconds) lies in
  // [startTime, endTime]; equal times load the scan at that time. Replaces
  // the points (m/z, intensity, user values 0), the title (the scan's own
  // for one scan; for a sum the workstation's range title, which keeps the
  // precursor in parentheses), the centroided flag (every summed scan
  // centroided) and the x units (""). A range holding no scan loads an
  // empty spectrum with an empty title. Fails without changing anything
  // when no file is set, an index is out of range, a time is not a number
  // or a scan cannot be decoded.
  com::HRESULT Load(std::int32_t sample, std::int32_t period, std::int32_t experiment, double startTime,
                    double endTime) override;
  // Binds the object to a data file (opened through the file cache); the
  // points stay until the next Load. A bad file fails and keeps the binding.
  com::HRESULT SetDataFile(com::BSTR path) override;

  const DataFilePtr& file() const { return m_file; }

  // A loaded scan is kept as it was decoded until something needs its points as entries: these
  // read it there (a caller reading a few points of a long scan pays for those only).
  com::HRESULT GetNumberOfPoints(std::int32_t* n) override;
  com::HRESULT GetPoint(std::int32_t i, double* x, double* y) override;
  com::HRESULT GetX(std::int32_t i, double* x) override;
  com::HRESULT GetY(std::int32_t i, double* y) override;
  com::HRESULT GetUserValue(std::int32_t i, std::int32_t* value) override;
  com::HRESULT FindIndexOfX(double x, std::int32_t mode, std::int32_t* index) override;

 private:
  void fillFromOtherForm(std::vector<::host::XYEntry>& entries) const override;
  std::span<const double> otherFormPairs() const override {
    static_assert(sizeof(Point) == 2 * sizeof(double));
    return {reinterpret_cast<const double*>(m_loaded.data()), 2 * m_loaded.size()};
  }
  // GetPoint answered by the entries (out of line, so that the loaded scan's path stays short).
  [[gnu::noinline, gnu::cold]] com::HRESULT entriesGetPoint(std::int32_t i, double* x, double* y);
  // The point at 1-based index i of the loaded scan, when the scan is still held as decoded and
  // has it; nullptr otherwise (the entries then answer, errors included).
  const Point* loadedPoint(std::int32_t i) const {
    return inOtherForm() && ::host::isPointIndex(i, m_loaded.size()) ? &m_loaded[static_cast<std::size_t>(i) - 1]
                                                                      : nullptr;
  }

  DataFilePtr m_file;
  // The scan as decoded, while the points are held in that form (given up once the entries are
  // made).
  mutable std::vector<Point> m_loaded;
};

class FileChromatogramObject : public ::host::XYDataImpl<FileChromatogramObject, HostFileChromatogram> {
 public:
  FileChromatogramObject() { xUnits() = "min"; }

  // One point per cycle of the period: X = the experiment's cycle time in
  // minutes, Y = its total ion current in that cycle, 0 when it produced
  // no scan there (so point cycle + 1 tells whether cycle had a scan).
  // Fails without changing anything on a missing file or bad indexes.
  com::HRESULT Load(std::int32_t sample, std::int32_t period, std::int32_t experiment) override;
  // The absolute path of the bound file; "" before SetDataFile.
  com::HRESULT GetDataFileName(com::BSTR* path) override;
  com::HRESULT SetDataFile(com::BSTR path) override;
  // The indexes of the last successful Load: sample 0 and period and
  // experiment -1 before any.
  com::HRESULT GetSampleIndex(std::int32_t* sample) override;
  com::HRESULT GetPeriodIndex(std::int32_t* period) override;
  com::HRESULT GetExperimentIndex(std::int32_t* experiment) override;

 private:
  DataFilePtr m_file;
  int m_sample = 0;
  int m_period = -1;
  int m_experiment = -1;
};

}  // namespace lumeris::host
