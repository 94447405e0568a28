// `lumeris export`, run as a program: the macro's own automation classes driven through the
// runtime on .tuvi fixtures and real data-dependent mzML files, with the modules registered into
// the test's registry as the installer registers them.
#include <dlfcn.h>
#include <sched.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <utility>
#include <nlohmann/json.hpp>

#include "lumeris/cli/CliTestSupport.h"
#include "lumeris/data/Base64.h"
#include "lumeris/data/DataFile.h"
#include "lumeris/data/ScanTypes.h"
#include "lumeris/data/SharedTestData.h"
#include "platform/automation/Activation.h"
#include "platform/registry/Registry.h"

namespace {

using lumeris::cli::testing::folder;
using lumeris::cli::testing::Outcome;
using lumeris::cli::testing::readFile;
using lumeris::cli::testing::runLumeris;
using lumeris::cli::testing::writeFixture;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace reg = quorvex::registry;

// Real files of the data folder (SharedTestData.h); tests check that they are there.
const std::filesystem::path kSmall = quorvex::testdata::dataFile("mzdata__small.mzML");
const std::filesystem::path kYeast = quorvex::testdata::dataFile("mzlib__SmallCalibratibleYeast.mzML");

// One ions block of a query file.
struct Block {
  // The number is parsed from the text after "PEPMASS=", so a value that does not parse reads as
  // 0, the same as the default.
  double pepMass = 0;
  // The text keeps its plus sign, as in "2+", so tests compare it as text and not as a number.
  std::string charge;  // "" when the block has none
  std::string title;
  // Each pair is m/z first, then intensity, in the order of the file's lines. Nothing is sorted
  // here, so a test may check the order the export wrote.
  std::vector<std::pair<double, double>> peaks;
};

// The parsed form of one query file: the two header lines as text and the blocks in file order.
// Order matters to the callers, since several tests compare the blocks with a list position by
// position.
struct QueryFile {
  std::vector<std::string> header;
  std::vector<Block> blocks;
};

// Reads a query file and checks its form on the way: CR LF line ends, the two header lines, then
// only blocks, each "BEGIN IONS", "PEPMASS=", an optional "CHARGE=n+", "TITLE=", peak lines of
// two numbers, "END IONS" and an empty line.
QueryFile readQuery(const std::filesystem::path& path) {
  const std::string text = readFile(path);
  std::vector<std::string> lines;
  // Every line, the last one included, must end in CR LF. A text that ends so leaves start equal
  // to the size, and no empty last line is added; a tail without CR LF is reported and dropped. An
  // empty file gives no lines at all and is caught by the header check.
  for (std::size_t start = 0; start < text.size();) {
    const auto end = text.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "a line without CR LF at byte " << start;
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  QueryFile q;
  // ADD_FAILURE marks the test failed but does not stop it, so the return is what keeps lines[0]
  // and lines[1] from being read when they do not exist. The caller then gets a file without
  // header or blocks.
  if (lines.size() < 2) {
    ADD_FAILURE() << "no header";
    return q;
  }
  q.header = {lines[0], lines[1]};
  std::size_t i = 2;
  // Past the last line this keeps answering with a marker text instead of reading out of range. A
  // block cut short therefore fails the expectations below one by one, and the outer loop still
  // ends because i never falls behind.
  auto next = [&]() -> std::string { return i < lines.size() ? lines[i++] : std::string("<end of file>"); };
  while (i < lines.size()) {
    Block b;
    EXPECT_EQ(next(), "BEGIN IONS");
    std::string line = next();
    EXPECT_THAT(line, StartsWith("PEPMASS="));
    b.pepMass = std::atof(line.c_str() + 8);
    line = next();
    // The charge line is optional. Only when it is there is another line taken, so that in both
    // cases the line in hand at the TITLE check is the one that should hold the title.
    if (line.rfind("CHARGE=", 0) == 0) {
      b.charge = line.substr(7);
      EXPECT_TRUE(b.charge.size() >= 2 && b.charge.back() == '+') << line;
      line = next();
    }
    EXPECT_THAT(line, StartsWith("TITLE="));
    // The expectation above does not stop the function, and substr throws when its start lies
    // beyond the end. Limiting the start to the line's length turns a line of fewer than 6
    // characters into an empty title.
    b.title = line.substr(std::min<std::size_t>(6, line.size()));
    // The marker text has to end the loop as well as "END IONS": next returns it without end once
    // the lines are used up, so a block without its end line would otherwise loop forever.
    for (line = next(); line != "END IONS" && line != "<end of file>"; line = next()) {
      double mz = 0, y = 0;
      char rest = 0;
      // The extra %c finds anything that follows the second number. "180.4 7" converts two items
      // and passes; "180.4 7 x" converts three, because the blank after the 7 is read as a
      // character; a line with one number converts one.
      EXPECT_EQ(std::sscanf(line.c_str(), "%lf %lf%c", &mz, &y, &rest), 2) << line;
      b.peaks.emplace_back(mz, y);
    }
    EXPECT_EQ(line, "END IONS");
    EXPECT_EQ(next(), "");
    q.blocks.push_back(std::move(b));
  }
  return q;
}

// The product scans of a data-dependent file as the export sees them, read straight from the
// file: cycle, precursor, and whether any point would make a peak line.
struct ProductScan {
  // Counted from 0, as the loop in productsOf counts, while the titles in the query file count
  // from 1.
  int cycle = 0;
  double mz = 0;
  // A scan without such a point still joins or starts a group in expectedGroups. It just does not
  // make that group count as written.
  bool hasPeak = false;
};

// What productsOf gathers from one file. The cycle count is kept apart from the scans because
// expectedGroups steps through cycles without product scans too, and those add to the gap that
// closes a group.
struct Products {
  int cycles = 0;
  std::vector<ProductScan> scans;  // by cycle, then experiment
  // The starting values make the first scan set both ends of the range. With no scans, lowest
  // stays above highest, and no precursor can pass a check against the range.
  double lowest = std::numeric_limits<double>::infinity();
  double highest = 0;
};

// Reads the first sample and first period through the library's own file reader, independently of
// the export, and keeps the scans the export should count as read with a usable precursor. Walking
// cycles outside and experiments inside gives the order expectedGroups relies on.
Products productsOf(const std::filesystem::path& path) {
  const auto file = lumeris::openDataFile(path);
  Products p;
  p.cycles = file->cycleCount(1, 0);
  const int experiments = file->experimentCount(1, 0);
  for (int c = 0; c < p.cycles; ++c) {
    for (int x = 0; x < experiments; ++x) {
      const auto experiment = file->experiment(1, 0, x);
      if (!lumeris::isDataDependentProduct(experiment.scanType, experiment.fixedMass) || !file->hasScan(1, 0, x, c))
        continue;
      const auto info = file->scanInfo(1, 0, x, c);
      const auto points = file->scanPoints(1, 0, x, c);
      // The negated comparisons also turn away a NaN, which would slip through a test written as
      // "less than or equal to 0". A scan needs a positive total, a positive precursor and at
      // least one point to be kept.
      if (!(info.tic > 0) || !(info.precursorMz > 0) || points.empty()) continue;
      ProductScan s{c, info.precursorMz, false};
      // The comparison is strict: an intensity of exactly 0.000095 makes no peak. One point above
      // it is enough for the whole scan.
      for (const auto& pt : points) s.hasPeak = s.hasPeak || pt.intensity > 0.000095;
      p.scans.push_back(s);
      p.lowest = std::min(p.lowest, s.mz);
      p.highest = std::max(p.highest, s.mz);
    }
  }
  return p;
}

// The groups the grouping rules give, with every charge unknown: a scan joins the oldest open
// group whose precursor is within the tolerance, else starts one; after each cycle a group whose
// last cycle lies more than maxGap cycles back is closed, and counts if any of its scans gives a
// peak line.
int expectedGroups(const Products& p, double tolerance, int maxGap) {
  // An open group keeps the precursor of its first scan as mz; later scans change last and hasPeak
  // but never mz. With a tolerance of 1, precursors 500, 500.8 and 501.6 in turn therefore give
  // two groups, since 501.6 is compared with 500 and not with 500.8.
  struct Group {
    double mz;
    int last;
    bool hasPeak;
  };
  std::vector<Group> open;
  int written = 0;
  // k moves through the scans once, over all cycles together. That works because productsOf stored
  // them in cycle order; a scan out of order would stop the inner loop for good and leave the rest
  // uncounted.
  std::size_t k = 0;
  // Closes groups after the given cycle, or every open group when the cycle is -1. With maxGap 10
  // and a last cycle of 3, the group outlives the call for cycle 13 and is closed by the one for
  // cycle 14.
  auto flush = [&](int cycle) {
    // Running from the back lets erase shift only entries already looked at, so no group is
    // skipped. The form g-- > 0 tests before it counts down, which ends the loop at 0 although the
    // index is unsigned.
    for (std::size_t g = open.size(); g-- > 0;) {
      if (cycle >= 0 && cycle <= open[g].last + maxGap) continue;
      written += open[g].hasPeak ? 1 : 0;
      open.erase(open.begin() + static_cast<long>(g));
    }
  };
  for (int c = 0; c < p.cycles; ++c) {
    for (; k < p.scans.size() && p.scans[k].cycle == c; ++k) {
      const ProductScan& s = p.scans[k];
      // Groups are appended as they start, so the search from the front finds the oldest that
      // fits, even when a newer one lies closer. A difference of exactly the tolerance still
      // joins.
      auto joined = std::find_if(open.begin(), open.end(), [&](const Group& g) { return std::fabs(g.mz - s.mz) <= tolerance; });
      if (joined == open.end()) {
        open.push_back({s.mz, c, s.hasPeak});
      } else {
        joined->last = c;
        joined->hasPeak = joined->hasPeak || s.hasPeak;
      }
    }
    // The scans of a cycle join before the closing for that cycle. A group last seen in cycle 3 is
    // thus still open to a scan of cycle 14 at maxGap 10, and is closed after cycle 14 only if no
    // scan joined it. Moving this call before the inner loop would change the count.
    flush(c);
  }
  // The end of the run closes what is still open, however recent; without this call the last
  // groups would never be counted.
  flush(-1);
  return written;
}

// Fixture for the export tests. The base class supplies the registered macro and the means to
// store settings; the two helpers here fix the settings that decide how many blocks a group gives,
// and hand out output paths that start without a file.
class LumerisExport : public lumeris::cli::testing::RegisteredMacroTest {
 protected:
  // One block per group: no centroiding, no survey charges, one peak needed, charge 1 the only
  // default.
  static void oneBlockPerGroup() {
    setting("MSMSCentroidEnable", "0");
    setting("DDEAutoDetermineCharge", "0");
    // Without charges from the survey each group falls back on the default charges, which makes
    // the number of blocks per group known beforehand, and its precursor is not moved by the
    // survey.
    setting("MSMSAveNeedXPeaks", "1");
    // Each default charge switched on gives a group one more block. All five are written out,
    // charge 1 on and 2 to 5 off, because leaving them unset would bring back the defaults, which
    // give three blocks per group.
    for (int c = 1; c <= 5; ++c) setting("strDefaultChargeState" + std::to_string(c), c == 1 ? "1" : "0");
  }

  // Removes what an earlier case or test left under this name. Otherwise a run that wrote nothing
  // could pass on the strength of the old file.
  static std::filesystem::path queryPath(const std::string& name) {
    const auto path = folder() / name;
    std::filesystem::remove(path);
    return path;
  }
};

// Compares the export of real runs with a second, simpler statement of the grouping rules:
// productsOf reads the scans and expectedGroups counts the groups, and the account, the number of
// blocks and every title have to agree with them.
TEST_F(LumerisExport, DataDependentRunsGiveTheGroupsTheRulesGive) {
  struct Case {
    const char* name;
    std::filesystem::path file;
    std::string sample;
  };
  const Case cases[] = {{"mzdata small", kSmall, "small"}, {"yeast", kYeast, "SmallCalibratibleYeast"}};
  // Both files are checked for before the first export, so the test does not run half its cases
  // and then find the other file absent.
  for (const Case& c : cases) QUORVEX_NEED_DATA_FILE(c.file.filename().string());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    oneBlockPerGroup();
    const auto query = queryPath("groups.qgf");
    const Outcome run = runLumeris({"export", c.file.string(), "--out", query.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");  // the account goes to standard error; no progress display off a terminal

    const Products products = productsOf(c.file);
    // These are the tolerance and the cycle gap the export uses when the settings are not stored,
    // and oneBlockPerGroup does not store them. If either default changes, these two numbers have
    // to follow.
    const int groups = expectedGroups(products, 1.0, 10);
    // Guards the comparison itself: with no group or a single one, a grouping that joins
    // everything would pass unnoticed.
    ASSERT_GT(groups, 1);
    EXPECT_THAT(run.err, StartsWith(std::to_string(groups) + " spectra written to " + query.string() + "\n"));
    EXPECT_THAT(run.err, HasSubstr("  MS/MS scans read: " + std::to_string(products.scans.size()) + "\n"));
    EXPECT_THAT(run.err, HasSubstr("  groups written: " + std::to_string(groups) + " (" + std::to_string(groups) +
                                   " blocks)\n"));
    const QueryFile q = readQuery(query);
    EXPECT_EQ(q.header, (std::vector<std::string>{"SEARCH=MIS", "REPTYPE=Peptide"}));
    ASSERT_EQ(q.blocks.size(), static_cast<std::size_t>(groups));
    // Titles carry the file's name without its folder. The sample name is the one recorded inside
    // the file, which for the yeast run differs from the file name.
    const std::string titleStart =
        "File: " + c.file.filename().string() + ", Sample: " + c.sample + " (sample number 1), Elution: ";
    for (const Block& b : q.blocks) {
      SCOPED_TRACE(b.title);
      // A group's mass comes from the precursors of its scans, and with the survey charges off
      // nothing shifts it. It must therefore lie within the range of the precursors read,
      // whichever scans were joined.
      EXPECT_GE(b.pepMass, products.lowest);
      EXPECT_LE(b.pepMass, products.highest);
      EXPECT_EQ(b.charge, "1+");
      EXPECT_THAT(b.title, StartsWith(titleStart));
      EXPECT_THAT(b.title, HasSubstr(" min, Period: 1, Cycle(s): "));
      EXPECT_THAT(b.title, ::testing::EndsWith(") (Charge not auto determined)"));
      EXPECT_FALSE(b.peaks.empty());
    }
  }
}

TEST_F(LumerisExport, DefaultSettingsCentroidAndChargeThroughTheLibrary) {
  // A low-resolution profile survey resolves no isotopes, so its groups keep charge 0; the
  // generated run's profile survey does, and so does the yeast run's centroided survey, whose
  // centroids go to charge assignment as they are.
  const auto example = folder() / "example.mzML";
  // The fixed seed asks for the same generated run each time, so the share of groups with a charge
  // of their own, checked below, does not depend on chance.
  const Outcome made = runLumeris({"make-example", example.string(), "--cycles", "40", "--seed", "3"});
  ASSERT_EQ(made.status, 0) << made.err;
  struct Case {
    const char* name;
    std::filesystem::path file;
    bool chargesDetermined;
  };
  // The generated run first: it needs no data folder.
  const Case cases[] = {{"generated", example, true}, {"yeast", kYeast, true}, {"mzdata small", kSmall, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.file != example) QUORVEX_NEED_DATA_FILE(c.file.filename().string());
    const auto query = queryPath("defaults.qgf");
    const Outcome run = runLumeris({"export", c.file.string(), "--out", query.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const QueryFile q = readQuery(query);
    ASSERT_FALSE(q.blocks.empty());
    const Products products = productsOf(c.file);
    std::size_t determined = 0;
    for (const Block& b : q.blocks) {
      SCOPED_TRACE(b.title);
      // The survey may move a precursor by up to 0.1.
      EXPECT_GE(b.pepMass, products.lowest - 0.1);
      EXPECT_LE(b.pepMass, products.highest + 0.1);
      EXPECT_FALSE(b.charge.empty());
      // The title is the one sign in the query file of where a charge came from: the remark is
      // there for a default charge and absent for a charge found in the survey.
      if (b.title.find("(Charge not auto determined)") == std::string::npos) {
        ++determined;
        EXPECT_GE(b.peaks.size(), 10u);  // a group with its own charge is one block of 10 peaks or more
      }
      // Peaks must come in rising m/z, with equal neighbours allowed. Starting at 1 makes a block
      // with no peak or one peak pass without a look at an entry that is not there.
      for (std::size_t i = 1; i < b.peaks.size(); ++i) EXPECT_LE(b.peaks[i - 1].first, b.peaks[i].first);
    }
    // The share is counted in blocks, not groups. A group without its own charge can fill three
    // blocks, one for each default charge, so more than half of the blocks means a still larger
    // share of the groups.
    if (c.chargesDetermined)
      EXPECT_GT(determined, q.blocks.size() / 2);
    else
      EXPECT_EQ(determined, 0u);
  }
}

// Data-dependent: survey and one product; cycles at 600, 603, 606, 609 s.
const std::filesystem::path& ddeFile() {
  using namespace lumeris::scan_type;
  // Written at the first call and then shared, so tests that need the file elsewhere copy it. The
  // precursors lie about 100 apart, far beyond the default tolerance of 1, so each of the four
  // cycles gives a group of its own.
  static const std::filesystem::path path = writeFixture(
      lumeris::DataFileBuilder()
          .sample("DDE run")
          .period().experiment(kTofMs).experiment(kTofProduct)
          .cycle(600).scan(0, {{300.0, 1}}).scan(1, {{150.1, 10}}).precursor(445.23)
          .cycle(603).scan(0, {{300.0, 1}}).scan(1, {{150.1, 6}}).precursor(545.24)
          .cycle(606).scan(0, {{300.0, 1}}).scan(1, {{160.1, 6}}).precursor(645.25)
          .cycle(609).scan(0, {{300.0, 1}}).scan(1, {{170.1, 6}}).precursor(745.26)
          .model(),
      "dde-export.tuvi");
  return path;
}

// Selections are in minutes while the fixture's times are in seconds: 600, 603, 606 and 609 s are
// 10, 10.05, 10.1 and 10.15 min. The precursor of each block tells which cycle it came from.
TEST_F(LumerisExport, SelectedRegionsExportTheirCycles) {
  oneBlockPerGroup();
  struct Case {
    const char* name;
    std::vector<std::string> selections;
    std::vector<double> pepMasses;  // newest group first at the final flush
  };
  // The region 10.05-10.1 takes in the cycles at both its ends. A single time counts once a region
  // follows it: "10" brings in 445.23. In the last case 10-10 and 10.0-10.02 (600 to 601.2 s) both
  // pick the first cycle, which still gives one block.
  const Case cases[] = {
      {"one region", {"10.05-10.1"}, {645.25, 545.24}},
      {"a cursor first, then a region", {"10", "10.15-10.15"}, {745.26, 445.23}},
      {"two regions", {"10-10", "10.1-10.15", "10.0-10.02"}, {745.26, 645.25, 445.23}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto query = queryPath("selected.qgf");
    std::vector<std::string> args = {"export", ddeFile().string(), "--out", query.string()};
    // Each selection is passed as an option of its own, in the order of the case, since that order
    // is part of what the second case tests.
    for (const std::string& s : c.selections) args.insert(args.end(), {"--select", s});
    const Outcome run = runLumeris(args);
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<double> masses;
    for (const Block& b : readQuery(query).blocks) masses.push_back(b.pepMass);
    EXPECT_EQ(masses, c.pepMasses);
  }
}

// An MS/MS run in mzML without survey scans: three precursors taken in turn 12 times, each a
// centroided scan of a few fragments that move a little from one turn to the next; with a charge,
// the file records it for every scan.
std::filesystem::path plainMsMsMzml(int charge = 0) {
  // The charge is part of the name, so the variants with and without one do not overwrite each
  // other. Calling again with the same charge writes the same content again.
  const auto path = folder() / ("plain-msms" + (charge > 0 ? "-" + std::to_string(charge) : std::string()) + ".mzML");
  auto base64 = [](const std::vector<double>& values) {
    // The values go out as the raw bytes of 64-bit floats, 8 for each value, which is what the two
    // accessions in binaryArray declare: 64-bit and uncompressed. Changing the element type means
    // changing both places.
    return lumeris::detail::encodeBase64(reinterpret_cast<const std::uint8_t*>(values.data()), values.size() * 8);
  };
  auto binaryArray = [&](const char* kind, const std::vector<double>& values) {
    return std::string("<binaryDataArray><cvParam cvRef=\"MS\" accession=\"MS:1000523\"/><cvParam cvRef=\"MS\" "
                       "accession=\"MS:1000576\"/><cvParam cvRef=\"MS\" accession=\"") +
           kind + "\"/><binary>" + base64(values) + "</binary></binaryDataArray>\n";
  };
  // The spectrum count stated here must stay in step with the 36 turns of the loop below, and the
  // array length of 12 with its inner loop.
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<mzML xmlns=\"http://psi.hupo.org/ms/mzml\">\n"
                     "<run id=\"plain_x0020_digest\"><spectrumList count=\"36\">\n";
  const double targets[] = {445.23, 512.77, 733.40};
  for (int i = 0; i < 36; ++i) {
    // Three spectra make one turn: i = 0, 1, 2 take the three precursors in turn 0, and i = 35
    // takes the third one in turn 11. The precursors lie far more than 1 apart, so each forms its
    // own group.
    const int cycle = i / 3;
    const double target = targets[i % 3];
    std::vector<double> mz, intensity;
    for (int k = 0; k < 12; ++k) {
      // The fragments rise by 37.5, so the array is in order. For precursor 445.23 the first
      // fragment is 120.44523 in turn 0 and 120.44963 in turn 11, a drift small enough for the
      // same fragment to be recognised over all turns.
      mz.push_back(120.0 + 37.5 * k + target / 1000.0 + 0.0004 * cycle);
      // The remainder runs from 0 to 10, so intensities lie between 50 and 180 and none is zero.
      // For k = 2 in turn 3 it is 17 % 11 = 6, giving 128.
      intensity.push_back(50.0 + 13.0 * ((k * 7 + cycle) % 11));
    }
    // The scans start 0.01 min apart, from 0.2 to 0.55 min. The precursor is given as the target
    // of the isolation window; a selected ion with its charge is added only for a positive charge,
    // so the plain variant records none.
    text += "<spectrum index=\"" + std::to_string(i) + "\" id=\"scan=" + std::to_string(i + 1) +
            "\" defaultArrayLength=\"12\"><cvParam cvRef=\"MS\" accession=\"MS:1000511\" value=\"2\"/>"
            "<cvParam cvRef=\"MS\" accession=\"MS:1000127\"/>"
            "<scanList count=\"1\"><scan><cvParam cvRef=\"MS\" accession=\"MS:1000016\" value=\"" +
            std::to_string(0.2 + 0.01 * i) +
            "\" unitAccession=\"UO:0000031\"/></scan></scanList>"
            "<precursorList count=\"1\"><precursor><isolationWindow><cvParam cvRef=\"MS\" accession=\"MS:1000827\" value=\"" +
            std::to_string(target) + "\"/></isolationWindow>" +
            (charge > 0 ? "<selectedIonList count=\"1\"><selectedIon><cvParam cvRef=\"MS\" accession=\"MS:1000744\" value=\"" +
                              std::to_string(target) + "\"/><cvParam cvRef=\"MS\" accession=\"MS:1000041\" value=\"" +
                              std::to_string(charge) + "\"/></selectedIon></selectedIonList>"
                        : std::string()) +
            "</precursor></precursorList>\n<binaryDataArrayList count=\"2\">\n" +
            binaryArray("MS:1000514", mz) + binaryArray("MS:1000515", intensity) + "</binaryDataArrayList></spectrum>\n";
  }
  text += "</spectrumList></run></mzML>\n";
  // The stream is a temporary and closes at the end of this statement, so the whole file is on
  // disk before the path is handed to a child process.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Without survey scans no charge can be determined from one, so the blocks show the default
// charges or the file's own. Each case fixes how many groups form and which charges every group is
// written with.
TEST_F(LumerisExport, ARunWithoutSurveyScansWritesEveryProductScan) {
  struct Case {
    const char* name;
    int fileCharge;
    std::vector<std::pair<std::string, std::string>> settings;
    int groups;
    std::vector<std::string> charges;  // of each group's blocks
  };
  // The number of blocks is groups times charges: 3 x 3 = 9 with the defaults, 36 x 3 = 108 when a
  // group may not span a gap, and 3 x 1 = 3 when the file's charge 4 replaces the default ones.
  const Case cases[] = {
      {"defaults: each precursor's twelve scans summed", 0, {}, 3, {"1+", "2+", "3+"}},
      {"no cycle between scans of a group: every scan a query", 0, {{"MSMSAveMaxCycBetween", "0"}}, 36, {"1+", "2+", "3+"}},
      {"the file's charges, when asked for", 4, {{"UseFileChargeStates", "1"}}, 3, {"4+"}},
      {"the file's charges, when not asked for", 4, {}, 3, {"1+", "2+", "3+"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the case before stored, so that a setting such as MSMSAveMaxCycBetween does not
    // carry over. It has to come before the settings of this case.
    reg::deleteKeyTree(reg::Hive::CurrentUser, kSettingsKey);
    setting("MSMSAveNeedXPeaks", "1");
    for (const auto& [name, value] : c.settings) setting(name, value);
    const auto query = queryPath("no-survey.qgf");
    const Outcome run = runLumeris({"export", plainMsMsMzml(c.fileCharge).string(), "--out", query.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.err, HasSubstr("  MS/MS scans read: 36\n  groups formed: " + std::to_string(c.groups) + "\n"));
    EXPECT_THAT(run.err, Not(HasSubstr("left out")));
    const QueryFile q = readQuery(query);
    ASSERT_EQ(q.blocks.size(), c.groups * c.charges.size());
    // The blocks of a group stand together, one for each charge in the listed order, so the
    // expected charge repeats with the length of that list.
    for (std::size_t i = 0; i < q.blocks.size(); ++i) EXPECT_EQ(q.blocks[i].charge, c.charges[i % c.charges.size()]);
  }
}

TEST_F(LumerisExport, TheAccountNamesThePresetWhenPrecursorsFarApartWereSummed) {
  using namespace lumeris::scan_type;
  // 500 and 500.3 in consecutive cycles: one group at the default tolerance.
  const auto file = writeFixture(lumeris::DataFileBuilder()
                                     .sample("Close")
                                     .period().experiment(kTofMs).experiment(kTofProduct)
                                     .cycle(600).scan(0, {{300.0, 1}}).scan(1, {{150.1, 10}}).precursor(500.0)
                                     .cycle(603).scan(0, {{300.0, 1}}).scan(1, {{150.1, 6}}).precursor(500.3)
                                     .model(),
                                 "close.tuvi");
  // The text is compared in full, singular "1 group" included. The precursors 500 and 500.3 lie
  // 0.3 apart: within the default tolerance of 1, so they are summed, but beyond the 0.05 from
  // which the advice is given. At a tolerance of 0.01 they form two groups and there is nothing to
  // advise on.
  const std::string advice = "1 group summed precursors more than 0.05 m/z apart (MSMSAvePrecursorTol); for an "
                             "instrument with precise precursor m/z: lumeris settings preset high-resolution";
  struct Case {
    const char* name;
    const char* tolerance;
    bool advised;
  };
  const Case cases[] = {{"the default tolerance", "1", true}, {"a tolerance that keeps them apart", "0.01", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    oneBlockPerGroup();
    setting("MSMSAvePrecursorTol", c.tolerance);
    const auto summary = folder() / "close.json";
    const Outcome run = runLumeris({"export", file.string(), "--out", queryPath("close.qgf").string(), "--summary",
                                    summary.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("  " + advice + "\n") != std::string::npos, c.advised) << run.err;
    const auto entry = nlohmann::json::parse(readFile(summary))["exports"][0];
    EXPECT_EQ(entry["counts"]["GroupsDistantPrecursors"], c.advised ? 1 : 0);
    // Reading with a fallback lets a summary without the entry count as one with no advice, where
    // plain indexing of a constant object needs the key to be there.
    EXPECT_EQ(entry.value("advice", ""), c.advised ? advice : "");
  }
}

const std::filesystem::path& generatedRun() {
  // The lambda runs once, at the first call, and the path is shared afterwards. It uses EXPECT and
  // not ASSERT because the fatal form returns without a value, which a function that returns a
  // path cannot do.
  static const std::filesystem::path path = [] {
    const auto p = folder() / "threads-example.mzML";
    const Outcome made = runLumeris({"make-example", p.string(), "--cycles", "60", "--seed", "5"});
    EXPECT_EQ(made.status, 0) << made.err;
    return p;
  }();
  return path;
}

// While it lives, this thread (and so every program it starts) may run on one CPU only, as under
// `taskset -c N`: an export started then works on its calling thread alone.
class OnOneCpu {
 public:
  OnOneCpu() {
    CPU_ZERO(&m_saved);
    // Process 0 means the calling thread. If either call fails the constructor throws, the
    // destructor does not run, and the thread keeps the CPUs it had.
    if (sched_getaffinity(0, sizeof m_saved, &m_saved) != 0) throw std::runtime_error("no CPU affinity to narrow");
    cpu_set_t one;
    CPU_ZERO(&one);
    // Takes the lowest CPU the thread may already use instead of simply CPU 0, since the system
    // refuses a set with no permitted CPU, as can happen in a container limited to other ones.
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (!CPU_ISSET(cpu, &m_saved)) continue;
      CPU_SET(cpu, &one);
      break;
    }
    if (sched_setaffinity(0, sizeof one, &one) != 0) throw std::runtime_error("cannot narrow the CPU affinity");
  }
  // Restores the saved set whichever way the scope is left. A failure here goes unreported, as a
  // destructor has no good way to tell of it.
  ~OnOneCpu() { sched_setaffinity(0, sizeof m_saved, &m_saved); }
  // A copy would restore the saved set a second time, possibly in the middle of another object's
  // life, so copying is ruled out.
  OnOneCpu(const OnOneCpu&) = delete;
  OnOneCpu& operator=(const OnOneCpu&) = delete;

 private:
  cpu_set_t m_saved;
};

TEST_F(LumerisExport, EveryThreadCountWritesTheBytesOfTheOneThreadExport) {
  struct Case {
    const char* name;
    std::filesystem::path file;
    std::vector<std::string> options;
  };
  const Case cases[] = {
      {"generated run", generatedRun(), {}},
      {"plain MS/MS", plainMsMsMzml(), {}},
      {"selected regions", generatedRun(), {"--select", "0.6-0.85", "--select", "1.1-1.3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each thread count has its own output file, and the content is returned as text. The
    // reference text thus stays valid when the later run with one thread writes threads-1.qgf
    // again.
    auto exportWith = [&](const std::string& threads) {
      const auto query = queryPath("threads-" + threads + ".qgf");
      std::vector<std::string> args = {"export", c.file.string(), "--out", query.string(), "--threads", threads};
      args.insert(args.end(), c.options.begin(), c.options.end());
      const Outcome run = runLumeris(args);
      EXPECT_EQ(run.status, 0) << run.err;
      return readFile(query);
    };
    // The reference: one thread on one CPU (no decoding ahead, no refiner or writer threads).
    const std::string one = [&] {
      // The narrowing ends when this lambda returns, so the runs in the loop below, the one with a
      // single thread included, have all their CPUs back and are compared with an export that had
      // just one.
      const OnOneCpu narrowed;
      return exportWith("1");
    }();
    // Two empty files would be equal too, so the reference must hold blocks, and readQuery checks
    // its form on the way.
    ASSERT_FALSE(readQuery(folder() / "threads-1.qgf").blocks.empty());
    for (const char* threads : {"1", "2", "7"}) {
      SCOPED_TRACE(std::string("threads ") + threads);
      // The comparison is made outside the macro, so a difference is reported as a plain false and
      // not as a print of two whole query files.
      EXPECT_TRUE(exportWith(threads) == one);
    }
  }
}

// Runs four inputs, one of them broken, in three parallel jobs, and then exports each good one
// alone with the same settings. The bytes must match, and the accounts must come in the order of
// the command line whichever job ended first.
TEST_F(LumerisExport, JobsWriteEveryQueryFileAsItsSingleExportAndReportInInputOrder) {
  oneBlockPerGroup();  // so that the .tuvi fixture writes blocks too
  const auto inputs = folder() / "jobs-in";
  const auto outputs = folder() / "jobs-out";
  std::filesystem::remove_all(outputs);
  std::filesystem::create_directories(inputs);
  std::filesystem::create_directories(outputs);
  // The input folder is not emptied beforehand, unlike the output folder, so the copies must be
  // allowed to replace those of an earlier run.
  std::filesystem::copy_file(generatedRun(), inputs / "first.mzML", std::filesystem::copy_options::overwrite_existing);
  std::filesystem::copy_file(plainMsMsMzml(), inputs / "second.mzML", std::filesystem::copy_options::overwrite_existing);
  // The text stops in the middle of a tag, so this input fails on reading while the jobs beside it
  // carry on.
  std::ofstream(inputs / "broken.mzML") << "<mzML><run><spectrumList count=\"1\"><spectrum";
  std::filesystem::copy_file(ddeFile(), inputs / "fourth.tuvi", std::filesystem::copy_options::overwrite_existing);
  const std::vector<std::string> names = {"first.mzML", "second.mzML", "broken.mzML", "fourth.tuvi"};
  std::vector<std::string> args = {"export", "--out-dir", outputs.string(), "--jobs", "3"};
  for (const auto& n : names) args.push_back((inputs / n).string());
  const Outcome run = runLumeris(args);
  EXPECT_EQ(run.status, 1) << run.err;  // one input failed
  std::size_t seen = 0;
  for (const auto& n : names) {
    SCOPED_TRACE(n);
    const auto at = run.err.find((inputs / n).string() + ":\n");
    ASSERT_NE(at, std::string::npos) << run.err;
    // Each account has to start no earlier than the one before it, which proves the order without
    // fixing what the accounts say.
    EXPECT_GE(at, seen);  // in the order given
    seen = at;
    const auto written = outputs / std::filesystem::path(n).replace_extension(".qgf");
    if (n == "broken.mzML") {
      EXPECT_FALSE(std::filesystem::exists(written));
      continue;
    }
    const auto single = queryPath("single.qgf");
    const Outcome alone = runLumeris({"export", (inputs / n).string(), "--out", single.string()});
    ASSERT_EQ(alone.status, 0) << alone.err;
    EXPECT_TRUE(readFile(written) == readFile(single));
  }
  EXPECT_THAT(run.err, HasSubstr("broken.mzML:\n  failed, no query file written: "));
}

// Usage errors end with status 2 and a message that names the option, its range or the option it
// belongs with. Only the start of the error text is compared, so more may follow the message.
TEST_F(LumerisExport, BadThreadAndJobCountsAreUsageErrors) {
  const std::string file = ddeFile().string();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {"no threads", {"export", file, "--out", "x.qgf", "--threads", "0"}, "lumeris: --threads must be between 1 and 1024, not 0\n"},
      {"jobs with one output", {"export", file, "--out", "x.qgf", "--jobs", "2"}, "lumeris: --jobs goes with --out-dir DIR\n"},
      {"no jobs", {"export", file, "--out-dir", folder().string(), "--jobs", "0"}, "lumeris: --jobs must be between 1 and 1024, not 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome run = runLumeris(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_THAT(run.err, StartsWith(c.message));
  }
}

TEST_F(LumerisExport, BadCommandLinesAreUsageErrors) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string message;
  };
  const std::string file = ddeFile().string();
  // A single time on its own selects no region and is refused here, while
  // SelectedRegionsExportTheirCycles shows the same time accepted once a region follows. The other
  // cases are options that contradict each other, are missing or lie out of range.
  const Case cases[] = {
      {"no output", {"export", file}, "lumeris: export needs --out PATH\n"},
      {"no file", {"export", "--out", "x.qgf"}, "lumeris: missing FILE\n"},
      {"both sample forms", {"export", file, "--sample", "1", "--all-samples", "--out", "x.qgf"},
       "lumeris: give either --sample N or --all-samples\n"},
      {"selection of every sample", {"export", file, "--all-samples", "--select", "1-2", "--out", "x.qgf"},
       "lumeris: --select goes with one sample, not with --all-samples\n"},
      {"only a cursor", {"export", file, "--select", "10", "--out", "x.qgf"},
       "lumeris: --select gives no region: a single time is a cursor position\n"},
      {"sample zero", {"export", file, "--sample", "0", "--out", "x.qgf"},
       "lumeris: --sample must be between 1 and 2147483647, not 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome run = runLumeris(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_THAT(run.err, StartsWith(c.message));
    EXPECT_EQ(run.out, "");
  }
}

TEST_F(LumerisExport, FailuresExitNonZeroWithTheDescriptionAndLeaveNoQueryFile) {
  const auto query = queryPath("failed.qgf");
  // No file is there to begin with, because queryPath removed it, so the later checks for its
  // absence show that none of the failed runs created one.
  const Outcome missing = runLumeris({"export", (folder() / "none.tuvi").string(), "--out", query.string()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_THAT(missing.err, StartsWith("lumeris: export failed, no query file written: "));
  EXPECT_THAT(missing.err, HasSubstr("none.tuvi"));
  EXPECT_FALSE(std::filesystem::exists(query));

  const Outcome noSample = runLumeris({"export", ddeFile().string(), "--sample", "3", "--out", query.string()});
  EXPECT_EQ(noSample.status, 1);
  EXPECT_THAT(noSample.err, HasSubstr("Sample 3 does not exist"));
  EXPECT_FALSE(std::filesystem::exists(query));

  // A registry without the macro: the user is told to register it.
  const auto empty = folder() / "empty-registry";
  std::filesystem::create_directories(empty);
  // The other registry is given to this one child through its environment; the test's own
  // registration stays as it is for the tests that follow.
  const Outcome unregistered =
      runLumeris({"export", ddeFile().string(), "--out", query.string()}, {{"LUMERIS_REGISTRY_DIR", empty.string()}});
  EXPECT_EQ(unregistered.status, 1);
  EXPECT_EQ(unregistered.err,
            "lumeris: export failed, no query file written: the macro's class QuorvexForTelvan.MExportMSMSToQuorvex "
            "is not registered; register QuorvexMacro.so and Curvix.so with: lumeris register\n");
  EXPECT_FALSE(std::filesystem::exists(query));
}

#if defined(QUORVEX_REGSVR32_PATH)
// Registers the macro without the centroiding library in a separate registry. Centroiding is on by
// default and nothing is stored there to turn it off, so the export reaches the library's class
// and fails on it, not on the macro.
TEST_F(LumerisExport, WithoutTheLibraryCentroidingFailsAndSaysWhatToRegister) {
  QUORVEX_NEED_DATA_FILE(kSmall.filename().string());
  const auto onlyMacro = folder() / "macro-only-registry";
  std::filesystem::create_directories(onlyMacro);
  const std::map<std::string, std::string> env = {{"LUMERIS_REGISTRY_DIR", onlyMacro.string()}};
  // regsvr32 is run as a child too, into that registry.
  pid_t pid = 0;
  std::vector<std::string> argvText = {QUORVEX_REGSVR32_PATH, "/s", QUORVEX_MACRO_MODULE_PATH};
  // These are pointers into the strings of argvText, which therefore must outlive the spawn and
  // not be changed after this point. The list ends in a null pointer, as posix_spawn requires.
  std::vector<char*> argv;
  for (auto& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string envEntry = "LUMERIS_REGISTRY_DIR=" + onlyMacro.string();
  // The child gets this one variable and nothing of the test's environment, so the registration
  // can only go to the registry named here.
  std::vector<char*> envp = {envEntry.data(), nullptr};
  // posix_spawn returns an error number and not -1, so 0 is the one good result. It does not
  // search PATH, which is why the first argument has to be a full path.
  ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  const auto query = queryPath("no-library.qgf");
  const Outcome run = runLumeris({"export", kSmall.string(), "--out", query.string()}, env);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "lumeris: export failed, no query file written: Error centroiding data. (Class not registered) (is "
            "Curvix.so registered? lumeris register)\n");
  EXPECT_FALSE(std::filesystem::exists(query));
}
#endif

}  // namespace

namespace {

// The names in a folder, sorted.
std::vector<std::string> namesIn(const std::filesystem::path& dir) {
  // The order in which a folder is listed is unspecified, so the names are sorted before tests
  // compare them with a fixed list. Hidden files are listed too, which lets a leftover partial
  // file show up.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A fresh folder of the test's folder.
std::filesystem::path freshFolder(const std::string& name) {
  // Whatever the folder held is deleted, so paths handed out from an earlier call with the same
  // name no longer lead to anything.
  const auto dir = folder() / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

void writeText(const std::filesystem::path& path, const std::string& text) {
  // Binary mode keeps the CR LF pairs as they are given, and the stream closes with the statement,
  // so a child started next sees the full text.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A well-formed query file that stands for the result of an earlier export. Its title and its mass
// of 1 occur in no fixture, so finding exactly this text afterwards shows that the file was not
// touched.
const std::string kEarlier = "SEARCH=MIS\r\nREPTYPE=Peptide\r\nBEGIN IONS\r\nPEPMASS=1\r\nTITLE=earlier\r\n1 1\r\nEND IONS\r\n\r\n";

// Data-dependent, survey and two products, with a scan of each kind the export leaves out:
// cycle 600 a product without precursor, cycle 603 a product without points, cycles 600-606
// three precursors 100 apart (three groups of one peak each).
const std::filesystem::path& rejectionsFile() {
  using namespace lumeris::scan_type;
  // Five product scans in all: three that form groups, one without a precursor and one without
  // points. The last has a total of 5 and a precursor of 600, so that its missing points alone set
  // it apart. The third cycle has no second product scan.
  static const std::filesystem::path path = writeFixture(
      lumeris::DataFileBuilder()
          .sample("Rejections")
          .period().experiment(kTofMs).experiment(kTofProduct).experiment(kTofProduct)
          .cycle(600).scan(0, {{300.0, 1}}).scan(1, {{150.1, 10}}).precursor(445.23).scan(2, {{160.0, 5}})
          .cycle(603).scan(0, {{300.0, 1}}).scan(1, {{150.1, 6}}).precursor(545.24).scan(2, {}).tic(5).precursor(600.0)
          .cycle(606).scan(0, {{300.0, 1}}).scan(1, {{160.1, 6}}).precursor(645.25)
          .model(),
      "rejections.tuvi");
  return path;
}

}  // namespace

// Runs the same file twice with a different least number of peaks. Every group has one peak, so a
// minimum of 1 writes all three, and a minimum of 2 writes none and ends with status 3, a result
// of its own beside success and failure.
TEST_F(LumerisExport, TheAccountAndTheSummaryFileGiveTheEnginesCounts) {
  struct Case {
    const char* name;
    std::string needPeaks;
    int status;
    std::vector<std::string> account;  // lines of standard error, in order
    std::int64_t groupsWritten, tooFewPeaks;
  };
  const std::string query = (folder() / "counts.qgf").string();
  const Case cases[] = {
      {"every group written", "1", 0,
       {"3 spectra written to " + query, "  MS/MS scans read: 5", "  groups formed: 3", "  groups written: 3 (3 blocks)",
        "  left out:", "    1 scans without a precursor m/z", "    1 empty scans"},
       3, 0},
      {"every group too small", "2", 3,
       {"Sorry, there were no valid MS/MS spectra in this data.", "  MS/MS scans read: 5", "  groups formed: 3",
        "  groups written: 0 (0 blocks)", "  left out:", "    3 groups with fewer than 2 peaks (MSMSAveNeedXPeaks)",
        "    1 scans without a precursor m/z", "    1 empty scans",
        "  to change the outcome: lower MSMSAveNeedXPeaks (now 2), e.g. lumeris settings set MSMSAveNeedXPeaks 1"},
       0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    oneBlockPerGroup();
    // Has to follow oneBlockPerGroup, which stores 1 for this same setting.
    setting("MSMSAveNeedXPeaks", c.needPeaks);
    // Written anew for each case, since the first case replaces it and the second has to find it
    // unchanged.
    writeText(query, kEarlier);
    const auto summary = folder() / "counts.json";
    const Outcome run = runLumeris({"export", rejectionsFile().string(), "--out", query, "--summary", summary.string()});
    EXPECT_EQ(run.status, c.status) << run.err;
    std::string expected;
    for (const std::string& line : c.account) expected += line + "\n";
    // The whole of standard error is compared, so an extra line, or one for a reason that did not
    // occur, fails the test as well.
    EXPECT_EQ(run.err, expected);
    // Nothing written leaves the earlier query file.
    EXPECT_EQ(readFile(query) == kEarlier, c.status == 3);

    const auto json = nlohmann::json::parse(readFile(summary));
    ASSERT_EQ(json["exports"].size(), 1u);
    const auto& entry = json["exports"][0];
    EXPECT_EQ(entry["file"], rejectionsFile().string());
    EXPECT_EQ(entry["query"], query);
    EXPECT_EQ(entry["outcome"], c.status == 0 ? "written" : "nothing written");
    EXPECT_EQ(entry["exitStatus"], c.status);
    // The counts add up: 5 scans read, less 1 without a precursor and 1 without points, leave 3
    // scans in 3 groups.
    EXPECT_EQ(entry["counts"]["MSMSScansRead"], 5);
    EXPECT_EQ(entry["counts"]["ScansNoPrecursor"], 1);
    EXPECT_EQ(entry["counts"]["ScansEmpty"], 1);
    EXPECT_EQ(entry["counts"]["GroupsFormed"], 3);
    EXPECT_EQ(entry["counts"]["GroupsWritten"], c.groupsWritten);
    EXPECT_EQ(entry["counts"]["BlocksWritten"], c.groupsWritten);
    EXPECT_EQ(entry["counts"]["GroupsTooFewPeaks"], c.tooFewPeaks);
    // Time and memory differ from run to run, so only their presence and sign are checked.
    EXPECT_GE(entry["seconds"].get<double>(), 0.0);
    EXPECT_GT(json["peakMemoryKiB"].get<long long>(), 0);
  }
}

TEST_F(LumerisExport, ValuesNoInstrumentWritesNeverReachTheQueryFileAndAreCountedByReason) {
  // Precursors of 1e308 and 1e-300, a charge of 1000 (the file's charges are asked for), scan
  // times of 1e308 and -5 s, a negative m/z, intensities of 1.7e308 in two scans of one group (their
  // sum would be infinite) and the largest double (its text would read back as infinity).
  const auto data = folder() / "hostile.tuvi";
  writeText(data, R"({"samples": [{"name": "Hostile", "periods": [{
    "experiments": [{"scanType": 8}, {"scanType": 9}, {"scanType": 9}],
    "cycles": [
      {"time": 60, "scans": [{"experiment": 0, "points": [[300, 1]]},
        {"experiment": 1, "precursorMz": 1e308, "points": [[150.1, 10]]},
        {"experiment": 2, "precursorMz": 1e-300, "points": [[150.1, 10]]}]},
      {"time": 63, "scans": [{"experiment": 0, "points": [[300, 1]]},
        {"experiment": 1, "precursorMz": 445.25, "charge": 1000, "time": 1e308,
         "points": [[-110.07, 3600], [150.1, 1.7e308], [160.2, 5]]},
        {"experiment": 2, "precursorMz": 545.25, "time": -5, "points": [[170.3, 1.7976931348623157e308], [180.4, 7]]}]},
      {"time": 66, "scans": [{"experiment": 0, "points": [[300, 1]]},
        {"experiment": 1, "precursorMz": 445.25, "points": [[150.1, 1.7e308], [160.2, 5]]}]}]}]}]})");
  oneBlockPerGroup();
  // With the file's charges in use, the charge of 1000 would reach the query file if it were
  // accepted. The expected CHARGE=1+ shows that the default took its place.
  setting("UseFileChargeStates", "1");
  const auto query = queryPath("hostile.qgf");
  const auto summary = folder() / "hostile.json";
  const Outcome run = runLumeris({"export", data.string(), "--out", query.string(), "--summary", summary.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string title = "TITLE=File: hostile.tuvi, Sample: Hostile (sample number 1), Elution: ";
  // For 445.25 the points at -110.07 and 150.1 go, and 160.2 keeps 5 + 5 = 10 from two cycles. The
  // times 1e308 and -5 are replaced by the cycle's 63 s, shown as 1.05 min. The two groups still
  // open at the end come newest first, so 545.25 precedes 445.25.
  EXPECT_EQ(readFile(query),
            "SEARCH=MIS\r\nREPTYPE=Peptide\r\n"
            "BEGIN IONS\r\nPEPMASS=545.25\r\nCHARGE=1+\r\n" + title +
                "1.05 min, Period: 1, Cycle(s): 2 (Experiment 3) (Charge not auto determined)\r\n180.4 7\r\nEND IONS\r\n\r\n"
                "BEGIN IONS\r\nPEPMASS=445.25\r\nCHARGE=1+\r\n" + title +
                "1.05 to 1.1 min, Period: 1, Cycle(s): 2-3 (Experiment 2) (Charge not auto determined)\r\n160.2 10\r\n"
                "END IONS\r\n\r\n");
  EXPECT_THAT(run.err, ::testing::HasSubstr("  values no instrument writes:\n"
                                            "    2 precursor m/z values outside 1 to 100000, read as none\n"
                                            "    2 scan times outside 0 to a week, read as missing\n"
                                            "    1 charge outside 1 to 100, read as unknown\n"
                                            "    1 point with an m/z outside 0 to 100000, left out\n"
                                            "    3 points with an intensity beyond 1e30, left out\n"));
  // The point counts have to add up by reason: one negative m/z and three intensities, with a zero
  // for the kind that did not occur. The two refused precursors show up again as two scans without
  // a precursor.
  const auto counts = nlohmann::json::parse(readFile(summary))["exports"][0]["counts"];
  const std::map<std::string, int> expected = {{"PrecursorsImplausible", 2}, {"ScanTimesImplausible", 2},
                                               {"ChargesImplausible", 1},    {"PointsNotFinite", 0},
                                               {"PointsMzImplausible", 1},   {"PointsIntensityImplausible", 3},
                                               {"ScansNoPrecursor", 2}};
  for (const auto& [name, n] : expected) EXPECT_EQ(counts[name], n) << name;

  // A run without such values says nothing of them.
  const Outcome plain = runLumeris({"export", rejectionsFile().string(), "--out", queryPath("plain.qgf").string()});
  EXPECT_EQ(plain.err.find("no instrument"), std::string::npos) << plain.err;
}

// Each case fails at a different stage, from the input and the registration to a stored setting
// and the selection. After each, the earlier query file must hold the same bytes and be alone in
// its folder, so that a leftover partial file is noticed.
TEST_F(LumerisExport, AFailedExportLeavesTheEarlierQueryFileAndNothingElse) {
  const auto dir = freshFolder("failures");
  const auto query = dir / "q.qgf";
  const auto empty = freshFolder("unregistered");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string stored;  // MSMSAveNeedXPeaks ("" leaves it out)
    std::string message;
  };
  const Case cases[] = {
      {"missing input", {"export", "/no/such.mzML"}, {}, "", "/no/such.mzML"},
      {"no such sample", {"export", ddeFile().string(), "--sample", "3"}, {}, "", "Sample 3 does not exist"},
      {"modules not registered", {"export", ddeFile().string()}, {{"LUMERIS_REGISTRY_DIR", empty.string()}}, "",
       "is not registered; register QuorvexMacro.so and Curvix.so with: lumeris register"},
      {"a stored value the macro cannot read", {"export", ddeFile().string()}, {}, "abc",
       "The setting MSMSAveNeedXPeaks holds \"abc\" (Type mismatch); correct it with: lumeris settings set "
       "MSMSAveNeedXPeaks VALUE"},
      {"a selection outside the run", {"export", ddeFile().string(), "--select", "20-21"}, {}, "",
       "--select 20-21 lies outside the run (the run's time range is 10 to 10.15 min)"},
      {"a reversed selection", {"export", ddeFile().string(), "--select", "10.1-10"}, {}, "",
       "--select 10.1-10 is reversed: give the earlier time first (the run's time range is 10 to 10.15 min)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the unreadable value of an earlier case; the selection cases after it would
    // otherwise fail on the setting and never get to their own message.
    reg::deleteKeyTree(reg::Hive::CurrentUser, kSettingsKey);
    if (!c.stored.empty()) setting("MSMSAveNeedXPeaks", c.stored);
    writeText(query, kEarlier);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--out", query.string()});
    const Outcome run = runLumeris(args, c.env);
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, StartsWith("lumeris: export failed, no query file written: "));
    EXPECT_THAT(run.err, HasSubstr(c.message));
    EXPECT_EQ(readFile(query), kEarlier);
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"q.qgf"});
  }
}

TEST_F(LumerisExport, TargetsThatAreNotQueryFilesAreRefusedBeforeAnythingIsOpened) {
  const auto dir = freshFolder("targets");
  const auto data = dir / "run.tuvi";
  std::filesystem::copy_file(ddeFile(), data);
  const std::string dataBytes = readFile(data);
  std::filesystem::create_symlink(data, dir / "link.qgf");
  // A hard link is a second name for the same file, with nothing in its path that leads to the
  // first. Recognising it takes a comparison of the files themselves, where resolving paths would
  // be enough for the symbolic link.
  std::filesystem::create_hard_link(data, dir / "hard.qgf");
  std::filesystem::create_directory(dir / "folder.qgf");
  struct Case {
    const char* name;
    std::filesystem::path out;
    std::string message;
  };
  const Case cases[] = {
      {"the data file", data, "is the data file " + data.string() + "; writing it would destroy the data"},
      {"a link to it", dir / "link.qgf", "is the data file"},
      {"a hard link to it", dir / "hard.qgf", "is the data file"},
      {"an empty folder", dir / "folder.qgf", "is a folder, not a file"},
      {"a device", "/dev/null", "is not a regular file"},
  };
  // Taken after the links and the folder were made, so any name added or lost by a refused export
  // shows as a difference.
  const auto before = namesIn(dir);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome run = runLumeris({"export", data.string(), "--out", c.out.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr(c.message));
    EXPECT_EQ(readFile(data), dataBytes);
    EXPECT_EQ(namesIn(dir), before);
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir / "folder.qgf"));
  EXPECT_TRUE(std::filesystem::exists("/dev/null"));
}

// A signal or a kill while the export writes a generated run: the process ends by it, the
// earlier query file stays as it was and no part of the new one is left in its folder.
TEST_F(LumerisExport, AnInterruptedOrKilledExportLeavesTheEarlierFile) {
  const auto dir = freshFolder("signals");
  const auto run = dir / "run.mzML";
  // The run is made long so that the export is still writing when the signal comes. make-example
  // also writes run.peptides.tsv beside it, which is why that name is in the expected listing.
  ASSERT_EQ(runLumeris({"make-example", run.string(), "--cycles", "1500"}).status, 0);
  const auto query = dir / "q.qgf";
  const std::vector<std::string> before = {"q.qgf", "run.mzML", "run.peptides.tsv"};
  // SIGKILL cannot be caught, so no cleanup code runs in that case. The folder can only stay as it
  // was if the unfinished file never had a name in it.
  for (int sig : {SIGINT, SIGTERM, SIGKILL}) {
    SCOPED_TRACE(strsignal(sig));
    writeText(query, kEarlier);
    lumeris::cli::testing::RunningLumeris exporting({"export", run.string(), "--out", query.string()});
    // Under way once the process holds its unnamed query file open in the folder.
    ASSERT_TRUE(exporting.waitForOpenFileIn(dir)) << "the export ended before it wrote its query file";
    const Outcome ended = exporting.signal(sig);
    // The helper gives a death by signal in the form a shell does, 128 plus the number: 130 for
    // SIGINT, 143 for SIGTERM and 137 for SIGKILL.
    EXPECT_EQ(ended.status, 128 + sig) << ended.err;
    EXPECT_EQ(readFile(query), kEarlier);
    EXPECT_EQ(namesIn(dir), before);
  }
}

// A job that cannot go on (its process stopped) holds up no other input: the other jobs run on
// to the end in the one job slot left, and the accounts still come in the order of the inputs.
TEST_F(LumerisExport, AJobThatDoesNotEndHoldsUpNoOtherInput) {
  const auto inputs = freshFolder("stalled-in");
  const auto outputs = freshFolder("stalled-out");
  const auto slow = inputs / "slow.mzML";
  ASSERT_EQ(runLumeris({"make-example", slow.string(), "--cycles", "600"}).status, 0);
  const std::vector<std::string> quick = {"b.mzML", "c.mzML", "d.mzML", "e.mzML"};
  // With two jobs, the stopped one keeps its slot and the four short inputs have to pass through
  // the other one in turn. The slow input comes first so that it is started at once.
  std::vector<std::string> args = {"export", "--out-dir", outputs.string(), "--jobs", "2", slow.string()};
  for (const auto& name : quick) {
    std::filesystem::copy_file(generatedRun(), inputs / name);
    args.push_back((inputs / name).string());
  }
  lumeris::cli::testing::RunningLumeris exporting(args);
  const pid_t slowJob = exporting.waitForChildReading(slow);
  ASSERT_GT(slowJob, 0) << "the export ended before its first job read its input";
  // SIGSTOP cannot be caught or ignored, so the job surely halts, without ending, until SIGCONT is
  // sent.
  ASSERT_EQ(::kill(slowJob, SIGSTOP), 0);
  // Wakes the stopped job if the test is left early. It is declared after the running export and
  // so destroyed before it, which means the job can move again by the time the export is cleaned
  // up. A pid of 0 disarms it; kill with 0 would signal the whole process group.
  struct Resume {
    pid_t pid;
    ~Resume() {
      if (pid > 0) ::kill(pid, SIGCONT);
    }
  } resume{slowJob};
  auto allQuickWritten = [&] {
    return std::all_of(quick.begin(), quick.end(), [&](const std::string& name) {
      return std::filesystem::exists(outputs / std::filesystem::path(name).replace_extension(".qgf"));
    });
  };
  // Not a measure of speed: without the stopped job's end nothing else may be waited for, so the
  // limit is only there to end the test when they are.
  for (int waited = 0; waited < 6000 && !allQuickWritten(); ++waited) usleep(10000);
  EXPECT_TRUE(allQuickWritten()) << "the other inputs waited for the stopped job";
  EXPECT_FALSE(std::filesystem::exists(outputs / "slow.qgf")) << "the stopped job finished before it was stopped";
  ::kill(std::exchange(resume.pid, 0), SIGCONT);
  const Outcome run = exporting.wait();
  ASSERT_EQ(run.status, 0) << run.err;
  std::size_t seen = 0;
  // Drops the five leading entries, from "export" to the job count "2", and leaves the inputs in
  // the order they were given, the slow one first.
  args.erase(args.begin(), args.begin() + 5);
  for (const auto& input : args) {
    SCOPED_TRACE(input);
    const auto at = run.err.find(input + ":\n");
    ASSERT_NE(at, std::string::npos) << run.err;
    EXPECT_GE(at, seen) << "in the order given";
    seen = at;
  }
  EXPECT_TRUE(std::filesystem::exists(outputs / "slow.qgf"));
}

TEST_F(LumerisExport, StandardOutputGetsTheQueryFileText) {
  oneBlockPerGroup();
  const auto query = queryPath("stdout.qgf");
  ASSERT_EQ(runLumeris({"export", ddeFile().string(), "--out", query.string()}).status, 0);
  const Outcome run = runLumeris({"export", ddeFile().string(), "--out", "-"});
  EXPECT_EQ(run.status, 0) << run.err;
  // Standard output must hold the same bytes as the file, CR LF included. The account therefore
  // goes to standard error, where the next line finds it.
  EXPECT_EQ(run.out, readFile(query));
  EXPECT_THAT(run.err, StartsWith("4 spectra written to standard output\n"));
}

TEST_F(LumerisExport, SeveralInputsGiveAFilePerInputAndTheNumberThatFailed) {
  oneBlockPerGroup();
  const auto dir = freshFolder("several");
  const auto out = freshFolder("several-out");
  const auto first = dir / "first.tuvi", second = dir / "second.tuvi";
  std::filesystem::copy_file(ddeFile(), first);
  std::filesystem::copy_file(rejectionsFile(), second);
  const auto broken = dir / "broken.mzML.gz";
  // The name promises compressed data but the content is plain, unfinished XML, so the input fails
  // and its double extension also tests how the query file is named.
  writeText(broken, "<?xml version=\"1.0\"?><mzML><run>");
  const auto summary = folder() / "several.json";
  const Outcome run = runLumeris({"export", first.string(), broken.string(), second.string(), "--out-dir", out.string(),
                                  "--summary", summary.string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(namesIn(out), (std::vector<std::string>{"first.qgf", "second.qgf"}));
  EXPECT_THAT(run.err, HasSubstr(first.string() + ":\n4 spectra written to " + (out / "first.qgf").string() + "\n"));
  EXPECT_THAT(run.err, HasSubstr(broken.string() + ":\n  failed, no query file written: "));
  EXPECT_THAT(run.err, HasSubstr(second.string() + ":\n3 spectra written to " + (out / "second.qgf").string() + "\n"));

  // Each file is what an export of it alone writes.
  const auto alone = queryPath("alone.qgf");
  ASSERT_EQ(runLumeris({"export", second.string(), "--out", alone.string()}).status, 0);
  // The first input and the failed one must leave no trace in the second file, so a lone export of
  // the same input serves as the measure.
  EXPECT_EQ(readFile(out / "second.qgf"), readFile(alone));

  const auto json = nlohmann::json::parse(readFile(summary));
  ASSERT_EQ(json["exports"].size(), 3u);
  EXPECT_EQ(json["exports"][0]["outcome"], "written");
  EXPECT_EQ(json["exports"][1]["outcome"], "failed");
  EXPECT_EQ(json["exports"][1]["exitStatus"], 1);
  EXPECT_THAT(json["exports"][1]["message"].get<std::string>(), HasSubstr("broken.mzML.gz"));
  EXPECT_EQ(json["exports"][1]["query"], (out / "broken.qgf").string());  // named without .mzML.gz
  // A failed input keeps its place in the list, with a message and a status of its own but no
  // counts, so readers of the summary have to test for them.
  EXPECT_FALSE(json["exports"][1].contains("counts"));
  EXPECT_EQ(json["exports"][2]["counts"]["GroupsWritten"], 3);

  // Two failures: the status is their number.
  const Outcome two = runLumeris({"export", broken.string(), (dir / "none.tuvi").string(), "--out-dir", out.string()});
  // The same number also marks a usage error, so with several inputs the status alone does not
  // tell the two apart.
  EXPECT_EQ(two.status, 2);
}

TEST_F(LumerisExport, AnUnreadableMachineStoreIsNamedWithItsError) {
  const auto dir = freshFolder("corrupt-registry");
  // The content has the size of a small database but not its header, so opening the store fails
  // with SQLite's own words, which the message has to pass on.
  writeText(dir / "machine.sqlite", std::string(4096, 'x'));
  const Outcome run = runLumeris({"export", ddeFile().string(), "--out", queryPath("corrupt.qgf").string()},
                                 {{"LUMERIS_REGISTRY_DIR", dir.string()}});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr((dir / "machine.sqlite").string()));
  EXPECT_THAT(run.err, HasSubstr("file is not a database"));
  // A store that cannot be read must not be taken for one without the class: advice to register
  // would lead the user away from the real cause.
  EXPECT_EQ(run.err.find("not registered"), std::string::npos);
}

TEST_F(LumerisExport, RegisterMakesTheExportWorkInAFreshRegistry) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string store;  // the file named, in the fresh folder
    std::string said;
  };
  const Case cases[] = {
      {"machine-wide", {"register"}, "machine.sqlite", "The registration is in the machine-wide store "},
      {"for this user", {"register", "--user"}, "user.sqlite", "The registration is in your own store "},
  };
  // A generated run gives spectra with the default settings, which a fresh store holds.
  const auto example = folder() / "register-example.mzML";
  ASSERT_EQ(runLumeris({"make-example", example.string(), "--cycles", "20"}).status, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied for each case. Otherwise the machine-wide registration of the first case would still
    // serve the export of the second, and the registration for one user would not be tested.
    const auto dir = freshFolder("fresh-registry");
    const std::map<std::string, std::string> env = {{"LUMERIS_REGISTRY_DIR", dir.string()}};
    const Outcome registered = runLumeris(c.args, env);
    ASSERT_EQ(registered.status, 0) << registered.err;
    EXPECT_THAT(registered.out, HasSubstr("Registered " + std::string(CURVIX_MODULE_PATH) + "\n"));
    EXPECT_THAT(registered.out, HasSubstr("Registered " + std::string(QUORVEX_MACRO_MODULE_PATH) + "\n"));
#ifdef QUORVEX_WEB_BROWSER_PATH
    EXPECT_THAT(registered.out, HasSubstr("Registered " + std::string(QUORVEX_WEB_BROWSER_PATH) + "\n"));
#endif
    EXPECT_THAT(registered.out, HasSubstr(c.said + (dir / c.store).string()));
    // Only the store named holds the registration.
    for (const std::string& name : namesIn(dir)) EXPECT_THAT(name, StartsWith(c.store));  // -wal, -shm beside it
    // Run with the same registry as the registration just made, so the classes can only be found
    // through what "register" wrote there.
    const Outcome exported = runLumeris({"export", example.string(), "--out", queryPath("fresh.qgf").string()}, env);
    EXPECT_EQ(exported.status, 0) << exported.err;
    // The export reads the user's settings and writes none (the debug log's switch included).
    const Outcome listed = runLumeris({"settings"}, env);
    EXPECT_THAT(listed.out, HasSubstr("\nDebug: not stored, default \"0\"\n"));
    EXPECT_THAT(listed.out, ::testing::Not(HasSubstr(": stored ")));
  }
}

// A write that fails halfway (here: the file size limit, its signal ignored, as a full disk
// would fail it) leaves the earlier file, and the message names the query file, not the unnamed
// file being written.
TEST_F(LumerisExport, AWriteThatFailsHalfwayLeavesTheEarlierFileAndNamesTheQueryFile) {
  const auto dir = freshFolder("file-too-large");
  const auto run = dir / "run.mzML";
  ASSERT_EQ(runLumeris({"make-example", run.string(), "--cycles", "60"}).status, 0);
  const auto query = dir / "q.qgf";
  writeText(query, kEarlier);
  const auto err = folder() / "too-large.err";
  // An ignored signal stays ignored across exec, so a write beyond the limit returns an error
  // instead of ending the process. Bash counts the limit in units of 1024 bytes, so 100 means 100
  // KiB. The three words after the quoted script become $0, $1 and $2: the program, the run and
  // the query file.
  const std::string command = "bash -c 'trap \"\" XFSZ; ulimit -f 100; exec \"$0\" export \"$1\" --out \"$2\"' " +
                              std::string(LUMERIS_BINARY) + " " + run.string() + " " + query.string() + " 2>" +
                              err.string();
  const int status = std::system(command.c_str());
  // std::system returns a wait status and not the exit code itself, so it has to be taken apart
  // before the comparison with 1.
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1) << readFile(err);
  EXPECT_THAT(readFile(err), StartsWith("lumeris: export failed, no query file written: "));
  EXPECT_THAT(readFile(err), HasSubstr(query.string()));
  EXPECT_THAT(readFile(err), HasSubstr("Path/File access error: " + query.string()));  // the macro's own words
  // The file being written has no name of its own, and a path through /proc would mean nothing to
  // the user, so it must not show in the message.
  EXPECT_EQ(readFile(err).find("/proc/self/fd"), std::string::npos);
  EXPECT_EQ(readFile(query), kEarlier);
  EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"q.qgf", "run.mzML", "run.peptides.tsv"}));
}
