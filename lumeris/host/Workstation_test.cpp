/*
 * Checks what a script sees of the workstation after the front end shows a spectrum or a
 * chromatogram. Tests put a view up through the shared Workstation instance, then walk from a
 * newly created application object to the window, its active pane and that pane's data, and
 * compare what they read with the shared fixture data. The same facts are often read twice, by
 * name through IDispatch and through the typed interfaces, since both routes must agree. The
 * classes have to be registered before the first object is created, and the window outlives a test
 * unless it is closed. Later tests cover centroiding, class creation and a real data file.
 */
#include "lumeris/host/Workstation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "lumeris/data/SharedTestData.h"
#include "lumeris/host/FileXYObjects.h"
#include "lumeris/host/HostClasses.h"
#include "lumeris/host/MemoryXYData.h"
#include "lumeris/host/TestFixtures.h"
#include "mathlib/processing/PeakCentroider.h"
#include "platform/automation/Activation.h"

namespace lumeris::host {
namespace {

using com::Bstr;
using com::ComPtr;
using com::HRESULT;
using com::S_OK;
using ::testing::HasSubstr;
using namespace testing;

// Takes over the BSTR that a getter returned, so a test can reuse one `text` variable for getter
// after getter without freeing it. Don't pass the same string twice.
std::string stringOf(com::BSTR s) { return Bstr::adopt(s).utf8(); }

// What a script reaches: application, window, active pane, its data.
struct Reached {
  ComPtr<HostApplication> app;
  ComPtr<HostGraphWindow> window;
  ComPtr<HostXYData> data;
};

// Creates a new application object on each call, yet sees whatever the shared Workstation shows at
// that moment, so call it again after the view changes. It uses EXPECT because gtest's ASSERT
// macros only work in functions returning void; callers check the pointers themselves before using
// them.
Reached reachActivePane() {
  Reached r;
  r.app = com::createInstance<HostApplication>(::host::kHostApplicationProgId);
  EXPECT_EQ(r.app->ActiveGraphWindow(r.window.put()), S_OK);
  // Having no window is not an error: the call above gives S_OK with a null pointer. The pointer
  // is therefore what gets tested, and `data` stays null as well.
  if (!r.window) return r;
  ComPtr<HostPaneList> panes;
  EXPECT_EQ(r.window->Panes(panes.put()), S_OK);
  std::int32_t active = 0;
  // The active index counts from 1, like Item, so it is passed on unchanged.
  EXPECT_EQ(panes->ActivePaneIndex(&active), S_OK);
  ComPtr<HostPane> pane;
  EXPECT_EQ(panes->Item(active, pane.put()), S_OK);
  EXPECT_EQ(pane->Data(r.data.put()), S_OK);
  return r;
}

// Calls a method late bound, as a script does, and puts the name and the error description into
// the failure message. A failed call is recorded but the function still returns, so callers that
// need an object check `vt` before they use `pdispVal`.
com::Variant byName(com::IDispatch* object, const char* name, std::vector<com::VARIANT> args = {}) {
  com::Variant result;
  com::EXCEPINFO excep;
  EXPECT_EQ(com::invokeByName(object, name, com::DISPATCH_METHOD, args, &result, &excep), S_OK)
      << name << ": " << com::utf8FromBstr(excep.bstrDescription);
  // The strings in an EXCEPINFO belong to the caller, so they are released here, after the message
  // above has used them.
  com::clearExcepInfo(&excep);
  return result;
}

// The Workstation is one instance for the whole process, so a window left open would leak into the
// next test. Closing it on both sides gives each test an empty start, also after a test that
// stopped early at an ASSERT.
class WorkstationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerHostClasses();
    Workstation::instance().closeGraphWindow();
  }
  void TearDown() override { Workstation::instance().closeGraphWindow(); }
};

TEST_F(WorkstationTest, WithoutAWindowTheApplicationAnswersNothing) {
  Reached r = reachActivePane();
  EXPECT_FALSE(r.window);
  // Through IDispatch "nothing" is an empty dispatch pointer.
  com::Variant window = byName(r.app.get(), "ActiveGraphWindow");
  EXPECT_EQ(window.vt, com::VT_DISPATCH);
  EXPECT_EQ(window.pdispVal, nullptr);
  // The commands object can be had without a window; only the command itself fails, and it leaves
  // its reason in the thread's error description.
  ComPtr<HostSpectrumCommands> commands;
  ASSERT_EQ(r.app->SpectrumCommands(commands.put()), S_OK);
  EXPECT_EQ(commands->CentroidActiveSpectrum(), com::E_FAIL);
  EXPECT_EQ(threadErrorDescription(), "There is no active graph window to centroid.");
}

TEST_F(WorkstationTest, ASpectrumPaneShowsTheNearestScanOfItsExperiment) {
  // `minutes` is the time asked for, while `startTime` and `cycle` belong to the scan that should
  // be shown, which can lie elsewhere.
  struct Case {
    const char* name;
    int experiment;
    double minutes;
    double startTime;  // seconds, of the scan shown
    int cycle;
    std::vector<Point> points;
    std::string title;
    bool centroided;
  };
  // The cycles start at 600, 603, 606 and 609 s. Asking for 10.09 min means 605.4 s, which is
  // nearest to 606, but that cycle has no scan of experiment 1, so the scan at 603 s is shown.
  // Asking for 99 min falls back to the last scan, at 609 s or 10.150 min. The two rows for
  // experiment 2 expect different precursors in the title, 512.8 and 600.3, so the title must
  // follow the scan and not just the experiment.
  const Case cases[] = {
      {"survey at its own time", 0, 10.05, 603, 1, surveyProfile(0.5), "+TOF MS: 10.050 min", false},
      {"product in the nearest cycle with a scan", 1, 10.09, 603, 1, {{150.1, 6}, {260.3, 2}},
       "+TOF Product (445.24): 10.050 min", true},
      // Cycle 1 (603 s) is nearest but has no scan of experiment 2; of
      // cycles 0 and 3 (600 and 609 s) cycle 0 is nearer.
      {"skips cycles without a scan", 2, 10.05, 600, 0, {{175.0, 4}}, "+TOF Product (512.8): 10.000 min", true},
      {"after the run", 2, 99, 609, 3, {{180.0, 9}}, "+TOF Product (600.3): 10.150 min", true},
  };
  for (const Case& c : cases) {
    // Names the row in any failure message. An ASSERT that fails below leaves the whole test, so
    // the remaining rows don't run.
    SCOPED_TRACE(c.name);
    Workstation::instance().showSpectrum(dataDependentFile(), 1, 0, c.experiment, c.minutes);
    Reached r = reachActivePane();
    ASSERT_TRUE(r.data);
    com::BSTR text = nullptr;
    ASSERT_EQ(r.data->GetXUnits(&text), S_OK);
    // Minutes on the X axis mark a chromatogram; a spectrum may have any other unit here.
    EXPECT_NE(stringOf(text), "min");
    ASSERT_EQ(r.data->GetTitle(&text), S_OK);
    EXPECT_EQ(stringOf(text), c.title);
    std::int32_t n = 0;
    ASSERT_EQ(r.data->GetNumberOfPoints(&n), S_OK);
    ASSERT_EQ(n, static_cast<std::int32_t>(c.points.size()));
    // Point indexes count from 1 and the expected vector from 0, hence the i - 1.
    for (std::int32_t i = 1; i <= n; ++i) {
      double x = 0, y = 0;
      ASSERT_EQ(r.data->GetPoint(i, &x, &y), S_OK);
      EXPECT_NEAR(x, c.points[static_cast<std::size_t>(i - 1)].mz, 1e-12);
      EXPECT_NEAR(y, c.points[static_cast<std::size_t>(i - 1)].intensity, 1e-12);
    }
    auto spectrum = r.data.as<::host::HostSpectrum>();
    ASSERT_TRUE(spectrum);
    com::VARIANT_BOOL centroided = com::VARIANT_FALSE;
    ASSERT_EQ(spectrum->IsCentroided(&centroided), S_OK);
    EXPECT_EQ(centroided != com::VARIANT_FALSE, c.centroided);

    // By name, as the macro reads the pane, and the cycle it then asks for.
    EXPECT_EQ(byName(r.data.get(), "GetSampleNumber").lVal, 1);
    EXPECT_EQ(byName(r.data.get(), "GetPeriodNumber").lVal, 0);
    EXPECT_EQ(byName(r.data.get(), "GetExperimentNumber").lVal, c.experiment);
    const com::Variant start = byName(r.data.get(), "GetStartTime");
    EXPECT_EQ(start.vt, com::VT_R8);
    // The pane answers in seconds although showSpectrum took minutes. The comparison is exact, so
    // the start time must come back without rounding error.
    EXPECT_EQ(start.dblVal, c.startTime);
    com::Variant fileObject = byName(r.data.get(), "GetTuviFileObject");
    ASSERT_EQ(fileObject.vt, com::VT_DISPATCH);
    ComPtr<HostDataFile> file;
    // Asks the dispatch pointer for the typed interface. The new pointer holds its own reference,
    // apart from the one the variant holds.
    ASSERT_EQ(fileObject.pdispVal->QueryInterface(HostDataFile::kIID, file.putVoid()), S_OK);
    ASSERT_EQ(file->GetFileName(&text), S_OK);
    EXPECT_EQ(stringOf(text), dataDependentFile().string());
    std::int32_t cycle = -1;
    // The round trip a macro makes: the start time just read, still in seconds, must lead back to
    // the cycle of the scan shown. In the second row that is 603 s and cycle 1, not the cycle
    // nearest to the 10.09 min asked for.
    ASSERT_EQ(file->GetCycleAtTime(1, c.experiment, start.dblVal, &cycle), S_OK);
    EXPECT_EQ(cycle, c.cycle);

    // And through the vtable.
    auto pane = r.data.as<HostPaneData>();
    // Typed calls bypass the lookup by name, so this catches the two routes giving different
    // answers.
    ASSERT_TRUE(pane);
    std::int32_t experiment = -1;
    ASSERT_EQ(pane->GetExperimentNumber(&experiment), S_OK);
    EXPECT_EQ(experiment, c.experiment);
    double seconds = 0;
    ASSERT_EQ(pane->GetStartTime(&seconds), S_OK);
    EXPECT_EQ(seconds, c.startTime);

    // showSpectrum takes no selections, so the list exists but is empty.
    ComPtr<HostSelectionList> selections;
    ASSERT_EQ(r.window->Selections(selections.put()), S_OK);
    ASSERT_EQ(selections->Count(&n), S_OK);
    EXPECT_EQ(n, 0);
  }
}

TEST_F(WorkstationTest, TheTicPaneSumsEveryExperimentAndKeepsTheSelections) {
  // The second selection has no width and the third runs backwards; both must survive as
  // selections.
  Workstation::instance().showTotalIonChromatogram(dataDependentFile(), 1,
                                                   {{10.0, 10.05}, {10.1, 10.1}, {10.15, 10.12}});
  Reached r = reachActivePane();
  ASSERT_TRUE(r.data);
  com::BSTR text = nullptr;
  ASSERT_EQ(r.data->GetXUnits(&text), S_OK);
  EXPECT_EQ(stringOf(text), "min");
  // The survey profile halves in scale from cycle to cycle, which gives each point a different
  // expected height.
  const double survey[] = {sumOf(surveyProfile(1)), sumOf(surveyProfile(0.5)), sumOf(surveyProfile(0.25)),
                           sumOf(surveyProfile(0.125))};
  // Product intensities per cycle. Cycle 0 has two product scans, 30 and 4; cycle 2 has none, yet
  // it still gives a point, made of its survey scan alone.
  const double products[] = {30 + 4, 8, 0, 9};
  std::int32_t n = 0;
  ASSERT_EQ(r.data->GetNumberOfPoints(&n), S_OK);
  ASSERT_EQ(n, 4);
  for (std::int32_t i = 1; i <= 4; ++i) {
    double x = 0, y = 0;
    ASSERT_EQ(r.data->GetPoint(i, &x, &y), S_OK);
    // Cycles are 3 s apart and the axis is in minutes: point 3 is (600 + 6) / 60 = 10.1.
    EXPECT_NEAR(x, (600 + 3.0 * (i - 1)) / 60, 1e-12);
    EXPECT_NEAR(y, survey[i - 1] + products[i - 1], 1e-9);
  }
  EXPECT_EQ(byName(r.data.get(), "GetSampleNumber").lVal, 1);
  EXPECT_EQ(byName(r.data.get(), "GetPeriodNumber").lVal, 0);
  // A chromatogram covers all experiments, but the pane still answers these calls: experiment 0,
  // and the start of the first cycle in seconds.
  EXPECT_EQ(byName(r.data.get(), "GetExperimentNumber").lVal, 0);
  EXPECT_EQ(byName(r.data.get(), "GetStartTime").dblVal, 600);

  ComPtr<HostSelectionList> selections;
  ASSERT_EQ(r.window->Selections(selections.put()), S_OK);
  ASSERT_EQ(selections->Count(&n), S_OK);
  ASSERT_EQ(n, 3);
  // A selection made from right to left reads start before end.
  const Selection expected[] = {{10.0, 10.05}, {10.1, 10.1}, {10.12, 10.15}};
  for (std::int32_t i = 1; i <= 3; ++i) {
    ComPtr<HostSelection> s;
    ASSERT_EQ(selections->Item(i, s.put()), S_OK);
    double start = 0, end = 0;
    ASSERT_EQ(s->Start(&start), S_OK);
    ASSERT_EQ(s->End(&end), S_OK);
    // Exact comparison, because the limits are only stored and put in order, not calculated.
    EXPECT_EQ(start, expected[i - 1].startMinutes);
    EXPECT_EQ(end, expected[i - 1].endMinutes);
  }
  // The indexes just outside 1 to 3. A bad one must give the error code, a message with the number
  // asked for, and a null item.
  for (std::int32_t bad : {0, 4}) {
    ComPtr<HostSelection> s;
    EXPECT_EQ(selections->Item(bad, s.put()), com::DISP_E_BADINDEX);
    EXPECT_EQ(threadErrorDescription(), "Selection " + std::to_string(bad) +
                                            " does not exist (the window has 3 selections, numbered from 1).");
    EXPECT_FALSE(s);
  }
  ComPtr<HostPaneList> panes;
  ASSERT_EQ(r.window->Panes(panes.put()), S_OK);
  ComPtr<HostPane> pane;
  EXPECT_EQ(panes->Item(2, pane.put()), com::DISP_E_BADINDEX);
  EXPECT_EQ(threadErrorDescription(), "Pane 2 does not exist (the window has 1 pane, numbered from 1).");

  // By name too: the list and its items.
  EXPECT_EQ(byName(selections.get(), "Count").lVal, 3);
  // `item` has to stay alive while its `pdispVal` is used below, because that pointer is borrowed
  // from the variant.
  com::Variant item = byName(selections.get(), "Item", {com::Variant::i4(3)});
  ASSERT_EQ(item.vt, com::VT_DISPATCH);
  EXPECT_EQ(byName(item.pdispVal, "Start").dblVal, 10.12);
}

TEST_F(WorkstationTest, ASpectrumPaneBesideTheChromatogramBecomesActiveAndScriptsSeeWhatIsActive) {
  Workstation& ws = Workstation::instance();
  ws.showTotalIonChromatogram(dataDependentFile(), 1, {{10.0, 10.05}});
  // The return value is the 1-based index of the pane that shows the spectrum: the chromatogram
  // keeps place 1 and the new pane gets 2.
  EXPECT_EQ(ws.showSpectrumPane(dataDependentFile(), 1, 0, 1, 10.09), 2);
  // Kept to check later that the window is still the same object, not merely an equal one.
  const ComPtr<GraphWindowObject> window = ws.activeGraphWindow();
  Reached r = reachActivePane();
  ComPtr<HostPaneList> panes;
  ASSERT_EQ(r.window->Panes(panes.put()), S_OK);
  std::int32_t active = 0;
  ASSERT_EQ(panes->ActivePaneIndex(&active), S_OK);
  EXPECT_EQ(active, 2);
  com::BSTR text = nullptr;
  ASSERT_EQ(r.data->GetTitle(&text), S_OK);
  EXPECT_EQ(stringOf(text), "+TOF Product (445.24): 10.050 min");
  ComPtr<HostPane> first;
  ASSERT_EQ(panes->Item(1, first.put()), S_OK);
  ComPtr<HostXYData> firstData;
  ASSERT_EQ(first->Data(firstData.put()), S_OK);
  ASSERT_EQ(firstData->GetXUnits(&text), S_OK);
  EXPECT_EQ(stringOf(text), "min");
  ComPtr<HostPane> none;
  EXPECT_EQ(panes->Item(3, none.put()), com::DISP_E_BADINDEX);
  EXPECT_EQ(threadErrorDescription(), "Pane 3 does not exist (the window has 2 panes, numbered from 1).");

  // Another scan takes the spectrum pane's place; the window and its selections stay.
  EXPECT_EQ(ws.showSpectrumPane(dataDependentFile(), 1, 0, 0, 10.0), 2);
  EXPECT_EQ(ws.activeGraphWindow(), window);
  EXPECT_EQ(window->paneCount(), 2);
  EXPECT_EQ(window->selections(), (std::vector<Selection>{{10.0, 10.05}}));
  EXPECT_EQ(window->paneData(2)->experiment(), 0);
  // A failed one changes nothing.
  EXPECT_THROW(ws.showSpectrumPane(dataDependentFile(), 1, 0, 7, 10.0), DataFileError);
  EXPECT_EQ(window->paneData(2)->experiment(), 0);

  // The front end's changes: the clicked pane, selections made by mouse (normalised).
  window->setActivePane(1);
  r = reachActivePane();
  ASSERT_EQ(r.data->GetXUnits(&text), S_OK);
  EXPECT_EQ(stringOf(text), "min");
  // The C++ side reports a bad pane with an exception, where the script interface gives
  // DISP_E_BADINDEX.
  EXPECT_THROW(window->setActivePane(3), std::out_of_range);
  // {2, 1} is turned round to {1, 2}, and {3, 3} is kept although it has no width.
  window->setSelections({{2, 1}, {3, 3}});
  EXPECT_EQ(window->selections(), (std::vector<Selection>{{1, 2}, {3, 3}}));
  // A NaN limit can't be ordered, so the call is refused as a whole and the two selections set
  // before remain.
  EXPECT_THROW(window->setSelections({{std::nan(""), 1}}), std::invalid_argument);
  EXPECT_EQ(window->selections().size(), 2u);
  ComPtr<HostSelectionList> selections;
  ASSERT_EQ(r.window->Selections(selections.put()), S_OK);
  std::int32_t n = 0;
  ASSERT_EQ(selections->Count(&n), S_OK);
  EXPECT_EQ(n, 2);
  // Without a window the pane is the window's only one.
  ws.closeGraphWindow();
  EXPECT_EQ(ws.showSpectrumPane(dataDependentFile(), 1, 0, 0, 10.0), 1);
  EXPECT_EQ(ws.activeGraphWindow()->paneCount(), 1);
}

TEST_F(WorkstationTest, AFailedShowKeepsTheWindowThatWasThere) {
  Workstation::instance().showTotalIonChromatogram(plainMsMsFile(), 1, {{1.0, 1.1}});
  // Holding this reference also keeps the old window alive, so a new window can't turn up at the
  // same address and pass the comparison below by accident.
  const ComPtr<GraphWindowObject> before = Workstation::instance().activeGraphWindow();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::function<void()> show;
    std::string inMessage;
  };
  // Two experiments but a scan of only the first, so experiment 1 exists and has nothing to show.
  // That is a different error from an experiment that isn't there.
  DataModel noScans = DataFileBuilder().sample("s").period().experiment(8).experiment(9).cycle(1).scan(0).model();
  const std::filesystem::path noScansFile = writeFixture(noScans, "no-scans.tuvi");
  // The lambdas that capture by reference use `nan` and `noScansFile`, so both must be declared
  // before this table and outlive it.
  const Case cases[] = {
      {"missing file", [] { Workstation::instance().showSpectrum(fixtureFolder() / "nope.tuvi", 1, 0, 0, 1); },
       "nope.tuvi: cannot open"},
      {"bad sample", [] { Workstation::instance().showSpectrum(plainMsMsFile(), 3, 0, 0, 1); }, "sample 3"},
      {"bad experiment", [] { Workstation::instance().showSpectrum(plainMsMsFile(), 1, 1, 1, 1); }, "experiment 1"},
      {"time not a number", [&] { Workstation::instance().showSpectrum(plainMsMsFile(), 1, 0, 0, nan); },
       "finite number of minutes"},
      {"experiment without scans", [&] { Workstation::instance().showSpectrum(noScansFile, 1, 0, 1, 0); },
       "experiment 1 of sample 1, period 0 has no scans to show"},
      {"chromatogram of a bad sample", [] { Workstation::instance().showTotalIonChromatogram(plainMsMsFile(), 0); },
       "sample 0"},
      {"selection not a number",
       [&] { Workstation::instance().showTotalIonChromatogram(plainMsMsFile(), 1, {{nan, 1}}); },
       "finite numbers of minutes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.show();
      // Reached only if the call did not throw.
      ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
      // The cases may throw different exception types, so the base class is caught and only the
      // telling part of the message is compared.
      EXPECT_THAT(e.what(), HasSubstr(c.inMessage));
    }
    // Checked after each case, so a failure points to the call that replaced or closed the window.
    EXPECT_EQ(Workstation::instance().activeGraphWindow(), before);
  }
  Workstation::instance().closeGraphWindow();
  EXPECT_FALSE(reachActivePane().window);
}

TEST_F(WorkstationTest, CentroidActiveSpectrumCentroidsTheProfileInPlace) {
  // At 10.0 min the survey scan is the one with scale 1.0, the profile used for the expected
  // centroids below.
  Workstation::instance().showSpectrum(dataDependentFile(), 1, 0, 0, 10.0);
  Reached r = reachActivePane();
  ASSERT_TRUE(r.data);
  auto spectrum = r.data.as<::host::HostSpectrum>();
  // Starts with the opposite of the expected answer, so a getter that writes nothing fails the
  // test.
  com::VARIANT_BOOL centroided = com::VARIANT_TRUE;
  ASSERT_EQ(spectrum->IsCentroided(&centroided), S_OK);
  ASSERT_EQ(centroided, com::VARIANT_FALSE);

  ComPtr<HostSpectrumCommands> commands;
  ASSERT_EQ(r.app->SpectrumCommands(commands.put()), S_OK);
  ASSERT_EQ(commands->CentroidActiveSpectrum(), S_OK);
  // `spectrum` was fetched before the command ran; that it now answers true shows the command
  // changed this object and did not put a new one in the pane.
  ASSERT_EQ(spectrum->IsCentroided(&centroided), S_OK);
  EXPECT_EQ(centroided, com::VARIANT_TRUE);

  // The same object the script holds now has the centroids the project's
  // centroider gives for that profile: the peak and its isotope.
  curvix::XYPointList profile;
  for (const Point& p : surveyProfile(1.0)) profile.push_back({p.mz, p.intensity});
  // Uses the same constants as the workstation, so changing them moves both sides together and the
  // test still holds as long as two centroids come out.
  const auto expected =
      curvix::PeakCentroider({kCentroidHeightFraction, kCentroidMergeDistance}).run(profile, false).centroids;
  ASSERT_EQ(expected.size(), 2u);
  std::int32_t n = 0;
  ASSERT_EQ(r.data->GetNumberOfPoints(&n), S_OK);
  ASSERT_EQ(n, 2);
  for (std::int32_t i = 1; i <= 2; ++i) {
    double x = 0, y = 0;
    ASSERT_EQ(r.data->GetPoint(i, &x, &y), S_OK);
    // Exact equality is intended: the same centroider on the same points must give identical
    // doubles.
    EXPECT_EQ(x, expected[static_cast<std::size_t>(i - 1)].x);
    EXPECT_EQ(y, expected[static_cast<std::size_t>(i - 1)].y);
  }
  double x = 0, y = 0;
  ASSERT_EQ(r.data->GetPoint(1, &x, &y), S_OK);
  // Fixed positions as a second check, in case the comparison above agrees on a wrong result: the
  // peak at 445.23 and its isotope 0.5 higher.
  EXPECT_NEAR(x, 445.23, 1e-6);
  ASSERT_EQ(r.data->GetPoint(2, &x, &y), S_OK);
  EXPECT_NEAR(x, 445.73, 1e-6);

  // Centroided data is left alone: a second call changes nothing.
  ASSERT_EQ(commands->CentroidActiveSpectrum(), S_OK);
  ASSERT_EQ(r.data->GetNumberOfPoints(&n), S_OK);
  EXPECT_EQ(n, 2);
}

TEST_F(WorkstationTest, CentroidActiveSpectrumLeavesCentroidedScansAndRefusesChromatograms) {
  Workstation::instance().showSpectrum(dataDependentFile(), 1, 0, 1, 10.0);
  Reached r = reachActivePane();
  ComPtr<HostSpectrumCommands> commands;
  ASSERT_EQ(r.app->SpectrumCommands(commands.put()), S_OK);
  // A scan that is already centroided counts as success, so a macro can call this without checking
  // first.
  ASSERT_EQ(commands->CentroidActiveSpectrum(), S_OK);
  std::int32_t n = 0;
  ASSERT_EQ(r.data->GetNumberOfPoints(&n), S_OK);
  EXPECT_EQ(n, 2);  // the product scan's own two centroids

  Workstation::instance().showTotalIonChromatogram(dataDependentFile(), 1);
  Reached tic = reachActivePane();
  // `commands` was obtained while the spectrum was showing. The active pane is looked up when the
  // command runs, not when the object is handed out, so it now meets the chromatogram.
  EXPECT_EQ(commands->CentroidActiveSpectrum(), com::E_FAIL);
  EXPECT_EQ(threadErrorDescription(),
            "The active pane shows a chromatogram, not a spectrum; it cannot be centroided.");
  ASSERT_EQ(tic.data->GetNumberOfPoints(&n), S_OK);
  // The refusal left the chromatogram's four points as they were.
  EXPECT_EQ(n, 4);
}

// Calls centroidProfile directly, without a window or the fixture, because it needs nothing but a
// list of points.
TEST(CentroidProfile, PutsThePointsInOrderAndCopesWithDegenerateInput) {
  std::vector<::host::XYEntry> sorted;
  for (const Point& p : surveyProfile(1.0)) sorted.push_back({p.mz, p.intensity, 0});
  std::vector<::host::XYEntry> shuffled(sorted.rbegin(), sorted.rend());
  // Reversing alone would leave a descending list; the swap breaks that order too, so merely
  // turning the list round would not be enough.
  std::swap(shuffled[3], shuffled[20]);
  const auto fromSorted = centroidProfile(sorted);
  ASSERT_EQ(fromSorted.size(), 2u);
  const auto fromShuffled = centroidProfile(shuffled);
  ASSERT_EQ(fromShuffled.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(fromShuffled[i].x, fromSorted[i].x);
    EXPECT_EQ(fromShuffled[i].y, fromSorted[i].y);
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<::host::XYEntry> profile;
    std::size_t centroids;
  };
  // The insertion at position 5 moves later points up by one, so index 27 below is the point that
  // was at 26. Of the two peaks only the main one still gives a centroid, hence the 1 in the
  // table.
  std::vector<::host::XYEntry> withNan = sorted;
  withNan.insert(withNan.begin() + 5, {nan, 7, 0});  // sorts to the end
  withNan[27].y = nan;  // next to the apex of the isotope peak, which then gives no centroid
  const Case cases[] = {
      {"empty", {}, 0},
      {"one point", {{100, 5, 0}}, 0},
      {"a spike between zeros", {{1, 0, 0}, {2, 10, 0}, {3, 0, 0}}, 0},
      {"a NaN m/z and a NaN intensity", withNan, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto centroids = centroidProfile(c.profile);
    EXPECT_EQ(centroids.size(), c.centroids);
    // A NaN in the input may cost a centroid, but must not reach the result.
    for (const auto& p : centroids) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
  }
}

TEST(HostClasses, EveryCreatableClassComesByProgIdAndClassIdentifier) {
  registerHostClasses();
  struct Case {
    const char* progId;
    com::CLSID clsid;
    com::IID iid;
  };
  // The file opener is listed twice because it must answer for two interfaces, the second in
  // addition to its base.
  const Case cases[] = {
      {::host::kHostApplicationProgId, ::host::kHostApplicationClsid, HostApplication::kIID},
      {::host::kHostFileOpenerProgId, ::host::kHostFileOpenerClsid, HostDataFile::Base::kIID},
      {::host::kHostFileOpenerProgId, ::host::kHostFileOpenerClsid, ::host::HostFileOpener::kIID},
      {::host::kHostXYDataProgId, ::host::kHostXYDataClsid, HostXYData::kIID},
      {::host::kHostSpectrumProgId, ::host::kHostSpectrumClsid, ::host::HostSpectrum::kIID},
      {::host::kHostFileSpectrumProgId, ::host::kHostFileSpectrumClsid, ::host::HostFileSpectrum::kIID},
      {::host::kHostFileChromatogramProgId, ::host::kHostFileChromatogramClsid, ::host::HostFileChromatogram::kIID},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.progId);
    com::CLSID clsid;
    // Two separate steps: the name must lead to the expected class identifier, and that identifier
    // must then create an object with the requested interface.
    ASSERT_EQ(com::CLSIDFromProgID(c.progId, &clsid), S_OK);
    EXPECT_EQ(clsid, c.clsid);
    ComPtr<com::IUnknown> object;
    ASSERT_EQ(com::CoCreateInstance(c.clsid, nullptr, com::CLSCTX_INPROC_SERVER, c.iid, object.putVoid()), S_OK);
    EXPECT_TRUE(object);
  }
  // Registering again changes nothing.
  registerHostClasses();
  auto chromatogram = com::createInstance<::host::HostFileChromatogram>(::host::kHostFileChromatogramProgId);
  com::BSTR units = nullptr;
  ASSERT_EQ(chromatogram->GetXUnits(&units), S_OK);
  // A chromatogram has its unit from creation, before any file is loaded into it.
  EXPECT_EQ(stringOf(units), "min");
}

TEST_F(WorkstationTest, RealFilePanes) {
  QUORVEX_NEED_DATA_FILE("mzdata__small.mzML");
  const std::filesystem::path small = quorvex::testdata::dataFile("mzdata__small.mzML");
  // The total ion chromatogram has one point per cycle and no empty cycle
  // (every cycle has its survey scan).
  Workstation::instance().showTotalIonChromatogram(small, 1, {{0.3, 0.35}});
  Reached tic = reachActivePane();
  ASSERT_TRUE(tic.data);
  std::int32_t n = 0;
  ASSERT_EQ(tic.data->GetNumberOfPoints(&n), S_OK);
  EXPECT_EQ(n, 14);
  for (std::int32_t i = 1; i <= n; ++i) {
    double y = 0;
    ASSERT_EQ(tic.data->GetY(i, &y), S_OK);
    EXPECT_GT(y, 0);
  }

  // The survey scan nearest to a time is a profile scan; centroiding gives
  // fewer points, in ascending m/z.
  double minutes = 0;
  // Takes a time from the chromatogram itself, so a scan exists at exactly this time and the
  // pane's start time can be compared without a tolerance, after converting minutes to seconds.
  ASSERT_EQ(tic.data->GetX(5, &minutes), S_OK);
  Workstation::instance().showSpectrum(small, 1, 0, 0, minutes);
  Reached scan = reachActivePane();
  EXPECT_EQ(byName(scan.data.get(), "GetStartTime").dblVal, minutes * 60);
  std::int32_t before = 0;
  ASSERT_EQ(scan.data->GetNumberOfPoints(&before), S_OK);
  ComPtr<HostSpectrumCommands> commands;
  ASSERT_EQ(scan.app->SpectrumCommands(commands.put()), S_OK);
  ASSERT_EQ(commands->CentroidActiveSpectrum(), S_OK);
  std::int32_t after = 0;
  ASSERT_EQ(scan.data->GetNumberOfPoints(&after), S_OK);
  EXPECT_GT(after, 10);
  // Loose bounds on purpose: more than 10 points but less than half of the profile shows that
  // centroiding took place without fixing an exact count.
  EXPECT_LT(after, before / 2);
  double previous = 0;
  for (std::int32_t i = 1; i <= after; ++i) {
    double x = 0, y = 0;
    ASSERT_EQ(scan.data->GetPoint(i, &x, &y), S_OK);
    // Strictly ascending, so two centroids at the same m/z fail too. Because `previous` starts at
    // 0, the first m/z must also be positive.
    EXPECT_GT(x, previous);
    EXPECT_GT(y, 0);
    previous = x;
  }
}

}  // namespace
}  // namespace lumeris::host
