// The macro's dialogs driven as a person drives them: through step scripts on the headless
// toolkit, reading the outcome where a person sees it (the message shown, the query file, the
// values in the registry).
#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "macro/core/DialogTestSupport.h"
#include "macro/core/MainForm.h"
#include "macro/core/QuorvexWebSearch.h"

namespace macro {
namespace {

using namespace macro::testing::dialogs;
namespace reg = quorvex::registry;
namespace st = lumeris::scan_type;
using lumeris::host::Selection;
using lumeris::host::Workstation;

TEST_F(DialogTest, LibraryMustBeInstalledAndAtLeastVersion111) {
  Workstation::instance().showSpectrum(dde(), 1, 0, 0, 10.0);
  struct Case {
    const char* name;
    std::optional<double> version;  // nullopt: no library
    const char* script;
  } cases[] = {
      {"missing", std::nullopt, "expect msgbox The Curvix library is not installed. Please install it."},
      {"1.10", 1.10, "expect msgbox The version of the Curvix library is too old. Please install the latest version."},
      {"1.11", 1.11, "expect caption MainForm Quorvex Search - version 1.6b19; click CancelButton"},
  };
  // The case without a library comes first, and each later case registers its own version, so a
  // run meets either no library or exactly the version in its case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The registration has to come before run, because the check under test looks for the library
    // when the macro starts. An empty version skips it, which is how the missing library is
    // staged.
    if (c.version)
      com::registerProcessClass(curvix::kCurvixVersionObjectClsid, "Curvix.CurvixVersionObject.1",
                                FakeVersionFactory::create(*c.version).get());
    EXPECT_EQ(run(c.script), "");
    // Revoked inside the loop so that 1.10 is gone before 1.11 is registered and nothing stays
    // registered after the test.
    if (c.version) com::revokeProcessClass(curvix::kCurvixVersionObjectClsid);
  }
}

// The radio buttons stand for scopes: 0 the current spectrum, 1 the current sample, 2 the selected
// region, 3 all samples. Each case puts one kind of pane in front and checks which scopes are
// enabled and which is preselected. Data that offers no scope at all ends in a message instead of
// the form.
TEST_F(MainFormTest, ScopesOfferWhatTheActivePaneAllows) {
  // The this-> is needed: from its declarator on, the local name hides the fixture's method, so a
  // bare dde() would refer to the string being initialised. The locals also give the lambdas below
  // something to capture by reference.
  const std::string dde = this->dde();
  const std::string plain = this->plain();
  const std::string single = write(singleMsModel(4), "single.tuvi");
  struct Case {
    const char* name;
    // A callable rather than data, because the cases differ in which window they show and with
    // which arguments. It runs inside the loop, so each case replaces the pane of the one before.
    std::function<void()> show;
    const char* script;
  } cases[] = {
      {"spectrum pane of a data-dependent file", [&] { Workstation::instance().showSpectrum(dde, 1, 0, 0, 10.0); },
       "expect checked Radio_Search(0); expect enabled Radio_Search(1); expect disabled Radio_Search(2); "
       "expect disabled Radio_Search(3); expect caption LabelScanType TOF MS; expect caption LabelDDEData Vorn Data; "
       "expect caption LabelCurrentSampleName DDE run; expect caption LabelNumPeriods 1; click CancelButton"},
      {"chromatogram with one cursor position",
       [&] { Workstation::instance().showTotalIonChromatogram(dde, 1, {{10.05, 10.05}}); },
       "expect disabled Radio_Search(0); expect checked Radio_Search(1); expect disabled Radio_Search(2); "
       "press Escape"},
      {"chromatogram with one range", [&] { Workstation::instance().showTotalIonChromatogram(dde, 1, {{10.0, 10.05}}); },
       "expect unchecked Radio_Search(1); expect checked Radio_Search(2); press Escape"},
      {"chromatogram with two cursor positions",
       [&] { Workstation::instance().showTotalIonChromatogram(dde, 1, {{10.0, 10.0}, {10.1, 10.1}}); },
       "expect checked Radio_Search(2); press Escape"},
      {"plain MS/MS of two samples", [&] { Workstation::instance().showSpectrum(plain, 1, 0, 1, 1.0); },
       "expect checked Radio_Search(0); expect disabled Radio_Search(2); expect enabled Radio_Search(3); "
       "expect caption LabelDDEData ; expect caption LabelCurrentSampleName Digest A; press Escape"},
      {"spectrum of single-MS data", [&] { Workstation::instance().showSpectrum(single, 1, 0, 0, 1.0); },
       "expect checked Radio_Search(0); expect disabled Radio_Search(1); expect disabled Radio_Search(2); "
       "expect disabled Radio_Search(3); press Escape"},
      {"chromatogram of single-MS data", [&] { Workstation::instance().showTotalIonChromatogram(single, 1); },
       "expect msgbox For single MS data you must active a spectrum."},
      {"no graph window", [] { Workstation::instance().closeGraphWindow(); },
       "expect msgbox A graph window must be active."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The pane must be in place before the form runs, as the scopes checked by the script depend
    // on it.
    c.show();
    EXPECT_EQ(run(c.script), "");
  }
  const auto& shown = m_toolkit->messages();
  // An assertion that stops the test, because back() on an empty container is undefined. The last
  // case ends in a message box, so the last entry is that of the missing graph window.
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().title, "Error");
}

// Runs the same export twice, once through the form and once through engineQuery, and compares the
// files byte by byte. A change to the engine's output therefore does not break this test; a form
// that passes the wrong sample, range or file does.
TEST_F(MainFormTest, FileWideSearchesWriteWhatTheEngineWritesAndHandItOver) {
  const std::string dde = this->dde();
  const std::string plain = this->plain();
  struct Case {
    const char* name;
    std::function<void()> show;
    const char* scope;
    // Deferred until the form's own file has been read into a string, so the comparison does not
    // depend on what the engine run leaves behind.
    std::function<std::string()> expected;
  } cases[] = {
      {"current sample", [&] { Workstation::instance().showTotalIonChromatogram(dde, 1); }, "click Radio_Search(1)",
       [&] { return engineQuery(dde, 1); }},
      {"selected region", [&] { Workstation::instance().showTotalIonChromatogram(dde, 1, {{10.0, 10.05}}); },
       "click Radio_Search(2)", [&] { return engineQuery(dde, 1, {true, true}); }},
      {"all samples", [&] { Workstation::instance().showSpectrum(plain, 1, 0, 1, 1.0); }, "click Radio_Search(3)",
       [&] { return engineQuery(plain, -1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, a search that wrote nothing could pass on the file of the previous case.
    // Removing a file that does not exist is no error, which covers the first case.
    std::filesystem::remove(query());
    c.show();
    // While a recorder is in scope the hand-over succeeds and is noted in calls; the tests without
    // one expect kHandOverFailure. A new recorder for each case starts with an empty list, so the
    // count of one below belongs to this search alone.
    HandOverRecorder browser;
    EXPECT_EQ(run(std::string(c.scope) + "; click SearchButton"), "") << "the form closes after the hand-over";
    EXPECT_TRUE(messages().empty());
    const std::string written = testing::readFileBytes(query());
    // Guards the comparison that follows: two files without a single spectrum would be equal too.
    EXPECT_NE(written.find("BEGIN IONS"), std::string::npos);
    EXPECT_EQ(written, c.expected());
    // Stops the test here if the count is wrong, since calls[0] is read next.
    ASSERT_EQ(browser.calls.size(), 1u);
    EXPECT_EQ(browser.calls[0].file, query());
    EXPECT_TRUE(browser.calls[0].msms);
    // The expected title follows from the scope's script: only "click Radio_Search(3)" contains
    // "(3)", and that case uses the plain file. The other two search sample 1 of the
    // data-dependent file, so the selected region carries the same title as the whole sample.
    EXPECT_EQ(browser.calls[0].title, std::string(c.scope).find("(3)") != std::string::npos
                                          ? plain + " (all samples)"
                                          : dde + " (sample number 1)");
  }
}

// No recorder is set up here, so the hand-over fails after the export has finished. The form then
// offers no second search: its controls are disabled and CancelButton is the way out.
TEST_F(MainFormTest, BrowserFailureIsShownAndTheFormStaysOpenDisabled) {
  Workstation::instance().showTotalIonChromatogram(dde(), 1);
  EXPECT_EQ(run(std::string("click SearchButton; expect msgbox ") + kHandOverFailure +
                "; expect disabled SearchButton; expect disabled OptionsButton; expect disabled Radio_Search(1); "
                "click CancelButton"),
            "");
  EXPECT_EQ(m_toolkit->messages().back().title, "Error");
  // The export was complete before the browser failed, so the user can still submit the file by
  // hand.
  EXPECT_NE(testing::readFileBytes(query()).find("BEGIN IONS"), std::string::npos) << "the query file stays";
}

// Tries the three ways to leave the form while an export is running. Each must behave alike: no
// message, no hand-over, and the file of an earlier search left byte for byte as it was.
TEST_F(MainFormTest, CancelDuringTheExportClosesWithoutMessageAndKeepsTheEarlierFile) {
  Workstation::instance().showTotalIonChromatogram(dde(), 1);
  for (const char* stop : {"click CancelButton", "press Escape", "close"}) {
    SCOPED_TRACE(stop);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the form runs. Binary mode keeps the line end as the two bytes that are compared below.
    std::ofstream(query(), std::ios::binary) << "earlier search\r\n";
    HandOverRecorder browser;
    // The events step lies between the search and the stop so that the cancel arrives once the
    // export is under way and not before it starts.
    EXPECT_EQ(run(std::string("click SearchButton; events 2; ") + stop), "");
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(browser.calls.empty()) << "a cancelled search is not handed over";
    EXPECT_EQ(testing::readFileBytes(query()), "earlier search\r\n");
    // The one entry is the earlier query file; a leftover staging file would make it two. The
    // count relies on dde() keeping its data file outside this directory.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.path()), {}), 1) << "no staging file is left";
  }
}

// An export without a usable spectrum is an outcome and not a failure, so the message carries the
// export's title instead of "Error".
TEST_F(MainFormTest, NoValidSpectraIsToldAndNothingIsWritten) {
  // 100 is the highest number of peaks the options dialog accepts for this setting, and here it is
  // more than the file's spectra can offer, so every one of them is rejected.
  store("MSMSAveNeedXPeaks", "100");
  Workstation::instance().showTotalIonChromatogram(dde(), 1);
  EXPECT_EQ(run("click SearchButton; expect msgbox Sorry, there were no valid MS/MS spectra in this data."), "");
  EXPECT_EQ(m_toolkit->messages().back().title, "Quorvex Export");
  // Checks that not even a file with headers alone is left where the query would have gone.
  EXPECT_FALSE(std::filesystem::exists(query()));
}

TEST_F(MainFormTest, CancelledPromptClosesTheFormWithoutMessageOrFile) {
  // Option 3 makes the search ask for the file name, which the "cancel file" step then declines.
  store("FileLocationOption", "3");
  Workstation::instance().showTotalIonChromatogram(dde(), 1);
  EXPECT_EQ(run("click SearchButton; cancel file"), "");
  EXPECT_TRUE(messages().empty());
  // Zero entries mean that neither a query file nor a staging file was made. Without the prompt's
  // answer there is no name to write to.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.path()), {}), 0);
}

// Covers both kinds of single-spectrum search, which differ in their headers and in which points
// they keep. No recorder is in scope, so each run ends in the hand-over failure and has to be
// closed with CancelButton; the query file stays and is read afterwards.
TEST_F(MainFormTest, CurrentSpectrumSearchSelectsItsPoints) {
  // MS/MS: every point, also those at or below m/z 100, with the precursor from the title.
  const std::string msms = write(lumeris::DataFileBuilder()
                                     .sample("S")
                                     .period().experiment(st::kProduct, 622.5)
                                     .cycle(60).scan(0, {{80, 5}, {150, 1}, {300, 0.001}}).title("+TOF Product (622.5): 1.000 min")
                                     .model(),
                                 "msms.tuvi");
  // The 1.0 is in minutes and the builder's cycle(60) in seconds, so both name the same scan, as
  // its title does with 1.000 min.
  Workstation::instance().showSpectrum(msms, 1, 0, 0, 1.0);
  EXPECT_EQ(run(std::string("click SearchButton; expect msgbox ") + kHandOverFailure + "; click CancelButton"), "");
  EXPECT_EQ(testing::readFileBytes(query()),
            "SEARCH=MIS\r\nREPTYPE=Peptide\r\nBEGIN IONS\r\nPEPMASS=622.5\r\n80 5\r\n150 1\r\n300 0.001\r\nEND IONS\r\n\r\n");

  // Peptide mass fingerprint: points at or below m/z 100 are dropped; from 51 points on, those at
  // or below 1 % of the largest intensity too.
  for (int points : {50, 51}) {
    // The two counts lie on either side of the point where the intensity filter sets in, so a
    // limit moved by one fails one of the passes.
    SCOPED_TRACE(points);
    Workstation::instance().showSpectrum(write(singleMsModel(points), "pmf.tuvi"), 1, 0, 0, 1.0);
    EXPECT_EQ(run(std::string("click SearchButton; expect msgbox ") + kHandOverFailure + "; click CancelButton"), "");
    const std::string text = testing::readFileBytes(query());
    // With a start position of 0, rfind can match only at the beginning, which makes this a prefix
    // check.
    EXPECT_EQ(text.rfind("SEARCH=PMF\r\nREPTYPE=Protein\r\n", 0), 0u) << text;
    std::size_t lines = 0;
    // Counts line ends, and moves on by 2 to step over the pair just found.
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++lines;
    // With 50 points the file has 52 line ends; less 3 that gives 49 peaks, so one point fell to
    // the m/z limit. With 51 points there are 28 line ends and 25 peaks, as the intensity limit
    // now applies as well.
    EXPECT_EQ(lines - 3, points == 50 ? 49u : 25u) << text;  // two header lines and the closing empty line
  }
}

// Exports points that are centroids already and expects them unchanged, in order and number. The
// builder's profile() is not called for this scan, which is what tells it from the one in
// profileModel.
TEST_F(MainFormTest, CentroidedSpectrumIsNotCentroidedAgain) {
  // Three centroids so close that the host's centroiding would not keep them as they are.
  const std::vector<lumeris::Point> close = {{300.0, 5}, {300.01, 7}, {300.02, 5}};
  std::vector<::host::XYEntry> raw;
  for (const auto& p : close) raw.push_back({p.mz, p.intensity, 0});
  // Proves that the fixture can fail: if the host's centroiding kept all three points, a needless
  // second pass would go unnoticed. It stops the test, as the rest would then show nothing.
  ASSERT_NE(lumeris::host::centroidProfile(raw).size(), close.size()) << "the fixture must show a second centroiding";
  const std::string centroided = write(lumeris::DataFileBuilder()
                                           .sample("S")
                                           .period().experiment(st::kProduct, 500)
                                           .cycle(60).scan(0, close).title("+Product (500.25)")
                                           .model(),
                                       "centroided.tuvi");
  Workstation::instance().showSpectrum(centroided, 1, 0, 0, 1.0);
  HandOverRecorder browser;
  EXPECT_EQ(run("click SearchButton"), "");
  // The experiment was built with 500 and the title says 500.25, so the PEPMASS line shows that
  // the precursor is taken from the title.
  EXPECT_EQ(testing::readFileBytes(query()),
            "SEARCH=MIS\r\nREPTYPE=Peptide\r\nBEGIN IONS\r\nPEPMASS=500.25\r\n300 5\r\n300.01 7\r\n300.02 5\r\n"
            "END IONS\r\n\r\n");
  ASSERT_EQ(browser.calls.size(), 1u);
  EXPECT_TRUE(browser.calls[0].msms);
  // A search of the current spectrum is titled by file and sample, just like one of the current
  // sample.
  EXPECT_EQ(browser.calls[0].title, centroided + " (sample number 1)");
}

// One peak of 17 profile points around m/z 300, zero at both ends.
std::vector<lumeris::Point> peakProfile() {
  std::vector<lumeris::Point> profile;
  // Runs from m/z 299.92 to 300.08 in steps of 0.01. The intensity is 100 at the centre and falls
  // by 10 a step to 30 at i = 7; at i = 8 the formula would give 20, and the zero set there
  // instead closes the peak.
  for (int i = -8; i <= 8; ++i) profile.push_back({300 + 0.01 * i, i == -8 || i == 8 ? 0.0 : 100 - 10.0 * std::abs(i)});
  return profile;
}

// A product scan of that profile with its precursor in the title.
lumeris::DataModel profileModel() {
  // The profile() call marks the scan as not centroided. As elsewhere, the experiment's 500 and
  // the title's 500.25 differ, so a test can tell which one was used.
  return lumeris::DataFileBuilder()
      .sample("S")
      .period().experiment(st::kProduct, 500)
      .cycle(60).scan(0, peakProfile()).profile().title("+Product (500.25)")
      .model();
}

// Checks the two things a spectrum needs before it can be written: centroids, which the host can
// supply, and a precursor, which has to be in the title.
TEST_F(MainFormTest, CurrentSpectrumNeedsCentroidsAndAPrecursor) {
  // A profile spectrum goes through the host's centroiding first.
  const std::vector<lumeris::Point> profile = peakProfile();
  const std::string profiled = write(profileModel(), "profile.tuvi");
  Workstation::instance().showSpectrum(profiled, 1, 0, 0, 1.0);
  EXPECT_EQ(run(std::string("click SearchButton; expect msgbox ") + kHandOverFailure + "; click CancelButton"), "");
  std::vector<::host::XYEntry> raw;
  for (const auto& p : profile) raw.push_back({p.mz, p.intensity, 0});
  // The expected peak comes from the same host routine, so the test checks that centroiding took
  // place and not how it computes its numbers.
  const auto centroids = lumeris::host::centroidProfile(raw);
  const std::string text = testing::readFileBytes(query());
  // One peak in the profile must give one centroid. This has to hold before centroids[0] is used.
  ASSERT_EQ(centroids.size(), 1u);
  // The searched text runs from PEPMASS through the one peak line straight to END IONS, so a
  // leftover profile point on either side of the centroid would break the match.
  EXPECT_NE(text.find("PEPMASS=500.25\r\n" + query::peakLine(centroids[0].x, centroids[0].y) + "\r\nEND IONS"),
            std::string::npos)
      << text;

  // No precursor in the title: the error, the form stays open and disabled, no file is left.
  store("FileLocationOption", "2");
  // Option 2 writes into a folder under a name chosen by the search, so the check at the end goes
  // through the folder instead of asking for one path.
  store("FileLocationFolder", dir());
  const std::string untitled = write(lumeris::DataFileBuilder()
                                         .sample("S")
                                         .period().experiment(st::kProduct, 500)
                                         .cycle(60).scan(0, {{150, 1}}).title("no precursor here")
                                         .model(),
                                     "untitled.tuvi");
  Workstation::instance().showSpectrum(untitled, 1, 0, 0, 1.0);
  // Clears away the query of the first half, which succeeded, so that it cannot be taken for
  // output of this search.
  std::filesystem::remove(query());
  EXPECT_EQ(run("click SearchButton; expect msgbox Could not get precursor m/z.; expect disabled SearchButton; "
                "expect disabled Radio_Search(0); click CancelButton"),
            "");
  // The comparison with 0 tests for a name that begins with qvx. The file must be gone although
  // the search stopped with an error and the form was still open at that moment.
  for (const auto& entry : std::filesystem::directory_iterator(m_dir.path()))
    EXPECT_NE(entry.path().filename().string().rfind("qvx", 0), 0u) << entry.path();
}

// A host that cannot centroid the profile (its command fails, or succeeds and leaves the profile):
// the search stops with the message, nothing is handed over, and the form stays open, disabled.
TEST_F(MainFormTest, AHostThatCannotCentroidStopsTheCurrentSpectrumSearch) {
  const std::string profiled = write(profileModel(), "profile.tuvi");
  // The workstation is one instance shared by the tests, so its mode has to be put back. A
  // destructor does that however the test is left, including by an exception.
  struct RestoreCentroiding {
    ~RestoreCentroiding() { Workstation::instance().setCentroidingForTesting(Workstation::Centroiding::Centroids); }
  } restore;
  // A command that reports success but leaves the profile must be caught as well, so the search
  // cannot rely on the command's result alone. Both modes have to give the same message.
  for (const auto centroiding : {Workstation::Centroiding::Fails, Workstation::Centroiding::LeavesTheProfile}) {
    SCOPED_TRACE(centroiding == Workstation::Centroiding::Fails ? "fails" : "leaves the profile");
    Workstation::instance().setCentroidingForTesting(centroiding);
    Workstation::instance().showSpectrum(profiled, 1, 0, 0, 1.0);
    HandOverRecorder browser;
    EXPECT_EQ(run("click SearchButton; expect msgbox Lumeris could not centroid the active spectrum.; "
                  "expect disabled SearchButton; expect disabled Radio_Search(0); click CancelButton"),
              "");
    EXPECT_EQ(m_toolkit->messages().back().title, "Error");
    EXPECT_TRUE(browser.calls.empty());
    // Nothing in this test writes a query successfully, so no earlier file needs to be removed
    // before this check.
    EXPECT_FALSE(std::filesystem::exists(query()));
  }
}

// The progress bar of a file-wide search runs to the cycles of the first period for a
// data-dependent file, else to the experiments times the periods; times the samples for "all
// samples". The export advances it without passing the maximum (the bar refuses a value beyond).
TEST_F(MainFormTest, TheProgressBarRunsToWhatTheFileHolds) {
  using namespace lumeris::scan_type;
  // The samples differ on purpose: A has 3 cycles and B has 2. The expected maximum of 6 is
  // therefore 3 times 2, which neither the true total of 5 nor twice the cycles of B would give.
  const std::string twoDde = write(lumeris::DataFileBuilder()
                                       .sample("A")
                                       .period().experiment(kTofMs).experiment(kTofProduct)
                                       .cycle(600).scan(0, {{445.23, 100}}).scan(1, {{150.1, 10}}).precursor(445.23, 2)
                                       .cycle(603).scan(0, {{445.23, 50}}).scan(1, {{150.1, 6}}).precursor(445.24, 2)
                                       .cycle(606).scan(0, {{445.23, 25}})
                                       .sample("B")
                                       .period().experiment(kTofMs).experiment(kTofProduct)
                                       .cycle(600).scan(0, {{512.8, 80}}).scan(1, {{175.0, 4}}).precursor(512.8, 2)
                                       .cycle(603).scan(0, {{512.8, 40}})
                                       .model(),
                                   "two-dde.tuvi");
  const std::string dde = this->dde();
  const std::string plain = this->plain();
  struct Case {
    const char* name;
    std::function<void()> show;
    const char* scope;
    double maximum;
  } cases[] = {
      {"data-dependent, current sample: its 4 cycles", [&] { Workstation::instance().showTotalIonChromatogram(dde, 1); },
       "click Radio_Search(1)", 4},
      {"data-dependent, all samples: 3 cycles of the first period times 2 samples",
       [&] { Workstation::instance().showTotalIonChromatogram(twoDde, 1); }, "click Radio_Search(3)", 6},
      {"plain MS/MS, current sample: 2 experiments times 2 periods",
       [&] { Workstation::instance().showSpectrum(plain, 1, 0, 1, 1.0); }, "click Radio_Search(1)", 4},
      {"plain MS/MS, all samples: times 2 samples", [&] { Workstation::instance().showSpectrum(plain, 1, 0, 1, 1.0); },
       "click Radio_Search(3)", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.show();
    // Shared ownership keeps the progress model alive after the form is destroyed, so its maximum
    // can still be read below.
    std::shared_ptr<quorvex::ui::ProgressBar> bar;
    double highest = 0, maximumDuringExport = 0;
    // The hook gets its turn whenever the export lets pending events through, which is the only
    // time the bar can be watched in the middle of a run. It keeps the highest value seen and the
    // latest maximum.
    m_toolkit->setPendingEventsHook([&] {
      // Events may be handled before the form exists and the bar has been fetched.
      if (!bar) return;
      highest = std::max(highest, bar->value());
      maximumDuringExport = bar->maximum();
    });
    HandOverRecorder browser;
    // Builds the form here instead of calling run, because the test needs the form's progress bar
    // while the form is alive.
    const std::string failure = m_toolkit.runSteps(std::string(c.scope) + "; click SearchButton", [&] {
      MainForm form;
      // Fetched before load and showModal, since showModal returns only when the search is over
      // and the hook would have had nothing to watch.
      bar = form.form().control("ProgressBar1").progressModel();
      form.load();
      form.showModal();
    });
    // The hook refers to locals of this pass, so it must be taken out before they go out of scope.
    m_toolkit->setPendingEventsHook({});
    EXPECT_EQ(failure, "");
    EXPECT_EQ(browser.calls.size(), 1u);
    // Checked during the export and again afterwards, so a maximum that is set late or reset at
    // the end is noticed.
    EXPECT_EQ(maximumDuringExport, c.maximum);
    EXPECT_EQ(bar->maximum(), c.maximum);
    EXPECT_GE(highest, 1) << "the export advanced the bar";
    EXPECT_LE(highest, c.maximum);
  }
}

// Opens the options twice from one main form. The spectrum pane preselects scope 0, so the
// file-wide sections are disabled at first; after the change to scope 1 the same button must open
// them enabled. This shows that the scope is read at each click and not once when the form loads.
TEST_F(MainFormTest, OptionsButtonTellsTheOptionsDialogWhatKindOfSearchItIs) {
  Workstation::instance().showSpectrum(dde(), 1, 0, 0, 10.0);
  EXPECT_EQ(run("click OptionsButton; expect caption OptionsForm Quorvex Search - Options; "
                "expect disabled TextMSMSThreshold; expect disabled CheckBox_Charge(0); click Cancel; "
                "click Radio_Search(1); click OptionsButton; expect enabled TextMSMSThreshold; "
                "expect enabled TextMSMSAvePrecusorTol; expect enabled CheckDDESurveyAutoDetermineCharge; "
                "click Cancel; click CancelButton"),
            "");
}

// ---- options dialog ----

class OptionsFormTest : public DialogTest {
 protected:
  // Hides the fixture's run: the options dialog is shown on its own, with the kind of search given
  // directly instead of derived from a pane. $DIR in a script becomes the test's directory.
  std::string run(bool singleSpectrum, bool dde, bool guessCharge, const std::string& script) {
    OptionsForm options;
    // Set before show, because the dialog enables its sections by these three flags.
    options.helper().SetSearchParameters(singleSpectrum, dde, guessCharge);
    return m_toolkit.runSteps(replaced(script, "$DIR", dir()), [&] { options.show(); });
  }
  // Every value of the macro's key except those the fixture stores.
  std::map<std::string, std::string> written() const {
    std::map<std::string, std::string> values;
    for (const auto& v : reg::valuesOf(reg::Hive::CurrentUser, kUserSettingsKey))
      if (v.value.type == reg::ValueType::String) values[v.name] = v.value.text;
    // "Debug" is the log's own, written back at its first use.
    for (const char* fixture : {"MSMSCentroidEnable", "MSMSAveNeedXPeaks", "FileLocationOption", "FileLocationFile", "Debug"})
      values.erase(fixture);
    return values;
  }
};

// Walks through the rules that enable controls: by kind of search first, then by the boxes that
// govern others. The discard box also clears the 5+ box, so switching it off again does not bring
// an old choice back.
TEST_F(OptionsFormTest, SectionsFollowTheKindOfSearch) {
  struct Case {
    const char* name;
    // In the order in which run takes them. The third flag matters to the survey controls: without
    // a determinable charge even the box that switches them on is disabled.
    bool single, dde, guess;
    const char* script;
  } cases[] = {
      {"single spectrum", true, true, true,
       "expect disabled CheckBox_Charge(0); expect disabled CheckDDESurveyAutoDetermineCharge; "
       "expect disabled TextMSMSAvePrecusorTol; expect disabled TextMSMSThreshold; expect disabled TextMSMSAveNeedXPeaks; "
       "expect enabled Radio_WebServer(2); press Escape"},
      {"data-dependent, charge determinable", false, true, true,
       "expect enabled CheckBox_Charge(0); expect enabled CheckDDESurveyAutoDetermineCharge; "
       "expect enabled TextDDESurveyHeightPerc; expect enabled TextMSMSAvePrecusorTol; expect enabled TextMSMSAveNeedXPeaks; "
       "expect disabled MSMSThresholdCombo; click CheckDDESurveyAutoDetermineCharge; "
       "expect disabled TextDDESurveyHeightPerc; expect disabled DDEMergeDistInPPMCombo; press Escape"},
      {"data-dependent, charge not determinable", false, true, false,
       "expect disabled CheckDDESurveyAutoDetermineCharge; expect enabled TextMSMSAveMaxCycBetween; press Escape"},
      {"plain MS/MS", false, false, false,
       "expect disabled TextMSMSAveMinCyclesPerGp; expect disabled TextDDESurveyMergeDist; "
       "expect enabled TextMSMSAveNeedXPeaks; expect enabled CheckMSMSCentroidEnable; press Escape"},
      {"5+ follows the discard box (checked by default)", false, false, false,
       "expect checked LimitChargeCheck; expect disabled CheckBox_Charge(4); click LimitChargeCheck; "
       "expect enabled CheckBox_Charge(4); expect unchecked CheckBox_Charge(4); click CheckBox_Charge(4); "
       "click LimitChargeCheck; expect disabled CheckBox_Charge(4); expect unchecked CheckBox_Charge(4); press Escape"},
      {"centroiding box governs its controls", false, false, false,
       "click CheckMSMSCentroidEnable; expect checked CheckMSMSCentroidEnable; expect enabled CheckMSMSSmoothCentroid; "
       "expect enabled MSMSMergeDistInPPMCombo; click CheckMSMSCentroidEnable; expect disabled CheckMSMSSmoothCentroid; "
       "expect disabled TextMSMSCentroidHeightPerc; expect enabled TextMSMSThreshold; press Escape"},
      {"server addresses follow the option; no Quorvex on this computer", false, false, false,
       "expect disabled Radio_WebServer(0); expect checked Radio_WebServer(2); expect disabled LocalQuorvexWebServerURL; "
       "click Radio_WebServer(1); expect enabled LocalQuorvexWebServerURL; expect enabled SetQuorvexDefaultParams; "
       "click Radio_WebServer(3); expect enabled ProteinProspectorWebServerURL; expect disabled SetQuorvexDefaultParams; "
       "press Escape"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run(c.single, c.dde, c.guess, c.script), "");
    EXPECT_TRUE(written().empty()) << "Cancel saves nothing";
  }
  // Comes after the loop because its last case expects no Quorvex on this computer. With the
  // machine-wide address present, server option 0 becomes available and is also the one
  // preselected.
  reg::setString(reg::Hive::LocalMachine, kMachineSettingsKey, "QuorvexURL", "quorvex.local/");
  EXPECT_EQ(run(false, false, false, "expect enabled Radio_WebServer(0); expect checked Radio_WebServer(0); press Escape"),
            "");
}

// Each case spoils one box and leaves the rest at valid values, so the message can only come from
// that box. The flags describe a data-dependent file with determinable charge, which enables the
// file-wide sections and so has them checked.
TEST_F(OptionsFormTest, ValidationRefusesBadBoxesAndSavesNothing) {
  struct Case {
    const char* name;
    // The boxes for MS/MS centroiding are disabled until their check box is clicked, so those
    // cases click it first. The two address cases type nothing, as choosing the option with an
    // empty address is already the mistake.
    const char* steps;
    const char* message;
  } cases[] = {
      {"survey merge distance in ppm", "choose DDEMergeDistInPPMCombo ppm; type TextDDESurveyMergeDist 5",
       "This field must be a number between 10 and 10000."},
      {"survey height", "type TextDDESurveyHeightPerc 96", "This field must be a number between 5 and 95."},
      {"need peaks a whole number", "type TextMSMSAveNeedXPeaks 5.5", "This field must be an integer between 1 and 100."},
      {"precursor tolerance", "type TextMSMSAvePrecusorTol 11", "This field must be a number between 0 and 10."},
      {"max cycles between", "type TextMSMSAveMaxCycBetween -1", "This field must be a number between 0 and 1000."},
      {"min cycles per group", "type TextMSMSAveMinCyclesPerGp 0", "This field must be an integer between 1 and 100."},
      {"intranet address empty", "click Radio_WebServer(1)", "You must specify the local Quorvex intranet site."},
      {"Protein Prospector address empty", "click Radio_WebServer(3)", "You must specify the Protein Prospector site."},
      {"threshold as a percentage", "type TextMSMSThreshold 96", "This field must be a number between 0 and 95."},
      {"MS/MS merge distance in amu", "click CheckMSMSCentroidEnable; type TextMSMSCentroidMergeDist 0.001",
       "This field must be a number between 0.01 and 10."},
      {"MS/MS height", "click CheckMSMSCentroidEnable; type TextMSMSCentroidHeightPerc 4",
       "This field must be a number between 5 and 95."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The Cancel after the message also shows that the dialog is still open. Most values lie just
    // beyond a limit, such as 96 against 95; the survey distance of 5 is refused only because ppm
    // was chosen, and is accepted without it in the saving test.
    EXPECT_EQ(run(false, true, true, std::string(c.steps) + "; click OK; expect msgbox " + c.message + "; click Cancel"),
              "");
    EXPECT_TRUE(written().empty());
  }
}

// Fills in the sections, presses OK and compares the complete set of saved values, so a value that
// is missing, extra or stored under another name fails the test.
TEST_F(OptionsFormTest, OKSavesTheEnabledSectionsAsTyped) {
  EXPECT_EQ(run(false, true, true,
                "type TextDDESurveyMergeDist 5; type TextDDESurveyHeightPerc 40.5; click CheckBox_Charge(3); "
                "type TextMSMSAveNeedXPeaks 12; type TextMSMSAvePrecusorTol 0.5; type TextMSMSAveMaxCycBetween 7; "
                "type TextMSMSAveMinCyclesPerGp 2; click Radio_WebServer(1); "
                "type LocalQuorvexWebServerURL quorvex.intranet/cgi/; type TextMSMSThreshold 2.5; "
                "click CheckMSMSCentroidEnable; click CheckMSMSSmoothCentroid; choose MSMSMergeDistInPPMCombo ppm; "
                "type TextMSMSCentroidMergeDist 20; click OK"),
            "");
  // Some entries were never typed and show that defaults are saved too, such as 50 for
  // MSMSCentroidHtPerc. The 5+ charge is 0 because the discard box is on. The merge distance of 20
  // is valid only in ppm, as the limit otherwise is 10.
  const std::map<std::string, std::string> expected = {
      {"strDefaultChargeState1", "1"}, {"strDefaultChargeState2", "1"}, {"strDefaultChargeState3", "1"},
      {"strDefaultChargeState4", "1"}, {"strDefaultChargeState5", "0"}, {"strDiscardHighChargeStates", "1"},
      {"DDEAutoDetermineCharge", "1"}, {"DDESurveyHtPerc", "40.5"},     {"DDESurveyMergeDist", "5"},
      {"DDEMergeDistInPPM", "0"},      {"MSMSAveNeedXPeaks", "12"},      {"MSMSAvePrecursorTol", "0.5"},
      {"MSMSAveMaxCycBetween", "7"},   {"MSMSAveMinCyclesPerGroup", "2"}, {"QuorvexURLOption", "1"},
      {"QuorvexURL", "quorvex.intranet/cgi/"}, {"MSMSThreshold", "2.5"}, {"MSMSThresholdInPercent", "1"},
      {"MSMSCentroidEnable", "1"},     {"MSMSSmoothCentroid", "1"},      {"MSMSCentroidHtPerc", "50"},
      {"MSMSCentroidMergeDist", "20"}, {"MSMSMergeDistInPPM", "1"},
  };
  std::map<std::string, std::string> all = written();
  // written leaves out these two because the fixture stores them, yet the dialog saves them as
  // well. If one is missing, the empty text makes the comparison fail.
  all["MSMSCentroidEnable"] = stored("MSMSCentroidEnable").value_or("");
  all["MSMSAveNeedXPeaks"] = stored("MSMSAveNeedXPeaks").value_or("");
  EXPECT_EQ(all, expected);
}

// The sections disabled for a single spectrum must not be written, or a search of one spectrum
// would overwrite settings meant for whole files.
TEST_F(OptionsFormTest, SingleSpectrumSearchSavesOnlyTheServer) {
  EXPECT_EQ(run(true, true, true, "click Radio_WebServer(3); type ProteinProspectorWebServerURL http://pp.example/form; click OK"),
            "");
  // Compares the whole map, so a setting saved from a disabled section would show up as an extra
  // entry. The address is kept exactly as typed.
  EXPECT_EQ(written(), (std::map<std::string, std::string>{{"QuorvexURLOption", "3"},
                                                           {"ProteinProspectorURL", "http://pp.example/form"}}));
}

// A threshold stored as an absolute intensity can be displayed but no longer saved. 1500 appears
// as 1.5e+3 with an empty unit, and OK refuses it because it is read as a percentage above 95;
// after 3 is typed, both the value and its unit are replaced.
TEST_F(OptionsFormTest, AbsoluteThresholdIsShownInExponentFormAndSavedAsAPercentage) {
  store("MSMSThreshold", "1500");
  store("MSMSThresholdInPercent", "0");
  EXPECT_EQ(run(false, false, false,
                "expect caption TextMSMSThreshold 1.5e+3; expect caption MSMSThresholdCombo ; click OK; "
                "expect msgbox This field must be a number between 0 and 95.; type TextMSMSThreshold 3; click OK"),
            "");
  EXPECT_EQ(stored("MSMSThreshold"), "3");
  EXPECT_EQ(stored("MSMSThresholdInPercent"), "1");
}

// One unreadable number is enough to bring up the message. The box then shows the default of 10
// and not the stored text.
TEST_F(OptionsFormTest, UnreadableSettingsFallBackToTheDefaultsWithAMessage) {
  store("MSMSAveNeedXPeaks", "abc");
  EXPECT_EQ(run(false, false, false,
                "expect msgbox Could not read options from registry - default values will be used.; "
                "expect caption TextMSMSAveNeedXPeaks 10; press Escape"),
            "");
}

// No fake browser is in scope, so the defaults page fails with the creation error and the options
// dialog carries on. The OK belongs to the file location dialog and the final Escape to the
// options dialog.
TEST_F(OptionsFormTest, ButtonsLeadToTheDefaultsPageAndTheFileLocation) {
  EXPECT_EQ(run(false, false, false,
                // The creation error's own description: what keeps the browser from starting.
                "click SetQuorvexDefaultParams; expect msgbox The browser QuorvexPlatform.WebBrowser is not registered "
                "(Invalid class string).; click SearchFileLocation; expect caption SearchFileLocation Search File Location; "
                "click SearchFileLocation(2); type SearchDirectory $DIR; click OK; press Escape"),
            "");
  // The location was saved by its own dialog's OK, so leaving the options dialog with Escape does
  // not undo it.
  EXPECT_EQ(stored("FileLocationOption"), "2");
  EXPECT_EQ(stored("FileLocationFolder"), dir());
}

// The page is found from the server selected in the dialog at that moment, before anything is
// saved. The intranet case shows how a typed address is completed: it gains a scheme, the host is
// put in lower case, and the last path segment x gives way to form_defaults.pl.
TEST_F(OptionsFormTest, DefaultParametersOpenTheSelectedServersDefaultsPage) {
  struct Case {
    const char* name;
    const char* script;
    // An empty list means that no page may be opened at all.
    std::vector<std::string> addresses;
  } cases[] = {
      {"public site", "click SetQuorvexDefaultParams; press Escape",
       {QuorvexWebSearch::PublicSiteURL() + "/cgi/form_defaults.pl"}},
      {"intranet address as typed", "click Radio_WebServer(1); type LocalQuorvexWebServerURL Search.Lab.Example/cgi/x; "
       "click SetQuorvexDefaultParams; press Escape",
       {"http://search.lab.example/cgi/form_defaults.pl"}},
      {"Protein Prospector has none", "click Radio_WebServer(3); expect disabled SetQuorvexDefaultParams; press Escape",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Created for each case, so the record holds only the addresses opened by this script.
    ScopedFakeBrowser browser;
    EXPECT_EQ(run(false, false, false, c.script), "");
    EXPECT_EQ(browser.record->addresses, c.addresses);
    // The browser window may appear only if there was a page to show in it.
    EXPECT_EQ(browser.record->visible, !c.addresses.empty());
    EXPECT_TRUE(messages().empty());
  }
}

}  // namespace
}  // namespace macro
