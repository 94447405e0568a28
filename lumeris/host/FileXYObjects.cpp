/*
 * Fills XY data objects with scans or total ion currents read from a cached data file. SetDataFile
 * binds a reader; Load then builds its result in locals before it replaces points and texts, so a
 * failed read leaves the earlier ones in place. A spectrum keeps its scan as decoded in m_loaded
 * and answers reads from there. Once entries are needed, fillFromOtherForm converts the scan, and
 * the same methods pass their calls on to the base class.
 */
#include "lumeris/host/FileXYObjects.h"

#include <algorithm>
#include <cmath>

#include "lumeris/data/ScanSum.h"
#include "lumeris/data/ScanTypes.h"
#include "lumeris/host/DataFileCache.h"

namespace lumeris::host {

using com::E_POINTER;
using com::HRESULT;

namespace {

// Uses E_UNEXPECTED and not E_INVALIDARG: the arguments are not at fault, the object is just not
// bound to a file yet.
[[noreturn]] void failNoFile(const char* member) {
  throw HostFailure(com::E_UNEXPECTED, std::string(member) + ": no data file is set; call SetDataFile first.");
}

}  // namespace

HRESULT FileSpectrumObject::Load(std::int32_t sample, std::int32_t period, std::int32_t experiment, double startTime,
                                 double endTime) {
  return guarded([&] {
    if (!m_file) failNoFile("HostFileSpectrum.Load");
    checkExperiment(*m_file, sample, period, experiment);
    if (std::isnan(startTime) || std::isnan(endTime))
      failInvalidArgument("HostFileSpectrum.Load: the time range is not a number.");
    // Reading and summing may throw, but they write to a local, so the object is still untouched
    // at this point.
    SummedSpectrum summed = loadSummedSpectrum(*m_file, sample, period, experiment, startTime, endTime);
    m_loaded = std::move(summed.points);
    // Must follow the line above: from here on reads go to m_loaded, which has to hold the new
    // scan already.
    holdOtherForm();
    title() = std::move(summed.title);
    xUnits().clear();
    setCentroided(summed.centroided);
    // Comes last, when points, title, units and centroided flag all belong to the same load.
    changed();
  });
}

void FileSpectrumObject::fillFromOtherForm(std::vector<::host::XYEntry>& entries) const {
  // Written over the entries before, which keep their room from load to load.
  entries.resize(m_loaded.size());
  // Entries have a third field for the user value, which a scan lacks, so it starts at 0.
  std::transform(m_loaded.begin(), m_loaded.end(), entries.begin(),
                 [](const Point& p) { return ::host::XYEntry{p.mz, p.intensity, 0}; });
  // The entries hold the points from now on; emptying the decoded form leaves one copy to keep up
  // to date. It can change in a const method because it is mutable.
  m_loaded = {};
}

HRESULT FileSpectrumObject::GetNumberOfPoints(std::int32_t* n) {
  // A null pointer is left to the base class as well, so the error is the same in both forms.
  if (!inOtherForm() || !n) return XYDataImpl::GetNumberOfPoints(n);
  *n = static_cast<std::int32_t>(m_loaded.size());
  return com::S_OK;
}

HRESULT FileSpectrumObject::GetPoint(std::int32_t i, double* x, double* y) {
  // Indexes count from 1: with 5 points, 1 reads m_loaded[0], while 0 and 6 give nullptr and let
  // the base class report the error.
  const Point* p = loadedPoint(i);
  if (!p || !x || !y) return entriesGetPoint(i, x, y);
  *x = p->mz;
  *y = p->intensity;
  return com::S_OK;
}

// The base class is named outright; a plain GetPoint would call the override again and never end.
HRESULT FileSpectrumObject::entriesGetPoint(std::int32_t i, double* x, double* y) {
  return XYDataImpl::GetPoint(i, x, y);
}

HRESULT FileSpectrumObject::GetX(std::int32_t i, double* x) {
  const Point* p = loadedPoint(i);
  if (!p || !x) return XYDataImpl::GetX(i, x);
  *x = p->mz;
  return com::S_OK;
}

HRESULT FileSpectrumObject::GetY(std::int32_t i, double* y) {
  const Point* p = loadedPoint(i);
  if (!p || !y) return XYDataImpl::GetY(i, y);
  *y = p->intensity;
  return com::S_OK;
}

HRESULT FileSpectrumObject::GetUserValue(std::int32_t i, std::int32_t* value) {
  if (!loadedPoint(i) || !value) return XYDataImpl::GetUserValue(i, value);
  *value = 0;  // a loaded scan carries no user values
  return com::S_OK;
}

HRESULT FileSpectrumObject::FindIndexOfX(double x, std::int32_t mode, std::int32_t* index) {
  // The search reads m/z values through the callback, with k counted from 0, so a lookup need not
  // turn the scan into entries.
  if (!inOtherForm() || !index) return XYDataImpl::FindIndexOfX(x, mode, index);
  *index = ::host::indexOfX(
      static_cast<std::int32_t>(m_loaded.size()), [&](std::int32_t k) { return m_loaded[static_cast<std::size_t>(k)].mz; },
      x, mode);
  return com::S_OK;
}

HRESULT FileSpectrumObject::SetDataFile(com::BSTR path) {
  // The assignment happens only after the open has succeeded, so a throw leaves the earlier
  // binding.
  return guarded([&] { m_file = openCachedDataFile(com::utf8FromBstr(path)); });
}

HRESULT FileChromatogramObject::Load(std::int32_t sample, std::int32_t period, std::int32_t experiment) {
  return guarded([&] {
    if (!m_file) failNoFile("HostFileChromatogram.Load");
    checkExperiment(*m_file, sample, period, experiment);
    const std::vector<ChromatogramPoint> tic = loadChromatogram(*m_file, sample, period, experiment);
    std::vector<::host::XYEntry> loaded;
    loaded.reserve(tic.size());
    for (const ChromatogramPoint& p : tic) loaded.push_back({p.minutes, p.tic, 0});
    // Texts count periods and experiments from 1.
    std::string text = "TIC of " + m_file->sampleName(sample) + ", period " + std::to_string(period + 1) +
                       ", experiment " + std::to_string(experiment + 1) + " (" +
                       std::string(scanTypeText(m_file->experiment(sample, period, experiment).scanType)) + ")";
    // All reading and text building is done by now; the lines below only put the finished results
    // in place.
    points() = std::move(loaded);
    title() = std::move(text);
    xUnits() = "min";
    // Stored only after a successful read, so the indexes describe the points now held.
    m_sample = sample;
    m_period = period;
    m_experiment = experiment;
    changed();
  });
}

HRESULT FileChromatogramObject::GetDataFileName(com::BSTR* path) {
  if (!path) return E_POINTER;
  return guarded([&] { *path = com::bstrFromUtf8(m_file ? m_file->fileName().string() : std::string()); });
}

HRESULT FileChromatogramObject::SetDataFile(com::BSTR path) {
  return guarded([&] { m_file = openCachedDataFile(com::utf8FromBstr(path)); });
}

// Samples count from 1, so 0 can mean that nothing is loaded; periods and experiments count from 0
// and use -1 for that.
HRESULT FileChromatogramObject::GetSampleIndex(std::int32_t* sample) {
  if (!sample) return E_POINTER;
  *sample = m_sample;
  return com::S_OK;
}

HRESULT FileChromatogramObject::GetPeriodIndex(std::int32_t* period) {
  if (!period) return E_POINTER;
  *period = m_period;
  return com::S_OK;
}

HRESULT FileChromatogramObject::GetExperimentIndex(std::int32_t* experiment) {
  if (!experiment) return E_POINTER;
  *experiment = m_experiment;
  return com::S_OK;
}

}  // namespace lumeris::host
