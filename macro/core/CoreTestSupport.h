#pragma once
// For tests only: what the tests of the macro's spectrum code share. Host objects come from the
// host stand-in offered in-process; the math library is either the real Curvix.so registered into
// the test's own registry, or a recording stand-in offered in-process under the library's class
// identifier (in-process classes win over the registry).
#include <dlfcn.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "lumeris/host/HostClasses.h"
#include "lumeris/host/MemoryXYData.h"
#include "macro/settings/MLogger.h"
#include "macro/settings/RegistryFuncs.h"
#include "macro/settings/TestSupport.h"
#include "mathlib/frame/CurvixInterfaces.h"
#include "platform/automation/Activation.h"
#include "platform/registry/Registry.h"

namespace macro::testing {

struct XY {
  double x = 0;
  double y = 0;
  friend bool operator==(const XY&, const XY&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const XY& p) { return out << "(" << p.x << ", " << p.y << ")"; }

inline com::ComPtr<host::MemoryXYData> spectrumOf(const std::vector<XY>& points) {
  auto spectrum = host::MemoryXYData::create();
  for (const XY& p : points) spectrum->points().push_back({p.x, p.y, 0});
  return spectrum;
}

inline std::vector<XY> pointsOf(host::HostXYData* data) {
  std::int32_t n = 0;
  EXPECT_EQ(data->GetNumberOfPoints(&n), com::S_OK);
  std::vector<XY> points;
  for (std::int32_t i = 1; i <= n; ++i) {
    XY p;
    EXPECT_EQ(data->GetPoint(i, &p.x, &p.y), com::S_OK);
    points.push_back(p);
  }
  return points;
}

// A Gaussian peak sampled every `step` from centre - 8 steps to centre + 8 steps, zero at both
// ends (so that every peak stands alone).
inline std::vector<XY> gaussianPeak(double centre, double height, double step = 0.01, double width = 0.02) {
  std::vector<XY> points;
  for (int i = -8; i <= 8; ++i) {
    const double x = centre + step * i;
    const double y = (i == -8 || i == 8) ? 0.0 : height * std::exp(-0.5 * std::pow((x - centre) / width, 2));
    points.push_back({x, y});
  }
  return points;
}

inline std::vector<XY> joined(std::vector<std::vector<XY>> parts) {
  std::vector<XY> all;
  for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The real library, registered into the current registry as the installer registers it.
class ScopedCurvix {
 public:
  ScopedCurvix() : m_handle(dlopen(CURVIX_MODULE_PATH, RTLD_NOW | RTLD_LOCAL)) {
    if (!m_handle) throw std::runtime_error(std::string("cannot load Curvix.so: ") + dlerror());
    auto registerServer = reinterpret_cast<com::DllRegisterServerFn>(dlsym(m_handle, "DllRegisterServer"));
    if (!registerServer || registerServer() != com::S_OK) throw std::runtime_error("Curvix.so did not register");
  }
  ~ScopedCurvix() { dlclose(m_handle); }
  ScopedCurvix(const ScopedCurvix&) = delete;
  ScopedCurvix& operator=(const ScopedCurvix&) = delete;

 private:
  void* m_handle;
};

// A stand-in automation object called through its interfaces only: dispatch by name is refused.
template <typename Derived, typename... Interfaces>
class InterfaceOnlyObject : public com::ComObject<Derived, Interfaces...> {
 public:
  com::HRESULT GetTypeInfoCount(std::uint32_t* count) override {
    *count = 0;
    return com::S_OK;
  }
  com::HRESULT GetTypeInfo(std::uint32_t, com::LCID, void**) override { return com::E_NOTIMPL; }
  com::HRESULT GetIDsOfNames(com::REFIID, const com::OLECHAR**, std::uint32_t, com::LCID, com::DISPID*) override {
    return com::E_NOTIMPL;
  }
  com::HRESULT Invoke(com::DISPID, com::REFIID, com::LCID, std::uint16_t, com::DISPPARAMS*, com::VARIANT*,
                      com::EXCEPINFO*, std::uint32_t*) override {
    return com::E_NOTIMPL;
  }
};

// The class factory of a stand-in: each instance is made from the same arguments.
template <typename Object, typename... Args>
class StandInFactory : public com::ComObject<StandInFactory<Object, Args...>, com::IClassFactory> {
 public:
  explicit StandInFactory(Args... args) : m_args(std::move(args)...) {}
  com::HRESULT CreateInstance(com::IUnknown* outer, com::REFIID iid, void** object) override {
    if (outer) return com::CLASS_E_NOAGGREGATION;
    return std::apply([&](const Args&... a) { return Object::create(a...)->QueryInterface(iid, object); }, m_args);
  }
  com::HRESULT LockServer(std::int32_t) override { return com::S_OK; }

 private:
  std::tuple<Args...> m_args;
};

// One call the stand-in library received.
struct LibraryCall {
  std::string method;
  double heightFraction = 0;  // centroiding; the mass tolerance for AssignChargeStates
  double mergeDistance = 0;
  std::int32_t halfWindow = 0;
  bool inputIsOutput = false;  // centroiding: the same object in and out
  std::int32_t pointsIn = 0;
};

// What the stand-in library does and has seen.
struct FakeLibraryState {
  std::vector<LibraryCall> calls;
  // Centroiding writes these as the centroids, and these as the starts and stops (X start, Y stop).
  std::vector<XY> centroids;
  std::vector<XY> startsAndStops;
  // AssignChargeStates writes these as the user values (missing ones 0).
  std::vector<std::int32_t> charges;
  // The method that fails with the library's error object, or "".
  std::string failingMethod;
  std::string failure = "The height percentage must be between 0 and 1.";

  std::vector<std::string> methods() const {
    std::vector<std::string> names;
    for (const LibraryCall& c : calls) names.push_back(c.method);
    return names;
  }
};

// Centroiding replaces the profile by state.centroids; smoothing doubles every Y (so that a test
// can tell smoothed from raw data).
class FakeProcessingCurvix
    : public InterfaceOnlyObject<FakeProcessingCurvix, curvix::IProcessingCurvix, com::SupportsErrorInfo> {
 public:
  explicit FakeProcessingCurvix(std::shared_ptr<FakeLibraryState> state) : m_state(std::move(state)) {}

  com::HRESULT Centroid(com::IUnknown* xy, double hf, double md, std::int32_t, com::IUnknown* out) override {
    return centroid("Centroid", xy, hf, md, out, nullptr);
  }
  com::HRESULT AssignChargeStates(com::IUnknown* data, double tolerance) override {
    auto xy = as(data);
    if (auto hr = record({"AssignChargeStates", tolerance, 0, 0, false, count(xy.get())}); hr != com::S_OK) return hr;
    for (std::int32_t i = 1; i <= count(xy.get()); ++i) {
      const std::size_t k = static_cast<std::size_t>(i - 1);
      xy->SetUserValue(i, k < m_state->charges.size() ? m_state->charges[k] : 0);
    }
    return com::S_OK;
  }
  com::HRESULT Centroid2(com::IUnknown* xy, double hf, double md, com::IUnknown* out) override {
    return centroid("Centroid2", xy, hf, md, out, nullptr);
  }
  com::HRESULT Centroid2WithStartsAndStops(com::IUnknown* xy, double hf, double md, com::IUnknown* out,
                                           com::IUnknown* ss) override {
    return centroid("Centroid2WithStartsAndStops", xy, hf, md, out, ss);
  }
  com::HRESULT Centroid2PPM(com::IUnknown* xy, double hf, double md, com::IUnknown* out) override {
    return centroid("Centroid2PPM", xy, hf, md, out, nullptr);
  }
  com::HRESULT Centroid2WithStartsAndStopsPPM(com::IUnknown* xy, double hf, double md, com::IUnknown* out,
                                              com::IUnknown* ss) override {
    return centroid("Centroid2WithStartsAndStopsPPM", xy, hf, md, out, ss);
  }
  com::HRESULT SavitzkyGolaySmooth(com::IUnknown* data, std::int16_t halfWindow) override {
    auto xy = as(data);
    if (auto hr = record({"SavitzkyGolaySmooth", 0, 0, halfWindow, false, count(xy.get())}); hr != com::S_OK) return hr;
    for (std::int32_t i = 1; i <= count(xy.get()); ++i) {
      double y = 0;
      xy->GetY(i, &y);
      xy->SetY(i, 2 * y);
    }
    return com::S_OK;
  }
  com::HRESULT SetDataEventsStatus(com::IUnknown*, std::int32_t) override { return com::S_OK; }

 private:
  static com::ComPtr<host::HostXYData> as(com::IUnknown* object) {
    com::ComPtr<host::HostXYData> xy;
    if (object) object->QueryInterface(host::HostXYData::kIID, xy.putVoid());
    return xy;
  }
  static std::int32_t count(host::HostXYData* xy) {
    std::int32_t n = 0;
    if (xy) xy->GetNumberOfPoints(&n);
    return n;
  }
  com::HRESULT record(LibraryCall call) {
    const bool fail = call.method == m_state->failingMethod;
    m_state->calls.push_back(std::move(call));
    if (!fail) return com::S_OK;
    com::setThreadError(m_state->failure, "Curvix.ProcessingCurvix.1", curvix::IProcessingCurvix::kIID);
    return com::DISP_E_EXCEPTION;
  }
  static void write(host::HostXYData* xy, const std::vector<XY>& points) {
    xy->SetNumberOfPoints(static_cast<std::int32_t>(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i) xy->SetPoint(static_cast<std::int32_t>(i + 1), points[i].x, points[i].y);
  }
  com::HRESULT centroid(const char* method, com::IUnknown* in, double hf, double md, com::IUnknown* out,
                        com::IUnknown* ss) {
    auto input = as(in);
    auto output = as(out);
    if (!input || !output) return com::E_POINTER;
    LibraryCall call{method, hf, md, 0, input.get() == output.get(), count(input.get())};
    if (auto hr = record(call); hr != com::S_OK) return hr;
    write(output.get(), m_state->centroids);
    if (ss) write(as(ss).get(), m_state->startsAndStops);
    return com::S_OK;
  }

  std::shared_ptr<FakeLibraryState> m_state;
};

using FakeCurvixFactory = StandInFactory<FakeProcessingCurvix, std::shared_ptr<FakeLibraryState>>;

// The stand-in library offered for the scope; state() is what it does and has seen.
class ScopedFakeCurvix {
 public:
  ScopedFakeCurvix() : m_state(std::make_shared<FakeLibraryState>()) {
    auto factory = FakeCurvixFactory::create(m_state);
    com::registerProcessClass(curvix::kProcessingCurvixClsid, "Curvix.ProcessingCurvix.1", factory.get());
  }
  ~ScopedFakeCurvix() { com::revokeProcessClass(curvix::kProcessingCurvixClsid); }
  ScopedFakeCurvix(const ScopedFakeCurvix&) = delete;
  ScopedFakeCurvix& operator=(const ScopedFakeCurvix&) = delete;
  FakeLibraryState& state() { return *m_state; }

 private:
  std::shared_ptr<FakeLibraryState> m_state;
};

// The debug log switched on for the scope, into a folder of the test's own; the registry must be
// a test registry already (ScopedRegistry).
class ScopedDebugLog {
 public:
  ScopedDebugLog() {
    quorvex::registry::setString(quorvex::registry::Hive::CurrentUser, kUserSettingsKey, "Debug", "1");
    MLogger::resetForTesting(m_dir.path() / "QuorvexMacro.so");
  }
  ~ScopedDebugLog() { MLogger::resetForTesting(); }
  ScopedDebugLog(const ScopedDebugLog&) = delete;
  ScopedDebugLog& operator=(const ScopedDebugLog&) = delete;
  std::vector<std::string> texts() const { return logTexts(readFileBytes(m_dir.path() / "QuorvexMacro.debug")); }

 private:
  ScopedTempDir m_dir;
};

// What every spectrum test starts from: its own registry, the headless toolkit, the host's
// classes offered in this process, and a temporary folder of its own ($TMPDIR for the test), so
// that the query files the exports generate there are removed with it.
class SpectrumTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { lumeris::host::registerHostClasses(); }

  ScopedTempDir m_tempDir;
  ScopedEnv m_tempEnv{"TMPDIR", m_tempDir.path().string()};
  ScopedRegistry m_registry;
  ScopedHeadlessToolkit m_toolkit;
};

}  // namespace macro::testing
