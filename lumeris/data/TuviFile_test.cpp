/*
 * Checks the .tuvi reader and writer against hand-written JSON, built models and files on disk.
 * Text goes through parseTuvi or readTuviFile into a DataModel, which the tests look at directly
 * or through the answers a MemoryDataFile serves. Two fixtures feed the round trips, where a model
 * goes out as text and must come back equal. Served calls count samples from 1 but periods,
 * experiments and cycles from 0, while the model's own vectors count samples from 0 too.
 */
#include "TuviFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "PlausibleValues.h"
#include "ScanTypes.h"

#include "DataTestSupport.h"

namespace lumeris {
namespace {

using ::testing::HasSubstr;

// The scans have no title, tic or time of their own, and the second has no centroided key, so the
// test below sees what is filled in for them.
constexpr const char* kIssueExample = R"({"samples": [{"name": "BSA digest", "periods": [{
    "experiments": [{"scanType": 8, "fixedMass": 0}, {"scanType": 9, "fixedMass": 0}],
    "cycles": [{"time": 12.5, "scans": [
        {"experiment": 0, "centroided": false, "points": [[400.1, 10], [400.2, 30]]},
        {"experiment": 1, "precursorMz": 445.23, "points": [[120.1, 5], [230.2, 8]]}]}]}]}]})";

// The tests share this folder, so each needs file names of its own, and "none.tuvi" and
// "no-such-folder" must never be created in it.
std::filesystem::path testDir() {
  return testing::testFolder("tuvi");
}

TEST(TuviFile, ReadsTheDocumentWithDefaults) {
  MemoryDataFile f(parseTuvi(kIssueExample, "bsa.tuvi"), "bsa.tuvi");
  EXPECT_EQ(f.sampleName(1), "BSA digest");
  EXPECT_TRUE(isDataDependentSample(f, 1));
  const ScanInfo survey = f.scanInfo(1, 0, 0, 0);
  EXPECT_FALSE(survey.centroided);
  // Summed from the points, 10 + 30, as the scan has no tic key.
  EXPECT_EQ(survey.tic, 40.0);
  EXPECT_EQ(survey.time, 12.5);
  EXPECT_EQ(survey.polarity, Polarity::Positive);
  const ScanInfo product = f.scanInfo(1, 0, 1, 0);
  EXPECT_TRUE(product.centroided);
  // Times are held in seconds and shown in minutes: 12.5 / 60 = 0.208.
  EXPECT_EQ(product.title, "+TOF Product (445.23): 0.208 min");
  EXPECT_EQ(product.charge, 0);
  EXPECT_EQ(f.scanPoints(1, 0, 1, 0), (std::vector<Point>{{120.1, 5}, {230.2, 8}}));
}

// Looks at the parsed model itself, so the defaults seen here come from the parser and not from
// the served view. The scan's own time, 1.25, wins over its cycle's time, 1.
TEST(TuviFile, ReadsOptionalKeys) {
  const auto model = parseTuvi(R"({"samples": [{"periods": [{"experiments": [{"scanType": 9}],
      "cycles": [{"time": 1, "scans": [{"experiment": 0, "charge": 3, "polarity": "-", "tic": 7.5,
      "time": 1.25, "title": "t"}]}]}]}]})", "x");
  const ScanData& s = model.samples[0].periods[0].cycles[0].scans[0];
  EXPECT_EQ(model.samples[0].name, "");
  EXPECT_EQ(model.samples[0].periods[0].experiments[0].fixedMass, 0.0);
  EXPECT_EQ(s.charge, 3);
  EXPECT_EQ(s.polarity, Polarity::Negative);
  // Kept as given: the scan has no points, so a computed total would be 0.
  EXPECT_EQ(s.tic, 7.5);
  EXPECT_EQ(s.time, 1.25);
  EXPECT_EQ(s.title, "t");
  EXPECT_TRUE(s.points.empty());
}

TEST(TuviFile, ErrorsNameThePlace) {
  struct Case {
    const char* name;
    std::string json;
    // A part of the expected text. Cases that start with "run.tuvi: " also check that the message
    // opens with the name passed to parseTuvi.
    const char* message;
  };
  // 32 deep: the object, samples, a sample, then 29 arrays.
  const std::string deepInStrings = R"({"samples": [{"name": ")" + std::string(40, '[') + R"(", "periods": )" +
                                    std::string(29, '[') + std::string(29, ']') + "}]}";
  const Case cases[] = {
      {"brackets only", std::string(1 << 20, '['), "run.tuvi: arrays and objects nest more than 32 deep at line 1, column 33"},
      {"nested objects", "{\"samples\":\n" + std::string(20, '[') + std::string(20, '{'),
       "arrays and objects nest more than 32 deep at line 2, column 32 (a .tuvi document nests 11 deep)"},
      // Brackets inside strings are text: this one is refused for its content, not its depth.
      {"32 deep, and brackets in a name", deepInStrings, "periods[0]: expected an object, found an array"},
      {"not JSON", "{\"samples\": [\n  {\"name\": }]}", "run.tuvi: not a valid JSON document at line 2, column 12: syntax error"},
      {"empty text", "", "not a valid JSON document at line 1, column 1"},
      {"number beyond a double", R"({"samples": [{"periods": [{"experiments": [{"scanType": 8, "fixedMass": 6e666}]}]}]})",
       "run.tuvi: not a valid JSON document: number overflow parsing '6e666'"},
      {"top level array", "[]", "run.tuvi: document: expected an object, found an array"},
      {"missing samples", "{}", "document: the key \"samples\" is missing"},
      {"unknown top key", R"({"samples": [], "extra": 1})", "document: unknown key \"extra\" (allowed: samples)"},
      {"name not a string", R"({"samples": [{"name": 5, "periods": []}]})", "samples[0].name: expected a string, found an integer"},
      {"unknown scan key", R"({"samples": [{"periods": [{"experiments": [{"scanType": 8}], "cycles": [{"time": 1,
          "scans": [{"experiment": 0, "colour": "red"}]}]}]}]})",
       "samples[0].periods[0].cycles[0].scans[0]: unknown key \"colour\""},
      {"scan type not an integer", R"({"samples": [{"periods": [{"experiments": [{"scanType": 8.5}]}]}]})",
       "samples[0].periods[0].experiments[0].scanType: expected an integer, found a number"},
      {"scan type huge", R"({"samples": [{"periods": [{"experiments": [{"scanType": 99999999999}]}]}]})",
       "experiments[0].scanType: is too large"},
      {"experiment beyond", R"({"samples": [{"periods": [{"experiments": [{"scanType": 8}, {"scanType": 9}],
          "cycles": [{"time": 1}, {"time": 2}, {"time": 3}, {"time": 4, "scans": [{"experiment": 0}, {"experiment": 5}]}]}]}]})",
       "run.tuvi: samples[0].periods[0].cycles[3].scans[1].experiment: 5 is beyond the 2 experiments of the period"},
      {"negative experiment", R"({"samples": [{"periods": [{"experiments": [{"scanType": 8}],
          "cycles": [{"time": 1, "scans": [{"experiment": -1}]}]}]}]})", "scans[0].experiment: -1 is negative"},
      {"out of order cycles", R"({"samples": [{"periods": [{"experiments": [], "cycles": [{"time": 5}, {"time": 4}]}]}]})",
       "samples[0].periods[0].cycles[1].time: 4 is earlier than the previous cycle's time 5 (cycle times must not decrease)"},
      {"missing time", R"({"samples": [{"periods": [{"experiments": [], "cycles": [{}]}]}]})",
       "samples[0].periods[0].cycles[0]: the key \"time\" is missing"},
      {"point of three", R"({"samples": [{"periods": [{"experiments": [{"scanType": 8}], "cycles": [{"time": 1,
          "scans": [{"experiment": 0, "points": [[1, 2, 3]]}]}]}]}]})",
       "scans[0].points[0]: expected [m/z, intensity], found 3 values"},
      {"point not numbers", R"({"samples": [{"periods": [{"experiments": [{"scanType": 8}], "cycles": [{"time": 1,
          "scans": [{"experiment": 0, "points": [[1, "x"]]}]}]}]}]})", "scans[0].points[0][1]: expected a number, found a string"},
      {"bad polarity", R"({"samples": [{"periods": [{"experiments": [{"scanType": 8}], "cycles": [{"time": 1,
          "scans": [{"experiment": 0, "polarity": "positive"}]}]}]}]})",
       "scans[0].polarity: expected \"+\" or \"-\", found \"positive\""},
      {"centroided not boolean", R"({"samples": [{"periods": [{"experiments": [{"scanType": 8}], "cycles": [{"time": 1,
          "scans": [{"experiment": 0, "centroided": 1}]}]}]}]})", "scans[0].centroided: expected true or false, found an integer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      parseTuvi(c.json, "run.tuvi");
      // Without this, a document that parses without an error would pass its case unnoticed.
      ADD_FAILURE() << "no error";
    } catch (const DataFileError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message));
    }
  }
}

DataModel plainMsMsFixture() {
  return DataFileBuilder()
      .sample("Standards")
      .period()
      .experiment(8)
      .experiment(6, 500.25)
      .cycle(0.0)
      .scan(0, {{400.125, 10.5}, {400.25, 1e-9}})
      .profile()
      .scan(1, {{100.1, 3}})
      .cycle(2.0)
      .scan(1, {{100.1, 4}, {150.2, 0.1 + 0.2}})
      .tic(1234.5)
      .period()
      .experiment(9, 612.5)
      .cycle(5.0)
      .scan(0, {{220.0, 1}})
      .title("custom")
      .polarity(Polarity::Negative)
      .sample("Blank")
      .period()
      .experiment(8)
      .cycle(1.0)
      .scan(0)
      .model();
}

// Four cycles at 10, 12.5, 15 and 17.5 seconds, with the first product scan half a second into
// each. The precursor m/z changes from cycle to cycle, and the second product experiment has a
// precursor with charge 0.
DataModel dataDependentFixture() {
  DataFileBuilder b;
  b.sample("BSA digest").period().experiment(8).experiment(9).experiment(9);
  for (int c = 0; c < 4; ++c) {
    b.cycle(10.0 + 2.5 * c).scan(0, {{400.0 + c, 100.0 * c}, {400.01 + c, 5.0}}).profile();
    b.scan(1, {{120.0, 5.0 + c}}).precursor(445.23 + 0.001 * c, 2).scanTime(10.5 + 2.5 * c);
    // Cycles 1 and 3 get no scan here, which gives the served view gaps to report through hasScan.
    if (c % 2 == 0) b.scan(2, {{130.0, 1.0}}).precursor(612.3, 0);
  }
  return b.model();
}

TEST(TuviFile, FixturesRoundTripThroughWriterAndReader) {
  struct Case {
    const char* name;
    DataModel model;
  };
  const Case cases[] = {{"two samples, two periods, plain MS/MS", plainMsMsFixture()},
                        {"data-dependent", dataDependentFixture()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = toTuviJson(c.model);
    EXPECT_EQ(parseTuvi(text, "mem"), c.model);
    // The first four letters of the case name make the file name, "two " and "data", so a new case
    // needs a different start or it overwrites another's file.
    const auto path = testDir() / (std::string(c.name).substr(0, 4) + ".tuvi");
    writeTuviFile(c.model, path);
    // The writer must not leave its temporary file behind.
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".part"));
    auto file = readTuviFile(path);
    EXPECT_EQ(file->model(), c.model);
    // The served view agrees with the built one.
    auto built = MemoryDataFile(c.model, path);
    EXPECT_EQ(toTuviJson(*file), toTuviJson(built));
  }
}

TEST(TuviFile, ServedViewRoundTripsWithEveryValueSpelledOut) {
  // toTuviJson(DataFile) writes titles, TICs and times explicitly; reading that back serves the
  // same answers.
  MemoryDataFile original(dataDependentFixture(), "dde.tuvi");
  // Passed as a DataFile, the fixture is written from its served answers, not from its model.
  const std::string spelled = toTuviJson(static_cast<const DataFile&>(original));
  MemoryDataFile again(parseTuvi(spelled, "spelled"), "dde.tuvi");
  for (int c = 0; c < original.cycleCount(1, 0); ++c) {
    for (int e = 0; e < original.experimentCount(1, 0); ++e) {
      SCOPED_TRACE(::testing::Message() << "cycle " << c << " experiment " << e);
      // Stops the test on a mismatch, since the lines below would ask one of the files for a scan
      // it does not have.
      ASSERT_EQ(again.hasScan(1, 0, e, c), original.hasScan(1, 0, e, c));
      EXPECT_EQ(again.cycleTime(1, 0, e, c), original.cycleTime(1, 0, e, c));
      if (!original.hasScan(1, 0, e, c)) continue;
      EXPECT_EQ(again.scanInfo(1, 0, e, c).title, original.scanInfo(1, 0, e, c).title);
      EXPECT_EQ(again.scanInfo(1, 0, e, c).tic, original.scanInfo(1, 0, e, c).tic);
      EXPECT_EQ(again.scanPoints(1, 0, e, c), original.scanPoints(1, 0, e, c));
    }
  }
}

// Mixes usable and unusable values in one document. The read must succeed, with the unusable ones
// replaced or dropped and counted by kind.
TEST(TuviFile, ValuesNoInstrumentWritesAreReadAsMissingAndCounted) {
  const std::string text = R"({"samples": [{"periods": [{"experiments": [{"scanType": 8}, {"scanType": 9}],
    "cycles": [
      {"time": -5, "scans": [{"experiment": 1, "precursorMz": 1e308, "points": [[150.1, 10]]}]},
      {"time": 1e308, "scans": [{"experiment": 1, "precursorMz": 1e-300, "charge": 1000, "time": 1e308}]},
      {"time": 70, "scans": [{"experiment": 1, "precursorMz": 445.25, "charge": 2,
        "points": [[-110.07, 3600], [0, 1], [150.1, 1.7e308], [160.2, -1.7976931348623157e308], [170.3, 5]]}]}]}]}]})";
  const auto path = testDir() / "implausible.tuvi";
  // The temporary stream closes at the end of this statement, so the text is on disk before it is
  // read.
  std::ofstream(path) << text;
  const auto file = readTuviFile(path);
  // A cycle time outside the run takes the one before (0 for the first); a scan time outside it
  // gives way to its cycle's.
  EXPECT_EQ(file->cycleTime(1, 0, 0, 0), 0.0);
  EXPECT_EQ(file->cycleTime(1, 0, 0, 1), 0.0);
  EXPECT_EQ(file->scanInfo(1, 0, 1, 1).time, 0.0);
  // The raw times fall from 1e308 to 70, yet this is not refused as out of order: the cycle before
  // it now stands at 0.
  EXPECT_EQ(file->cycleTime(1, 0, 0, 2), 70.0);
  EXPECT_EQ(file->scanInfo(1, 0, 1, 0).precursorMz, 0.0);
  EXPECT_EQ(file->scanInfo(1, 0, 1, 1).precursorMz, 0.0);
  EXPECT_EQ(file->scanInfo(1, 0, 1, 1).charge, 0);
  EXPECT_EQ(file->scanInfo(1, 0, 1, 2).charge, 2);
  // Three of the five points go: one for its negative m/z, two for their huge intensities. An m/z
  // of 0 is still accepted.
  EXPECT_EQ(file->scanPoints(1, 0, 1, 2), (std::vector<Point>{{0.0, 1.0}, {170.3, 5.0}}));
  ImplausibleValues counts;
  counts.precursorsOutside = 2;
  // The two cycle times, -5 and 1e308, and the scan time 1e308.
  counts.timesOutside = 3;
  counts.chargesOutside = 1;
  counts.pointsMzOutside = 1;
  counts.pointsIntensityOutside = 2;
  EXPECT_EQ(file->implausibleValues(), counts);
  // The document parsed alone is screened alike.
  EXPECT_EQ(parseTuvi(text, "again.tuvi"), file->model());
}

TEST(TuviFile, ReadErrorsNameTheFile) {
  const auto empty = testDir() / "empty.tuvi";
  std::ofstream(empty).close();
  // The inner catch checks the message and throws again; without that, EXPECT_THROW would see no
  // exception and fail.
  EXPECT_THROW(
      {
        try {
          readTuviFile(empty);
        } catch (const DataFileError& e) {
          EXPECT_THAT(e.what(), HasSubstr("empty.tuvi: the file is empty"));
          throw;
        }
      },
      DataFileError);
  EXPECT_THROW(readTuviFile(testDir() / "none.tuvi"), DataFileError);
  // The writer does not create missing folders; it reports them with the same exception type as
  // the reader.
  EXPECT_THROW(writeTuviFile(DataModel{}, testDir() / "no-such-folder" / "x.tuvi"), DataFileError);
}

}  // namespace
}  // namespace lumeris
