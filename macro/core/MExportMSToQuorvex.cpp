/*
 * Turns one spectrum into text lines through three entry points, each of which ends in the next.
 * The file export checks the shape of the sample and calls the experiment export, which sums
 * cycles and calls the spectrum export, which centroids if needed and writes the peaks. The
 * settings are stored in m_params only at that last stage, and the centroiding step reads them
 * from there. The text buffer lasts as long as the exporter, and the result getters read whatever
 * all exports so far have put into it.
 */
#include "macro/core/MExportMSToQuorvex.h"

#include "macro/core/HostCalls.h"
#include "macro/core/MMathUtils.h"
#include "macro/core/QueryText.h"
#include "macro/settings/MLogger.h"
#include "macro/settings/MacroError.h"

namespace macro {

MExportMSToQuorvex::MExportMSToQuorvex() : m_text(QuorvexStringHelperObject::create()) {}

void MExportMSToQuorvex::DoExportFile(const std::string& filePath, std::int32_t sampleIndex, ParametersView params) {
  const auto file = hostcall::openDataFile(filePath, sampleIndex);
  std::int32_t periods = 0;
  hostcall::check(file->GetNumberOfPeriods(sampleIndex, &periods), file.get());
  if (periods > 1) throw MacroError(kErrorMacro, "Cannot process multi-period samples.");
  std::int32_t experiments = 0;
  // Asking about period 0 alone is enough, because samples with more periods were refused just
  // above.
  hostcall::check(file->GetNumberOfExperiments(sampleIndex, 0, &experiments), file.get());
  if (experiments > 1) throw MacroError(kErrorMacro, "Cannot process multi-experiment samples.");
  DoExportExperiment(filePath, sampleIndex, 0, 0, std::move(params));
}

void MExportMSToQuorvex::DoExportExperiment(const std::string& filePath, std::int32_t sampleIndex,
                                            std::int16_t periodNum, std::int16_t exptNum, ParametersView params) {
  const auto file = hostcall::openDataFile(filePath, sampleIndex);
  std::int32_t n = 0;
  hostcall::check(file->GetNumberOfCycles(sampleIndex, periodNum, &n), file.get());
  // With 5 cycles this gives cycles 1 to 3, with 3 cycles only cycle 1, and with 2 cycles both, 0
  // and 1.
  const std::int32_t first = n > 2 ? 1 : 0;
  const std::int32_t last = n > 2 ? n - 2 : n - 1;
  double startTime = 0, endTime = 0;
  // Load takes a time range and not cycle numbers, so both end cycles are turned into their times
  // first.
  hostcall::check(file->GetCycleTime(sampleIndex, periodNum, exptNum, first, &startTime), file.get());
  hostcall::check(file->GetCycleTime(sampleIndex, periodNum, exptNum, last, &endTime), file.get());
  const auto summed = hostcall::newFileSpectrum(filePath);
  hostcall::check(summed->Load(sampleIndex, periodNum, exptNum, startTime, endTime), summed.get());
  DoExportSpectrum(summed.get(), std::move(params));
}

void MExportMSToQuorvex::DoExportSpectrum(host::HostSpectrum* theSpectrum, ParametersView params) {
  // Checked before m_params is replaced, so a refused call leaves the exporter as it was.
  if (!theSpectrum) throw typeMismatchError();
  m_params = std::move(params);
  const auto peaks = CentroidIfProfile(theSpectrum);
  WritePeakList(peaks.get());
}

com::ComPtr<host::HostSpectrum> MExportMSToQuorvex::CentroidIfProfile(host::HostSpectrum* theSpectrum) {
  // This is the caller's own object and not a copy, so the code that uses the result must only
  // read it.
  if (hostcall::isCentroided(theSpectrum)) return com::ComPtr<host::HostSpectrum>(theSpectrum);
  const auto copy = hostcall::newSpectrum();
  MMathUtils::CopyXYRange(theSpectrum, 1, 0, copy.get());
  // An MS spectrum is centroided as a survey scan is; only the smoothing switch is the MS/MS one.
  MMathUtils::DoCentroidXY(copy.get(), m_params.getMSMSSmoothCentroid(), m_params.getDDESurveyHtPerc(),
                           m_params.getDDESurveyMergeDist(), m_params.getDDEMergeDistInPPM(), false, false);
  return copy;
}

void MExportMSToQuorvex::WritePeakList(host::HostSpectrum* spectrum) {
  const std::int32_t n = hostcall::numberOfPoints(spectrum);
  // The maximum is taken over all points, so a strong peak at or below kLowestMz still raises the
  // weak-peak limit although it is not written itself.
  const double largest = hostcall::largestY(spectrum);
  QuorvexStringHelper& text = m_text->helper();
  for (std::int32_t i = 1; i <= n; ++i) {
    double x = 0, y = 0;
    hostcall::check(spectrum->GetPoint(i, &x, &y), spectrum);
    // With a largest peak of 1000 the limit is 10: in a list of 51 peaks, 10 is dropped and 10.001
    // is kept. The count n is that of the list before any filtering.
    const bool strongEnough = y > largest / kWeakPeakDivisor || m_msms || n <= kKeepAllPeaksUpTo;
    const bool heavyEnough = x > kLowestMz || m_msms;
    if (strongEnough && heavyEnough) query::appendPeakLine(text, x, y);
  }
}

// Reading does not clear the buffer. If the helper throws, the log holds the start line without
// its end line.
std::string MExportMSToQuorvex::GetResultString() {
  MLogger::WriteLog("MExportMSToQuorvex.getResultString - start");
  std::string result = m_text->helper().GetString();
  MLogger::WriteLog("MExportMSToQuorvex.getResultString - end");
  return result;
}

std::string MExportMSToQuorvex::GetResultFilename() {
  MLogger::WriteLog("MExportMSToQuorvex.GetResultFilename - start");
  std::string result = m_text->helper().GetFilename();
  MLogger::WriteLog("MExportMSToQuorvex.GetResultFilename - end");
  return result;
}

}  // namespace macro
