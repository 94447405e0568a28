#pragma once
// Shared pieces of the frame's tests: the real Curvix.so module (loaded and
// registered once per test program), host data objects that record every
// call made on them, fake chromatogram and file spectrum classes, and
// helpers for error objects and calls by name.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lumeris/host/MemoryXYData.h"
#include "lumeris/host/XYDataImpl.h"
#include "mathlib/frame/CurvixInterfaces.h"
#include "mathlib/processing/XYPoint.h"
#include "platform/automation/Activation.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/ErrorInfo.h"
#include "platform/automation/ThreadErrorTestSupport.h"
#include "platform/automation/Variant.h"

namespace curvix::test {

// ---- The module under test ----

struct CurvixModule {
  void* handle = nullptr;
  std::string path;  // as given to dlopen
  com::DllGetClassObjectFn getClassObject = nullptr;
  com::DllCanUnloadNowFn canUnloadNow = nullptr;
  com::DllRegisterServerFn registerServer = nullptr;
  com::DllUnregisterServerFn unregisterServer = nullptr;
};

// Loaded on first use and never unloaded. The test environment registers
// it before the first test.
const CurvixModule& curvixModule();

// An object of the module, created by ProgID through the runtime.
template <class I>
com::ComPtr<I> createCurvix(const char* progId) {
  return com::createInstance<I>(progId);
}

// ---- Error objects ----

using com::test::ThreadError;
using com::test::takeThreadError;
// Installs a recognisable error object, to see whether a call touches it.
void setSentinelError();
inline constexpr const char* kSentinelDescription = "sentinel error object";

// ---- Data objects ----

com::ComPtr<host::MemoryXYData> makeXY(const XYPointList& points, const std::string& title = "Spectrum");
XYPointList pointsOf(host::MemoryXYData* data);
std::vector<std::int32_t> userValuesOf(host::MemoryXYData* data);

// A host XY data object that records each call made on it, as
// "SetPoint(2, 1.5, 3)", and can be told to fail one of them.
class RecordingXYData : public host::XYDataImpl<RecordingXYData, host::HostXYData> {
  using Base = host::XYDataImpl<RecordingXYData, host::HostXYData>;

 public:
  struct Failure {
    std::string call;  // the operation's name, e.g. "SetPoint"
    int occurrence = 1;  // which call of that name fails (1 = the first)
    com::HRESULT hr = com::E_FAIL;
    std::string description;  // installed as the thread's error object when not empty
  };

  std::vector<std::string> calls;
  std::optional<Failure> failure;
  bool answersSupportErrorInfo = true;
  com::HRESULT queryInterfaceResult = com::S_OK;  // a failure refuses HostXYData with it
  std::optional<std::int32_t> reportedCount;  // replaces the count GetNumberOfPoints reports

  com::HRESULT QueryInterface(const com::IID& iid, void** object) override;
  com::HRESULT GetNumberOfPoints(std::int32_t* n) override;
  com::HRESULT GetPoint(std::int32_t i, double* x, double* y) override;
  com::HRESULT SetNumberOfPoints(std::int32_t n) override;
  com::HRESULT SetPoint(std::int32_t i, double x, double y) override;
  com::HRESULT EnableDataEvents(std::int32_t enabled) override;
  com::HRESULT AppendToTitle(com::BSTR text) override;
  com::HRESULT SetUserValue(std::int32_t i, std::int32_t value) override;
  com::HRESULT GetX(std::int32_t i, double* x) override;
  com::HRESULT GetY(std::int32_t i, double* y) override;

  void fill(const XYPointList& points);
  XYPointList content() const;
  // Calls made so far that change the object.
  std::vector<std::string> writes() const;

 protected:
  // The calls recorded are the point calls: it keeps the block interface to itself.
  bool offersPointBlocks() const override { return false; }

 private:
  com::HRESULT record(const std::string& name, const std::string& text);
};

com::ComPtr<RecordingXYData> makeRecording(const XYPointList& points);

// ---- Fake host chromatogram and file spectrum ----

// Both fakes write their calls here, prefixed "chrom." and "spectrum.".
std::vector<std::string>& hostLog();

class FakeChromatogram : public host::XYDataImpl<FakeChromatogram, host::HostFileChromatogram> {
  using Base = host::XYDataImpl<FakeChromatogram, host::HostFileChromatogram>;

 public:
  std::string dataFileName = "/data/run 1.mzML";
  std::int32_t sample = 1, period = 0, experiment = 2;

  com::HRESULT GetNumberOfPoints(std::int32_t* n) override;
  com::HRESULT GetX(std::int32_t i, double* x) override;
  com::HRESULT Load(std::int32_t sample, std::int32_t period, std::int32_t experiment) override;
  com::HRESULT GetDataFileName(com::BSTR* path) override;
  com::HRESULT SetDataFile(com::BSTR path) override;
  com::HRESULT GetSampleIndex(std::int32_t* value) override;
  com::HRESULT GetPeriodIndex(std::int32_t* value) override;
  com::HRESULT GetExperimentIndex(std::int32_t* value) override;

 protected:
  bool offersPointBlocks() const override { return false; }  // its point calls are logged
};

// Scan times in minutes; y of the chromatogram is irrelevant to the export.
com::ComPtr<FakeChromatogram> makeChromatogram(const std::vector<double>& minutes);

// Load(…, t, t) gives the points spectrumAt(t).
class FakeFileSpectrum : public host::XYDataImpl<FakeFileSpectrum, host::HostFileSpectrum> {
  using Base = host::XYDataImpl<FakeFileSpectrum, host::HostFileSpectrum>;

 public:
  FakeFileSpectrum();
  com::HRESULT Load(std::int32_t sample, std::int32_t period, std::int32_t experiment, double startTime,
                    double endTime) override;
  com::HRESULT SetDataFile(com::BSTR path) override;
  com::HRESULT GetNumberOfPoints(std::int32_t* n) override;
  com::HRESULT GetPoint(std::int32_t i, double* x, double* y) override;

 protected:
  bool offersPointBlocks() const override { return false; }  // its point calls are logged
};

XYPointList spectrumAt(double seconds);
// When set, FakeFileSpectrum::Load fails with this result and description.
struct SpectrumLoadFailure {
  com::HRESULT hr;
  std::string description;
};
std::optional<SpectrumLoadFailure>& spectrumLoadFailure();
// Offers (or withdraws) FakeFileSpectrum as the host's HostFileSpectrum class.
void offerFakeFileSpectrum();
void withdrawFakeFileSpectrum();

// ---- Calls by name ----

struct Invocation {
  com::HRESULT hr = com::S_OK;     // what Invoke returned
  com::HRESULT scode = com::S_OK;  // the member's own result when it failed
  std::string description;
  std::string source;
  com::Variant result;
};

// args first to last; by-value arguments stay owned by the caller.
Invocation invoke(com::IUnknown* object, const std::string& name, std::vector<com::Variant>& args,
                  std::uint16_t flags = com::DISPATCH_METHOD);

// The member's result: S_OK, or its own HRESULT when Invoke reported an exception.
inline com::HRESULT memberResult(const Invocation& call) {
  return call.hr == com::DISP_E_EXCEPTION ? call.scode : call.hr;
}

// A unique empty folder for files a test writes; removed with its content
// when the object goes.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& path() const { return m_path; }
  std::string file(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

}  // namespace curvix::test
