#pragma once
// What the dialog tests share: a test of its own registry, temporary folder and headless toolkit
// with small data files, the library's version object of a chosen version, and a recorder that
// takes the hand-over to the browser.
#include <filesystem>
#include <map>
#include <memory>

#include <gtest/gtest.h>

#include "lumeris/data/MemoryDataFile.h"
#include "lumeris/data/ScanTypes.h"
#include "lumeris/data/TuviFile.h"
#include "lumeris/host/TestFixtures.h"
#include "lumeris/host/Workstation.h"
#include "macro/core/CoreTestSupport.h"
#include "macro/core/MExportMSMSToQuorvex.h"
#include "macro/core/OptionsForm.h"
#include "macro/core/ProcessClass.h"
#include "macro/core/QuorvexWebSearch.h"
#include "macro/settings/ProcessingParametersObject.h"
#include "platform/automation/Bstr.h"
#include "platform/browser/WebBrowserInterface.h"

namespace macro::testing::dialogs {

namespace reg = quorvex::registry;
namespace st = lumeris::scan_type;
using lumeris::host::Selection;
using lumeris::host::Workstation;

// The hand-over to the browser as it stands in these tests: the browser is not registered, which
// the dialog shows like any other error, the cause on the second line (written as a step script
// writes a line break).
constexpr const char* kHandOverFailure =
    "Could not launch Internet Explorer. Is version 4.0 or greater properly installed?\\n"
    "The browser QuorvexPlatform.WebBrowser is not registered (Invalid class string).";

inline void store(const char* name, const std::string& value) {
  reg::setString(reg::Hive::CurrentUser, kUserSettingsKey, name, value);
}
inline std::optional<std::string> stored(const char* name) {
  return reg::queryString(reg::Hive::CurrentUser, kUserSettingsKey, name);
}

inline std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Takes the hand-over to the browser while it lives, recording each call.
struct HandOverRecorder {
  struct Call {
    std::string title, file;
    bool msms = false;
  };
  std::vector<Call> calls;
  HandOverRecorder() {
    QuorvexWebSearch::setHandOverForTesting(
        [this](const std::string& title, const std::string& file, bool msms) { calls.push_back({title, file, msms}); });
  }
  ~HandOverRecorder() { QuorvexWebSearch::setHandOverForTesting({}); }
};

// The library's version object with a version of the test's choice, offered in this process.
class FakeVersionObject : public InterfaceOnlyObject<FakeVersionObject, curvix::ICurvixVersionObject> {
 public:
  explicit FakeVersionObject(double version) : m_version(version) {}
  com::HRESULT GetLibraryVersion(double* version) override {
    *version = m_version;
    return com::S_OK;
  }

 private:
  double m_version;
};

using FakeVersionFactory = StandInFactory<FakeVersionObject, double>;

// The platform's scriptable browser as far as the defaults page needs it: it records whether it
// was made visible and where it was sent.
class FakeBrowser : public InterfaceOnlyObject<FakeBrowser, quorvex::browser::IWebBrowser> {
 public:
  struct Record {
    bool visible = false;
    std::vector<std::string> addresses;
  };
  explicit FakeBrowser(std::shared_ptr<Record> record) : m_record(std::move(record)) {}
  com::HRESULT Navigate(com::BSTR* url) override {
    m_record->addresses.push_back(com::utf8FromBstr(*url));
    return com::S_OK;
  }
  com::HRESULT put_Visible(com::VARIANT_BOOL visible) override {
    m_record->visible = visible != com::VARIANT_FALSE;
    return com::S_OK;
  }
  com::HRESULT get_Visible(com::VARIANT_BOOL*) override { return com::E_NOTIMPL; }
  com::HRESULT get_ReadyState(std::int32_t*) override { return com::E_NOTIMPL; }
  com::HRESULT SetFieldValue(std::int32_t*, com::BSTR*, com::BSTR*) override { return com::E_NOTIMPL; }
  com::HRESULT FocusField(std::int32_t*, com::BSTR*) override { return com::E_NOTIMPL; }
  com::HRESULT SendKeys(com::BSTR*, com::VARIANT_BOOL*) override { return com::E_NOTIMPL; }
  com::HRESULT SubmitForm(std::int32_t*) override { return com::E_NOTIMPL; }
  com::HRESULT get_HWND(com::BSTR*) override { return com::E_NOTIMPL; }
  com::HRESULT BringToFront(com::VARIANT_BOOL*) override { return com::E_NOTIMPL; }
  com::HRESULT get_LocationURL(com::BSTR*) override { return com::E_NOTIMPL; }
  com::HRESULT get_LocationName(com::BSTR*) override { return com::E_NOTIMPL; }
  com::HRESULT get_DocumentText(com::BSTR*) override { return com::E_NOTIMPL; }
  com::HRESULT get_Headless(com::VARIANT_BOOL*) override { return com::E_NOTIMPL; }
  com::HRESULT Quit() override { return com::S_OK; }

 private:
  std::shared_ptr<Record> m_record;
};

using FakeBrowserFactory = StandInFactory<FakeBrowser, std::shared_ptr<FakeBrowser::Record>>;

// Offers the fake browser under the platform browser's ProgID while it lives.
struct ScopedFakeBrowser {
  std::shared_ptr<FakeBrowser::Record> record = std::make_shared<FakeBrowser::Record>();
  ScopedFakeBrowser() {
    com::registerProcessClass(quorvex::browser::kWebBrowserClsid, quorvex::browser::kWebBrowserVersionIndependentProgId,
                              FakeBrowserFactory::create(record).get());
  }
  ~ScopedFakeBrowser() { com::revokeProcessClass(quorvex::browser::kWebBrowserClsid); }
};

class DialogTest : public macro::testing::SpectrumTest {
 protected:
  DialogTest() {
    // One block per group of the small fixtures: no centroiding, one peak is enough.
    store("MSMSCentroidEnable", "0");
    store("MSMSAveNeedXPeaks", "1");
    store("FileLocationOption", "1");
    store("FileLocationFile", query());
  }
  ~DialogTest() override { Workstation::instance().closeGraphWindow(); }

  std::string query() const { return (m_dir.path() / "query.qgf").string(); }
  std::string dir() const { return m_dir.path().string(); }
  std::string write(const lumeris::DataModel& model, const std::string& name) const {
    const auto path = m_data.path() / name;
    lumeris::writeTuviFile(model, path);
    return path.string();
  }
  // ProcessActive under the script; "" when the script fitted exactly.
  std::string run(const std::string& script) {
    return m_toolkit.runSteps(replaced(script, "$DIR", dir()), [] { macro::ProcessActive(); });
  }
  // The host tests' data-dependent and plain MS/MS files, written into this test's folder.
  std::string dde() const { return write(lumeris::host::testing::dataDependentModel(), "dde.tuvi"); }
  std::string plain() const { return write(lumeris::host::testing::plainMsMsModel(), "plain.tuvi"); }
  std::vector<std::string> messages() const {
    std::vector<std::string> texts;
    for (const auto& m : m_toolkit->messages()) texts.push_back(m.text);
    return texts;
  }
  // What the export engine writes for the file, sample and cycles, with the stored settings.
  std::string engineQuery(const std::string& file, std::int32_t sample, const std::vector<bool>& cycles = {}) {
    const std::string path = (m_dir.path() / "engine.qgf").string();
    MExportMSMSToQuorvex engine;
    auto& text = engine.GetQueryStringHelper().helper();
    text.SetFilename(path);
    text.AppendLine("SEARCH=MIS");
    text.AppendLine("REPTYPE=Peptide");
    auto params = ProcessingParametersObject::create();
    const ParametersView view{com::ComPtr<IProcessingParameters>(params.get())};
    if (cycles.empty()) {
      engine.DoExportRange(file, sample, view, nullptr, -1, -1, nullptr);
    } else {
      CycleSelection selection;
      selection.lowerBound = 0;
      selection.entries = cycles;
      engine.DoExportSpecificCycles(file, sample, view, nullptr, nullptr, selection);
    }
    text.CloseFile();
    return macro::testing::readFileBytes(path);
  }

  macro::testing::ScopedTempDir m_dir;
  macro::testing::ScopedTempDir m_data;  // the data files, apart from what the searches write
};

// A single-MS file: one sample, TOF MS scans only.
inline lumeris::DataModel singleMsModel(int points) {
  std::vector<lumeris::Point> scan;
  for (int i = 0; i < points; ++i) scan.push_back({95.0 + 10 * i, i % 2 ? 100.0 : 0.5});
  return lumeris::DataFileBuilder()
      .sample("MS only")
      .period().experiment(st::kTofMs)
      .cycle(60).scan(0, scan)
      .cycle(66).scan(0, scan)
      .model();
}

class MainFormTest : public DialogTest {
 protected:
  macro::testing::ScopedCurvix m_curvix;
};

}  // namespace macro::testing::dialogs
