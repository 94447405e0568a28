// A processing script used only by the tests of `lumeris run`. Its
// ProcessActive reads the active graph window through the host's
// application object, as a real script does, and writes what it saw as JSON
// to the file named by LUMERIS_TEST_SCRIPT_OUTPUT. With
// LUMERIS_TEST_SCRIPT_FAIL set it fails with that text instead; with
// LUMERIS_TEST_SCRIPT_CENTROID set it also centroids the active spectrum
// and records the result; with LUMERIS_TEST_SCRIPT_EVENTS set it lets the
// pending events run once (as a dialog's long operation does) and records
// the window again as "afterEvents".
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "macro/host/HostInterfaces.h"
#include "platform/automation/Object.h"
#include "platform/automation/Registrar.h"
#include "platform/system/System.h"
#include "platform/ui/Toolkit.h"

using namespace com;

namespace {

constexpr const char* kProgId = "LumerisTest.ProcessClass";

// The shape the host expects of a processing script: every argument by
// reference.
struct ILumerisTestScript : IDispatch {
  using Base = IDispatch;
  // The host finds this interface by its IID, and describe() registers the same constant, so both
  // stay in step when it changes.
  static constexpr IID kIID = guidOf("{DCCA014E-8936-48B3-8609-6801EFC257D1}");
  virtual HRESULT ProcessActive() = 0;
  virtual HRESULT BatchStart() = 0;
  virtual HRESULT BatchEnd() = 0;
  virtual HRESULT SampleStart(BSTR* filename, std::int16_t* sampleIndex) = 0;
  virtual HRESULT SampleEnd(BSTR* filename, std::int16_t* sampleIndex) = 0;
  // The table is a function-local static, built on the first call and shared afterwards.
  // SampleStart and SampleEnd mark both arguments InOut to match their pointer parameters, so a
  // changed signature needs its flag list changed with it.
  static const InterfaceInfo& describe() {
    static const InterfaceInfo info =
        InterfaceBuilder<ILumerisTestScript>("ILumerisTestScript", kIID, "ILumerisTestScript Interface")
            .method<&ILumerisTestScript::ProcessActive>("ProcessActive", {})
            .method<&ILumerisTestScript::BatchStart>("BatchStart", {})
            .method<&ILumerisTestScript::BatchEnd>("BatchEnd", {})
            .method<&ILumerisTestScript::SampleStart>("SampleStart", {InOut, InOut})
            .method<&ILumerisTestScript::SampleEnd>("SampleEnd", {InOut, InOut})
            .build();
    return info;
  }
};

constexpr CLSID kTestScriptClsid = guidOf("{BD7AA29A-513D-42F5-8671-1880E4BE5202}");

// The class factory and each TestScript are given this counter, and DllCanUnloadNow reads it to
// decide whether the module may go.
ModuleCounter g_module;

// Calls a member of the pane data by name, as scripts do.
Variant callByName(IDispatch* object, const char* name, std::vector<VARIANT> args = {}) {
  Variant result;
  EXCEPINFO excep;
  HRESULT hr = invokeByName(object, name, DISPATCH_METHOD, args, &result, &excep);
  // The description has to be copied out before clearExcepInfo runs, because that call releases
  // the strings held in excep.
  std::string description = utf8FromBstr(excep.bstrDescription);
  clearExcepInfo(&excep);
  // The error names the member that failed, followed by the callee's own description or, when that
  // is empty, the general message for the HRESULT.
  if (FAILED(hr)) throw ComError(hr, std::string(name) + ": " + (description.empty() ? messageForHResult(hr) : description));
  return result;
}

// Takes over the BSTR, which is freed when owned goes out of scope. Callers pass strings they
// received from a getter and must not use or free them afterwards.
std::string text(BSTR s) {
  Bstr owned = Bstr::adopt(s);
  return owned.utf8();
}

// Walks from the application to the active window, its active pane and that pane's data, adding a
// JSON key for each thing read. Keys that do not apply are left out rather than set to null, so a
// test can check for their presence.
nlohmann::json readWindow() {
  nlohmann::json seen;
  auto app = createInstance<host::HostApplication>(host::kHostApplicationProgId);
  ComPtr<host::HostGraphWindow> window;
  check(app->ActiveGraphWindow(window.put()), app);
  seen["window"] = static_cast<bool>(window);
  // Having no active window is a valid result, not an error: the JSON then holds only "window":
  // false.
  if (!window) return seen;

  ComPtr<host::HostPaneList> panes;
  check(window->Panes(panes.put()), window);
  std::int32_t active = 0;
  check(panes->ActivePaneIndex(&active), panes);
  ComPtr<host::HostPane> pane;
  check(panes->Item(active, pane.put()), panes);
  ComPtr<host::HostXYData> data;
  check(pane->Data(data.put()), pane);

  BSTR units = nullptr;
  check(data->GetXUnits(&units), data);
  seen["xUnits"] = text(units);
  // The x unit alone decides the pane's kind: "min" means a chromatogram, and any other unit
  // counts as a spectrum.
  const bool spectrum = seen["xUnits"] != "min";
  seen["pane"] = spectrum ? "spectrum" : "chromatogram";
  std::int32_t n = 0;
  check(data->GetNumberOfPoints(&n), data);
  seen["points"] = n;
  BSTR title = nullptr;
  check(data->GetTitle(&title), data);
  seen["title"] = text(title);
  // Data that does not offer the spectrum interface simply gets no "centroided" key.
  if (auto asSpectrum = ComPtr<host::HostXYData>(data).as<host::HostSpectrum>()) {
    VARIANT_BOOL centroided = VARIANT_FALSE;
    check(asSpectrum->IsCentroided(&centroided), asSpectrum);
    seen["centroided"] = centroided != VARIANT_FALSE;
  }

  Variant fileObject = callByName(data.get(), "GetTuviFileObject");
  ComPtr<host::HostDataFile> file;
  // The variant's type is tested before pdispVal is touched, since the member is only meaningful
  // for VT_DISPATCH.
  if (fileObject.vt != VT_DISPATCH || !fileObject.pdispVal ||
      FAILED(fileObject.pdispVal->QueryInterface(host::HostDataFile::kIID, file.putVoid())))
    throw ComError(E_NOINTERFACE, "GetTuviFileObject gave no data file");
  BSTR fileName = nullptr;
  check(file->GetFileName(&fileName), file);
  seen["file"] = text(fileName);
  const std::int32_t sample = callByName(data.get(), "GetSampleNumber").lVal;
  const std::int32_t experiment = callByName(data.get(), "GetExperimentNumber").lVal;
  const double startTime = callByName(data.get(), "GetStartTime").dblVal;
  seen["sample"] = sample;
  seen["period"] = callByName(data.get(), "GetPeriodNumber").lVal;
  seen["experiment"] = experiment;
  seen["startTime"] = startTime;
  if (spectrum) {
    // Only a spectrum belongs to one cycle, so a chromatogram gets no "cycle" key.
    std::int32_t cycle = -1;
    check(file->GetCycleAtTime(sample, experiment, startTime, &cycle), file);
    seen["cycle"] = cycle;
  }

  ComPtr<host::HostSelectionList> selections;
  check(window->Selections(selections.put()), window);
  std::int32_t count = 0;
  check(selections->Count(&count), selections);
  seen["selections"] = nlohmann::json::array();
  // Item counts from 1, so the loop runs up to and including count.
  for (std::int32_t i = 1; i <= count; ++i) {
    ComPtr<host::HostSelection> s;
    check(selections->Item(i, s.put()), selections);
    double start = 0, end = 0;
    check(s->Start(&start), s);
    check(s->End(&end), s);
    std::int32_t startCycle = -1, endCycle = -1;
    // Selection bounds are multiplied by 60 for the cycle lookup, while startTime above goes in
    // unchanged: a bound of 1.5 minutes is looked up as 90 seconds.
    check(file->GetCycleAtTime(sample, 0, start * 60, &startCycle), file);
    check(file->GetCycleAtTime(sample, 0, end * 60, &endCycle), file);
    seen["selections"].push_back({{"start", start}, {"end", end}, {"startCycle", startCycle}, {"endCycle", endCycle}});
  }

  // The file opened again by name is the one the window shows.
  auto opener = createInstance<host::HostFileOpener>(host::kHostFileOpenerProgId);
  ComPtr<host::HostDataFile> reopened;
  Bstr path(seen["file"].get<std::string>());
  check(opener->OpenDataFile(path.get(), sample, reopened.put()), opener);
  std::int32_t samples = 0;
  check(reopened->GetNumberOfSamples(&samples), reopened);
  seen["samples"] = samples;

  if (std::getenv("LUMERIS_TEST_SCRIPT_CENTROID")) {
    ComPtr<host::HostSpectrumCommands> commands;
    check(app->SpectrumCommands(commands.put()), app);
    // The result is kept instead of passed to check, so that a refused centroiding is recorded in
    // the JSON and the script still succeeds.
    HRESULT hr = commands->CentroidActiveSpectrum();
    nlohmann::json after;
    after["succeeded"] = SUCCEEDED(hr);
    // GetErrorInfo hands over the thread's error object and clears it, so it is fetched once,
    // straight after the failure and before another call can replace it.
    if (FAILED(hr)) after["error"] = ComError(hr, [] {
                                       ComPtr<IErrorInfo> info;
                                       GetErrorInfo(0, info.put());
                                       return info;
                                     }()).description();
    // Asks the same data object obtained before centroiding, so the count shows whether the change
    // is visible through a reference the script already held.
    check(data->GetNumberOfPoints(&n), data);
    after["points"] = n;
    if (auto asSpectrum = ComPtr<host::HostXYData>(data).as<host::HostSpectrum>()) {
      VARIANT_BOOL centroided = VARIANT_FALSE;
      check(asSpectrum->IsCentroided(&centroided), asSpectrum);
      after["centroided"] = centroided != VARIANT_FALSE;
    }
    seen["afterCentroid"] = after;
  }
  return seen;
}

class TestScript : public DispatchObject<TestScript, ILumerisTestScript, SupportsErrorInfo> {
 public:
  TestScript() : DispatchObject(&g_module) {}

  // Exceptions must not cross the COM boundary, so each failure becomes an HRESULT with its text
  // left as the thread's error for the host to pick up. The forced failure is tested first and
  // needs no output path.
  HRESULT ProcessActive() override {
    try {
      if (const char* failure = std::getenv("LUMERIS_TEST_SCRIPT_FAIL")) {
        setThreadError(failure, kProgId);
        return DISP_E_EXCEPTION;
      }
      const char* output = std::getenv("LUMERIS_TEST_SCRIPT_OUTPUT");
      if (!output) {
        setThreadError("LUMERIS_TEST_SCRIPT_OUTPUT is not set.", kProgId);
        return E_FAIL;
      }
      nlohmann::json seen = readWindow();
      if (std::getenv("LUMERIS_TEST_SCRIPT_EVENTS")) {
        quorvex::ui::currentToolkit().processPendingEvents();
        // Everything is fetched anew from the application, so a window changed by the events shows
        // up here. With the centroid variable set as well, this second reading centroids again.
        seen["afterEvents"] = readWindow();
      }
      // Opened only once the readings are done, so a reading that fails leaves an earlier output
      // file as it was.
      std::ofstream out(output, std::ios::binary | std::ios::trunc);
      out << seen.dump(2) << "\n";
      // A file that could not be opened is caught here too, as the stream is then already in a
      // failed state.
      if (!out) {
        setThreadError(std::string("Cannot write ") + output, kProgId);
        return E_FAIL;
      }
      return S_OK;
    } catch (const ComError& e) {
      // A ComError keeps its own HRESULT, so the host sees the code of the call that failed; other
      // exceptions are reported as E_FAIL.
      setThreadError(e.description(), kProgId);
      return e.hr();
    } catch (const std::exception& e) {
      setThreadError(e.what(), kProgId);
      return E_FAIL;
    }
  }
  HRESULT BatchStart() override { return S_OK; }
  HRESULT BatchEnd() override { return S_OK; }
  HRESULT SampleStart(BSTR*, std::int16_t*) override { return S_OK; }
  HRESULT SampleEnd(BSTR*, std::int16_t*) override { return S_OK; }
};

// Registering and unregistering both use this one description, so they act on the same class and
// ProgID.
ClassRegistration registration() { return {kTestScriptClsid, kProgId, "", "Lumeris test script", "Apartment", std::nullopt}; }

}  // namespace

// Clears the caller's pointer before anything can fail. QueryInterface takes the reference the
// caller receives, and the local one is dropped on return.
extern "C" HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (clsid != kTestScriptClsid) return CLASS_E_CLASSNOTAVAILABLE;
  auto factory = ClassFactory<TestScript>::create(&g_module);
  return factory->QueryInterface(iid, object);
}

extern "C" HRESULT DllCanUnloadNow() { return g_module.count() == 0 ? S_OK : S_FALSE; }

extern "C" HRESULT DllRegisterServer() {
  // The address of a function in this module serves to find the module's own path on disk, which
  // is what gets registered.
  return registerInprocClass(registration(),
                             quorvex::system::modulePathOf(reinterpret_cast<const void*>(&DllCanUnloadNow)));
}

extern "C" HRESULT DllUnregisterServer() { return unregisterInprocClass(registration()); }
