/*
 * Runs the export engine on small data files that the tests build themselves, then parses the
 * query text back into blocks and compares precursors, charges, cycles, peaks and counts. A
 * fixture supplies a temporary folder and settings under which a group normally gives one block,
 * and a derived fixture turns on charge determination from the survey scan. The tests cover plain
 * and data-dependent runs, grouping, cancelling, failures and progress. Several compare two ways
 * of doing the same work, such as with and without worker threads, and expect identical results.
 * The last ones call the automation class by name and with wrong arguments.
 */
#include "macro/core/MExportMSMSToQuorvex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include "lumeris/data/MemoryDataFile.h"
#include "lumeris/data/MzmlFile.h"
#include "lumeris/data/ScanTypes.h"
#include "lumeris/data/TuviFile.h"
#include "lumeris/example/ExampleGenerator.h"
#include "lumeris/host/DataFileCache.h"
#include "macro/core/CoreTestSupport.h"
#include "macro/core/MExportMSMSToQuorvexObject.h"
#include "macro/settings/AutomationFrame.h"
#include "macro/settings/MacroError.h"

namespace macro {
namespace {

namespace st = lumeris::scan_type;
using lumeris::Point;

// One ions block of a query text, as the tests look at it.
struct Block {
  // Kept as text so that the tests also pin the number format: "500" and not "500.0".
  std::string pepMass;
  // Stays 0 if the block has no CHARGE line.
  int charge = 0;
  std::string title;
  std::vector<std::string> peaks;
  // Runs from the marker to the end of the title, so the experiment and any "(Charge not auto
  // determined)" suffix are included. A title without the marker makes substr throw, which fails
  // the test.
  std::string cycles() const { return title.substr(title.find("Cycle(s): ")); }
};

// A small line parser in which the open pointer is the state: lines outside a block, such as a
// leading "SEARCH=MIS", are skipped. A block that is never closed is still returned.
std::vector<Block> blocksOf(const std::string& text) {
  std::vector<Block> blocks;
  std::istringstream in(text);
  std::string line;
  // Points into the vector, which may move its elements when it grows. That does no harm because
  // the pointer is set anew right after each emplace_back.
  Block* open = nullptr;
  while (std::getline(in, line)) {
    // getline splits at the line feed, and the export ends its lines with CR LF, so the carriage
    // return is still attached here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "BEGIN IONS") {
      blocks.emplace_back();
      open = &blocks.back();
    } else if (line == "END IONS") {
      open = nullptr;
    } else if (open && line.rfind("PEPMASS=", 0) == 0) {
      open->pepMass = line.substr(8);
    } else if (open && line.rfind("CHARGE=", 0) == 0) {
      // stoi stops at the first character that is no digit, so a sign after the number does not
      // matter.
      open->charge = std::stoi(line.substr(7));
    } else if (open && line.rfind("TITLE=", 0) == 0) {
      open->title = line.substr(6);
    } else if (open) {
      // Whatever is not a known key counts as a peak, so an unexpected line inside a block shows
      // up when the peaks are compared.
      open->peaks.push_back(line);
    }
  }
  return blocks;
}

// Calls a method as a script would and reduces the result to one code: for an exception it is the
// code in the exception record, otherwise the call's own. The failure pointer may be null if the
// text is of no interest.
com::HRESULT callByName(com::IDispatch* object, const char* name, std::vector<com::VARIANT> args,
                        com::Variant* result, std::string* failure) {
  com::EXCEPINFO info;
  const com::HRESULT hr = com::invokeByName(object, name, com::DISPATCH_METHOD, args, result, &info);
  // The text has to be copied before clearExcepInfo releases the string.
  if (failure) *failure = com::utf8FromBstr(info.bstrDescription);
  com::HRESULT code = hr == com::DISP_E_EXCEPTION ? info.scode : hr;
  com::clearExcepInfo(&info);
  return code;
}

// A survey profile with one peak per precursor (height 100) and, for a charge above 0, its
// first isotope (height 35, weak enough to need no third peak) 1.00335 / z above it.
std::vector<Point> surveyOf(const std::vector<std::pair<double, int>>& precursors) {
  std::vector<testing::XY> all;
  for (const auto& [mz, z] : precursors) {
    const auto peak = testing::gaussianPeak(mz, 100);
    all.insert(all.end(), peak.begin(), peak.end());
    if (z > 0) {
      // Neighbouring isotopes differ by about 1.00335 in mass, so in m/z they lie closer the
      // higher the charge. A 2+ precursor at 700 gets its isotope near 700.50168, a 5+ one at 400
      // near 400.20067.
      const auto isotope = testing::gaussianPeak(mz + 1.00335 / z, 35);
      all.insert(all.end(), isotope.begin(), isotope.end());
    }
  }
  // The precursors are appended one after another and their profiles may interleave, so the points
  // are put in ascending m/z order. Overlapping points are kept side by side and not added up.
  std::sort(all.begin(), all.end(), [](const testing::XY& a, const testing::XY& b) { return a.x < b.x; });
  std::vector<Point> points;
  for (const auto& p : all) points.push_back({p.x, p.y});
  return points;
}

// One cycle of a data-dependent fixture: the survey's precursors and the product scans (their
// precursor m/z as the acquisition recorded it; products[k] is experiment k + 1).
struct ProductScan {
  // Zero means that the experiment has no scan in this cycle, which lets a test leave a gap before
  // a later experiment.
  double mz = 0;
  // Two peaks of different height, so a sum shows how many scans went into it: two scans give 20
  // and 40.
  std::vector<Point> points = {{150.0, 10}, {250.0, 20}};
  // The charge recorded in the file; 0 stands for none.
  int fileCharge = 0;
};
struct DdeCycle {
  // Pairs of m/z and charge, as surveyOf takes them. An empty list still gives the cycle a survey
  // scan, just one without points.
  std::vector<std::pair<double, int>> survey;
  std::vector<ProductScan> products;
};

// Builds a one-sample, one-period run with the survey as experiment 0 and the products after it.
// Titles count from 1, so products[0] appears there as "Experiment 2" and cycle 0 as cycle 1.
lumeris::DataModel ddeModel(const std::vector<DdeCycle>& cycles, const std::string& sampleName = "DDE run") {
  // Starts at 1 so that the run declares a product experiment even if no cycle holds a product.
  // The widest cycle sets the number, because experiments are declared once for the whole period.
  std::size_t productExperiments = 1;
  for (const DdeCycle& c : cycles) productExperiments = std::max(productExperiments, c.products.size());
  lumeris::DataFileBuilder b;
  b.sample(sampleName).period().experiment(st::kTofMs);
  for (std::size_t k = 0; k < productExperiments; ++k) b.experiment(st::kTofProduct);
  for (std::size_t i = 0; i < cycles.size(); ++i) {
    b.cycle(600.0 + 3.0 * static_cast<double>(i));
    // The survey is marked as a profile and the products are left centroided; the tests that need
    // it otherwise change the finished model.
    b.scan(0, surveyOf(cycles[i].survey)).profile();
    for (std::size_t k = 0; k < cycles[i].products.size(); ++k) {
      const ProductScan& p = cycles[i].products[k];
      if (p.mz == 0) continue;  // no scan of this experiment in the cycle
      b.scan(static_cast<int>(k + 1), p.points).precursor(p.mz, p.fileCharge);
    }
  }
  return b.model();
}

class ExportTest : public testing::SpectrumTest {
 protected:
  ExportTest() {
    // Each group gives one block: centroiding off, one peak needed, charge 1 as the only default.
    settings().setMSMSCentroidEnable(0);
    // Each of these settings is one a test may override in its own body, since the fixture's
    // constructor has run by then.
    settings().setMSMSThresholdInPercent(false);
    settings().setMSMSAveNeedXPeaks(1);
    // Every enabled default charge gives a group without a charge one more block. With 1 and 3
    // enabled, such a group is written twice, and the block counts below would no longer equal the
    // group counts.
    for (std::int16_t c = 2; c <= 5; ++c) settings().setDefaultChargeStates(c, 0);
    // Without charge determination, titles end in "(Charge not auto determined)", which many
    // expected strings contain.
    settings().setDDEAutoDetermineCharge(0);
  }

  ProcessingParameters& settings() { return m_params->parameters(); }
  // Asked for anew at each export, after the test has changed the settings.
  ParametersView params() { return ParametersView(m_params); }

  // The name matters to the tests, because the block titles quote the file name without its
  // folder.
  std::string write(const lumeris::DataModel& model, const std::string& name) {
    const auto path = m_dir.path() / name;
    lumeris::writeTuviFile(model, path);
    return path.string();
  }

  // Exports the whole cycle range, which is what -1 for both start and end stands for, without
  // progress bar or label. The sample number counts from 1.
  std::string exportAll(MExportMSMSToQuorvex& engine, const std::string& file, std::int32_t sample = 1) {
    // Puts the text buffer in the test's own folder before anything is written to it.
    engine.GetQueryStringHelper().helper().SetFilename((m_dir.path() / "query.qgf").string());
    engine.DoExportRange(file, sample, params(), nullptr, -1, -1, nullptr);
    return engine.GetResultString();
  }

  // Outlives the engines that are local to a test body, so their data and buffer files have a
  // folder for as long as they need one.
  testing::ScopedTempDir m_dir;
  com::ComPtr<ProcessingParametersObject> m_params = ProcessingParametersObject::create();
};

// Plain MS/MS: experiment 1 a fixed-precursor product scan in every cycle, with a point of its own
// per cycle (m/z 150 + cycle).
lumeris::DataModel plainModel(int cycles) {
  // Cycle i starts at 60 + 6i seconds and has one product point at 150 + i with intensity 10 + i.
  // Cycle 1 is therefore "151 11" at 66 seconds, printed as 1.1 min, and any cycle in a sum can be
  // told from the others.
  lumeris::DataFileBuilder b;
  b.sample("Digest A").period().experiment(st::kTofMs).experiment(st::kProduct, 445.23);
  for (int i = 0; i < cycles; ++i)
    b.cycle(60.0 + 6 * i).scan(0, {{400.0, 1}}).scan(1, {{150.0 + i, 10.0 + i}});
  return b.model();
}

TEST_F(ExportTest, PlainExperimentIsSummedOverItsInnerCycles) {
  struct Case {
    const char* name;
    int cycles;
    std::vector<std::string> peaks;
    std::string elution, cycleList;
  };
  // With more than two cycles the first and last are left out. Of five, cycles 1 to 3 remain,
  // printed as 2-4 and eluting from 66 to 78 seconds, that is 1.1 to 1.3 min. With one or two
  // cycles nothing would be left, so all are summed.
  const Case cases[] = {
      {"3 cycles: cycle 1 only", 3, {"151 11"}, "1.1 min", "Cycle(s): 2 (Experiment 2)"},
      {"2 cycles: both", 2, {"150 10", "151 11"}, "1 to 1.1 min", "Cycle(s): 1-2 (Experiment 2)"},
      {"1 cycle: that one", 1, {"150 10"}, "1 min", "Cycle(s): 1 (Experiment 2)"},
      {"5 cycles: the middle three", 5, {"151 11", "152 12", "153 13"}, "1.1 to 1.3 min", "Cycle(s): 2-4 (Experiment 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The spectrum count carries on from one export to the next on the same engine, so each case
    // takes a new one.
    MExportMSMSToQuorvex engine;
    const auto blocks = blocksOf(exportAll(engine, write(plainModel(c.cycles), "plain.tuvi")));
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].pepMass, "445.23");
    EXPECT_EQ(blocks[0].peaks, c.peaks);
    EXPECT_EQ(blocks[0].title, "File: plain.tuvi, Sample: Digest A (sample number 1), Elution: " + c.elution +
                                   ", Period: 1, " + c.cycleList + " (Charge not auto determined)");
    EXPECT_EQ(engine.numSpectraInResult(), 1);
  }
}

TEST_F(ExportTest, PlainFileExportsEveryMsMsExperimentOfEveryPeriodAndSkipsAPeriodWithoutCycles) {
  // The periods differ on purpose: experiment 1 is a survey in the first and a product scan in the
  // others, and the third period has experiments but no cycle, so its 900.9 must not appear.
  const auto model = lumeris::DataFileBuilder()
                         .sample("Digest A")
                         .period().experiment(st::kTofMs).experiment(st::kProduct, 445.23)
                         .cycle(60).scan(0, {{400.0, 1}}).scan(1, {{120.1, 5}})
                         .period().experiment(st::kProduct, 622.1).experiment(st::kEnhancedProduct, 700.4)
                         .cycle(120).scan(0, {{200.0, 1}}).scan(1, {{300.0, 3}})
                         .period().experiment(st::kProduct, 900.9)
                         .model();
  MExportMSMSToQuorvex engine;
  auto bar = std::make_shared<quorvex::ui::ProgressBar>();
  auto progress = quorvex::ui::ProgressBarObject::create(bar);
  // Far above the six steps expected, since a step that would reach the maximum is not taken.
  bar->setMaximum(100);
  engine.DoExportRange(write(model, "periods.tuvi"), 1, params(), progress.get(), -1, -1, nullptr);
  const auto blocks = blocksOf(engine.GetResultString());
  // Experiment by experiment, and within each period by period.
  ASSERT_EQ(blocks.size(), 3u);
  // Experiment 1 comes first. It is a survey in period 1, so its first block is 622.1 from period
  // 2. Experiment 2 then gives 445.23 from period 1 and 700.4 from period 2.
  EXPECT_EQ(blocks[0].pepMass, "622.1");
  EXPECT_EQ(blocks[1].pepMass, "445.23");
  EXPECT_EQ(blocks[2].pepMass, "700.4");
  EXPECT_NE(blocks[0].title.find("Period: 2, Cycle(s): 1 (Experiment 1)"), std::string::npos);
  // Two experiments times three periods.
  EXPECT_EQ(bar->value(), 6);
}

TEST_F(ExportTest, MaximumCycleGapZeroGroupsOnlyConsecutiveCycles) {
  // With no gap allowed, the empty third cycle ends the first group, although 500.1 in the fourth
  // is well within its precursor tolerance.
  settings().setMSMSAveMaxCycBetween(0);
  const auto file = write(ddeModel({{{}, {{500.0}}}, {{}, {{500.2}}}, {{}, {}}, {{}, {{500.1}}}, {{}, {{500.3}}}}),
                          "gap.tuvi");
  MExportMSMSToQuorvex engine;
  const auto blocks = blocksOf(exportAll(engine, file));
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].cycles(), "Cycle(s): 1-2 (Experiment 2) (Charge not auto determined)");
  EXPECT_EQ(blocks[0].pepMass, "500");  // the first scan's precursor stays
  // Two scans of 10 and 20 summed peak by peak.
  EXPECT_EQ(blocks[0].peaks, (std::vector<std::string>{"150 20", "250 40"}));
  EXPECT_EQ(blocks[1].cycles(), "Cycle(s): 4-5 (Experiment 2) (Charge not auto determined)");
  EXPECT_EQ(engine.numSpectraInResult(), 2);
  // Groups still open after the last cycle must have been flushed by the time the export returns.
  EXPECT_EQ(engine.openGroupCount(), 0u);
}

TEST_F(ExportTest, GroupsCloseAfterTheGapAndAreWrittenNewestFirst) {
  // One cycle may be missing between two scans of a group. 300 in cycle 0 and 300.4 in cycle 2
  // have just cycle 1 between them, so they are summed.
  settings().setMSMSAveMaxCycBetween(1);
  // Cycle 0: 300 and 400; cycle 2: 300 again (gap of one cycle joins); cycle 4: 700.
  const auto file = write(ddeModel({{{}, {{300.0}, {400.0}}}, {{}, {}}, {{}, {{300.4}}}, {{}, {}}, {{}, {{700.0}}}}),
                          "close.tuvi");
  MExportMSMSToQuorvex engine;
  const auto blocks = blocksOf(exportAll(engine, file));
  ASSERT_EQ(blocks.size(), 3u);
  // 400 closes after cycle 2; 300 after cycle 4, together with nothing; 700 at the end.
  EXPECT_EQ(blocks[0].pepMass, "400");
  // The group keeps the m/z of its first scan, so 300.4 does not show.
  EXPECT_EQ(blocks[1].pepMass, "300");
  EXPECT_EQ(blocks[1].cycles(), "Cycle(s): 1, 3 (Experiment 2) (Charge not auto determined)");
  EXPECT_EQ(blocks[2].pepMass, "700");
}

TEST_F(ExportTest, FinalFlushWritesTheOpenGroupsNewestFirst) {
  // Both cycles' groups are still open when the run ends. Had those of the first cycle closed
  // earlier, 800 and 300 would stand before 900.
  const auto file = write(ddeModel({{{}, {{300.0}, {800.0}}}, {{}, {{900.0}}}}), "final.tuvi");
  MExportMSMSToQuorvex engine;
  const auto blocks = blocksOf(exportAll(engine, file));
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].pepMass, "900");
  // 800 and 300 come from the same cycle; 800 belongs to the later experiment, was opened later
  // and so is written first.
  EXPECT_EQ(blocks[1].pepMass, "800");
  EXPECT_EQ(blocks[2].pepMass, "300");
  EXPECT_EQ(blocks[1].cycles(), "Cycle(s): 1 (Experiment 3) (Charge not auto determined)");
}

TEST_F(ExportTest, NamesWithLineBreaksStayInsideTheTitle) {
  // The sample name and the file name both carry line breaks followed by text that means something
  // in a query file. Each break character becomes one space, so CR LF leaves two.
  const auto file =
      write(ddeModel({{{}, {{500.0}}}}, "Digest\r\nSEARCH=EVIL\r\nEND IONS"), "run\nBEGIN IONS.tuvi");
  MExportMSMSToQuorvex engine;
  const std::string text = exportAll(engine, file);
  const auto blocks = blocksOf(text);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].title.substr(0, 70),
            "File: run BEGIN IONS.tuvi, Sample: Digest  SEARCH=EVIL  END IONS (samp");
  // Passed through unchanged, the breaks would put a SEARCH line of its own into the text, and
  // "END IONS" would close the block before its peaks.
  EXPECT_EQ(text.find("\nSEARCH=EVIL"), std::string::npos);
  EXPECT_EQ(blocks[0].peaks, (std::vector<std::string>{"150 10", "250 20"}));
}

class SurveyChargeTest : public ExportTest {
 protected:
  // The base constructor has run before this and switched the setting off, so this value is the
  // one that stands.
  SurveyChargeTest() { settings().setDDEAutoDetermineCharge(1); }
  testing::ScopedCurvix m_curvix;
};

TEST_F(SurveyChargeTest, DifferentChargesWithinToleranceAreTwoGroupsAndChargeZeroJoinsTheOlder) {
  // The three precursors lie within one tolerance of each other, so the charge decides. 2+ and 3+
  // never share a group; 500.5 has no charge and fits both, and goes to the older group at 500
  // although 500.3 is nearer.
  const auto file = write(ddeModel({
                              {{{500.0, 2}}, {{500.0}}},
                              {{{500.3, 3}}, {{500.3}}},
                              {{{500.5, 0}}, {{500.5}}},
                          }),
                          "charges.tuvi");
  MExportMSMSToQuorvex engine;
  const auto blocks = blocksOf(exportAll(engine, file));
  ASSERT_EQ(blocks.size(), 2u);
  // Newest first: the 3+ group, then the 2+ group that took the charge-0 scan.
  EXPECT_EQ(blocks[0].charge, 3);
  EXPECT_EQ(blocks[0].cycles(), "Cycle(s): 2 (Experiment 2)");
  EXPECT_EQ(blocks[1].charge, 2);
  EXPECT_EQ(blocks[1].pepMass, "500");
  EXPECT_EQ(blocks[1].cycles(), "Cycle(s): 1, 3 (Experiment 2)");
}

TEST_F(SurveyChargeTest, GroupWithoutChargeTakesTheFirstKnownCharge) {
  // The first scan opens a group without a charge. The 2+ scan joins and gives the group its
  // charge, after which the 3+ scan at 600.1 no longer fits and opens a second group.
  const auto file = write(ddeModel({
                              {{{600.0, 0}}, {{600.0}}},
                              {{{600.2, 2}}, {{600.2}}},
                              {{{600.1, 3}}, {{600.1}}},
                          }),
                          "takes.tuvi");
  MExportMSMSToQuorvex engine;
  const auto blocks = blocksOf(exportAll(engine, file));
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].charge, 3);
  EXPECT_EQ(blocks[1].charge, 2);
  EXPECT_EQ(blocks[1].pepMass, "600");
  // The group's charge was determined after all: no suffix.
  EXPECT_EQ(blocks[1].cycles(), "Cycle(s): 1-2 (Experiment 2)");
}

TEST_F(SurveyChargeTest, DiscardDropsChargeFiveAndKeepsFour) {
  // Two products in one cycle on either side of the limit. 700 is the later experiment, hence the
  // newer group, so with both written the charges read 4, 5.
  const auto model = ddeModel({{{{400.0, 5}, {700.0, 4}}, {{400.0}, {700.0}}}});
  struct Case {
    const char* name;
    std::int16_t discard;
    std::vector<int> charges;
  };
  const Case cases[] = {{"discard on", 1, {4}}, {"discard off", 0, {4, 5}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings().setDiscardHighCharges(c.discard);
    MExportMSMSToQuorvex engine;
    std::vector<int> charges;
    for (const Block& b : blocksOf(exportAll(engine, write(model, "high.tuvi")))) charges.push_back(b.charge);
    EXPECT_EQ(charges, c.charges);
  }
}

TEST_F(SurveyChargeTest, SurveyMovesThePrecursorOntoTheStrongestCentroidNearby) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, int>> survey;
    double precursor;
    std::string pepMass;
    int charge;  // as written: 1 is the default charge of a group without one
    bool determined;
  };
  // The distances bracket the search window: 0.05 and 0.09 are inside it, 0.15 is outside. The
  // precursor takes over the centroid's m/z even if the centroid has no charge to give.
  const Case cases[] = {
      {"0.05 away moves and takes the charge", {{700.0, 2}}, 700.05, "700", 2, true},
      // 699.95 is nearer but weaker (halved below).
      {"the stronger of two in the window wins", {{699.95, 0}, {700.1, 2}}, 700.01, "700.1", 2, true},
      {"0.15 away stays", {{700.2, 2}}, 700.05, "700.05", 1, false},
      {"no survey peak near stays", {{710.0, 2}}, 700.05, "700.05", 1, false},
      {"a centroid without charge moves but gives none", {{700.0, 0}}, 700.05, "700", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The acquisition recorded charge 3 for every product: the survey alone decides.
    auto model = ddeModel({{c.survey, {{c.precursor, {{150.0, 10}}, 3}}}});
    // The name is a C string, so one side is made a std::string to compare the characters and not
    // the addresses.
    if (c.name == std::string("the stronger of two in the window wins")) {
      // Scan 0 is the survey, as ddeModel adds it first.
      auto& points = model.samples[0].periods[0].cycles[0].scans[0].points;
      // Takes the peak at 699.95 from 100 down to 50. It lies 0.06 from the precursor and 700.1
      // lies 0.09 away, so choosing 700.1 shows that height counts before distance.
      for (auto& p : points)
        if (p.mz < 700.0) p.intensity *= 0.5;
    }
    MExportMSMSToQuorvex engine;
    const auto blocks = blocksOf(exportAll(engine, write(model, "refine.tuvi")));
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].pepMass, c.pepMass);
    EXPECT_EQ(blocks[0].charge, c.charge);
    // The suffix must be missing exactly when the case expects the survey to have given a charge.
    EXPECT_EQ(blocks[0].title.find("(Charge not auto determined)") == std::string::npos, c.determined);
  }
}

// Every reason a scan or a group is left out, once or more, with the counts the engine keeps.
TEST_F(SurveyChargeTest, SummaryCountsEveryScanAndGroupByWhatBecameOfIt) {
  // A written group now needs at least two peaks and two cycles, so a group can fail on either one
  // alone.
  settings().setMSMSAveNeedXPeaks(2);
  settings().setMSMSAveMinCyclesPerGp(2);
  settings().setDefaultChargeStates(3, 1);  // a group without charge gives blocks 1+ and 3+
  const std::vector<Point> one = {{150.0, 10}};
  auto model = ddeModel({
      // 400 is a 5+ precursor (discarded), 700 a 2+ one; experiment 3 gets a scan without precursor.
      {{{400.0, 5}, {700.0, 2}}, {{400.0}, {700.0}, {800.0}}},
      // 700 again joins its group; experiment 2's scan at 800 is emptied below.
      {{{700.0, 2}}, {{700.0}, {800.0}}},
      {{}, {{300.0, one}}},
      {{}, {{300.0, one}}},  // two cycles of one peak: too few peaks
      {{}, {}},
      {{}, {{1000.0}}},  // one cycle: too few cycles
      {{}, {{1100.0}}},
      {{}, {{1100.0}}},  // written without a charge: two blocks
  });
  auto& cycles = model.samples[0].periods[0].cycles;
  // The model counts experiments from 0 with the survey, so 3 is the third product, the scan at
  // 800.
  for (auto& scan : cycles[0].scans)
    if (scan.experiment == 3) scan.precursorMz = 0;
  for (auto& scan : cycles[1].scans)
    if (scan.experiment == 2) {
      scan.points.clear();
      scan.tic = 5.0;  // the chromatogram shows a scan; it holds no points
    }
  // The engine is taken from an automation object so that the same counts can be read directly and
  // then by name.
  auto object = MExportMSMSToQuorvexObject::create();
  MExportMSMSToQuorvex& engine = object->engine();
  const auto blocks = blocksOf(exportAll(engine, write(model, "reasons.tuvi")));
  const ExportSummary& s = engine.exportSummary();
  // Three, two, one, one, none, one, one and one product scans over the eight cycles. The three
  // scans dropped below leave seven, which form the groups at 700, 300, 1000 and 1100 with 2, 2, 1
  // and 2 scans.
  EXPECT_EQ(s.msmsScansRead, 10);
  EXPECT_EQ(s.scansNoPrecursor, 1);
  EXPECT_EQ(s.scansEmpty, 1);
  EXPECT_EQ(s.scansHighChargeDiscarded, 1);
  EXPECT_EQ(s.groupsFormed, 4);
  EXPECT_EQ(s.groupsWritten, 2);
  EXPECT_EQ(s.groupsTooFewPeaks, 1);
  EXPECT_EQ(s.groupsTooFewCycles, 1);
  EXPECT_EQ(s.groupsCancelled, 0);
  // The 2+ group at 700 gives one block and the group at 1100, without a charge, gives two.
  EXPECT_EQ(s.blocksWritten, 3);
  // Checks the engine's own count against the blocks actually found in the text.
  EXPECT_EQ(static_cast<std::int64_t>(blocks.size()), s.blocksWritten);
  EXPECT_EQ(engine.numSpectraInResult(), s.groupsWritten);

  // The same through the automation interface, as the batch command reads it.
  com::Variant text;
  ASSERT_EQ(callByName(object.get(), "GetExportSummary", {}, &text, nullptr), com::S_OK);
  // Counts of zero are listed too, the order is fixed, and the last line also ends in a line feed.
  EXPECT_EQ(com::utf8FromBstr(text.bstrVal),
            "MSMSScansRead=10\nScansNoPrecursor=1\nScansEmpty=1\nScansHighChargeDiscarded=1\nGroupsFormed=4\n"
            "GroupsWritten=2\nGroupsTooFewPeaks=1\nGroupsTooFewCycles=1\nGroupsEmpty=0\nGroupsCancelled=0\n"
            "BlocksWritten=3\nGroupsDistantPrecursors=0\n");
  com::Variant count;
  // The name is given in lower case because the lookup ignores case.
  ASSERT_EQ(callByName(object.get(), "GetExportCount", {com::Variant::text("groupstoofewcycles")}, &count, nullptr),
            com::S_OK);
  EXPECT_EQ(count.vt, com::VT_I4);
  EXPECT_EQ(count.lVal, 1);
  std::string failure;
  EXPECT_EQ(callByName(object.get(), "GetExportCount", {com::Variant::text("Spectra")}, &count, &failure),
            hresultOfError(1));
  EXPECT_EQ(failure, "GetExportCount: there is no export count named \"Spectra\".");
}

TEST_F(ExportTest, SummaryOfAPlainFileCountsTheCyclesSummed) {
  struct Case {
    const char* name;
    int cycles;
    std::int16_t needPeaks;
    std::int64_t read, written, tooFewPeaks;
  };
  // Five cycles count as three scans read, as the outer two are never summed. Their sum has the
  // peaks 151, 152 and 153, which is too few when four are needed. The group then counts as formed
  // but not as written.
  const Case cases[] = {
      {"five cycles: the middle three", 5, 1, 3, 1, 0},
      {"fewer peaks than needed", 5, 4, 3, 0, 1},
      {"one cycle", 1, 1, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings().setMSMSAveNeedXPeaks(c.needPeaks);
    MExportMSMSToQuorvex engine;
    exportAll(engine, write(plainModel(c.cycles), "plain.tuvi"));
    const ExportSummary& s = engine.exportSummary();
    EXPECT_EQ(s.msmsScansRead, c.read);
    EXPECT_EQ(s.groupsFormed, 1);
    EXPECT_EQ(s.groupsWritten, c.written);
    EXPECT_EQ(s.blocksWritten, c.written);
    EXPECT_EQ(s.groupsTooFewPeaks, c.tooFewPeaks);
  }
}

TEST_F(ExportTest, AnExperimentWithoutAScanInTheCyclesSummedIsAnEmptyGroup) {
  // Experiment 2 has scans only in the first and last of five cycles, which the sum leaves out.
  lumeris::DataFileBuilder b;
  b.sample("Digest A").period().experiment(st::kTofMs).experiment(st::kProduct, 445.23).experiment(st::kProduct, 600.5);
  for (int i = 0; i < 5; ++i) {
    b.cycle(60.0 + 6 * i).scan(0, {{400.0, 1}}).scan(1, {{150.0 + i, 10.0}});
    // The inner cycles 1 to 3 get no scan of this experiment at all, so its sum has nothing in it.
    if (i == 0 || i == 4) b.scan(2, {{170.0, 4.0}});
  }
  struct Case {
    const char* name;
    std::int16_t needPeaks;
    std::int64_t written, tooFewPeaks;
  };
  // The other experiment sums to three peaks, so needing four makes it fail for too few peaks. The
  // experiment without scans is counted as empty in both cases and never as having too few peaks.
  const Case cases[] = {{"one peak needed", 1, 1, 0}, {"more peaks needed than the other has", 4, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings().setMSMSAveNeedXPeaks(c.needPeaks);
    MExportMSMSToQuorvex engine;
    exportAll(engine, write(b.model(), "sparse.tuvi"));
    const ExportSummary& s = engine.exportSummary();
    EXPECT_EQ(s.groupsFormed, 2);
    EXPECT_EQ(s.groupsEmpty, 1);  // empty, whatever it would need
    EXPECT_EQ(s.groupsWritten, c.written);
    EXPECT_EQ(s.groupsTooFewPeaks, c.tooFewPeaks);
  }
}

TEST_F(ExportTest, GroupsWrittenFromPrecursorsMoreThanTheLimitApartAreCounted) {
  // Two precursors each picked twice: 500 then 500.04, 700 then 700.08.
  const auto file = write(ddeModel({{{}, {{500.0}, {700.0}}}, {{}, {{500.04}, {700.08}}}}), "distant.tuvi");
  struct Case {
    const char* name;
    double tolerance;
    std::int64_t written, distant;
  };
  // The pairs lie 0.04 and 0.08 apart. At tolerance 1 both are summed and just the second counts
  // as distant, so the limit lies between these values. At 0.05 the second pair is never summed,
  // giving three groups and nothing distant.
  const Case cases[] = {
      {"tolerance 1: both pairs summed, one of them far apart", 1.0, 2, 1},
      {"tolerance 0.05: the far pair stays apart", 0.05, 3, 0},
      {"tolerance 0.01: nothing summed", 0.01, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings().setMSMSAvePrecursorTol(c.tolerance);
    MExportMSMSToQuorvex engine;
    exportAll(engine, file);
    EXPECT_EQ(engine.exportSummary().groupsWritten, c.written);
    EXPECT_EQ(engine.exportSummary().groupsDistantPrecursors, c.distant);
  }
}

TEST_F(SurveyChargeTest, CentroidedSurveyGivesItsSticksStraightToChargeAssignment) {
  // Sticks 0.02 apart, closer than the survey merge distance: centroiding them again would fuse
  // them and move the precursor off the strongest. 700.50168 is the 2+ isotope of 700.
  const std::vector<Point> sticks = {{699.98, 20}, {700.0, 100}, {700.50168, 35}};
  struct Case {
    const char* name;
    bool surveyCentroided;
    std::string pepMass;
  };
  for (const Case& c : {Case{"centroided survey", true, "700"}, Case{"the same points as a profile", false, ""}}) {
    SCOPED_TRACE(c.name);
    auto model = ddeModel({{{}, {{700.05, {{150.0, 10}}}}}});
    auto& survey = model.samples[0].periods[0].cycles[0].scans[0];
    // The model was built with an empty survey, which is filled here with the sticks themselves
    // and not with the peak profiles surveyOf would make.
    survey.points = sticks;
    survey.centroided = c.surveyCentroided;
    MExportMSMSToQuorvex engine;
    const auto blocks = blocksOf(exportAll(engine, write(model, "sticks.tuvi")));
    ASSERT_EQ(blocks.size(), 1u);
    if (c.surveyCentroided) {
      EXPECT_EQ(blocks[0].pepMass, c.pepMass);
      EXPECT_EQ(blocks[0].charge, 2);
    } else {
      // Merged with its neighbour at 699.98, the stick at 700 no longer sits at exactly 700.
      EXPECT_NE(blocks[0].pepMass, "700");  // the profile path merges the sticks
    }
  }
}

TEST_F(SurveyChargeTest, RefiningOnWorkersGivesWhatRefiningInTurnGives) {
  // The generated run's survey is TOF MS: every product scan is refined on the survey.
  settings().setMSMSCentroidEnable(1);
  const auto run = m_dir.path() / "generated.mzML";
  lumeris::makeExample(run, 40, 3);
  // The same run with the intensities of its 59th spectrum made unreadable (the survey scan of a
  // cycle with a product scan, so the survey is asked in the middle of the export), the same
  // length, so the index still holds.
  const auto broken = m_dir.path() / "broken.mzML";
  {
    std::ifstream in(run, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t at = 0;
    // Each spectrum has two arrays, m/z and then intensity, so the 118th "<binary>" opens the
    // intensities of the 59th spectrum. Adding 1 moves the next search past the tag just found.
    for (int k = 0; k < 59 * 2; ++k) at = text.find("<binary>", at) + 1;
    // The position is one past the start of the eight-character tag, so 7 more is the first
    // character of the data. Asterisks are not base64 characters, so the array cannot be decoded.
    text.replace(at + 7, 8, "********");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // an export opens it.
    std::ofstream(broken, std::ios::binary) << text;
  }
  struct Outcome {
    std::string text;
    std::string summary;
    std::string failure;
    bool operator==(const Outcome&) const = default;
  };
  auto exportWith = [&](unsigned workers, const std::filesystem::path& file, int cancelAtEventRun) {
    // Every export must read and decode the file itself; a reader left over from the previous one
    // could hide a difference.
    lumeris::host::clearDataFileCache();
    auto object = MExportMSMSToQuorvexObject::create();
    MExportMSMSToQuorvex& engine = object->engine();
    // Zero workers means that scans are refined in turn on the calling thread, which is the result
    // the others are measured against.
    engine.setRefinerWorkers(workers);
    engine.GetQueryStringHelper().helper().SetFilename((m_dir.path() / "query.qgf").string());
    int runs = 0;
    m_toolkit->setPendingEventsHook([&] {
      // The count is raised before it is compared, so it starts at 1 and a value of 0 never
      // cancels.
      if (++runs == cancelAtEventRun) engine.CancelExport();
    });
    Outcome outcome;
    // Caught here so that the text and counts reached before the failure can still be read and
    // compared.
    try {
      engine.DoExportRange(file.string(), 1, params(), nullptr, -1, -1, nullptr);
    } catch (const com::ComError& e) {
      outcome.failure = e.description();
    }
    // The hook refers to local variables of this call and has to be gone before they are, on the
    // failing path as well.
    m_toolkit->setPendingEventsHook(nullptr);
    outcome.text = engine.GetResultString();
    outcome.summary = engine.exportSummary().text();
    return outcome;
  };
  struct Case {
    const char* name;
    std::filesystem::path file;
    int cancelAt;
  };
  for (const Case& c : {Case{"whole run", run, 0}, Case{"cancelled early", run, 3},
                        Case{"cancelled midway", run, 22}, Case{"unreadable scan", broken, 0}}) {
    SCOPED_TRACE(c.name);
    const Outcome inTurn = exportWith(0, c.file, c.cancelAt);
    // Guards against a comparison of two empty texts: even the run cancelled early and the broken
    // one must have written something.
    EXPECT_GT(blocksOf(inTurn.text).size(), 0u);
    // Cancelling is not an error; a failure text is expected for the broken file and for no other.
    EXPECT_EQ(inTurn.failure.empty(), c.file == run) << inTurn.failure;
    for (const unsigned workers : {1u, 3u}) {
      const Outcome onWorkers = exportWith(workers, c.file, c.cancelAt);
      EXPECT_TRUE(onWorkers == inTurn) << workers << " workers:\n"
                                       << onWorkers.summary << onWorkers.failure << "\nin turn:\n"
                                       << inTurn.summary << inTurn.failure;
    }
  }
  // Leaves no reader of this test's temporary files in the cache for the tests that follow.
  lumeris::host::clearDataFileCache();
}

// Host objects that offer no block interface are read and written point by point, by the macro
// and by the library: the query text, the account and a failure are the same as with it. The
// runs: centroided product scans (summed by merging) and profile ones, which share a grid and are
// summed in place, each also with a scan made unreadable midway.
TEST_F(SurveyChargeTest, HostObjectsWithoutTheBlockInterfaceGiveTheSameQueryFile) {
  settings().setMSMSCentroidEnable(1);
  const auto centroided = m_dir.path() / "centroided.mzML";
  lumeris::makeExample(centroided, 30, 4);
  const auto profile = m_dir.path() / "profile.mzML";
  lumeris::ExampleOptions options;
  options.cycles = 4;
  options.profile = true;
  options.productsPerCycle = lumeris::kProfileProductsPerCycle;
  lumeris::makeExample(profile, options);
  // The intensities of the tenth spectrum made unreadable, keeping the file's length.
  auto broken = [&](const std::filesystem::path& run) {
    const auto path = m_dir.path() / ("broken-" + run.filename().string());
    std::ifstream in(run, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t at = 0;
    // The 20th array in the file, which is the intensity array of the tenth spectrum.
    for (int k = 0; k < 10 * 2; ++k) at = text.find("<binary>", at) + 1;
    text.replace(at + 7, 8, "********");
    std::ofstream(path, std::ios::binary) << text;
    return path;
  };
  struct Outcome {
    std::string text;
    std::string summary;
    std::string failure;
    bool operator==(const Outcome&) const = default;
  };
  auto exportWith = [&](bool blocks, const std::filesystem::path& file) {
    lumeris::host::clearDataFileCache();
    // The switch is reached through a reference and outlasts this call, so it is set back below
    // once the export has ended or failed. Left off, it would make later tests run point by point.
    host::pointBlocksOffered() = blocks;
    auto object = MExportMSMSToQuorvexObject::create();
    MExportMSMSToQuorvex& engine = object->engine();
    engine.GetQueryStringHelper().helper().SetFilename((m_dir.path() / "query.qgf").string());
    Outcome outcome;
    try {
      engine.DoExportRange(file.string(), 1, params(), nullptr, -1, -1, nullptr);
    } catch (const com::ComError& e) {
      outcome.failure = e.description();
    }
    host::pointBlocksOffered() = true;
    outcome.text = engine.GetResultString();
    outcome.summary = engine.exportSummary().text();
    return outcome;
  };
  for (const auto& file : {centroided, profile, broken(centroided), broken(profile)}) {
    SCOPED_TRACE(file.filename().string());
    // The run with blocks is the reference. It must have written something, and must fail for the
    // two broken files alone, before the other way is held against it.
    const Outcome withBlocks = exportWith(true, file);
    EXPECT_GT(blocksOf(withBlocks.text).size(), 0u);
    EXPECT_EQ(withBlocks.failure.empty(), file == centroided || file == profile) << withBlocks.failure;
    const Outcome pointByPoint = exportWith(false, file);
    EXPECT_TRUE(pointByPoint == withBlocks) << "point by point:\n"
                                           << pointByPoint.summary << pointByPoint.failure << "\nwith blocks:\n"
                                           << withBlocks.summary << withBlocks.failure;
  }
  lumeris::host::clearDataFileCache();
}

TEST_F(ExportTest, CentroidedProductsAreNotCentroidedAgainInEitherKindOfFile) {
  testing::ScopedFakeCurvix library;
  library.state().centroids = {{150.5, 99}};
  settings().setMSMSCentroidEnable(1);
  struct Case {
    const char* name;
    lumeris::DataModel model;
    std::vector<std::string> peaks;
  };
  auto profileDde = ddeModel({{{}, {{500.0}}}, {{}, {{500.1}}}});
  // One profile scan in a group is enough for the whole sum to be centroided. The other product of
  // the group stays as it was.
  profileDde.samples[0].periods[0].cycles[1].scans[1].centroided = false;
  const Case cases[] = {
      {"data-dependent, centroided products", ddeModel({{{}, {{500.0}}}, {{}, {{500.1}}}}), {"150 20", "250 40"}},
      {"data-dependent, one profile product", profileDde, {"150.5 99"}},
      {"plain MS/MS, centroided scans", plainModel(5), {"151 11", "152 12", "153 13"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The calls of the previous case would otherwise be counted for this one.
    library.state().calls.clear();
    MExportMSMSToQuorvex engine;
    const auto blocks = blocksOf(exportAll(engine, write(c.model, "centroided.tuvi")));
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].peaks, c.peaks);
    // Only the profile case expects a single peak, so the peak count tells which case must have
    // called the library. Charge determination is off in this fixture, so the surveys cause no
    // calls.
    EXPECT_EQ(library.state().calls.empty(), c.peaks.size() != 1);
  }
}

TEST_F(SurveyChargeTest, FileChargesWhenAskedForAreKeptAndTheSurveyPlacesEveryPrecursor) {
  // 500.05 records 3+ and 700.05 nothing; the survey shows 500 as 2+ and 700 as 2+.
  const auto model = ddeModel({{{{500.0, 2}, {700.0, 2}}, {{500.05, {{150.0, 10}}, 3}, {700.05, {{150.0, 10}}, 0}}}});
  struct Case {
    const char* name;
    bool useFileCharges;
    std::vector<std::string> pepMasses;  // newest group first
    std::vector<int> charges;
  };
  const Case cases[] = {
      {"asked for: 3+ kept but moved onto the survey's centroid, the other refined", true, {"700", "500"}, {2, 3}},
      {"not asked for: the survey decides both", false, {"700", "500"}, {2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings().setUseFileChargeStates(c.useFileCharges);
    MExportMSMSToQuorvex engine;
    const auto blocks = blocksOf(exportAll(engine, write(model, "filecharges.tuvi")));
    std::vector<std::string> masses;
    std::vector<int> charges;
    for (const Block& b : blocks) {
      masses.push_back(b.pepMass);
      charges.push_back(b.charge);
      // A charge taken from the file counts as determined, just like one from the survey.
      EXPECT_EQ(b.title.find("(Charge not auto determined)"), std::string::npos);
    }
    EXPECT_EQ(masses, c.pepMasses);
    EXPECT_EQ(charges, c.charges);
  }
}

TEST_F(ExportTest, FileChargesGiveOneBlockPerScanAndAFiveIsDiscarded) {
  // A survey that is not TOF MS: no refinement, the charge comes from the file or not at all.
  lumeris::DataFileBuilder b;
  b.sample("Ions").period().experiment(st::kEnhancedMs).experiment(st::kEnhancedProduct);
  b.cycle(600).scan(0, {{400.0, 1}}).scan(1, {{150.0, 10}}).precursor(500.25, 2);
  b.cycle(603).scan(0, {{400.0, 1}}).scan(1, {{150.0, 10}}).precursor(600.5, 0);
  b.cycle(606).scan(0, {{400.0, 1}}).scan(1, {{150.0, 10}}).precursor(800.75, 5);
  // With 1, 2 and 3 enabled, a group without a charge gives three blocks.
  settings().setDefaultChargeStates(2, 1);
  settings().setDefaultChargeStates(3, 1);
  settings().setDDEAutoDetermineCharge(1);
  struct Case {
    const char* name;
    bool useFileCharges;
    std::vector<int> charges;  // as written, oldest group last
    std::int64_t discarded;
  };
  // Using the file's charges, 600.5 has none and gives 1, 2, 3, then the older 500.25 gives its 2,
  // and the 5+ scan is dropped. Ignoring them, no scan has a charge, so the third is not discarded
  // either and each of the three groups gives 1, 2, 3.
  const Case cases[] = {
      {"asked for", true, {1, 2, 3, 2}, 1},
      {"not asked for", false, {1, 2, 3, 1, 2, 3, 1, 2, 3}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings().setUseFileChargeStates(c.useFileCharges);
    MExportMSMSToQuorvex engine;
    std::vector<int> charges;
    for (const Block& block : blocksOf(exportAll(engine, write(b.model(), "ions.tuvi")))) charges.push_back(block.charge);
    EXPECT_EQ(charges, c.charges);
    EXPECT_EQ(engine.exportSummary().scansHighChargeDiscarded, c.discarded);
  }
}

// Cycles 0..5, each with a product of its own precursor (far apart), so every group is one cycle.
lumeris::DataModel sixCycles() {
  // Cycle i has its product at 300 + 100i, so the expected m/z values below name the cycles: 300
  // is cycle 0 and 800 is cycle 5.
  std::vector<DdeCycle> cycles;
  for (int i = 0; i < 6; ++i) cycles.push_back({{}, {{300.0 + 100 * i}}});
  return ddeModel(cycles);
}

TEST_F(ExportTest, DoExportOfOneCycleProcessesThatCycleOnly) {
  testing::ScopedDebugLog log;
  const auto file = write(sixCycles(), "six.tuvi");
  {
    MExportMSMSToQuorvex engine;
    // The start cycle counts from 0 while the title counts from 1: cycle 3 has m/z 600 and is
    // printed as cycle 4.
    engine.DoExport(file, 1, params(), nullptr, 3);
    const auto blocks = blocksOf(engine.GetResultString());
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].pepMass, "600");
    EXPECT_EQ(blocks[0].cycles(), "Cycle(s): 4 (Experiment 2) (Charge not auto determined)");
  }
  const auto texts = log.texts();
  // One entry in the log shows that the other five cycles were not even visited, which the single
  // block alone would not prove.
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "MExportMSMSToQuorvex.ProcessOneCycle - start"), 1);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "\tcycleNumber = 3"), texts.end());
  MExportMSMSToQuorvex whole;
  // A start cycle of -1 turns the same call into an export of the whole file.
  whole.DoExport(file, 1, params(), nullptr, -1);
  EXPECT_EQ(blocksOf(whole.GetResultString()).size(), 6u);
}

TEST_F(ExportTest, SelectionArrayLeavesOutTheCyclesMarkedFalse) {
  const auto file = write(sixCycles(), "six.tuvi");
  struct Case {
    const char* name;
    bool specific;  // DoExportSpecificCycles (its bounds are the range) or DoExportPrivate over the file
    CycleSelection selection;
    std::vector<std::string> pepMasses;
  };
  // With lower bound 1, the three entries cover cycles 1 to 3 and leave out cycle 2, so 600 and
  // 400 remain. In the second case the array speaks for cycles 0 and 1 alone; it leaves out 300,
  // and cycles 2 to 5 are exported because no entry excludes them.
  const Case cases[] = {
      {"the array's bounds are the range", true, {1, {true, false, true}}, {"600", "400"}},
      {"cycles beyond the array are exported", false, {0, {false, true}}, {"800", "700", "600", "500", "400"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MExportMSMSToQuorvex engine;
    if (c.specific)
      engine.DoExportSpecificCycles(file, 1, params(), nullptr, nullptr, c.selection);
    else
      engine.DoExportPrivate(file, 1, params(), nullptr, -1, -1, nullptr, c.selection);
    std::vector<std::string> masses;
    for (const Block& b : blocksOf(engine.GetResultString())) masses.push_back(b.pepMass);
    EXPECT_EQ(masses, c.pepMasses);
  }
}

TEST_F(ExportTest, CancelInMidExportKeepsOnlyWhatWasFlushed) {
  // Each group closes as soon as the next cycle passes without it, so some blocks are already
  // written when the cancel arrives.
  settings().setMSMSAveMaxCycBetween(0);
  const auto file = write(sixCycles(), "six.tuvi");
  auto object = MExportMSMSToQuorvexObject::create();
  MExportMSMSToQuorvex& engine = object->engine();
  engine.GetQueryStringHelper().helper().SetFilename((m_dir.path() / "query.qgf").string());
  // Text that was in the buffer before the export must still stand in front of the blocks after a
  // cancel.
  engine.GetQueryStringHelper().helper().AppendLine("SEARCH=MIS");
  // The user clicks "Cancel" while the engine lets events run before cycle 3.
  int runs = 0;
  m_toolkit->setPendingEventsHook([&] {
    // Events run once before each cycle, so the fourth time comes before cycle 3.
    if (++runs == 4) {
      std::vector<com::VARIANT> none;
      // Goes through the automation interface while the export is still running on the same
      // object, as a script's click handler would.
      com::invokeByName(object.get(), "CancelExport", com::DISPATCH_METHOD, none, nullptr, nullptr);
    }
  });
  engine.DoExportRange(file, 1, params(), nullptr, -1, -1, nullptr);
  m_toolkit->setPendingEventsHook(nullptr);
  EXPECT_TRUE(engine.wasCancelled());
  // Cycles 0 and 1 were flushed after cycles 1 and 2; cycle 2's group was still open.
  const std::string text = engine.GetResultString();
  EXPECT_EQ(text.rfind("SEARCH=MIS\r\nBEGIN IONS", 0), 0u);
  const auto blocks = blocksOf(text);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].pepMass, "300");
  EXPECT_EQ(blocks[1].pepMass, "400");
  EXPECT_EQ(engine.numSpectraInResult(), 2);
  // The groups at 300, 400 and 500 were formed. Two were written, and the last is counted as
  // cancelled instead of disappearing from the account.
  EXPECT_EQ(engine.exportSummary().groupsFormed, 3);
  EXPECT_EQ(engine.exportSummary().groupsCancelled, 1);
  // The loop went on letting events run to the last cycle.
  EXPECT_EQ(m_toolkit->pendingEventRuns(), 6);

  // The next export starts uncancelled and adds to the same text and count.
  engine.DoExport(file, 1, params(), nullptr, 5);
  EXPECT_FALSE(engine.wasCancelled());
  // The count runs on across exports on one engine, 2 + 1 here.
  EXPECT_EQ(engine.numSpectraInResult(), 3);
  EXPECT_EQ(blocksOf(engine.GetResultString()).size(), 1u);  // reopened, so the file starts afresh
}

TEST_F(ExportTest, CancelWithScansDecodedAheadStopsAsItStopsWithout) {
  const auto run = m_dir.path() / "generated.mzML";
  lumeris::makeExample(run, 30, 2);
  struct Outcome {
    std::string text;
    std::string summary;
    bool cancelled = false;
    bool operator==(const Outcome&) const = default;
  };
  auto exportCancelledAt = [&](unsigned threads, int eventRun) {
    // Set before the cache is cleared, as the setting reaches a reader when it is created and not
    // one that is already open.
    lumeris::MzmlFile::setDecodeThreads(threads);
    lumeris::host::clearDataFileCache();  // a reader of its own, which takes the setting
    auto object = MExportMSMSToQuorvexObject::create();
    MExportMSMSToQuorvex& engine = object->engine();
    engine.GetQueryStringHelper().helper().SetFilename((m_dir.path() / "query.qgf").string());
    int runs = 0;
    m_toolkit->setPendingEventsHook([&] {
      if (++runs == eventRun) {
        std::vector<com::VARIANT> none;
        com::invokeByName(object.get(), "CancelExport", com::DISPATCH_METHOD, none, nullptr, nullptr);
      }
    });
    engine.DoExportRange(run.string(), 1, params(), nullptr, -1, -1, nullptr);
    m_toolkit->setPendingEventsHook(nullptr);
    return Outcome{engine.GetResultString(), engine.exportSummary().text(), engine.wasCancelled()};
  };
  // An early, a middle and a late cancel, so that scans decoded ahead are waiting at different
  // points of the run.
  for (const int eventRun : {1, 8, 21}) {
    SCOPED_TRACE("cancelled at event run " + std::to_string(eventRun));
    const Outcome alone = exportCancelledAt(0, eventRun);
    EXPECT_TRUE(alone.cancelled);
    const Outcome ahead = exportCancelledAt(4, eventRun);
    EXPECT_TRUE(ahead == alone) << ahead.summary << "\nwithout decoding ahead:\n" << alone.summary;
  }
  // Event run 0 never comes, so this export finishes and shows that the cancelled ones really
  // stopped short.
  const Outcome whole = exportCancelledAt(4, 0);
  EXPECT_FALSE(whole.cancelled);
  EXPECT_GT(blocksOf(whole.text).size(), blocksOf(exportCancelledAt(4, 21).text).size());
  // The thread setting is static and would otherwise carry over to later tests.
  lumeris::MzmlFile::setDecodeThreads(0);
  lumeris::host::clearDataFileCache();
}

// The text the export leaves in its buffer, and the error it ends with, are those of rendering
// and appending every group on the calling thread, whether the groups are written there or on the
// writer's thread: at the end, when the buffer cannot be written, and when the host fails while
// groups are still being written.
TEST_F(ExportTest, WritingOnASecondThreadLeavesTheTextAndErrorOfWritingInline) {
  settings().setMSMSAveMaxCycBetween(0);
  const auto six = write(sixCycles(), "six.tuvi");
  const auto generated = m_dir.path() / "generated.mzML";
  lumeris::makeExample(generated, 30, 2);
  // The folder does not exist, so the buffer file cannot be created.
  const std::string unwritable = (m_dir.path() / "missing-folder" / "query.qgf").string();
  struct Case {
    const char* name;
    std::string file;
    std::string query;     // the buffer's file
    enum { Nothing, HostFails, NestedExport } atEventRun4;  // when the engine lets events run the 4th time
    std::string error;     // "" for none
    std::size_t blocks;    // in the text at the end
  };
  const Case cases[] = {
      {"generated run", generated.string(), "", Case::Nothing, "", 28},
      {"buffer cannot be written", six, unwritable, Case::Nothing, "Path not found: " + unwritable, 0},
      // Cycles 0 and 1 were flushed after cycles 1 and 2; the failure comes before cycle 3.
      {"host fails part way", six, "", Case::HostFails, "the host gave up", 2},
      // A handler exports cycle 5 before cycle 3 is read; the outer export then goes on with its
      // own cycles: its six groups and the handler's one.
      {"export started by a handler", six, "", Case::NestedExport, "", 7},
  };
  struct Result {
    std::string text;
    std::string error;
  };
  auto exportWith = [&](const Case& c, QueryBlockWriter::Mode mode) {
    MExportMSMSToQuorvex engine;
    // Chosen before the first export, so that all groups of a case are written the same way.
    engine.setWriterMode(mode);
    engine.GetQueryStringHelper().helper().SetFilename(c.query.empty() ? (m_dir.path() / "query.qgf").string()
                                                                       : c.query);
    int runs = 0;
    m_toolkit->setPendingEventsHook([&] {
      if (++runs != 4) return;
      // Thrown from inside the engine's own call to the host, while groups may still be on their
      // way to the writer.
      if (c.atEventRun4 == Case::HostFails) throw std::runtime_error("the host gave up");
      // The nested export lets events run as well, but by then the count is past 4 and the hook
      // returns at once, so the nesting stops at one level.
      if (c.atEventRun4 == Case::NestedExport) engine.DoExport(c.file, 1, params(), nullptr, 5);
    });
    Result result;
    try {
      engine.DoExportRange(c.file, 1, params(), nullptr, -1, -1, nullptr);
    } catch (const std::exception& e) {
      result.error = e.what();
    }
    m_toolkit->setPendingEventsHook(nullptr);
    result.text = engine.GetResultString();
    return result;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result inlined = exportWith(c, QueryBlockWriter::Mode::Inline);
    const Result threaded = exportWith(c, QueryBlockWriter::Mode::Threaded);
    EXPECT_EQ(inlined.error, c.error);
    EXPECT_EQ(threaded.error, c.error);
    // The inline text is the reference; the expected errors are checked for both modes above, so
    // two equally wrong results do not pass.
    EXPECT_EQ(threaded.text, inlined.text);
    EXPECT_EQ(blocksOf(inlined.text).size(), c.blocks);
  }
}

TEST_F(ExportTest, ProgressAdvancesPerCycleWithinItsMaximumAndTheLabelNamesTheSample) {
  const auto file = write(sixCycles(), "six.tuvi");
  struct Case {
    const char* name;
    std::int32_t start, end;
    double maximum, want;
  };
  // The bar moves one step per cycle but never onto its maximum: with a maximum of 6, the step
  // from 5 to 6 is not taken. For cycles 2 to 3, the two cycles before the range count as steps
  // and those after it do not, which gives 4.
  const Case cases[] = {
      {"whole file", -1, -1, 6, 5},          // the last step would reach the maximum: left
      {"room for all", -1, -1, 10, 6},
      {"skipped cycles count", 2, 3, 10, 4},  // 2 skipped, then 2 processed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto bar = std::make_shared<quorvex::ui::ProgressBar>();
    bar->setMaximum(c.maximum);
    auto progress = quorvex::ui::ProgressBarObject::create(bar);
    auto label = quorvex::ui::LabelObject::create(std::make_shared<quorvex::ui::Label>());
    MExportMSMSToQuorvex engine;
    engine.DoExportRange(file, 1, params(), progress.get(), c.start, c.end, label.get());
    EXPECT_EQ(bar->value(), c.want);
    EXPECT_EQ(label->model().caption(), "DDE run");
  }
}

TEST_F(ExportTest, AllSamplesAreExportedInTurn) {
  auto model = plainModel(2);
  // The second sample is a data-dependent run while the first is plain MS/MS, so one export has to
  // handle both kinds.
  auto second = ddeModel({{{}, {{512.5}}}}, "Run B").samples[0];
  model.samples.push_back(second);
  const auto file = write(model, "two.tuvi");
  std::vector<std::string> captions;
  auto labelModel = std::make_shared<quorvex::ui::Label>();
  // Records each caption as it is set, since the label itself would show just the last sample at
  // the end.
  labelModel->setChangeHandler([&](const quorvex::ui::Label& l) { captions.push_back(l.caption()); });
  auto label = quorvex::ui::LabelObject::create(labelModel);
  MExportMSMSToQuorvex engine;
  // Sample -1 stands for every sample of the file; otherwise samples are counted from 1, as the
  // export of sample 2 below shows.
  engine.DoExportRange(file, -1, params(), nullptr, -1, -1, label.get());
  EXPECT_EQ(captions, (std::vector<std::string>{"Digest A", "Run B"}));
  const auto blocks = blocksOf(engine.GetResultString());
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].title.rfind("File: two.tuvi, Sample: Digest A (sample number 1)", 0), 0u);
  EXPECT_EQ(blocks[1].title.rfind("File: two.tuvi, Sample: Run B (sample number 2)", 0), 0u);

  MExportMSMSToQuorvex onlySecond;
  onlySecond.DoExportRange(file, 2, params(), nullptr, -1, -1, nullptr);
  const auto only = blocksOf(onlySecond.GetResultString());
  ASSERT_EQ(only.size(), 1u);
  EXPECT_EQ(only[0].pepMass, "512.5");
}

TEST_F(ExportTest, LogsTheExportAndDumpsTheSettings) {
  testing::ScopedDebugLog log;
  const auto file = write(sixCycles(), "six.tuvi");
  MExportMSMSToQuorvex engine;
  engine.DoExportRange(file, 1, params(), nullptr, 2, 3, nullptr);
  engine.GetResultString();
  engine.GetResultFilename();
  const auto texts = log.texts();
  // An ASSERT and not an EXPECT, because the next statement takes six elements from the list.
  ASSERT_GE(texts.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 6),
            (std::vector<std::string>{"MExportMSMSToQuorvex.DoExportRange - start", "\tfilePath = " + file,
                                      "\tsampleIndex = 1", "\tstartCycle = 2", "\tendCycle = 3",
                                      "ProcessingParameters - dump"}));
  // Checked for presence alone, since the dump of the settings and other entries lie between these
  // lines.
  for (const char* line : {"MExportMSMSToQuorvex.DoExportRange - processing sample 1",
                           "MExportMSMSToQuorvex.DoExportDDE - start", "MExportMSMSToQuorvex.getResultString - start",
                           "MExportMSMSToQuorvex.getResultString - end", "MExportMSMSToQuorvex.GetResultFilename - start",
                           "MExportMSMSToQuorvex.GetResultFilename - end"})
    EXPECT_NE(std::find(texts.begin(), texts.end(), line), texts.end()) << line;
}

TEST_F(ExportTest, HostFailureEndsTheExportAndKeepsTheTextSoFar) {
  MExportMSMSToQuorvex engine;
  engine.GetQueryStringHelper().helper().SetFilename((m_dir.path() / "query.qgf").string());
  engine.GetQueryStringHelper().helper().AppendLine("SEARCH=MIS");
  try {
    engine.DoExportRange((m_dir.path() / "missing.tuvi").string(), 1, params(), nullptr, -1, -1, nullptr);
    // Reached when the missing file raised no error, which must fail the test and not pass it
    // silently.
    FAIL() << "no error";
  } catch (const com::ComError& e) {
    EXPECT_NE(e.description().find("missing.tuvi"), std::string::npos) << e.description();
  }
  // The failed export neither clears the buffer nor adds to it.
  EXPECT_EQ(engine.GetResultString(), "SEARCH=MIS\r\n");
}

// ---- the automation class ----

TEST_F(ExportTest, AutomationClassExportsSelectedCyclesByName) {
  const auto file = write(sixCycles(), "six.tuvi");
  auto object = MExportMSMSToQuorvexObject::create();
  com::Variant helper;
  ASSERT_EQ(callByName(object.get(), "GetQueryStringHelper", {}, &helper, nullptr), com::S_OK);
  ASSERT_EQ(helper.vt, com::VT_DISPATCH);
  // Both sides are brought to IUnknown before the addresses are compared. The helper goes through
  // one named interface first, so that the conversion follows a definite base.
  EXPECT_EQ(static_cast<com::IUnknown*>(helper.pdispVal),
            static_cast<com::IUnknown*>(static_cast<IQuorvexStringHelper*>(&object->engine().GetQueryStringHelper())));

  // Lower bound 0 and four entries, of which the first and last are true. Cycles 4 and 5 lie
  // outside the array, whose bounds are the range for this call, so just 300 and 600 are written.
  com::SAFEARRAY* cycles = com::SafeArrayCreateVector(com::VT_BOOL, 0, 4);
  auto* entries = com::SafeArrayData<com::VARIANT_BOOL>(cycles);
  entries[0] = com::VARIANT_TRUE;
  entries[1] = com::VARIANT_FALSE;
  entries[2] = com::VARIANT_FALSE;
  entries[3] = com::VARIANT_TRUE;
  com::Variant array;
  array.vt = com::VT_ARRAY | com::VT_BOOL;
  array.parray = cycles;
  auto bar = std::make_shared<quorvex::ui::ProgressBar>();
  auto progress = quorvex::ui::ProgressBarObject::create(bar);
  std::string failure;
  // The empty Variant in the label's place reaches the call as a missing label, which is allowed.
  ASSERT_EQ(callByName(object.get(), "DoExportSpecificCycles",
                       {com::Variant::text(file), com::Variant::i4(1), com::Variant::unknown(m_params->identity()),
                        com::Variant::unknown(progress->identity()), com::Variant(), array},
                       nullptr, &failure),
            com::S_OK)
      << failure;
  com::Variant count;
  ASSERT_EQ(callByName(object.get(), "numSpectraInResult", {}, &count, nullptr), com::S_OK);
  EXPECT_EQ(count.vt, com::VT_I4);
  EXPECT_EQ(count.lVal, 2);
  com::Variant text;
  ASSERT_EQ(callByName(object.get(), "GetResultString", {}, &text, nullptr), com::S_OK);
  const auto blocks = blocksOf(com::utf8FromBstr(text.bstrVal));
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].pepMass, "600");
  EXPECT_EQ(blocks[1].pepMass, "300");
  // Two selected cycles, two steps.
  EXPECT_EQ(bar->value(), 2);
  com::Variant cancelled;
  ASSERT_EQ(callByName(object.get(), "wasCancelled", {}, &cancelled, nullptr), com::S_OK);
  EXPECT_EQ(cancelled.boolVal, com::VARIANT_FALSE);
}

TEST_F(ExportTest, AutomationClassRefusesWrongArguments) {
  const auto file = write(sixCycles(), "six.tuvi");
  auto object = MExportMSMSToQuorvexObject::create();
  com::BSTR path = com::bstrFromUtf8(file);
  std::int32_t sample = 1, start = -1, end = -1;
  com::IUnknown* params = m_params->identity();
  // A valid object of the wrong kind: it has the settings interface but is no progress bar.
  com::IUnknown* notABar = m_params->identity();
  com::IUnknown* none = nullptr;
  EXPECT_EQ(object->DoExportRange(&path, &sample, &params, &notABar, &start, &end, &none), hresultOfError(13));
  // Nothing is refused for the settings, while the same null is accepted for the progress bar in
  // the last export call.
  EXPECT_EQ(object->DoExportRange(&path, &sample, &none, &none, &start, &end, &none), hresultOfError(13));
  com::SAFEARRAY* missing = nullptr;
  EXPECT_EQ(object->DoExportSpecificCycles(&path, &sample, &params, &none, &none, &missing), hresultOfError(9));
  // An array of the right shape but with Long elements, so it is the element type alone that is
  // refused.
  com::SAFEARRAY* numbers = com::SafeArrayCreateVector(com::VT_I4, 0, 2);
  EXPECT_EQ(object->DoExportSpecificCycles(&path, &sample, &params, &none, &none, &numbers), hresultOfError(13));
  com::SafeArrayDestroy(numbers);
  // The same object still exports after four refused calls, and the count of 6 shows that none of
  // them had exported anything.
  EXPECT_EQ(object->DoExportRange(&path, &sample, &params, &none, &start, &end, &none), com::S_OK);
  std::int32_t count = 0;
  EXPECT_EQ(object->numSpectraInResult(&count), com::S_OK);
  EXPECT_EQ(count, 6);
  // The string was passed by reference and stays the caller's to free.
  com::SysFreeString(path);
}

}  // namespace
}  // namespace macro
