#pragma once
// The MS export: the peak list of one MS spectrum (for a peptide-mass-fingerprint query) as bare
// lines of m/z and intensity in a text buffer, no header and no block keywords. The spectrum comes
// from a data file (one experiment summed over its cycles) or from the caller; a profile spectrum
// is centroided on a copy first, with the survey-scan centroid settings. Weak peaks (at or below
// 1 % of the largest, when there are more than 50) and peaks at or below m/z 100 are left out;
// MS/MS mode keeps every peak.
//
// Index bases: samples 1-based; periods, experiments and cycles 0-based. Successive exports on one
// object append to the same buffer. Errors of the host, the math library and the buffer pass to
// the caller unchanged.
#include <cstdint>
#include <string>

#include "macro/core/ParametersView.h"
#include "macro/core/QuorvexStringHelperObject.h"
#include "macro/host/HostInterfaces.h"

namespace macro {

class MExportMSToQuorvex {
 public:
  // Peaks at or below the largest / this are weak, and at or below this m/z too light.
  static constexpr double kWeakPeakDivisor = 100.0;
  static constexpr double kLowestMz = 100.0;
  // A list of this many peaks or fewer keeps its weak peaks.
  static constexpr std::int32_t kKeepAllPeaksUpTo = 50;

  MExportMSToQuorvex();

  // Keeps every peak from now on (never switched back).
  void SetMSMS() { m_msms = true; }
  // Period 0, experiment 0 of the sample. Refuses, before writing anything, a sample of more than
  // one period ("Cannot process multi-period samples.") or of more than one experiment
  // ("Cannot process multi-experiment samples."): MacroError 1.
  void DoExportFile(const std::string& filePath, std::int32_t sampleIndex, ParametersView params);
  // One experiment summed from its first to its last cycle (the first and last left out when
  // there are more than two).
  void DoExportExperiment(const std::string& filePath, std::int32_t sampleIndex, std::int16_t periodNum,
                          std::int16_t exptNum, ParametersView params);
  // The given spectrum; it is not changed.
  void DoExportSpectrum(host::HostSpectrum* theSpectrum, ParametersView params);

  QuorvexStringHelperObject& GetQueryStringHelper() { return *m_text; }
  std::string GetResultString();
  std::string GetResultFilename();

 private:
  com::ComPtr<host::HostSpectrum> CentroidIfProfile(host::HostSpectrum* theSpectrum);
  void WritePeakList(host::HostSpectrum* spectrum);

  com::ComPtr<QuorvexStringHelperObject> m_text;
  bool m_msms = false;
  ParametersView m_params;
};

}  // namespace macro
