/*
 * Tests the file opener, data file, file spectrum and file chromatogram objects through the
 * interfaces scripts use, on small generated files and on two real mzML files. The helpers open a
 * file or load a spectrum and hand back plain values, and tables of cases drive the checks.
 * Failures are checked by result code and by the error text left on the thread, which has to be
 * read before another call replaces it. The file cache is shared by all tests of the process, so
 * cache checks use files of their own and compare counts relatively.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>

#include "lumeris/data/ScanSum.h"
#include "lumeris/data/SharedTestData.h"
#include "lumeris/host/DataFileCache.h"
#include "lumeris/host/DataFileObjects.h"
#include "lumeris/host/FileXYObjects.h"
#include "lumeris/host/TestFixtures.h"

namespace lumeris::host {
namespace {

using com::Bstr;
using com::ComPtr;
using com::HRESULT;
using com::S_OK;
using ::testing::HasSubstr;
using namespace testing;

// Uses EXPECT and not ASSERT, since ASSERT can only be used in functions that return void. After a
// failed open the pointer returned is empty, which is why callers test it before use.
ComPtr<HostDataFile> open(const std::filesystem::path& path, int sample = 1) {
  auto opener = FileOpenerObject::create();
  ComPtr<HostDataFile> file;
  Bstr name(path.string());
  EXPECT_EQ(opener->OpenDataFile(name.get(), sample, file.put()), S_OK) << threadErrorDescription();
  return file;
}

// Takes over the string and frees it, so each BSTR may be passed here once and not used
// afterwards. The tests reuse one variable, which the next call overwrites.
std::string stringOf(com::BSTR s) { return Bstr::adopt(s).utf8(); }

// Holds copies, so the result stays valid after loadSpectrum has released the spectrum it came
// from.
struct Loaded {
  std::vector<::host::XYEntry> points;
  std::string title;
  bool centroided = false;
};

TEST(HostDataFile, CountsNamesAndExperimentsOfATwoSampleTwoPeriodFile) {
  ComPtr<HostDataFile> file = open(plainMsMsFile());
  ASSERT_TRUE(file);
  std::int32_t n = -1;
  ASSERT_EQ(file->GetNumberOfSamples(&n), S_OK);
  EXPECT_EQ(n, 2);
  com::BSTR text = nullptr;
  ASSERT_EQ(file->GetSampleName(2, &text), S_OK);
  EXPECT_EQ(stringOf(text), "Digest B");
  ASSERT_EQ(file->GetFileName(&text), S_OK);
  EXPECT_EQ(stringOf(text), plainMsMsFile().string());
  // Starts at the opposite of the expected answer, so a call that succeeds without writing
  // anything is caught.
  com::VARIANT_BOOL acquiring = com::VARIANT_TRUE;
  ASSERT_EQ(file->IsAcquiring(&acquiring), S_OK);
  EXPECT_EQ(acquiring, com::VARIANT_FALSE);

  struct Counts {
    int sample, period, cycles, experiments;
  };
  // Read {1, 0, 3, 2} as sample 1, period 0, with 3 cycles and 2 experiments. The last row, {2, 1,
  // 0, 1}, is a period that defines an experiment but has no cycles, so the two counts must be
  // independent of each other.
  const Counts counts[] = {{1, 0, 3, 2}, {1, 1, 2, 1}, {2, 0, 1, 1}, {2, 1, 0, 1}};
  for (int sample = 1; sample <= 2; ++sample) {
    ASSERT_EQ(file->GetNumberOfPeriods(sample, &n), S_OK);
    EXPECT_EQ(n, 2);
  }
  for (const Counts& c : counts) {
    SCOPED_TRACE("sample " + std::to_string(c.sample) + " period " + std::to_string(c.period));
    ASSERT_EQ(file->GetNumberOfCycles(c.sample, c.period, &n), S_OK);
    EXPECT_EQ(n, c.cycles);
    ASSERT_EQ(file->GetNumberOfExperiments(c.sample, c.period, &n), S_OK);
    EXPECT_EQ(n, c.experiments);
  }

  struct Expected {
    int sample, period, experiment, scanType;
    double fixedMass;
  };
  // The row {1, 0, 1, 6, 445.23} expects scan type 6 and fixed mass 445.23 for experiment 1 in
  // period 0 of sample 1. The last row lies in the period without cycles: its settings must be
  // readable although no scan was recorded.
  const Expected experiments[] = {{1, 0, 0, 8, 0}, {1, 0, 1, 6, 445.23}, {1, 1, 0, 6, 622.1}, {2, 1, 0, 0, 0}};
  for (const Expected& e : experiments) {
    SCOPED_TRACE("experiment " + std::to_string(e.experiment) + " of period " + std::to_string(e.period));
    // An experiment can be reached from the file or through its period. Both ways must give the
    // same settings.
    ComPtr<HostExperiment> direct;
    ASSERT_EQ(file->GetExperiment(e.sample, e.period, e.experiment, direct.put()), S_OK);
    ComPtr<HostPeriod> period;
    ASSERT_EQ(file->GetPeriod(e.sample, e.period, period.put()), S_OK);
    ComPtr<HostExperiment> viaPeriod;
    ASSERT_EQ(period->GetExperiment(e.experiment, viaPeriod.put()), S_OK);
    // The loop borrows raw pointers; direct and viaPeriod own the objects and outlive it.
    for (HostExperiment* x : {direct.get(), viaPeriod.get()}) {
      std::int32_t type = -1;
      double mass = -1;
      ASSERT_EQ(x->GetScanType(&type), S_OK);
      ASSERT_EQ(x->GetFixedMass(&mass), S_OK);
      EXPECT_EQ(type, e.scanType);
      EXPECT_EQ(mass, e.fixedMass);
    }
    ASSERT_EQ(period->GetNumberOfExperiments(&n), S_OK);
    EXPECT_EQ(n, e.sample == 1 && e.period == 0 ? 2 : 1);
  }
}

TEST(HostDataFile, CycleTimesAndTheCycleAtATime) {
  ComPtr<HostDataFile> file = open(dataDependentFile());
  double t = -1;
  // An experiment without a scan in a cycle reports the cycle's own time.
  ASSERT_EQ(file->GetCycleTime(1, 0, 1, 2, &t), S_OK);
  // The cycles of this file start at 600, 603, 606 and 609 seconds. Experiment 1 has no scan in
  // cycle 2, so the answer is 600 + 2 * 3 = 606.
  EXPECT_EQ(t, 606);
  ASSERT_EQ(file->GetCycleTime(1, 0, 2, 3, &t), S_OK);
  EXPECT_EQ(t, 609);

  struct Case {
    const char* name;
    int experiment;
    double seconds;
    int cycle;
  };
  // With cycles at 600, 603, 606 and 609 seconds, 604.4 is 1.4 from cycle 1 and 1.6 from cycle 2,
  // so it gives 1, while 604.6 gives 2. At 604.5 both are 1.5 away and the lower one wins. The
  // product 10.05 * 60 need not be exactly 603 in floating point, but the nearest cycle is still
  // 1.
  const Case cases[] = {
      {"exact", 0, 603, 1},          {"nearest below", 0, 604.4, 1}, {"nearest above", 0, 604.6, 2},
      {"tie takes the lower", 0, 604.5, 1}, {"before the first", 0, -50, 0}, {"after the last", 2, 1e9, 3},
      {"minutes times 60 as the macro passes", 0, 10.05 * 60, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No cycle has the number -7, so a value left unwritten cannot pass for an answer.
    std::int32_t cycle = -7;
    ASSERT_EQ(file->GetCycleAtTime(1, c.experiment, c.seconds, &cycle), S_OK);
    EXPECT_EQ(cycle, c.cycle);
  }
  std::int32_t cycle = -7;
  EXPECT_EQ(file->GetCycleAtTime(1, 0, std::nan(""), &cycle), com::E_INVALIDARG);
  EXPECT_EQ(threadErrorDescription(), "GetCycleAtTime: the time is not a number.");

  // GetCycleAtTime searches period 0; a period 0 without cycles has no answer.
  DataModel empty = DataFileBuilder().sample("empty").period().experiment(8).model();
  ComPtr<HostDataFile> noCycles = open(writeFixture(empty, "no-cycles.tuvi"));
  // The period has an experiment, so the index check passes and the error comes from the search
  // itself, which finds no cycle to return.
  EXPECT_EQ(noCycles->GetCycleAtTime(1, 0, 0, &cycle), com::DISP_E_BADINDEX);
  EXPECT_THAT(threadErrorDescription(), HasSubstr("has no cycles"));
}

TEST(HostDataFile, PrecursorChargeOfAScanAsTheFileRecordsIt) {
  ComPtr<HostDataFile> file = open(dataDependentFile());
  struct Case {
    const char* name;
    int experiment, cycle;
    std::int32_t charge;
  };
  // A charge of 0 comes about in two ways here: the survey scan exists but has no precursor
  // charge, and experiment 1 has no scan in cycle 2. Both calls must succeed.
  const Case cases[] = {
      {"2+ product", 1, 0, 2}, {"3+ product", 2, 0, 3}, {"survey scan", 0, 0, 0}, {"no scan in the cycle", 1, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::int32_t charge = -7;
    ASSERT_EQ(file->GetPrecursorCharge(1, 0, c.experiment, c.cycle, &charge), S_OK) << threadErrorDescription();
    EXPECT_EQ(charge, c.charge);
  }
  std::int32_t charge = 0;
  // The file has cycles 0 to 3 and experiments 0 to 2, so 4 and 3 are the first numbers out of
  // range. Unlike a missing scan, these are errors and not a charge of 0.
  EXPECT_EQ(file->GetPrecursorCharge(1, 0, 1, 4, &charge), com::DISP_E_BADINDEX);
  EXPECT_THAT(threadErrorDescription(), HasSubstr("Cycle 4 does not exist"));
  EXPECT_EQ(file->GetPrecursorCharge(1, 0, 3, 0, &charge), com::DISP_E_BADINDEX);
  // All indexes are valid here, so the null pointer alone causes the failure.
  EXPECT_EQ(file->GetPrecursorCharge(1, 0, 1, 0, nullptr), com::E_POINTER);
}

TEST(HostDataFile, OutOfRangeIndexesFailWithAClearError) {
  ComPtr<HostDataFile> file = open(plainMsMsFile());
  const std::string name = plainMsMsFile().string();
  std::int32_t n = 0;
  double t = 0;
  com::BSTR text = nullptr;
  ComPtr<HostExperiment> experiment;
  ComPtr<HostPeriod> period;
  // Each case stores its call as a function, because the methods differ in their arguments; the
  // loop below makes the call. The lambdas capture by reference, so the file and the output
  // variables must be declared before the table and live as long as it does.
  struct Case {
    const char* name;
    std::function<HRESULT()> call;
    std::string message;
  };
  // The full messages are compared, since they tell a script's author which numbers would have
  // worked. Samples count from 1, so 0 is refused and 2 is the last one; periods, experiments and
  // cycles count from 0, so with 3 cycles the number 3 is already too high.
  const Case cases[] = {
      {"sample 0", [&] { return file->GetNumberOfPeriods(0, &n); },
       "Sample 0 does not exist in " + name + " (it has 2 samples, numbered from 1)."},
      {"sample 3 name", [&] { return file->GetSampleName(3, &text); },
       "Sample 3 does not exist in " + name + " (it has 2 samples, numbered from 1)."},
      {"period 2", [&] { return file->GetNumberOfCycles(1, 2, &n); },
       "Period 2 does not exist in sample 1 of " + name + " (it has 2 periods, numbered from 0)."},
      {"period -1", [&] { return file->GetPeriod(1, -1, period.put()); },
       "Period -1 does not exist in sample 1 of " + name + " (it has 2 periods, numbered from 0)."},
      {"experiment 2", [&] { return file->GetExperiment(1, 0, 2, experiment.put()); },
       "Experiment 2 does not exist in sample 1, period 0 of " + name + " (it has 2 experiments, numbered from 0)."},
      {"experiment of GetCycleAtTime", [&] { return file->GetCycleAtTime(1, 2, 60, &n); },
       "Experiment 2 does not exist in sample 1, period 0 of " + name + " (it has 2 experiments, numbered from 0)."},
      {"cycle 3", [&] { return file->GetCycleTime(1, 0, 0, 3, &t); },
       "Cycle 3 does not exist in sample 1, period 0 of " + name + " (it has 3 cycles, numbered from 0)."},
      {"cycle of an empty period", [&] { return file->GetCycleTime(2, 1, 0, 0, &t); },
       "Cycle 0 does not exist in sample 2, period 1 of " + name + " (it has 0 cycles, numbered from 0)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(), com::DISP_E_BADINDEX);
    EXPECT_EQ(threadErrorDescription(), c.message);
  }
  // The failed calls above received these pointers, and none of them may have handed out an
  // object.
  EXPECT_FALSE(experiment);
  EXPECT_FALSE(period);

  ComPtr<HostPeriod> valid;
  ASSERT_EQ(file->GetPeriod(1, 1, valid.put()), S_OK);
  // A period object makes the same check with the sample and period it was created for. Period 1
  // has one experiment, so only index 0 exists and the message uses the singular.
  EXPECT_EQ(valid->GetExperiment(1, experiment.put()), com::DISP_E_BADINDEX);
  EXPECT_EQ(threadErrorDescription(),
            "Experiment 1 does not exist in sample 1, period 1 of " + name + " (it has 1 experiment, numbered from 0).");

  // Through IDispatch the failure arrives as an exception with the same text.
  std::vector<com::VARIANT> args = {com::Variant::i4(1), com::Variant::i4(5)};
  com::Variant result;
  com::EXCEPINFO excep;
  // The arguments stand in the method's own order, sample 1 and then period 5, as the message
  // below confirms. Invoke itself reports only that an exception occurred; the method's own code
  // arrives in scode.
  EXPECT_EQ(com::invokeByName(file.get(), "GetNumberOfCycles", com::DISPATCH_METHOD, args, &result, &excep),
            com::DISP_E_EXCEPTION);
  EXPECT_EQ(excep.scode, com::DISP_E_BADINDEX);
  EXPECT_EQ(com::utf8FromBstr(excep.bstrDescription),
            "Period 5 does not exist in sample 1 of " + name + " (it has 2 periods, numbered from 0).");
  EXPECT_EQ(com::utf8FromBstr(excep.bstrSource), "Lumeris");
  // The strings in the exception record belong to the caller, so they are freed here, after the
  // last comparison has read them.
  com::clearExcepInfo(&excep);
}

TEST(HostFileOpener, BadFilesAndSamplesFailWithAClearError) {
  const std::filesystem::path garbage = fixtureFolder() / "garbage.bin";
  // The stream is a temporary, so it is closed and its text written out by the end of this
  // statement, before the opener reads the file.
  std::ofstream(garbage) << "\x01\x02 not a data file";
  const std::filesystem::path badJson = fixtureFolder() / "bad.tuvi";
  // This is well-formed JSON in which scanType is a word. It therefore gets past the test for the
  // file's format and must fail on the value, with a message that names the field.
  std::ofstream(badJson) << R"({"samples": [{"periods": [{"experiments": [{"scanType": "eight"}]}]}]})";
  const std::filesystem::path missing = fixtureFolder() / "missing.tuvi";
  struct Case {
    const char* name;
    std::string path;
    int sample;
    HRESULT hr;
    std::vector<std::string> inMessage;
  };
  // The cases fail at different stages: the empty name before any file is touched, the next four
  // while the file is opened or read, and the last only after a good file has been opened, when
  // its sample is checked. The expected codes differ accordingly.
  const Case cases[] = {
      {"missing file", missing.string(), 1, com::E_FAIL, {missing.string(), "cannot open"}},
      {"empty name", "", 1, com::E_INVALIDARG, {"No data file name was given."}},
      {"neither JSON nor XML", garbage.string(), 1, com::E_FAIL, {garbage.string(), "neither a .tuvi document"}},
      {"malformed document", badJson.string(), 1, com::E_FAIL, {badJson.string(), "scanType"}},
      {"a folder", fixtureFolder().string(), 1, com::E_FAIL, {fixtureFolder().string()}},
      {"sample out of range", plainMsMsFile().string(), 3, com::DISP_E_BADINDEX, {"Sample 3 does not exist"}},
  };
  auto opener = FileOpenerObject::create();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComPtr<HostDataFile> file;
    Bstr path(c.path);
    EXPECT_EQ(opener->OpenDataFile(path.get(), c.sample, file.put()), c.hr);
    // Even the file that opens well must not be handed out when the sample asked for does not
    // exist.
    EXPECT_FALSE(file);
    const std::string message = threadErrorDescription();
    for (const std::string& part : c.inMessage) EXPECT_THAT(message, HasSubstr(part));
  }
}

TEST(HostFileOpener, RepeatedOpensShareOneReaderUntilTheFileChanges) {
  const std::filesystem::path path = writeFixture(plainMsMsModel(), "cached.tuvi");
  ComPtr<HostDataFile> first = open(path);
  // Another spelling of the same path, relative to the working folder.
  const std::filesystem::path previous = std::filesystem::current_path();
  // The working folder belongs to the whole process, so it is put back right after the relative
  // open, before anything else depends on it. The folder sub need not exist, because the key is
  // normalised as text: ./sub/../cached.tuvi becomes cached.tuvi in this folder.
  std::filesystem::current_path(fixtureFolder());
  ComPtr<HostDataFile> second = open("./sub/../cached.tuvi");
  std::filesystem::current_path(previous);
  ASSERT_TRUE(first && second);
  // The cast is valid because these objects were all made by FileOpenerObject, which hands out
  // DataFileObject. Comparing reader addresses shows whether two opens share one reader.
  auto readerOf = [](const ComPtr<HostDataFile>& f) { return static_cast<DataFileObject*>(f.get())->file().get(); };
  EXPECT_EQ(readerOf(first), readerOf(second));
  com::BSTR text = nullptr;
  ASSERT_EQ(second->GetFileName(&text), S_OK);
  EXPECT_EQ(stringOf(text), path.string());

  // Rewritten in place with another sample count: the next open reads it again.
  writeTuviFile(DataFileBuilder().sample("only").period().experiment(8).model(), path);
  ComPtr<HostDataFile> third = open(path);
  // The new content has one sample where the old had two, so the file's size should differ even if
  // its modification time is too coarse to show the change. The first object still holds the old
  // reader, so its address cannot have been reused and the comparison is meaningful.
  EXPECT_NE(readerOf(third), readerOf(first));
  std::int32_t n = 0;
  ASSERT_EQ(third->GetNumberOfSamples(&n), S_OK);
  EXPECT_EQ(n, 1);
  ASSERT_EQ(first->GetNumberOfSamples(&n), S_OK);  // holders keep what they opened
  EXPECT_EQ(n, 2);
}

TEST(HostFileOpener, AForgottenFileIsOpenedAnewAndItsHoldersKeepTheirs) {
  const std::filesystem::path path = writeFixture(plainMsMsModel(), "forgotten.tuvi");
  auto readerOf = [](const ComPtr<HostDataFile>& f) { return static_cast<DataFileObject*>(f.get())->file().get(); };
  ComPtr<HostDataFile> first = open(path);
  // Other tests may have left files in the cache, so the count is compared with this starting
  // value and not with a fixed number.
  const std::size_t cached = cachedDataFileCount();
  forgetCachedDataFile(fixtureFolder() / "sub" / ".." / "forgotten.tuvi");  // any spelling of it
  EXPECT_EQ(cachedDataFileCount(), cached - 1);
  // Forgetting a file that is not cached must neither fail nor remove another entry.
  forgetCachedDataFile(fixtureFolder() / "never-opened.tuvi");  // nothing to forget
  EXPECT_EQ(cachedDataFileCount(), cached - 1);
  ComPtr<HostDataFile> second = open(path);
  ASSERT_TRUE(first && second);
  // The first object keeps the old reader alive, so a different address proves that the file was
  // opened anew.
  EXPECT_NE(readerOf(first), readerOf(second));
  std::int32_t n = 0;
  ASSERT_EQ(first->GetNumberOfSamples(&n), S_OK);
  EXPECT_EQ(n, 2);
}

// Runs the usual sequence of a script, binding the file, loading and then reading the results,
// with a new object for each call so that nothing carries over between cases. The units are
// checked here because they must be empty for every spectrum, whatever was loaded.
Loaded loadSpectrum(const std::filesystem::path& path, int sample, int period, int experiment, double start,
                    double end) {
  auto spectrum = FileSpectrumObject::create();
  Bstr name(path.string());
  EXPECT_EQ(spectrum->SetDataFile(name.get()), S_OK);
  EXPECT_EQ(spectrum->Load(sample, period, experiment, start, end), S_OK) << threadErrorDescription();
  com::BSTR units = nullptr;
  EXPECT_EQ(spectrum->GetXUnits(&units), S_OK);
  EXPECT_EQ(stringOf(units), "");
  com::VARIANT_BOOL centroided = com::VARIANT_FALSE;
  EXPECT_EQ(spectrum->IsCentroided(&centroided), S_OK);
  com::BSTR title = nullptr;
  EXPECT_EQ(spectrum->GetTitle(&title), S_OK);
  // The points are read as entries, so these checks cover the converted form. Reads from the scan
  // as decoded have a test of their own further down.
  return {spectrum->points(), stringOf(title), centroided != com::VARIANT_FALSE};
}

void expectPoints(const std::vector<::host::XYEntry>& actual, const std::vector<Point>& expected) {
  // ASSERT stops this helper when the sizes differ, before the loop could read past the shorter
  // list. It does not stop the calling test, which goes on to its next check.
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    SCOPED_TRACE("point " + std::to_string(i + 1));
    EXPECT_NEAR(actual[i].x, expected[i].mz, 1e-9);
    EXPECT_NEAR(actual[i].y, expected[i].intensity, 1e-9);
    EXPECT_EQ(actual[i].user, 0);
  }
}

TEST(HostFileSpectrum, LoadsOneScanOrTheSumOverATimeRange) {
  struct Case {
    const char* name;
    std::filesystem::path file;
    int sample, period, experiment;
    double start, end;
    std::vector<Point> points;
    std::string title;
    double precursor;
    bool centroided;
  };
  // Experiment 1 of the plain file has scans at 60 and 66 seconds. The second holds 3 at 120.1, so
  // the sum of 8 leaves 5 for the first. The range 61 to 80 reaches only the scan at 66, hence a
  // single-scan title with 66 / 60 = 1.100 min. A range given as 126 to 120 still loads both
  // scans, and one without scans succeeds with no points and no title.
  const Case cases[] = {
      {"one scan at its own time", plainMsMsFile(), 1, 0, 1, 66, 66, {{120.1, 3}, {300.5, 4}},
       "+Product (445.23): 1.100 min", 445.23, true},
      {"the sum of two scans", plainMsMsFile(), 1, 0, 1, 60, 66, {{120.1, 8}, {230.2, 7}, {300.5, 4}},
       "+Product (445.23): 1.000 to 1.100 min", 445.23, true},
      {"a range over a cycle without a scan", plainMsMsFile(), 1, 0, 1, 61, 80, {{120.1, 3}, {300.5, 4}},
       "+Product (445.23): 1.100 min", 445.23, true},
      {"times in the wrong order", plainMsMsFile(), 1, 1, 0, 126, 120, {{200.0, 3}, {250.0, 3}},
       "+Product (622.1): 2.000 to 2.100 min", 622.1, true},
      {"a range without scans", plainMsMsFile(), 1, 0, 1, 0, 59, {}, "", 0, false},
      {"a data-dependent product sum keeps the first precursor", dataDependentFile(), 1, 0, 1, 600, 603,
       {{150.1, 16}, {250.2, 20}, {260.3, 2}}, "+TOF Product (445.23): 10.000 to 10.050 min", 445.23, true},
      {"a survey scan is profile", dataDependentFile(), 1, 0, 0, 606, 606, surveyProfile(0.25),
       "+TOF MS: 10.100 min", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Loaded loaded = loadSpectrum(c.file, c.sample, c.period, c.experiment, c.start, c.end);
    expectPoints(loaded.points, c.points);
    EXPECT_EQ(loaded.title, c.title);
    // Reading the precursor back from the title checks that the text can be parsed, for sums too.
    // A title without a mass in parentheses gives 0, and so does an empty one.
    EXPECT_EQ(precursorOfTitle(loaded.title), c.precursor);
    EXPECT_EQ(loaded.centroided, c.centroided);
  }
}

// A loaded scan is read where it was decoded until its points are needed as entries: both ways
// give the same answers, errors included, and writes after a load apply to the loaded points.
TEST(HostFileSpectrum, ALoadedScanReadsTheSameBeforeAndAfterItsPointsAreMade) {
  Bstr name(dataDependentFile().string());
  // Both objects load the same scan. The first is left as decoded, while the second is turned into
  // entries and serves as the reference.
  auto held = FileSpectrumObject::create();
  auto made = FileSpectrumObject::create();
  for (auto* s : {held.get(), made.get()}) {
    ASSERT_EQ(s->SetDataFile(name.get()), S_OK);
    ASSERT_EQ(s->Load(1, 0, 0, 606, 606), S_OK) << threadErrorDescription();
  }
  const std::size_t n = made->points().size();  // made: its points are entries now
  // The checks below use the first four points by index, so a shorter scan would make them read
  // out of range.
  ASSERT_GT(n, 4u);
  // Gathers everything a read can return, so that one comparison covers code, values and error
  // text. The starting values are the same for both objects, so outputs left unwritten by a failed
  // read compare equal.
  struct Answer {
    HRESULT hr;
    double x = 0, y = 0;
    std::int32_t value = -1;
    std::string error;
    bool operator==(const Answer&) const = default;
  };
  // The text is taken only after a failure, since a successful call may leave an older message on
  // the thread.
  auto errorOf = [](HRESULT hr) { return hr == S_OK ? std::string() : threadErrorDescription(); };
  std::vector<std::function<Answer(FileSpectrumObject&)>> all = {
      [&](FileSpectrumObject& s) {
        Answer a;
        a.hr = s.GetNumberOfPoints(&a.value);
        return a;
      },
      [&](FileSpectrumObject& s) {
        Answer a;
        a.hr = s.GetNumberOfPoints(nullptr);
        return a;
      },
  };
  const std::int32_t last = static_cast<std::int32_t>(n);
  // Valid indexes run from 1 to last, so -1, 0 and last + 1 must fail in both forms with the same
  // text, while the others cover both ends and the middle.
  for (const std::int32_t i : {-1, 0, 1, 2, last / 2, last, last + 1}) {
    // Captures by value, because the function is called after the loop variable i is gone.
    all.push_back([=](FileSpectrumObject& s) { Answer a; a.hr = s.GetPoint(i, &a.x, &a.y); a.error = errorOf(a.hr); return a; });
    all.push_back([=](FileSpectrumObject& s) { Answer a; a.hr = s.GetX(i, &a.x); a.error = errorOf(a.hr); return a; });
    all.push_back([=](FileSpectrumObject& s) { Answer a; a.hr = s.GetY(i, &a.y); a.error = errorOf(a.hr); return a; });
    all.push_back([=](FileSpectrumObject& s) { Answer a; a.hr = s.GetUserValue(i, &a.value); a.error = errorOf(a.hr); return a; });
  }
  const double firstX = made->points().front().x, lastX = made->points().back().x;
  // Lies halfway between the second and third points, so it matches no point exactly.
  const double between = (made->points()[1].x + made->points()[2].x) / 2;
  // Covers values before, on, between and after the points, and a NaN, which has no place in the
  // order. Each is tried with three search modes, and only agreement between the two forms is
  // required, not a particular index.
  for (const double x : {firstX - 1, firstX, between, made->points()[3].x, lastX, lastX + 1,
                         std::numeric_limits<double>::quiet_NaN()})
    for (const std::int32_t mode : {0, 1, 2})
      all.push_back([=](FileSpectrumObject& s) { Answer a; a.hr = s.FindIndexOfX(x, mode, &a.value); return a; });
  for (std::size_t k = 0; k < all.size(); ++k) {
    SCOPED_TRACE("read " + std::to_string(k));
    // Each answer carries its own copy of the error text, so the second call cannot disturb what
    // was kept from the first.
    const Answer fromMade = all[k](*made);
    EXPECT_EQ(all[k](*held), fromMade);
  }
  // Writes after a load, then a new load replaces what was written.
  ASSERT_EQ(held->SetPoint(2, 1.5, 2.5), S_OK);
  // The writes go to points 2 and 3. Point 1 is compared with the reference afterwards, to show
  // that the rest of the loaded scan survived the switch to entries.
  ASSERT_EQ(held->SetUserValue(3, 7), S_OK);
  double x = 0, y = 0;
  std::int32_t value = 0;
  EXPECT_EQ(held->GetPoint(2, &x, &y), S_OK);
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(1.5, 2.5));
  EXPECT_EQ(held->GetUserValue(3, &value), S_OK);
  EXPECT_EQ(value, 7);
  EXPECT_EQ(held->GetPoint(1, &x, &y), S_OK);
  EXPECT_EQ(x, made->points()[0].x);
  ASSERT_EQ(held->Load(1, 0, 0, 606, 606), S_OK);
  EXPECT_EQ(held->GetUserValue(3, &value), S_OK);
  // The value 7 written above must be gone: a load replaces user values along with the points.
  EXPECT_EQ(value, 0);
  EXPECT_EQ(held->points(), made->points());
  // Another object reads a held scan's points as they are.
  ASSERT_EQ(held->Load(1, 0, 0, 606, 606), S_OK);
  // The load just above is needed because comparing points() had turned the scan into entries. The
  // scan is now held as decoded again, which is the form this addition has to read.
  auto sum = FileSpectrumObject::create();
  ASSERT_EQ(sum->AddXYData(static_cast<::host::HostXYData*>(held.get()), 0.001), S_OK);
  // The sum started without points, so adding one scan must reproduce that scan exactly.
  EXPECT_EQ(sum->points(), made->points());
}

TEST(HostFileSpectrum, AFailedLoadChangesNothing) {
  auto spectrum = FileSpectrumObject::create();
  EXPECT_EQ(spectrum->Load(1, 0, 0, 0, 100), com::E_UNEXPECTED);
  EXPECT_EQ(threadErrorDescription(), "HostFileSpectrum.Load: no data file is set; call SetDataFile first.");
  Bstr name(plainMsMsFile().string());
  ASSERT_EQ(spectrum->SetDataFile(name.get()), S_OK);
  ASSERT_EQ(spectrum->Load(1, 0, 1, 66, 66), S_OK);
  // This is a copy, so it keeps the state of the good load while the object goes through the
  // failures.
  const auto before = spectrum->points();
  const std::string title = spectrum->title();

  struct Case {
    const char* name;
    int sample, period, experiment;
    double start, end;
    HRESULT hr;
    std::string inMessage;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Every row has one bad argument and is valid otherwise, so the code and message can be tied to
  // it. In the third row period 1 has a single experiment, which makes index 1 the first one
  // missing.
  const Case cases[] = {
      {"sample", 3, 0, 0, 0, 1, com::DISP_E_BADINDEX, "Sample 3 does not exist"},
      {"period", 1, 2, 0, 0, 1, com::DISP_E_BADINDEX, "Period 2 does not exist"},
      {"experiment", 1, 1, 1, 0, 1, com::DISP_E_BADINDEX, "Experiment 1 does not exist"},
      {"start not a number", 1, 0, 0, nan, 1, com::E_INVALIDARG, "the time range is not a number"},
      {"end not a number", 1, 0, 0, 0, nan, com::E_INVALIDARG, "the time range is not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(spectrum->Load(c.sample, c.period, c.experiment, c.start, c.end), c.hr);
    EXPECT_THAT(threadErrorDescription(), HasSubstr(c.inMessage));
    EXPECT_EQ(spectrum->points().size(), before.size());
    EXPECT_EQ(spectrum->title(), title);
  }
  // By name with every argument by reference, as scripts pass them.
  std::int32_t sample = 1, period = 0, experiment = 1;
  double start = 60, end = 66;
  // The variant stores only the address of the variable, so the locals passed in must live until
  // the call has returned.
  auto byRef = [](com::VARTYPE vt, void* p) {
    com::VARIANT v;
    v.vt = static_cast<com::VARTYPE>(vt | com::VT_BYREF);
    v.byref = p;
    return v;
  };
  std::vector<com::VARIANT> args = {byRef(com::VT_I4, &sample), byRef(com::VT_I4, &period),
                                    byRef(com::VT_I4, &experiment), byRef(com::VT_R8, &start),
                                    byRef(com::VT_R8, &end)};
  ASSERT_EQ(com::invokeByName(spectrum.get(), "Load", com::DISPATCH_METHOD, args, nullptr, nullptr), S_OK);
  // The range from 60 to 66 seconds merges two scans into the points at 120.1, 230.2 and 300.5. A
  // correct result also shows that the object still works after the failures above.
  EXPECT_EQ(spectrum->points().size(), 3u);
  EXPECT_EQ(spectrum->title(), "+Product (445.23): 1.000 to 1.100 min");

  Bstr missing((fixtureFolder() / "nowhere.tuvi").string());
  // Opening fails before the binding is replaced, so the object keeps its earlier file; the load
  // below would otherwise fail.
  EXPECT_EQ(spectrum->SetDataFile(missing.get()), com::E_FAIL);
  EXPECT_THAT(threadErrorDescription(), HasSubstr("nowhere.tuvi"));
  EXPECT_EQ(spectrum->Load(1, 0, 1, 60, 60), S_OK);  // still bound to the good file
}

TEST(HostFileChromatogram, OnePointPerCycleInMinutesWithZeroWhereNoScan) {
  auto chromatogram = FileChromatogramObject::create();
  std::int32_t index = 7;
  ASSERT_EQ(chromatogram->GetSampleIndex(&index), S_OK);
  // Before any load the sample is 0, which is no valid sample, while the period is -1 because 0
  // would be a real one.
  EXPECT_EQ(index, 0);
  ASSERT_EQ(chromatogram->GetPeriodIndex(&index), S_OK);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(chromatogram->Load(1, 0, 0), com::E_UNEXPECTED);
  EXPECT_EQ(threadErrorDescription(), "HostFileChromatogram.Load: no data file is set; call SetDataFile first.");
  com::BSTR text = nullptr;
  ASSERT_EQ(chromatogram->GetDataFileName(&text), S_OK);
  // Asking for the name before a file is set succeeds with an empty text, whereas Load fails in
  // the same state.
  EXPECT_EQ(stringOf(text), "");

  Bstr name(dataDependentFile().string());
  ASSERT_EQ(chromatogram->SetDataFile(name.get()), S_OK);
  struct Case {
    const char* name;
    int experiment;
    std::vector<double> tic;
  };
  // Each list gives the total ion current for cycles 0 to 3. Experiment 1 has no scan in cycles 2
  // and 3, so {30, 8, 0, 0} has zeros there and not fewer points. This keeps a point's position
  // tied to its cycle.
  const Case cases[] = {
      {"survey", 0, {sumOf(surveyProfile(1)), sumOf(surveyProfile(0.5)), sumOf(surveyProfile(0.25)),
                     sumOf(surveyProfile(0.125))}},
      {"first product", 1, {30, 8, 0, 0}},
      {"second product", 2, {4, 0, 0, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(chromatogram->Load(1, 0, c.experiment), S_OK);
    const auto& points = chromatogram->points();
    ASSERT_EQ(points.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
      // The file's times are in seconds and the chromatogram's in minutes: cycle 1 is at 603
      // seconds, so its point lies at 603 / 60 = 10.05.
      EXPECT_NEAR(points[i].x, (600 + 3.0 * i) / 60, 1e-12);
      EXPECT_NEAR(points[i].y, c.tic[i], 1e-9);
    }
    ASSERT_EQ(chromatogram->GetXUnits(&text), S_OK);
    EXPECT_EQ(stringOf(text), "min");
    ASSERT_EQ(chromatogram->GetExperimentIndex(&index), S_OK);
    EXPECT_EQ(index, c.experiment);
  }
  ASSERT_EQ(chromatogram->GetTitle(&text), S_OK);
  // The loop ended with period 0 and experiment 2. The title counts from 1, so it names period 1
  // and experiment 3, while the index methods still report 0 and 2.
  EXPECT_EQ(stringOf(text), "TIC of DDE run, period 1, experiment 3 (TOF Product)");
  ASSERT_EQ(chromatogram->GetDataFileName(&text), S_OK);
  EXPECT_EQ(stringOf(text), dataDependentFile().string());
  ASSERT_EQ(chromatogram->GetSampleIndex(&index), S_OK);
  EXPECT_EQ(index, 1);
  ASSERT_EQ(chromatogram->GetPeriodIndex(&index), S_OK);
  EXPECT_EQ(index, 0);

  // A failed load keeps the points and indexes of the last good one.
  EXPECT_EQ(chromatogram->Load(1, 0, 3), com::DISP_E_BADINDEX);
  EXPECT_THAT(threadErrorDescription(), HasSubstr("Experiment 3 does not exist"));
  EXPECT_EQ(chromatogram->points().size(), 4u);
  ASSERT_EQ(chromatogram->GetExperimentIndex(&index), S_OK);
  EXPECT_EQ(index, 2);

  // Through IDispatch, as the export engine reads point cycle + 1.
  std::vector<com::VARIANT> args = {com::Variant::i4(4)};
  com::Variant y;
  // Point 4 is cycle 3 because points count from 1, and the points are still those of experiment
  // 2, the last successful load. Its current in that cycle is 9.
  ASSERT_EQ(com::invokeByName(chromatogram.get(), "GetY", com::DISPATCH_METHOD, args, &y, nullptr), S_OK);
  EXPECT_EQ(y.vt, com::VT_R8);
  EXPECT_EQ(y.dblVal, 9);
}

// mzdata__small.mzML: a data-dependent run of 14 cycles, a profile TOF MS
// survey and up to five product scans per cycle.
TEST(HostRealFiles, DataDependentMzmlThroughTheHostObjects) {
  // Comes first because nothing below can run without this file.
  QUORVEX_NEED_DATA_FILE("mzdata__small.mzML");
  const std::filesystem::path path = quorvex::testdata::dataFile("mzdata__small.mzML");
  ComPtr<HostDataFile> file = open(path);
  ASSERT_TRUE(file);
  std::int32_t n = 0;
  ASSERT_EQ(file->GetNumberOfCycles(1, 0, &n), S_OK);
  EXPECT_EQ(n, 14);
  ASSERT_EQ(file->GetNumberOfExperiments(1, 0, &n), S_OK);
  EXPECT_EQ(n, 6);
  // The reader is used directly as the reference for what the host objects report. The reference
  // stays valid because file keeps the reader open.
  const DataFile& reader = *static_cast<DataFileObject*>(file.get())->file();

  // Every cycle time maps back to its cycle.
  for (int c = 0; c < 14; ++c) {
    double t = 0;
    ASSERT_EQ(file->GetCycleTime(1, 0, 0, c, &t), S_OK);
    std::int32_t cycle = -1;
    ASSERT_EQ(file->GetCycleAtTime(1, 0, t, &cycle), S_OK);
    EXPECT_EQ(cycle, c);
  }

  // A product scan loaded alone carries its precursor in the title, and a
  // range sums every scan of the experiment that lies in it.
  int firstWithScan = -1, secondWithScan = -1;
  // Finds the first two cycles in which experiment 1 has a scan. The conditional yields the
  // variable to assign: the first one until it is set, then the second, whose value ends the loop.
  for (int c = 0; c < 14 && secondWithScan < 0; ++c)
    if (reader.hasScan(1, 0, 1, c)) (firstWithScan < 0 ? firstWithScan : secondWithScan) = c;
  // Guards the calls below, which use both cycle numbers as indexes.
  ASSERT_GE(secondWithScan, 0);
  const double t1 = reader.cycleTime(1, 0, 1, firstWithScan);
  const double t2 = reader.cycleTime(1, 0, 1, secondWithScan);
  // Start and end are the same value, exactly as the reader gave it, so the range holds that one
  // scan.
  const Loaded one = loadSpectrum(path, 1, 0, 1, t1, t1);
  const ScanInfo info = reader.scanInfo(1, 0, 1, firstWithScan);
  EXPECT_EQ(one.title, info.title);
  EXPECT_GT(precursorOfTitle(one.title), 300);
  EXPECT_NEAR(precursorOfTitle(one.title), info.precursorMz, 1e-6);
  EXPECT_TRUE(one.centroided);
  expectPoints(one.points, reader.scanPoints(1, 0, 1, firstWithScan));
  const Loaded two = loadSpectrum(path, 1, 0, 1, t1, t2);
  // The summed title keeps the precursor of the first scan in the range, so it is compared with
  // the same scan as before.
  EXPECT_NEAR(precursorOfTitle(two.title), info.precursorMz, 1e-6);
  EXPECT_THAT(two.title, HasSubstr(" to "));
  double summed = 0;
  for (const auto& p : two.points) summed += p.y;
  // Summing may merge points of the two scans, so the lists cannot be compared point by point. The
  // total intensity is the same however points are merged. The tolerance grows with the total,
  // because rounding errors do too.
  EXPECT_NEAR(summed, sumOf(reader.scanPoints(1, 0, 1, firstWithScan)) + sumOf(reader.scanPoints(1, 0, 1, secondWithScan)),
              1e-6 * summed);

  // The chromatogram of a product experiment is 0 where it was not triggered.
  auto chromatogram = FileChromatogramObject::create();
  Bstr name(path.string());
  ASSERT_EQ(chromatogram->SetDataFile(name.get()), S_OK);
  ASSERT_EQ(chromatogram->Load(1, 0, 5), S_OK);
  ASSERT_EQ(chromatogram->points().size(), 14u);
  int zeros = 0;
  for (int c = 0; c < 14; ++c) {
    const double y = chromatogram->points()[static_cast<std::size_t>(c)].y;
    // Checks both directions: a cycle with a scan has a current above zero, and one without a scan
    // has none.
    EXPECT_EQ(y > 0, reader.hasScan(1, 0, 5, c)) << "cycle " << c;
    zeros += y == 0;
  }
  // Index 5 is the sixth experiment. With scans in 6 of the 14 cycles, 8 points must be zero.
  EXPECT_EQ(zeros, 14 - 6);  // the sixth product experiment has 6 scans
}

// openms__Ecoli_MS2_small.mzML: product scans only, each scan a cycle of its own in one
// data-dependent product experiment.
TEST(HostRealFiles, ProductOnlyMzmlHasACycleForEveryScan) {
  QUORVEX_NEED_DATA_FILE("openms__Ecoli_MS2_small.mzML");
  const std::filesystem::path path = quorvex::testdata::dataFile("openms__Ecoli_MS2_small.mzML");
  ComPtr<HostDataFile> file = open(path);
  ASSERT_TRUE(file);
  std::int32_t n = 0;
  ASSERT_EQ(file->GetNumberOfCycles(1, 0, &n), S_OK);
  EXPECT_EQ(n, 139);
  ASSERT_EQ(file->GetNumberOfExperiments(1, 0, &n), S_OK);
  EXPECT_EQ(n, 1);
  ComPtr<HostExperiment> x;
  ASSERT_EQ(file->GetExperiment(1, 0, 0, x.put()), S_OK);
  double fixedMass = -1;
  ASSERT_EQ(x->GetFixedMass(&fixedMass), S_OK);
  // The precursor changes from scan to scan here, so the experiment has no fixed mass. The
  // variable starts at -1, so the 0 must have been written by the call.
  EXPECT_EQ(fixedMass, 0.0);

  // One scan per cycle: the spectrum at a cycle's time is that scan, its title naming its precursor.
  const DataFile& reader = *static_cast<DataFileObject*>(file.get())->file();
  double t = 0;
  // Any cycle would do, since each has a scan; 13 also shows that the number is used as a cycle
  // index and not only at the start of the run.
  ASSERT_EQ(file->GetCycleTime(1, 0, 0, 13, &t), S_OK);
  const Loaded one = loadSpectrum(path, 1, 0, 0, t, t);
  EXPECT_NEAR(precursorOfTitle(one.title), reader.scanInfo(1, 0, 0, 13).precursorMz, 1e-3);
  double summed = 0;
  for (const auto& p : one.points) summed += p.y;
  const double expected = sumOf(reader.scanPoints(1, 0, 0, 13));
  // The tolerance is relative, because intensities in real files can be too large for a fixed one.
  EXPECT_NEAR(summed, expected, 1e-6 * expected);

  // The chromatogram has a point with a scan for every cycle.
  auto chromatogram = FileChromatogramObject::create();
  Bstr name(path.string());
  ASSERT_EQ(chromatogram->SetDataFile(name.get()), S_OK);
  ASSERT_EQ(chromatogram->Load(1, 0, 0), S_OK);
  ASSERT_EQ(chromatogram->points().size(), 139u);
  // No cycle lacks a scan in this file, so unlike in the survey-led run above no point may be
  // zero.
  for (const auto& p : chromatogram->points()) EXPECT_GT(p.y, 0);
}

}  // namespace
}  // namespace lumeris::host
