/*
 * Answers the host's calls on a data file, its periods and its experiments by passing them on to
 * the shared reader. Calls that reach the reader run inside guarded, so a failure thrown by a
 * check or by the reader comes back as a result code with an error text. Indexes are checked
 * before the reader is asked for the item they name. The opener takes a reader from the file cache
 * and gives it to a data file object; the periods made from that hold the same reader, while an
 * experiment object carries only a copy of its settings.
 */
#include "lumeris/host/DataFileObjects.h"

#include <cmath>

#include "lumeris/host/DataFileCache.h"

namespace lumeris::host {

using com::E_POINTER;
using com::HRESULT;

// Needs no guarded: the number comes from the object's own copy of the settings and the reader is
// not involved.
HRESULT ExperimentObject::GetScanType(std::int32_t* scanType) {
  if (!scanType) return E_POINTER;
  *scanType = m_experiment.scanType;
  return com::S_OK;
}

HRESULT ExperimentObject::GetFixedMass(double* fixedMass) {
  if (!fixedMass) return E_POINTER;
  *fixedMass = m_experiment.fixedMass;
  return com::S_OK;
}

// The result is set to null before the index is checked, so after a failure the caller holds null
// and not a stale pointer.
HRESULT PeriodObject::GetExperiment(std::int32_t experiment, HostExperiment** result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  return guarded([&] {
    checkExperiment(*m_file, m_sample, m_period, experiment);
    // The new object copies the settings and does not hold the file, so it stays usable after this
    // period is released.
    handOut(ExperimentObject::create(m_file->experiment(m_sample, m_period, experiment)), result);
  });
}

HRESULT PeriodObject::GetNumberOfExperiments(std::int32_t* count) {
  if (!count) return E_POINTER;
  // No check is needed, because sample and period were valid when the object was made and do not
  // change.
  return guarded([&] { *count = m_file->experimentCount(m_sample, m_period); });
}

HRESULT DataFileObject::GetNumberOfPeriods(std::int32_t sample, std::int32_t* count) {
  if (!count) return E_POINTER;
  return guarded([&] {
    checkSample(*m_file, sample);
    *count = m_file->periodCount(sample);
  });
}

HRESULT DataFileObject::GetNumberOfCycles(std::int32_t sample, std::int32_t period, std::int32_t* count) {
  if (!count) return E_POINTER;
  return guarded([&] {
    checkPeriod(*m_file, sample, period);
    *count = m_file->cycleCount(sample, period);
  });
}

HRESULT DataFileObject::GetCycleAtTime(std::int32_t sample, std::int32_t experiment, double time,
                                       std::int32_t* cycle) {
  if (!cycle) return E_POINTER;
  return guarded([&] {
    // The call has no period argument, so the experiment is looked up in period 0, the one the
    // search covers.
    checkExperiment(*m_file, sample, 0, experiment);
    // A NaN compares false with every time, so no cycle could be called the nearest one.
    if (std::isnan(time)) failInvalidArgument("GetCycleAtTime: the time is not a number.");
    const int found = m_file->cycleAtTime(sample, experiment, time);
    // A negative answer stands for a period without cycles. It must become an error here, or the
    // caller would take it for a cycle number.
    if (found < 0)
      failBadIndex("Sample " + std::to_string(sample) + ", period 0 of " + m_file->fileName().string() +
                   " has no cycles.");
    *cycle = found;
  });
}

HRESULT DataFileObject::GetNumberOfSamples(std::int32_t* count) {
  if (!count) return E_POINTER;
  return guarded([&] { *count = m_file->sampleCount(); });
}

HRESULT DataFileObject::GetExperiment(std::int32_t sample, std::int32_t period, std::int32_t experiment,
                                      HostExperiment** result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  return guarded([&] {
    checkExperiment(*m_file, sample, period, experiment);
    handOut(ExperimentObject::create(m_file->experiment(sample, period, experiment)), result);
  });
}

HRESULT DataFileObject::GetNumberOfExperiments(std::int32_t sample, std::int32_t period, std::int32_t* count) {
  if (!count) return E_POINTER;
  return guarded([&] {
    checkPeriod(*m_file, sample, period);
    *count = m_file->experimentCount(sample, period);
  });
}

HRESULT DataFileObject::GetPeriod(std::int32_t sample, std::int32_t period, HostPeriod** result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  return guarded([&] {
    checkPeriod(*m_file, sample, period);
    // PeriodObject takes its indexes as valid, so the check above has to come first.
    handOut(PeriodObject::create(m_file, sample, period), result);
  });
}

HRESULT DataFileObject::IsAcquiring(com::VARIANT_BOOL* acquiring) {
  if (!acquiring) return E_POINTER;
  // Automation's true is -1, not 1, hence the conversion.
  return guarded([&] { *acquiring = com::toVariantBool(m_file->isAcquiring()); });
}

HRESULT DataFileObject::GetFileName(com::BSTR* path) {
  if (!path) return E_POINTER;
  return guarded([&] { *path = com::bstrFromUtf8(m_file->fileName().string()); });
}

HRESULT DataFileObject::GetCycleTime(std::int32_t sample, std::int32_t period, std::int32_t experiment,
                                     std::int32_t cycle, double* time) {
  if (!time) return E_POINTER;
  return guarded([&] {
    checkExperiment(*m_file, sample, period, experiment);
    // The cycle is checked against the period and not the experiment: a cycle in range may still
    // hold no scan of this experiment.
    checkCycle(*m_file, sample, period, cycle);
    *time = m_file->cycleTime(sample, period, experiment, cycle);
  });
}

HRESULT DataFileObject::GetSampleName(std::int32_t sample, com::BSTR* name) {
  if (!name) return E_POINTER;
  return guarded([&] {
    checkSample(*m_file, sample);
    *name = com::bstrFromUtf8(m_file->sampleName(sample));
  });
}

HRESULT DataFileObject::GetPrecursorCharge(std::int32_t sample, std::int32_t period, std::int32_t experiment,
                                           std::int32_t cycle, std::int32_t* charge) {
  if (!charge) return E_POINTER;
  return guarded([&] {
    checkExperiment(*m_file, sample, period, experiment);
    // Only a cycle outside the period is an error. One in range without a scan gives 0 and
    // succeeds, and scanInfo is asked only after hasScan has said yes.
    checkCycle(*m_file, sample, period, cycle);
    *charge = m_file->hasScan(sample, period, experiment, cycle)
                  ? m_file->scanInfo(sample, period, experiment, cycle).charge
                  : 0;
  });
}

HRESULT FileOpenerObject::OpenDataFile(com::BSTR path, std::int32_t sample, HostDataFile** result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  return guarded([&] {
    DataFilePtr file = openCachedDataFile(com::utf8FromBstr(path));
    // The sample is checked but not stored: the object handed out serves all samples of the file.
    // A bad sample leaves the file in the cache, since it was opened before this check.
    checkSample(*file, sample);
    handOut(DataFileObject::create(std::move(file)), result);
  });
}

}  // namespace lumeris::host
