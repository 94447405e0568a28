/*
 * Checks the spectrum record from its setup through added scans to the finished title and query
 * text, and then the same path through the automation object. Expected texts are compared
 * literally, down to line ends and number formats, because the text is the product. A fake Curvix
 * library returns prepared centroids and records its calls, which lets tests prove which
 * processing steps ran and with what distances. The fixture supplies a small data file, the
 * settings and the file information that the records share.
 */
#include "macro/core/MSpectrum.h"

#include <gtest/gtest.h>

#include "lumeris/data/MemoryDataFile.h"
#include "lumeris/data/ScanTypes.h"
#include "lumeris/data/TuviFile.h"
#include "macro/core/CoreTestSupport.h"
#include "macro/core/MSpectrumObject.h"
#include "macro/settings/AutomationFrame.h"
#include "macro/settings/MacroError.h"

namespace macro {
namespace {

using testing::pointsOf;
using testing::spectrumOf;
using testing::XY;

// A new fixture is made for each test, so changed settings do not leak into the next one. Within a
// test they do persist, also from one table case to the next.
class MSpectrumTest : public testing::SpectrumTest {
 protected:
  MSpectrumTest() {
    const auto path = m_dir.path() / "run12.tuvi";
    // The title takes the sample name from this file, so "BSA digest" here must match the expected
    // texts below.
    lumeris::writeTuviFile(lumeris::DataFileBuilder()
                               .sample("BSA digest")
                               .period().experiment(lumeris::scan_type::kProduct, 445.23)
                               .cycle(600).scan(0, {{120.0, 1}})
                               .model(),
                           path);
    // The full path goes in, but titles show only run12.tuvi without the folder.
    m_info->info().setFileNameAndIndex(path.string(), 1, 0, 0, 0);
    // Plain rendering: no centroiding, no threshold, one peak needed.
    settings().setMSMSCentroidEnable(0);
    settings().setMSMSThresholdInPercent(false);
    settings().setMSMSAveNeedXPeaks(1);
  }

  ProcessingParameters& settings() { return m_params->parameters(); }

  // The default charge 0 means not determined, which adds the "(Charge not auto determined)"
  // suffix to the title. Tests change settings before they call this, so the record starts out
  // with the values they need.
  MSpectrum record(double parentMZ = 445.23, std::int16_t charge = 0) {
    MSpectrum r;
    r.SetInfo2(parentMZ, charge, ParametersView(m_params), m_info.get());
    return r;
  }

  // Declared first and therefore destroyed last: the file information object is released before
  // the folder goes.
  testing::ScopedTempDir m_dir;
  com::ComPtr<ProcessingParametersObject> m_params = ProcessingParametersObject::create();
  com::ComPtr<TuviFileInfoObject> m_info = TuviFileInfoObject::create();
};

// The fields are ordered for short tables, not like the parameters of AddSpectrum. {5, 1} means
// cycle 5, experiment 1, at 600 seconds in period 0.
struct Add {
  std::int32_t cycle;
  std::int16_t experiment;
  double time = 600;
  std::int32_t period = 0;
};

TEST_F(MSpectrumTest, TitleShowsTheElutionPeriodsAndCycleRuns) {
  struct Case {
    const char* name;
    std::vector<Add> adds;
    std::string elution, periods, cycles;
  };
  // Indexes go in from 0 and come out from 1, and seconds become minutes with at most three
  // decimals: 650 / 60 gives 10.833 and 700 / 60 gives 11.667. Elution runs from the lowest to the
  // highest time whatever the order of adding, and shrinks to one number when both are equal.
  // Cycles 2, 3, 4, 7, 9, 10 give the runs 3-5, 8, 10-11. Runs are grouped by experiment but not
  // by period, so the last case lists cycles 2 and 4 together.
  const Case cases[] = {
      {"consecutive cycles make one run", {{5, 1}, {6, 1, 603}}, "10 to 10.05", "Period: 1", "Cycle(s): 6-7 (Experiment 2)"},
      {"a gap closes the run", {{5, 1}, {7, 1}}, "10", "Period: 1", "Cycle(s): 6, 8 (Experiment 2)"},
      {"runs in order of adding", {{2, 0}, {3, 0}, {4, 0}, {7, 0}, {9, 0}, {10, 0}}, "10", "Period: 1",
       "Cycle(s): 3-5, 8, 10-11 (Experiment 1)"},
      {"experiments ascending", {{4, 2, 630}, {4, 0, 615}, {5, 2, 645}}, "10.25 to 10.75", "Period: 1",
       "Cycle(s): 5 (Experiment 1), 5-6 (Experiment 3)"},
      {"periods", {{1, 0, 700, 2}, {3, 0, 650, 1}}, "10.833 to 11.667", "Periods: 2 to 3", "Cycle(s): 2, 4 (Experiment 1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MSpectrum r = record();
    for (const Add& a : c.adds) r.AddSpectrum(spectrumOf({{150, 1}}), a.cycle, a.time, a.period, a.experiment);
    EXPECT_EQ(r.BuildTitle(), "File: run12.tuvi, Sample: BSA digest (sample number 1), Elution: " + c.elution +
                                  " min, " + c.periods + ", " + c.cycles + " (Charge not auto determined)");
    // Each added scan counts as one cycle, also when scans belong to different experiments or
    // periods.
    EXPECT_EQ(r.cycleCount(), static_cast<std::int32_t>(c.adds.size()));
  }
}

TEST_F(MSpectrumTest, SummedSpectrumCountsItsCycleRangeAndChargeDropsTheSuffix) {
  MSpectrum r = record(445.23, 2);
  // Cycles 1 to 3 are shown as 2-4 and count as three. Times 66 and 78 seconds become 1.1 and 1.3
  // minutes, and period 1 becomes "Period: 2". The charge of 2 given to the record removes the
  // suffix.
  r.AddSummedSpectrum2(spectrumOf({{150, 1}}), 1, 3, 66, 78, 1, 0);
  EXPECT_EQ(r.cycleCount(), 3);
  EXPECT_EQ(r.GetLastCycle(), 3);
  EXPECT_EQ(r.BuildTitle(),
            "File: run12.tuvi, Sample: BSA digest (sample number 1), Elution: 1.1 to 1.3 min, Period: 2, "
            "Cycle(s): 2-4 (Experiment 1)");
  // An experiment index of -1, here with an empty spectrum, raises an error instead of being taken
  // into the title.
  EXPECT_THROW(r.AddSpectrum(spectrumOf({}), 1, 0, 0, -1), MacroError);
}

TEST_F(MSpectrumTest, LaterScansAreSummedWithinAThousandth) {
  MSpectrum r = record();
  r.AddSpectrum(spectrumOf({{100.0, 1}, {200.0, 2}}), 4, 600, 0, 1);
  // 100.0005 lies 0.0005 from the existing point, so its intensity is added, 1 + 10 = 11, and the
  // first mass is kept. 200.002 lies 0.002 from its neighbour and becomes a point of its own.
  r.AddSpectrum(spectrumOf({{100.0005, 10}, {200.002, 20}}), 9, 620, 0, 1);
  EXPECT_EQ(pointsOf(r.spectrum()), (std::vector<XY>{{100.0, 11}, {200.0, 2}, {200.002, 20}}));
  EXPECT_EQ(r.GetLastCycle(), 9);
  r.AddSpectrum(spectrumOf({{300, 1}}), 2, 590, 0, 1);
  EXPECT_EQ(r.GetLastCycle(), 9);  // the highest stays
}

TEST_F(MSpectrumTest, TooFewCyclesIsRejectedWithoutCentroiding) {
  testing::ScopedDebugLog log;
  testing::ScopedFakeCurvix library;
  settings().setMSMSCentroidEnable(1);
  settings().setMSMSAveMinCyclesPerGp(2);
  MSpectrum r = record();
  // One scan against a minimum of two cycles. The title is still logged, but the group is dropped
  // before any library call, which the empty call list proves.
  r.AddSpectrum(spectrumOf({{150, 1}, {160, 2}}), 0, 600, 0, 1);
  EXPECT_EQ(r.getQuorvexDataForOneMSMSDataSet(), "");
  EXPECT_TRUE(library.state().calls.empty());
  EXPECT_EQ(log.texts(), (std::vector<std::string>{"MSpectrum.getQuorvexDataForOneMSMSDataSet - start",
                                                   "\tQuery title = " + r.BuildTitle()}));
  // A record without scans gives an empty text too, not an error.
  EXPECT_EQ(record().getQuorvexDataForOneMSMSDataSet(), "");  // no spectrum at all
}

TEST_F(MSpectrumTest, TooFewCentroidsIsRejectedAfterTheTitleIsLogged) {
  testing::ScopedDebugLog log;
  testing::ScopedFakeCurvix library;
  library.state().centroids = {{150, 5}, {160, 6}};
  settings().setMSMSCentroidEnable(1);
  settings().setMSMSAveNeedXPeaks(3);
  MSpectrum r = record();
  // Four profile points would satisfy the minimum of three, but the fake library returns two
  // centroids. The empty result shows that the centroids are what counts, and the log shows that
  // the rejection comes after the centroiding has started.
  r.AddSpectrum(spectrumOf({{150, 1}, {151, 1}, {160, 2}, {161, 1}}), 0, 600, 0, 1);
  EXPECT_EQ(r.getQuorvexDataForOneMSMSDataSet(), "");
  EXPECT_EQ(library.state().methods(), std::vector<std::string>{"Centroid2"});
  EXPECT_EQ(log.texts(), (std::vector<std::string>{"MSpectrum.getQuorvexDataForOneMSMSDataSet - start",
                                                   "\tQuery title = " + r.BuildTitle(),
                                                   "MSpectrum.CentroidAndThreshold - start"}));
}

// The required number of peaks is tested twice: against the points before writing and against the
// peak lines of all blocks together afterwards. With four required, two charges with two lines
// each reach 4 and pass, while a single charge reaches only 2 and gives an empty text.
TEST_F(MSpectrumTest, DefaultChargesGiveOneBlockEachAndThePeakTotalCountsThemAll) {
  settings().setDefaultChargeStates(1, 0);
  settings().setDefaultChargeStates(2, 1);
  settings().setDefaultChargeStates(3, 1);
  settings().setMSMSAveNeedXPeaks(4);
  const std::string title =
      "File: run12.tuvi, Sample: BSA digest (sample number 1), Elution: 10 min, Period: 1, Cycle(s): 1 (Experiment 2) "
      "(Charge not auto determined)";
  // Peak masses are rounded to four decimals and lose trailing zeros: 150.12346 is written as
  // 150.1235 and 260 stays 260. PEPMASS keeps six decimals, as 445.234567 shows.
  const std::string peaks = "150.1235 10\r\n260 2.5\r\nEND IONS\r\n\r\n";
  // Four points pass the point count; two of them are below the intensity cut, so each block
  // writes two peak lines.
  const std::vector<XY> points = {{120, 0.00001}, {150.12346, 10}, {200, 0.00009}, {260, 2.5}};
  MSpectrum twoCharges = record(445.234567);
  twoCharges.AddSpectrum(spectrumOf(points), 0, 600, 0, 1);
  EXPECT_EQ(twoCharges.getQuorvexDataForOneMSMSDataSet(),
            "BEGIN IONS\r\nPEPMASS=445.234567\r\nCHARGE=2+\r\nTITLE=" + title + "\r\n" + peaks +
                "BEGIN IONS\r\nPEPMASS=445.234567\r\nCHARGE=3+\r\nTITLE=" + title + "\r\n" + peaks);

  settings().setDefaultChargeStates(3, 0);
  MSpectrum oneCharge = record(445.234567);
  oneCharge.AddSpectrum(spectrumOf(points), 0, 600, 0, 1);
  EXPECT_EQ(oneCharge.getQuorvexDataForOneMSMSDataSet(), "");  // two peak lines of four needed

  settings().setMSMSAveNeedXPeaks(5);
  MSpectrum fewPoints = record(445.234567);
  fewPoints.AddSpectrum(spectrumOf(points), 0, 600, 0, 1);
  EXPECT_EQ(fewPoints.getQuorvexDataForOneMSMSDataSet(), "");  // four points of five needed
}

TEST_F(MSpectrumTest, NoDefaultChargeGivesOneBlockWithoutChargeAndADeterminedChargeOnlyItself) {
  // With every default charge off there is still one block, only without a CHARGE line.
  for (std::int16_t c = 1; c <= 5; ++c) settings().setDefaultChargeStates(c, 0);
  MSpectrum none = record(500.5);
  none.AddSpectrum(spectrumOf({{150, 10}}), 0, 600, 0, 1);
  const std::string text = none.getQuorvexDataForOneMSMSDataSet();
  EXPECT_EQ(text.find("CHARGE="), std::string::npos);
  // Searching backwards from position 0 can match only at the very start, so this tests a prefix.
  EXPECT_EQ(text.rfind("BEGIN IONS\r\nPEPMASS=500.5\r\nTITLE=File: run12.tuvi", 0), 0u);

  // Default charge 1 is on, yet the text holds one block with 4+. A charge given to the record
  // replaces the defaults and does not add to them.
  settings().setDefaultChargeStates(1, 1);
  MSpectrum charged = record(500.5, 4);
  charged.AddSpectrum(spectrumOf({{150, 10}}), 0, 600, 0, 1);
  EXPECT_EQ(charged.getQuorvexDataForOneMSMSDataSet(),
            "BEGIN IONS\r\nPEPMASS=500.5\r\nCHARGE=4+\r\nTITLE=File: run12.tuvi, Sample: BSA digest (sample number 1), "
            "Elution: 10 min, Period: 1, Cycle(s): 1 (Experiment 2)\r\n150 10\r\nEND IONS\r\n\r\n");
}

TEST_F(MSpectrumTest, PeaksAtOrBelowTheCutAreLeftOutAndDoNotCount) {
  // With these charges off a single block is written. Further blocks would multiply the peak lines
  // and hide the effect of the cut on the count.
  for (std::int16_t c = 2; c <= 5; ++c) settings().setDefaultChargeStates(c, 0);
  settings().setMSMSAveNeedXPeaks(2);
  MSpectrum r = record();
  // The cut lies at 0.000095 and a point exactly on it is left out. 0.0000951 is just above, is
  // kept, and appears as 0.0001 after rounding to four decimals.
  r.AddSpectrum(spectrumOf({{100, 0.000095}, {101, 0.0000951}, {102, 0.001}}), 0, 600, 0, 1);
  const std::string text = r.getQuorvexDataForOneMSMSDataSet();
  EXPECT_EQ(text.find("100 "), std::string::npos);
  EXPECT_NE(text.find("\r\n101 0.0001\r\n102 0.001\r\nEND IONS"), std::string::npos);

  settings().setMSMSAveNeedXPeaks(3);
  MSpectrum short3 = record();
  short3.AddSpectrum(spectrumOf({{100, 0.000095}, {101, 0.0000951}, {102, 0.001}}), 0, 600, 0, 1);
  EXPECT_EQ(short3.getQuorvexDataForOneMSMSDataSet(), "");  // three points, two peak lines
}

// With a distance in Da, the raw ions are centroided with at most 0.5, while the searched peaks
// use the full setting. A distance in ppm is passed on unchanged in both places.
TEST_F(MSpectrumTest, RawIonsUseAtMostHalfADaltonAndTheirMassRange) {
  struct Case {
    const char* name;
    double mergeDistance;
    bool ppm;
    double rawDistance;
  };
  const Case cases[] = {
      {"2 Da becomes 0.5 for the raw ions", 2, false, 0.5},
      {"0.3 Da stays", 0.3, false, 0.3},
      {"ppm is never capped", 20, true, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Log and fake library are made anew for each case, so the exact call list below holds only
    // the calls of that case.
    testing::ScopedDebugLog log;
    testing::ScopedFakeCurvix library;
    // Profile: the highest point of each peak is what the heights show.
    const std::vector<XY> profile = {{111.8, 1}, {111.9, 3}, {112.0, 2}, {115.4, 4}, {115.5, 8},
                                     {119.9, 6}, {120.0, 5}, {120.1, 9}};
    library.state().centroids = {{111.85, 4}, {112.0, 2}, {115.45, 12}, {120.0, 11}, {120.1, 9}};
    library.state().startsAndStops = {{111.8, 111.9}, {112.0, 112.0}, {115.4, 115.5}, {119.9, 120.0}, {120.1, 120.1}};
    // Charges 1 and 2 stay on, which gives two blocks and so shows whether the raw ions are
    // repeated.
    for (std::int16_t ch = 2; ch <= 5; ++ch) settings().setDefaultChargeStates(ch, ch == 2 ? 1 : 0);
    settings().setDefaultChargeStates(1, 1);
    settings().setStoreQUITMasses(true);
    settings().setMSMSCentroidEnable(1);
    settings().setMSMSCentroidMergeDist(c.mergeDistance);
    settings().setMSMSMergeDistInPPM(c.ppm);
    MSpectrum r = record();
    r.AddSpectrum(spectrumOf(profile), 0, 600, 0, 1);
    const std::string text = r.getQuorvexDataForOneMSMSDataSet();

    // Each line holds mass, height and area. The height is the highest profile point between start
    // and stop: 115.4 to 115.5 holds 4 and 8, so the line reads 8, and the area 12 is the
    // centroid's intensity. 112 and 120 are listed, while 111.85 and 120.1 fall outside the mass
    // range.
    const std::string raw = "#BEGIN RAW IONS\r\n#112 2 2\r\n#115.45 8 12\r\n#120 6 11\r\n#END RAW IONS\r\n";
    // The same raw block stands before each charge's block.
    EXPECT_EQ(text.find(raw), 0u);
    // The searched text is 12 characters long, eight letters and spaces plus two line ends, so
    // second points to the start of the next block.
    const auto second = text.find("END IONS\r\n\r\n") + 12;
    EXPECT_EQ(text.find(raw, second), second);
    const std::string centroidMethod = c.ppm ? "Centroid2PPM" : "Centroid2";
    const std::string heightsMethod = c.ppm ? "Centroid2WithStartsAndStopsPPM" : "Centroid2WithStartsAndStops";
    // Three calls serve two blocks: the raw ions are worked out once and reused. The check must
    // stop the test on failure because the lines below index these three calls.
    ASSERT_EQ(library.state().methods(), (std::vector<std::string>{heightsMethod, centroidMethod, centroidMethod}));
    EXPECT_EQ(library.state().calls[0].mergeDistance, c.rawDistance);
    EXPECT_EQ(library.state().calls[1].mergeDistance, c.rawDistance);
    EXPECT_EQ(library.state().calls[2].mergeDistance, c.mergeDistance);  // the searched peaks
    const auto texts = log.texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "MSpectrum.getQUITString - near start"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "MSpectrum.getQUITString - end"), texts.end());
  }
}

com::ComPtr<host::MemoryXYData> centroidedOf(const std::vector<XY>& points) {
  auto spectrum = spectrumOf(points);
  spectrum->setCentroided(true);
  return spectrum;
}

// Smoothing and centroiding are skipped only if every scan of the group is centroided already. One
// profile scan among them sends the whole sum through both steps. The threshold applies either
// way.
TEST_F(MSpectrumTest, CentroidedScansAreNeitherSmoothedNorCentroidedAgainButThresholded) {
  struct Case {
    const char* name;
    bool secondCentroided;
    std::vector<std::string> methods;
    std::string peaks;
  };
  const std::string sticks = "150 30\r\n150.05 20\r\n170 4\r\n";  // 160 (2 of 30) is below 10 %
  const Case cases[] = {
      {"all centroided: the summed sticks as they are", true, {}, sticks},
      {"one profile scan: centroided as a profile", false, {"SavitzkyGolaySmooth", "Centroid2"}, "150.02 50\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScopedFakeCurvix library;
    library.state().centroids = {{150.02, 50}, {160, 2}};
    settings().setMSMSCentroidEnable(1);
    settings().setMSMSSmoothCentroid(true);
    settings().setMSMSThresholdInPercent(true);
    settings().setMSMSThresholdPerc(10);
    for (std::int16_t ch = 2; ch <= 5; ++ch) settings().setDefaultChargeStates(ch, 0);
    MSpectrum r = record();
    // Together with the second scan the point at 150 grows to 10 + 20 = 30, while 150.05 stays
    // separate. Ten percent of 30 is 3, so 170 with 4 stays and 160 with 2 goes; the zero point at
    // 180 is not written either. In the profile case the limit is 5, a tenth of 50.
    r.AddSpectrum(centroidedOf({{150, 10}, {150.05, 20}, {160, 2}, {170, 4}, {180, 0}}), 0, 600, 0, 1);
    const std::vector<XY> second = {{150.0005, 20}};
    r.AddSpectrum(c.secondCentroided ? centroidedOf(second) : spectrumOf(second), 1, 603, 0, 1);
    EXPECT_EQ(r.allScansCentroided(), c.secondCentroided);
    const std::string text = r.getQuorvexDataForOneMSMSDataSet();
    EXPECT_EQ(library.state().methods(), c.methods);
    EXPECT_NE(text.find(" (Charge not auto determined)\r\n" + c.peaks + "END IONS"), std::string::npos) << text;
  }
}

TEST_F(MSpectrumTest, CentroidedRecordGivesItsOwnPointsAsRawHeightsAndAreas) {
  testing::ScopedFakeCurvix library;
  settings().setStoreQUITMasses(true);
  settings().setMSMSCentroidEnable(1);
  MSpectrum r = record();
  // Centroided points have no profile behind them, so height and area are the same number. The
  // mass range limits only the raw ions: 111.5, 120.5 and 200 are missing there but still appear
  // among the searched peaks.
  r.AddSummedSpectrum2(centroidedOf({{111.5, 3}, {112.25, 7}, {119.5, 2.5}, {120.5, 9}, {200, 1}}), 1, 3, 60, 72, 0, 1);
  const std::string text = r.getQuorvexDataForOneMSMSDataSet();
  EXPECT_EQ(text.find("#BEGIN RAW IONS\r\n#112.25 7 7\r\n#119.5 2.5 2.5\r\n#END RAW IONS\r\nBEGIN IONS"), 0u);
  EXPECT_TRUE(library.state().calls.empty());
  EXPECT_NE(text.find("\r\n111.5 3\r\n112.25 7\r\n119.5 2.5\r\n120.5 9\r\n200 1\r\nEND IONS"), std::string::npos);
}

// The first update from 0 succeeds. The second must fail with error 1 and leave the 3 in place.
TEST_F(MSpectrumTest, ChargeCanBeSetOnlyWhileItIsZero) {
  MSpectrum r = record();
  r.UpdateChargeState(3);
  EXPECT_EQ(r.GetChargeState(), 3);
  try {
    r.UpdateChargeState(2);
    FAIL() << "no error";
  } catch (const MacroError& e) {
    EXPECT_EQ(e.number(), 1);
    EXPECT_EQ(e.description(), "Invalid call to UpdateChargeState.");
  }
  EXPECT_EQ(r.GetChargeState(), 3);
}

TEST_F(MSpectrumTest, AutomationObjectRefusesRetiredOperationsAndWrongObjects) {
  auto object = MSpectrumObject::create();
  struct Case {
    const char* name;
    std::vector<com::VARIANT> args;
    std::string description;
  };
  com::Variant sample = com::Variant::text("s");
  // A null object passed to the retired operations shows that they fail before they look at any
  // argument.
  com::Variant nothing = com::Variant::unknown(nullptr);
  const Case cases[] = {
      {"SetInfo", {com::Variant::r8(1), com::Variant::i2(0), nothing, sample}, "SetInfo is no longer supported."},
      {"SetSampleName", {sample}, "SetSampleName is no longer supported."},
      {"AddSummedSpectrum",
       {nothing, com::Variant::i4(0), com::Variant::i4(1), com::Variant::r8(0), com::Variant::r8(1), com::Variant::i2(0)},
       "AddSummedSpectrum is no longer supported."},
      {"SetInfo2", {com::Variant::r8(1), com::Variant::i2(0), com::Variant::unknown(m_info->identity()),
                    com::Variant::unknown(m_info->identity())},
       "Type mismatch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<com::VARIANT> args = c.args;
    com::Variant result;
    com::EXCEPINFO info;
    // Calls by name report failure as DISP_E_EXCEPTION, and the real cause is in the EXCEPINFO.
    EXPECT_EQ(com::invokeByName(object.get(), c.name, com::DISPATCH_METHOD, args, &result, &info), com::DISP_E_EXCEPTION);
    // The code is 0x800A0000 plus the error number: 13 for a type mismatch gives 0x800A000D, and 1
    // for a retired operation gives 0x800A0001.
    EXPECT_EQ(info.scode, c.description == "Type mismatch" ? com::hresultOf(0x800A000Du) : com::hresultOf(0x800A0001u));
    EXPECT_EQ(com::utf8FromBstr(info.bstrDescription), c.description);
    EXPECT_EQ(com::utf8FromBstr(info.bstrSource), "QuorvexForTelvan.MSpectrum");
    // The strings in the structure belong to the caller, so they are released here, after the
    // comparisons have read them.
    com::clearExcepInfo(&info);
  }
}

// Calls the interface methods directly, not by name, with named variables because every argument
// goes by address. Cycle 7 at 606 seconds must come out as cycle 8 at 10.1 minutes.
TEST_F(MSpectrumTest, AutomationObjectRendersAGroup) {
  auto object = MSpectrumObject::create();
  double mz = 445.5;
  std::int16_t charge = 2;
  com::IUnknown* params = m_params->identity();
  com::IUnknown* info = m_info->identity();
  ASSERT_EQ(object->SetInfo2(&mz, &charge, &params, &info), com::S_OK);
  auto scan = spectrumOf({{150, 10}});
  com::IUnknown* scanObject = scan->identity();
  std::int32_t cycle = 7, period = 0;
  double time = 606;
  std::int16_t experiment = 1;
  ASSERT_EQ(object->AddSpectrum(&scanObject, &cycle, &time, &period, &experiment), com::S_OK);
  std::int32_t last = 0;
  ASSERT_EQ(object->GetLastCycle(&last), com::S_OK);
  EXPECT_EQ(last, 7);
  com::Bstr text;
  ASSERT_EQ(object->getQuorvexDataForOneMSMSDataSet(text.put()), com::S_OK);
  EXPECT_EQ(text.utf8(),
            "BEGIN IONS\r\nPEPMASS=445.5\r\nCHARGE=2+\r\nTITLE=File: run12.tuvi, Sample: BSA digest (sample number 1), "
            "Elution: 10.1 min, Period: 1, Cycle(s): 8 (Experiment 2)\r\n150 10\r\nEND IONS\r\n\r\n");
  std::int16_t newCharge = 3;
  // The charge was set to 2 by SetInfo2, so the update is refused. A direct call returns the error
  // itself as the HRESULT.
  EXPECT_EQ(object->UpdateChargeState(&newCharge), hresultOfError(1));
}

}  // namespace
}  // namespace macro
