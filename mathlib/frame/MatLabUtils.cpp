/*
 * Adapts a host chromatogram to the scan source that convertToMatLab reads from, and offers the
 * export as a COM method. ConvertToMatLab builds a fresh source for each call, while the property
 * setters change m_options, which later exports read. Within a source, openSpectra must run before
 * the first loadScan, because it creates the spectrum object and points it at the data file.
 * Failures in the source are thrown as ComError and become the method's result in runMethod.
 */
#include "mathlib/frame/MatLabUtils.h"

#include "macro/host/HostInterfaces.h"
#include "mathlib/frame/MethodFrame.h"
#include "mathlib/frame/ModuleCounter.h"
#include "mathlib/frame/XYDataAdapter.h"

namespace curvix {

namespace {

using host::HostFileChromatogram;
using host::HostFileSpectrum;

// The export's view of a host chromatogram and of the file spectrum that
// loads its scans. The host calls happen in the order the export asks for
// them; the chromatogram interface is first needed for the scan count.
class ChromatogramScanSource : public ScanSource {
 public:
  // Keeps the raw pointer without taking a reference, so the caller's object must outlive the
  // source. Nothing is queried yet: a null or unsuitable object fails at the first attach().
  explicit ChromatogramScanSource(IUnknown* chromatogram) : m_object(chromatogram) {}

  std::int32_t scanCount() override {
    attach();
    std::int32_t n = 0;
    com::check(m_chromatogram->GetNumberOfPoints(&n), m_chromatogram);
    // Zero passes and gives an export without scans; only a negative count is refused.
    if (n < 0) throw com::ComError(com::E_UNEXPECTED, "The data object reports a negative number of points.");
    return n;
  }

  double scanTimeMinutes(std::int32_t scan) override {
    attach();
    double minutes = 0;
    com::check(m_chromatogram->GetX(scan, &minutes), m_chromatogram);
    return minutes;
  }

  std::string dataFileName() override { return fetchDataFileName().utf8(); }

  void openSpectra() override {
    // The name is fetched before the spectrum object is created, so a failing chromatogram creates
    // none.
    com::Bstr path = fetchDataFileName();
    m_spectrum = com::createInstance<HostFileSpectrum>(host::kHostFileSpectrumClsid);
    com::check(m_spectrum->SetDataFile(path.get()), m_spectrum);
  }

  // The scan number is ignored: the spectrum is selected by time, passed as both start and end of
  // the range, e.g. 30 and 30 for a scan at 0.5 minutes.
  XYPointList loadScan(std::int32_t, float timeSeconds) override {
    attach();
    if (!m_spectrum) throw com::ComError(com::E_UNEXPECTED, "The scans were requested before the data file was set.");
    std::int32_t sample = 0, period = 0, experiment = 0;
    com::check(m_chromatogram->GetSampleIndex(&sample), m_chromatogram);
    com::check(m_chromatogram->GetPeriodIndex(&period), m_chromatogram);
    com::check(m_chromatogram->GetExperimentIndex(&experiment), m_chromatogram);
    com::check(m_spectrum->Load(sample, period, experiment, timeSeconds, timeSeconds), m_spectrum);
    return readXYData(m_spectrum.get());
  }

 private:
  // Null, or an object that is no chromatogram: E_POINTER, as for data objects.
  void attach() {
    if (m_chromatogram) return;
    if (m_object) {
      HRESULT hr = m_object->QueryInterface(HostFileChromatogram::kIID, m_chromatogram.putVoid());
      // Only E_NOINTERFACE falls through to the E_POINTER below; another failed query keeps its
      // own code.
      if (com::FAILED(hr) && hr != com::E_NOINTERFACE) throw com::ComError(hr);
      if (com::FAILED(hr)) m_chromatogram.reset();
    }
    if (!m_chromatogram) throw com::ComError(com::E_POINTER);
  }

  com::Bstr fetchDataFileName() {
    attach();
    com::Bstr path;
    com::check(m_chromatogram->GetDataFileName(path.put()), m_chromatogram);
    return path;
  }

  IUnknown* m_object;
  com::ComPtr<HostFileChromatogram> m_chromatogram;
  com::ComPtr<HostFileSpectrum> m_spectrum;
};

// The conversion finishes before the assignment, so a throw leaves the old text in place and is
// reported as E_OUTOFMEMORY.
HRESULT copyText(std::string& into, BSTR text) noexcept {
  try {
    into = com::utf8FromBstr(text);
    return com::S_OK;
  } catch (...) {
    return com::E_OUTOFMEMORY;
  }
}

}  // namespace

MatLabUtils::MatLabUtils() : DispatchObject(&moduleCounter()) {}

HRESULT MatLabUtils::ConvertToMatLab(IUnknown* pralChromData, double startMass, double endMass, double stepMass,
                                     BSTR matLabFilename) {
  return runMethod(kMatLabUtilsClsid, [&] {
    // Built inside the body, as is the converted file name, so that whatever throws here is
    // translated by runMethod.
    ChromatogramScanSource source(pralChromData);
    convertToMatLab(source, startMass, endMass, stepMass, com::utf8FromBstr(matLabFilename), m_options);
  });
}

HRESULT MatLabUtils::put_MassListMatrixName(BSTR name) { return copyText(m_options.massListMatrixName, name); }
HRESULT MatLabUtils::put_ScanTimeMatrixName(BSTR name) { return copyText(m_options.scanTimeMatrixName, name); }
HRESULT MatLabUtils::put_FileNameMatrixName(BSTR name) { return copyText(m_options.fileNameMatrixName, name); }
HRESULT MatLabUtils::put_IntensityMatrixName(BSTR name) { return copyText(m_options.intensityMatrixName, name); }

HRESULT MatLabUtils::put_SaveFileNameMatrix(std::int32_t save) {
  // Any non-zero value means true, including the -1 that Automation uses for it.
  m_options.saveFileNameMatrix = save != 0;
  return com::S_OK;
}

HRESULT MatLabUtils::put_UseScanTimeNotScanNumber(std::int32_t useScanTime) {
  m_options.useScanTimeNotScanNumber = useScanTime != 0;
  return com::S_OK;
}

}  // namespace curvix
