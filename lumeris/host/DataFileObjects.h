#pragma once
// The host's data file objects over lumeris::DataFile: the creatable file
// opener, the data file, its periods and experiments. Samples count from 1;
// periods, experiments and cycles from 0; times are in seconds.
#include "lumeris/host/HostSupport.h"
#include "macro/host/HostInterfaces.h"
#include "platform/automation/Object.h"

namespace lumeris::host {

using ::host::HostDataFile;
using ::host::HostExperiment;
using ::host::HostFileOpener;
using ::host::HostPeriod;

// A snapshot of one experiment's settings.
class ExperimentObject : public com::DispatchObject<ExperimentObject, HostExperiment, com::SupportsErrorInfo> {
 public:
  explicit ExperimentObject(const Experiment& experiment) : m_experiment(experiment) {}
  com::HRESULT GetScanType(std::int32_t* scanType) override;
  com::HRESULT GetFixedMass(double* fixedMass) override;

 private:
  Experiment m_experiment;
};

// One period of one sample.
class PeriodObject : public com::DispatchObject<PeriodObject, HostPeriod, com::SupportsErrorInfo> {
 public:
  // The indexes must be valid (checked by whoever makes the object).
  PeriodObject(DataFilePtr file, int sample, int period) : m_file(std::move(file)), m_sample(sample), m_period(period) {}
  com::HRESULT GetExperiment(std::int32_t experiment, HostExperiment** result) override;
  com::HRESULT GetNumberOfExperiments(std::int32_t* count) override;

 private:
  DataFilePtr m_file;
  int m_sample;
  int m_period;
};

class DataFileObject : public com::DispatchObject<DataFileObject, HostDataFile, com::SupportsErrorInfo> {
 public:
  explicit DataFileObject(DataFilePtr file) : m_file(std::move(file)) {}
  const DataFilePtr& file() const { return m_file; }

  com::HRESULT GetNumberOfPeriods(std::int32_t sample, std::int32_t* count) override;
  com::HRESULT GetNumberOfCycles(std::int32_t sample, std::int32_t period, std::int32_t* count) override;
  // The cycle of period 0 whose time for the experiment is nearest to time
  // (seconds); before the first cycle gives the first, after the last the
  // last, a tie the lower cycle. A period without cycles is an error.
  com::HRESULT GetCycleAtTime(std::int32_t sample, std::int32_t experiment, double time, std::int32_t* cycle) override;
  com::HRESULT GetNumberOfSamples(std::int32_t* count) override;
  com::HRESULT GetExperiment(std::int32_t sample, std::int32_t period, std::int32_t experiment,
                             HostExperiment** result) override;
  com::HRESULT GetNumberOfExperiments(std::int32_t sample, std::int32_t period, std::int32_t* count) override;
  com::HRESULT GetPeriod(std::int32_t sample, std::int32_t period, HostPeriod** result) override;
  com::HRESULT IsAcquiring(com::VARIANT_BOOL* acquiring) override;
  // The absolute path the file was opened from.
  com::HRESULT GetFileName(com::BSTR* path) override;
  // The time of the experiment's scan in that cycle, or the cycle's own
  // time when the experiment produced no scan there.
  com::HRESULT GetCycleTime(std::int32_t sample, std::int32_t period, std::int32_t experiment, std::int32_t cycle,
                            double* time) override;
  com::HRESULT GetSampleName(std::int32_t sample, com::BSTR* name) override;
  // The charge of the scan's precursor as the file records it (mzML
  // "charge state", a .tuvi scan's "charge"); 0 when unknown or when the
  // experiment produced no scan in that cycle.
  com::HRESULT GetPrecursorCharge(std::int32_t sample, std::int32_t period, std::int32_t experiment,
                                  std::int32_t cycle, std::int32_t* charge) override;

 private:
  DataFilePtr m_file;
};

// Creatable. Opens through the process's file cache (DataFileCache.h).
class FileOpenerObject : public com::DispatchObject<FileOpenerObject, HostFileOpener, com::SupportsErrorInfo> {
 public:
  FileOpenerObject() = default;
  // sample must be one of the file's samples (from 1); a missing, unreadable
  // or malformed file fails with E_FAIL and an error object naming it.
  com::HRESULT OpenDataFile(com::BSTR path, std::int32_t sample, HostDataFile** result) override;
};

}  // namespace lumeris::host
