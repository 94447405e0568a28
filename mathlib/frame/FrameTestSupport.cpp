/*
 * Supplies the frame tests with the loaded module, host data objects that log or fail on request,
 * and fakes for chromatogram and file spectrum. A global gtest environment registers the module
 * and the host classes before the first test runs. RecordingXYData logs into its own list, while
 * the two fakes share hostLog, which shows how their calls interleave. That log lasts for the
 * whole process, so a test that checks it must start from a known state.
 */
#include "mathlib/frame/FrameTestSupport.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace curvix::test {

namespace {

// Test programs started outside ctest keep away from the user's registry.
const bool kRegistryMoved = [] {
  // The last argument, 0, keeps a value that is already set, so a directory chosen by the caller
  // wins. This runs during static initialization, ahead of the registration in SetUp.
  setenv("LUMERIS_REGISTRY_DIR", QUORVEX_BINARY_DIR "/test-registry/mathframe_tests", 0);
  return true;
}();

// Streams print six significant digits by default, so 0.1234567 is logged as 0.123457 and 2.0 as
// 2. Expected log texts must be written the same way.
std::string number(double v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

class CurvixEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(kRegistryMoved);
    const CurvixModule& module = curvixModule();
    // Registration comes first, through the module's own export, so that the tests can then create
    // its classes from the registry.
    ASSERT_EQ(module.registerServer(), com::S_OK);
    host::registerInMemoryClasses();
    offerFakeFileSpectrum();
  }
};

// Added during static initialization, before RUN_ALL_TESTS, as gtest requires. gtest takes
// ownership of the environment and deletes it; the pointer exists only to run the initializer.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new CurvixEnvironment);

template <class F>
F symbol(void* handle, const char* name) {
  // A missing export is reported here by name, instead of surfacing later as a call through a null
  // pointer.
  void* p = dlsym(handle, name);
  if (!p) throw std::runtime_error(std::string("Curvix.so lacks ") + name);
  return reinterpret_cast<F>(p);
}

}  // namespace

// Loads the module on the first call and hands out the same record afterwards. If loading throws,
// the static stays uninitialized and the next call tries again.
const CurvixModule& curvixModule() {
  static const CurvixModule module = [] {
    CurvixModule m;
    m.path = CURVIX_MODULE_PATH;
    // RTLD_NOW makes unresolved symbols fail here, not in the middle of a test. RTLD_LOCAL keeps
    // the module's symbols out of the global scope, so they do not mix with those linked into the
    // test program.
    m.handle = dlopen(m.path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m.handle) throw std::runtime_error(std::string("cannot load Curvix.so: ") + dlerror());
    m.getClassObject = symbol<com::DllGetClassObjectFn>(m.handle, "DllGetClassObject");
    m.canUnloadNow = symbol<com::DllCanUnloadNowFn>(m.handle, "DllCanUnloadNow");
    m.registerServer = symbol<com::DllRegisterServerFn>(m.handle, "DllRegisterServer");
    m.unregisterServer = symbol<com::DllUnregisterServerFn>(m.handle, "DllUnregisterServer");
    return m;
  }();
  return module;
}

// Plants a known error on the thread, so a test can tell afterwards whether a call replaced it,
// cleared it or left it alone.
void setSentinelError() { com::setThreadError(kSentinelDescription, "sentinel"); }

com::ComPtr<host::MemoryXYData> makeXY(const XYPointList& points, const std::string& title) {
  auto data = host::MemoryXYData::create();
  // Points go straight into the storage, with a user value of 0.
  for (const XYPoint& p : points) data->points().push_back({p.x, p.y, 0});
  data->title() = title;
  return data;
}

// Reads the storage directly and drops the user values; userValuesOf returns those.
XYPointList pointsOf(host::MemoryXYData* data) {
  XYPointList out;
  for (const host::XYEntry& e : data->points()) out.push_back({e.x, e.y});
  return out;
}

std::vector<std::int32_t> userValuesOf(host::MemoryXYData* data) {
  std::vector<std::int32_t> out;
  for (const host::XYEntry& e : data->points()) out.push_back(e.user);
  return out;
}

// ---- RecordingXYData ----

com::HRESULT RecordingXYData::QueryInterface(const com::IID& iid, void** object) {
  // Simulates a host object that refuses its data interface with a chosen error. Requests for
  // other interfaces, and a null out pointer, go on to the base class.
  if (object && iid == host::HostXYData::kIID && com::FAILED(queryInterfaceResult)) {
    *object = nullptr;
    return queryInterfaceResult;
  }
  // Makes the object look like one without rich error support, although the base class is left
  // unchanged.
  if (object && iid == com::ISupportErrorInfo::kIID && !answersSupportErrorInfo) {
    *object = nullptr;
    return com::E_NOINTERFACE;
  }
  return Base::QueryInterface(iid, object);
}

// Logs a call, then decides whether it is the one that should fail. The entry is added first, so
// the failing call appears in the log too and counts towards the occurrence. With call "SetPoint"
// and occurrence 2, the first SetPoint finds seen = 1 and succeeds; the second finds 2 and returns
// the chosen HRESULT. Clearing calls restarts the count.
com::HRESULT RecordingXYData::record(const std::string& name, const std::string& text) {
  calls.push_back(text);
  if (!failure || failure->call != name) return com::S_OK;
  int seen = 0;
  // The opening parenthesis is part of the comparison, so a name does not match a longer one that
  // merely begins with it.
  for (const std::string& c : calls)
    if (c.compare(0, name.size() + 1, name + "(") == 0) ++seen;
  if (seen != failure->occurrence) return com::S_OK;
  // An empty description leaves the thread's error as it was, which imitates a host that returns
  // only an HRESULT.
  if (!failure->description.empty()) com::setThreadError(failure->description, "Lumeris", host::HostXYData::kIID);
  return failure->hr;
}

com::HRESULT RecordingXYData::GetNumberOfPoints(std::int32_t* n) {
  if (com::HRESULT hr = record("GetNumberOfPoints", "GetNumberOfPoints()"); com::FAILED(hr)) return hr;
  com::HRESULT hr = Base::GetNumberOfPoints(n);
  // Replaces the count after the base class has answered, so the object can claim more or fewer
  // points than it holds.
  if (reportedCount && n) *n = *reportedCount;
  return hr;
}

com::HRESULT RecordingXYData::GetPoint(std::int32_t i, double* x, double* y) {
  // As in the other overrides, an injected failure returns before the base class is reached, so
  // neither the data nor the out parameters change.
  if (com::HRESULT hr = record("GetPoint", "GetPoint(" + std::to_string(i) + ")"); com::FAILED(hr)) return hr;
  return Base::GetPoint(i, x, y);
}

com::HRESULT RecordingXYData::SetNumberOfPoints(std::int32_t n) {
  if (com::HRESULT hr = record("SetNumberOfPoints", "SetNumberOfPoints(" + std::to_string(n) + ")"); com::FAILED(hr))
    return hr;
  return Base::SetNumberOfPoints(n);
}

com::HRESULT RecordingXYData::SetPoint(std::int32_t i, double x, double y) {
  // Logged as, for example, "SetPoint(0, 1.5, 2)", with the coordinates formatted by number().
  if (com::HRESULT hr = record("SetPoint", "SetPoint(" + std::to_string(i) + ", " + number(x) + ", " + number(y) + ")");
      com::FAILED(hr))
    return hr;
  return Base::SetPoint(i, x, y);
}

com::HRESULT RecordingXYData::EnableDataEvents(std::int32_t enabled) {
  if (com::HRESULT hr = record("EnableDataEvents", "EnableDataEvents(" + std::to_string(enabled) + ")");
      com::FAILED(hr))
    return hr;
  return Base::EnableDataEvents(enabled);
}

com::HRESULT RecordingXYData::AppendToTitle(com::BSTR text) {
  if (com::HRESULT hr = record("AppendToTitle", "AppendToTitle(" + com::utf8FromBstr(text) + ")"); com::FAILED(hr))
    return hr;
  return Base::AppendToTitle(text);
}

com::HRESULT RecordingXYData::SetUserValue(std::int32_t i, std::int32_t value) {
  if (com::HRESULT hr = record("SetUserValue", "SetUserValue(" + std::to_string(i) + ", " + std::to_string(value) + ")");
      com::FAILED(hr))
    return hr;
  return Base::SetUserValue(i, value);
}

com::HRESULT RecordingXYData::GetX(std::int32_t i, double* x) {
  if (com::HRESULT hr = record("GetX", "GetX(" + std::to_string(i) + ")"); com::FAILED(hr)) return hr;
  return Base::GetX(i, x);
}

com::HRESULT RecordingXYData::GetY(std::int32_t i, double* y) {
  if (com::HRESULT hr = record("GetY", "GetY(" + std::to_string(i) + ")"); com::FAILED(hr)) return hr;
  return Base::GetY(i, y);
}

// Fills the storage without going through SetPoint, so preparing a test leaves no trace in calls.
// The parameter hides the member function of the same name, hence this->.
void RecordingXYData::fill(const XYPointList& points) {
  this->points().clear();
  for (const XYPoint& p : points) this->points().push_back({p.x, p.y, 0});
}

XYPointList RecordingXYData::content() const {
  XYPointList out;
  for (const host::XYEntry& e : points()) out.push_back({e.x, e.y});
  return out;
}

// Counts as a write whatever does not begin with "Get", so EnableDataEvents and AppendToTitle are
// included. Giving rfind position 0 makes it test the beginning only.
std::vector<std::string> RecordingXYData::writes() const {
  std::vector<std::string> out;
  for (const std::string& c : calls)
    if (c.rfind("Get", 0) != 0) out.push_back(c);
  return out;
}

com::ComPtr<RecordingXYData> makeRecording(const XYPointList& points) {
  auto data = RecordingXYData::create();
  data->fill(points);
  data->title() = "Recorded";
  return data;
}

// ---- Fake chromatogram and file spectrum ----

std::vector<std::string>& hostLog() {
  // A local static is built on first use, so the log exists no matter which fake is created first.
  static std::vector<std::string> log;
  return log;
}

com::HRESULT FakeChromatogram::GetNumberOfPoints(std::int32_t* n) {
  hostLog().push_back("chrom.GetNumberOfPoints");
  return Base::GetNumberOfPoints(n);
}

com::HRESULT FakeChromatogram::GetX(std::int32_t i, double* x) {
  hostLog().push_back("chrom.GetX(" + std::to_string(i) + ")");
  return Base::GetX(i, x);
}

// Only logs its arguments; the points stay those given by makeChromatogram.
com::HRESULT FakeChromatogram::Load(std::int32_t s, std::int32_t p, std::int32_t e) {
  hostLog().push_back("chrom.Load(" + std::to_string(s) + ", " + std::to_string(p) + ", " + std::to_string(e) + ")");
  return com::S_OK;
}

com::HRESULT FakeChromatogram::GetDataFileName(com::BSTR* path) {
  hostLog().push_back("chrom.GetDataFileName");
  if (!path) return com::E_POINTER;
  *path = com::bstrFromUtf8(dataFileName);
  return com::S_OK;
}

// Only logs the path; GetDataFileName goes on returning dataFileName.
com::HRESULT FakeChromatogram::SetDataFile(com::BSTR path) {
  hostLog().push_back("chrom.SetDataFile(" + com::utf8FromBstr(path) + ")");
  return com::S_OK;
}

com::HRESULT FakeChromatogram::GetSampleIndex(std::int32_t* value) {
  hostLog().push_back("chrom.GetSampleIndex");
  *value = sample;
  return com::S_OK;
}

com::HRESULT FakeChromatogram::GetPeriodIndex(std::int32_t* value) {
  hostLog().push_back("chrom.GetPeriodIndex");
  *value = period;
  return com::S_OK;
}

com::HRESULT FakeChromatogram::GetExperimentIndex(std::int32_t* value) {
  hostLog().push_back("chrom.GetExperimentIndex");
  *value = experiment;
  return com::S_OK;
}

// The times become x values in minutes, and the intensity is the same 1000 throughout.
com::ComPtr<FakeChromatogram> makeChromatogram(const std::vector<double>& minutes) {
  auto chrom = FakeChromatogram::create();
  for (double t : minutes) chrom->points().push_back({t, 1000.0, 0});
  chrom->xUnits() = "min";
  return chrom;
}

// Encodes the time in the y values, so a test can see which spectrum was loaded: 60 seconds gives
// 60 and 121, followed by a constant 5.
XYPointList spectrumAt(double seconds) { return {{100.2, seconds}, {101.75, 2 * seconds + 1}, {150.0, 5.0}}; }

// While a value is set, each Load of the fake spectrum fails with it; it stays in force until the
// optional is reset.
std::optional<SpectrumLoadFailure>& spectrumLoadFailure() {
  static std::optional<SpectrumLoadFailure> failure;
  return failure;
}

// Logs creation as well, so a test can see how many spectra were made and when.
FakeFileSpectrum::FakeFileSpectrum() { hostLog().push_back("spectrum.create"); }

com::HRESULT FakeFileSpectrum::Load(std::int32_t s, std::int32_t p, std::int32_t e, double startTime, double endTime) {
  hostLog().push_back("spectrum.Load(" + std::to_string(s) + ", " + std::to_string(p) + ", " + std::to_string(e) + ", " +
                      number(startTime) + ", " + number(endTime) + ")");
  // The failure comes after the log entry and before the points are cleared, so a refused Load is
  // still logged and keeps the previous spectrum.
  if (auto& f = spectrumLoadFailure()) {
    com::setThreadError(f->description, "Lumeris", host::HostFileSpectrum::kIID);
    return f->hr;
  }
  // Clearing first lets one object be loaded repeatedly without piling up points. The content
  // depends on startTime alone; endTime is only logged.
  points().clear();
  for (const XYPoint& pt : spectrumAt(startTime)) points().push_back({pt.x, pt.y, 0});
  return com::S_OK;
}

com::HRESULT FakeFileSpectrum::SetDataFile(com::BSTR path) {
  hostLog().push_back("spectrum.SetDataFile(" + com::utf8FromBstr(path) + ")");
  return com::S_OK;
}

com::HRESULT FakeFileSpectrum::GetNumberOfPoints(std::int32_t* n) {
  hostLog().push_back("spectrum.GetNumberOfPoints");
  return Base::GetNumberOfPoints(n);
}

com::HRESULT FakeFileSpectrum::GetPoint(std::int32_t i, double* x, double* y) {
  hostLog().push_back("spectrum.GetPoint(" + std::to_string(i) + ")");
  return Base::GetPoint(i, x, y);
}

void offerFakeFileSpectrum() {
  // The static keeps the factory for the rest of the process, so offering the class again after a
  // withdrawal reuses it.
  static auto factory = com::ClassFactory<FakeFileSpectrum>::create();
  com::registerProcessClass(host::kHostFileSpectrumClsid, host::kHostFileSpectrumProgId, factory.get());
}

// The environment offers the class only once, at the start, so a test that withdraws it must offer
// it again for those that follow.
void withdrawFakeFileSpectrum() { com::revokeProcessClass(host::kHostFileSpectrumClsid); }

// ---- Calls by name ----

Invocation invoke(com::IUnknown* object, const std::string& name, std::vector<com::Variant>& args,
                  std::uint16_t flags) {
  Invocation call;
  com::ComPtr<com::IDispatch> dispatch;
  call.hr = object->QueryInterface(com::IDispatch::kIID, dispatch.putVoid());
  // An object without IDispatch yields that HRESULT and otherwise untouched fields.
  if (com::FAILED(call.hr)) return call;
  // Plain copies that share strings and interface pointers with args. They are not cleared here,
  // because args still owns the contents and has to outlive the call.
  std::vector<com::VARIANT> shallow(args.begin(), args.end());
  com::VARIANT result;
  com::EXCEPINFO info;
  call.hr = com::invokeByName(dispatch.get(), name, flags, shallow, &result, &info);
  // The texts are converted before clearExcepInfo, which frees the strings they come from.
  call.scode = info.scode;
  call.description = com::utf8FromBstr(info.bstrDescription);
  call.source = com::utf8FromBstr(info.bstrSource);
  com::clearExcepInfo(&info);
  // call.result receives its own copy first; only then is the local VARIANT cleared, or its
  // contents would leak.
  com::VariantCopy(&call.result, &result);
  com::VariantClear(&result);
  return call;
}

// ---- ScratchFolder ----

ScratchFolder::ScratchFolder() {
  // mkdtemp replaces the six X characters in place, so the string must be writable and holds the
  // real folder name afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "mathframe-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch folder");
  m_path = pattern;
}

ScratchFolder::~ScratchFolder() {
  // The overload with an error code does not report failures by throwing, so a folder that cannot
  // be removed does not end the test program from a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(m_path, ignored);
}

}  // namespace curvix::test
