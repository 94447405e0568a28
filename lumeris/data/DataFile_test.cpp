/*
 * Checks the answers of a data file against small models made in memory by DataFileBuilder, and
 * the opening of real files by openDataFile and the two readers behind it. Most lookup tests share
 * fixture(), so a change to its samples, times or points shifts the numbers expected in several of
 * them. Error tests run tables of cases and match a part of the message, which makes the wording
 * of errors part of what is tested. The last DataFile test compares the time lookups with a plain
 * walk over random runs. Tests that need files on disk write them into their own subfolder from
 * testFolder().
 */
#include "DataFile.h"

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include <cmath>
#include <random>
#include <fstream>

#include "MemoryDataFile.h"
#include "MzmlFile.h"
#include "TuviFile.h"

#include "DataTestSupport.h"

namespace lumeris {
namespace {

using ::testing::HasSubstr;

// Sample 1: a data-dependent period of 3 cycles; sample 2: two periods, the first with a fixed
// precursor product experiment.
std::unique_ptr<MemoryDataFile> fixture() {
  // Each call applies to what was opened last: scan() goes into the latest cycle, and profile(),
  // scanTime() or tic() to the latest scan. The first argument of scan() is the experiment's
  // position in the period, not its type, so scan(1, ...) belongs to experiment(9). Cycle 1 of
  // sample 1 leaves out experiment 1 on purpose; the tests for missing scans rest on that gap.
  return DataFileBuilder()
      .sample("BSA digest")
      .period()
      .experiment(8)
      .experiment(9)
      .cycle(10.0)
      .scan(0, {{400.0, 10}, {401.0, 30}})
      .profile()
      .scan(1, {{120.0, 5}, {230.0, 8}})
      .precursor(445.23, 2)
      .scanTime(10.5)
      .cycle(12.0)
      .scan(0, {{400.0, 1}})
      .tic(99.0)
      .cycle(14.0)
      .scan(0, {{400.0, 2}})
      .scan(1, {{120.0, 1}})
      .polarity(Polarity::Negative)
      .title("my title")
      .sample("Standards")
      .period()
      .experiment(6, 500.25)
      .cycle(1.0)
      .scan(0, {{200.0, 4}})
      .period()
      .experiment(8)
      .build("/tmp/fixture.tuvi");
}

TEST(DataFile, AnswersCountsAndExperiments) {
  auto f = fixture();
  EXPECT_EQ(f->fileName(), "/tmp/fixture.tuvi");
  EXPECT_EQ(f->sampleCount(), 2);
  EXPECT_EQ(f->sampleName(1), "BSA digest");
  EXPECT_EQ(f->periodCount(2), 2);
  EXPECT_EQ(f->experimentCount(1, 0), 2);
  EXPECT_EQ(f->experiment(2, 0, 0), (Experiment{6, 500.25}));
  EXPECT_EQ(f->cycleCount(1, 0), 3);
  // A period that has experiments but no cycles counts 0 and is not an error.
  EXPECT_EQ(f->cycleCount(2, 1), 0);
  // Scans are counted per experiment: experiment 0 has one in each of the 3 cycles, experiment 1
  // only in cycles 0 and 2.
  EXPECT_EQ(f->scanCount(1, 0, 0), 3);
  EXPECT_EQ(f->scanCount(1, 0, 1), 2);
}

TEST(DataFile, CycleTimeIsTheScanTimeOrTheCycleTime) {
  auto f = fixture();
  EXPECT_EQ(f->cycleTime(1, 0, 1, 0), 10.5);  // the product scan's own time
  EXPECT_EQ(f->cycleTime(1, 0, 0, 0), 10.0);
  EXPECT_EQ(f->cycleTime(1, 0, 1, 1), 12.0);  // no product scan in cycle 1
  EXPECT_FALSE(f->hasScan(1, 0, 1, 1));
  EXPECT_TRUE(f->hasScan(1, 0, 1, 2));
}

// What the builder was not given is derived. The tic is the sum of the intensities (10 + 30 = 40),
// and the title shows the scan's time in minutes: 10.0 s / 60 = 0.167, and 10.5 s / 60 = 0.175 for
// the product scan with its own time.
TEST(DataFile, ScanInfoFillsDefaults) {
  auto f = fixture();
  const ScanInfo survey = f->scanInfo(1, 0, 0, 0);
  EXPECT_FALSE(survey.centroided);
  EXPECT_EQ(survey.title, "+TOF MS: 0.167 min");
  EXPECT_EQ(survey.tic, 40.0);
  EXPECT_EQ(survey.pointCount, 2u);
  const ScanInfo product = f->scanInfo(1, 0, 1, 0);
  EXPECT_TRUE(product.centroided);
  EXPECT_EQ(product.title, "+TOF Product (445.23): 0.175 min");
  EXPECT_EQ(product.precursorMz, 445.23);
  EXPECT_EQ(product.charge, 2);
  // A given tic stands as it is, although the scan's only point has intensity 1.
  EXPECT_EQ(f->scanInfo(1, 0, 0, 1).tic, 99.0);
  const ScanInfo given = f->scanInfo(1, 0, 1, 2);
  EXPECT_EQ(given.title, "my title");
  EXPECT_EQ(given.polarity, Polarity::Negative);
  // This scan names no precursor, so the 500.25 in the title comes from the experiment's fixed
  // one.
  EXPECT_EQ(f->scanInfo(2, 0, 0, 0).title, "+Product (500.25): 0.017 min");
  EXPECT_EQ(f->scanPoints(1, 0, 1, 0), (std::vector<Point>{{120.0, 5}, {230.0, 8}}));
}

// Samples are numbered from 1, while periods, experiments and cycles count from 0, and the
// messages state this along with the valid count. Hence sample 0 is an error but period 0 is not.
TEST(DataFile, BadIndexesGiveClearErrors) {
  auto f = fixture();
  struct Case {
    const char* name;
    std::function<void()> call;
    const char* message;
  };
  const Case cases[] = {
      {"sample 0", [&] { f->sampleName(0); }, "/tmp/fixture.tuvi: sample 0 does not exist (the file has 2 samples, numbered from 1)"},
      {"sample 3", [&] { f->periodCount(3); }, "sample 3 does not exist"},
      {"period", [&] { f->experimentCount(1, 1); }, "period 1 does not exist in sample 1 (it has 1 period, numbered from 0)"},
      {"experiment", [&] { f->experiment(1, 0, 2); }, "experiment 2 does not exist in sample 1, period 0 (it has 2 experiments"},
      {"cycle", [&] { f->cycleTime(1, 0, 0, 3); }, "cycle 3 does not exist in sample 1, period 0 (it has 3 cycles"},
      {"negative cycle", [&] { f->hasScan(1, 0, 0, -1); }, "cycle -1 does not exist"},
      {"no scan info", [&] { f->scanInfo(1, 0, 1, 1); }, "experiment 1 has no scan in cycle 1 (sample 1, period 0)"},
      {"no scan points", [&] { f->scanPoints(1, 0, 1, 1); }, "experiment 1 has no scan in cycle 1"},
      {"NaN time", [&] { f->cycleAtTime(1, 0, std::nan("")); }, "the time is not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.call();
      // Reached only when the call returned normally. An exception of another type passes the
      // handler below and fails the test through the framework.
      ADD_FAILURE() << "no error";
    } catch (const DataFileError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message));
    }
  }
}

TEST(DataFile, CycleAtTimeTakesTheNearestCycle) {
  auto f = fixture();
  struct Case {
    const char* name;
    int experiment;
    double seconds;
    int cycle;
  };
  // Traced on cycle times 10, 12 and 14: 13.1 is 1.1 from 12 but 0.9 from 14, so cycle 2 wins;
  // 11.0 is 1 from both 10 and 12, so the lower cycle does. Times outside the run clamp to its
  // first or last cycle.
  const Case cases[] = {
      {"exact", 0, 12.0, 1},       {"nearer to the next", 0, 13.1, 2}, {"tie takes the lower", 0, 11.0, 0},
      {"before the first", 0, -5.0, 0}, {"after the last", 0, 1e9, 2},
      {"uses the experiment's own times", 1, 10.6, 0},  // 10.5 for experiment 1, 10.0 for 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // This form takes no period; sample 1 has just one.
    EXPECT_EQ(f->cycleAtTime(1, c.experiment, c.seconds), c.cycle);
  }
  EXPECT_EQ(f->cycleAtTime(2, 1, 0, 5.0), -1);  // period without cycles
}

TEST(DataFile, CycleAtTimeCopesWithUnsortedScanTimes) {
  // Scan times may run against the cycle order even though cycle times never do.
  auto f = DataFileBuilder().sample("s").period().experiment(8).cycle(1).scan(0).scanTime(50).cycle(2).scan(0).scanTime(5)
               .cycle(3).scan(0).scanTime(30).build();
  // The scan times are 50, 5 and 30 in cycle order. 4.0 is nearest to 5, in cycle 1, and 45.0 is
  // nearest to 50, in cycle 0; a search that took the times as rising with the cycles could miss
  // both.
  EXPECT_EQ(f->cycleAtTime(1, 0, 4.0), 1);
  EXPECT_EQ(f->cycleAtTime(1, 0, 45.0), 0);
}

// A call made before its parent exists throws std::logic_error at once, whereas bad values are
// held until build(), which reports them as DataFileError.
TEST(DataFileBuilder, RefusesCallsOutOfOrder) {
  EXPECT_THROW(DataFileBuilder().period(), std::logic_error);
  EXPECT_THROW(DataFileBuilder().sample("a").cycle(1), std::logic_error);
  EXPECT_THROW(DataFileBuilder().sample("a").period().cycle(1).profile(), std::logic_error);
  try {
    DataFileBuilder().sample("a").period().scan(0);
    ADD_FAILURE();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "DataFileBuilder::scan() before cycle()");
  }
}

// Messages give the path to the bad value by position from 0, so samples[0] here is the sample
// that lookups call 1. The checks cover indexes, duplicates, order and finite numbers.
TEST(DataFileBuilder, BuildValidatesTheModel) {
  struct Case {
    const char* name;
    DataFileBuilder builder;
    const char* message;
  };
  // The initializer list copies its elements into the vector, so DataFileBuilder must stay
  // copyable; the loop below calls build() through a const reference, so that must stay a const
  // method.
  const std::vector<Case> cases = {
      {"experiment beyond", DataFileBuilder().sample("a").period().experiment(8).experiment(9).cycle(1).scan(5),
       "built.tuvi: samples[0].periods[0].cycles[0].scans[0].experiment: 5 is beyond the 2 experiments of the period"},
      {"two scans of one experiment", DataFileBuilder().sample("a").period().experiment(8).cycle(1).scan(0).scan(0),
       "samples[0].periods[0].cycles[0].scans[1].experiment: experiment 0 already has a scan in this cycle (scans[0])"},
      {"time going back", DataFileBuilder().sample("a").period().experiment(8).cycle(2).cycle(1),
       "samples[0].periods[0].cycles[1].time: 1 is earlier than the previous cycle's time 2"},
      {"NaN time", DataFileBuilder().sample("a").period().experiment(8).cycle(std::nan("")),
       "cycles[0].time: is not a finite number"},
      {"unsorted points", DataFileBuilder().sample("a").period().experiment(8).cycle(1).scan(0, {{2, 1}, {1, 1}}),
       "scans[0].points[1]: m/z 1 is below the previous point's 2"},
      {"NaN intensity", DataFileBuilder().sample("a").period().experiment(8).cycle(1).scan(0, {{2, std::nan("")}}),
       "scans[0].points[0]: is not a pair of finite numbers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.builder.build("built.tuvi");
      ADD_FAILURE() << "no error";
    } catch (const DataFileError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message));
    }
  }
}

TEST(OpenDataFile, ChoosesTheReaderByContent) {
  const auto dir = testing::testFolder("open");
  // The temporary stream is closed at the end of its statement, so the text is on disk before the
  // path is handed back.
  auto write = [&](const char* name, std::string_view text) {
    std::ofstream(dir / name, std::ios::binary) << text;
    return dir / name;
  };
  // A .tuvi document under another extension still opens by its content.
  auto tuvi = openDataFile(write("doc.txt", R"( {"samples": [{"name": "x", "periods": []}]})"));
  EXPECT_EQ(tuvi->sampleName(1), "x");
  struct Case {
    const char* name;
    const char* file;
    const char* text;
    const char* message;
  };
  // The two garbage cases begin with the same bytes and differ in extension: where the content
  // tells nothing, .mzML still sends the file to the XML reader, and its error is the one
  // reported. The space before "binary" ends the hex escape, which would otherwise take in the b.
  const Case cases[] = {
      {"empty", "empty.mzML", "", "the file is empty"},
      {"garbage", "garbage.bin", "\x01\x02\x03 binary", "neither a .tuvi document (JSON) nor an mzML file (XML)"},
      {"garbage with mzML extension", "garbage.mzML", "\x01\x02\x03", "XML error at line 1"},
      {"XML that is not mzML", "other.xml", "<html><body/></html>", "not an mzML file (its root element is <html>)"},
      {"broken JSON", "broken.tuvi", "{\"samples\": [", "not a valid JSON document at line 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = write(c.file, c.text);
    try {
      openDataFile(path);
      ADD_FAILURE() << "no error";
    } catch (const DataFileError& e) {
      // The error must carry the whole path, not just the file's name.
      EXPECT_THAT(e.what(), HasSubstr(path.string()));
      EXPECT_THAT(e.what(), HasSubstr(c.message));
    }
  }
  try {
    openDataFile(dir / "missing.mzML");
    ADD_FAILURE();
  } catch (const DataFileError& e) {
    EXPECT_THAT(e.what(), HasSubstr("missing.mzML: cannot open: No such file or directory"));
  }
}

TEST(OpenDataFile, RefusesWhatIsNotARegularFileBeforeOpeningItAndTuviDocumentsTooLarge) {
  const auto dir = testing::testFolder("special");
  // A FIFO nobody writes to (opening it for reading would wait for ever), a device under a data
  // file's name (read until memory runs out), a folder, and a sparse document one byte over the
  // limit.
  ASSERT_EQ(::mkfifo((dir / "pipe.mzML").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir / "pipe.tuvi").c_str(), 0600), 0);
  // The message expected for this link is the one for a device, so the check has to look at the
  // link's target.
  std::filesystem::create_symlink("/dev/zero", dir / "zero.tuvi");
  std::filesystem::create_directories(dir / "folder.mzML");
  {
    std::ofstream(dir / "huge.tuvi") << "{";
    // The stream above is already closed, so the length set here is final. The leading brace makes
    // the file begin like a JSON document.
    std::filesystem::resize_file(dir / "huge.tuvi", kMaxTuviBytes + 1);
  }
  struct Case {
    const char* file;
    std::function<void(const std::filesystem::path&)> open;
    const char* message;
  };
  // The readers are also called directly, since each must refuse special files itself and not rely
  // on openDataFile. A check that came too late would show as a hang on the pipes, not as a failed
  // expectation.
  auto any = [](const std::filesystem::path& p) { openDataFile(p); };
  auto mzml = [](const std::filesystem::path& p) { MzmlFile::open(p); };
  auto tuvi = [](const std::filesystem::path& p) { readTuviFile(p); };
  const Case cases[] = {
      {"pipe.mzML", any, "cannot open: it is a FIFO (named pipe), not a regular file"},
      {"pipe.mzML", mzml, "cannot open: it is a FIFO (named pipe), not a regular file"},
      {"pipe.tuvi", tuvi, "cannot open: it is a FIFO (named pipe), not a regular file"},
      {"zero.tuvi", any, "cannot open: it is a device, not a regular file"},
      {"zero.tuvi", tuvi, "cannot open: it is a device, not a regular file"},
      {"folder.mzML", any, "cannot open: it is a folder"},
      {"folder.mzML", mzml, "cannot open: it is a folder"},
      {"huge.tuvi", any, "the document is larger than the 256 MiB a .tuvi document may hold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_THAT([&] { c.open(dir / c.file); },
                ::testing::ThrowsMessage<DataFileError>(HasSubstr((dir / c.file).string() + ": " + c.message)));
  }
  // testFolder() hands out the same folder for the life of the process, so if the test were
  // repeated in one run, mkfifo and create_symlink would fail on names left behind.
  std::filesystem::remove_all(dir);
}


// The time lookups answer from an index built once; they must agree with a
// walk over every cycle, for sorted and unsorted scan times alike.
TEST(DataFile, TimeLookupsAgreeWithAWalkOverTheCycles) {
  // The fixed seed gives the same rounds on each run, so a failure can be repeated from the round
  // number in the trace.
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    const bool unsorted = round % 2 == 1;
    DataFileBuilder builder;
    builder.sample("s").period().experiment(8).experiment(9);
    const int cycles = 1 + static_cast<int>(random() % 12);
    double time = 0;
    for (int c = 0; c < cycles; ++c) {
      // Steps of 0, 1 or 2 keep the cycle times from going back, which build() would refuse.
      time += static_cast<double>(random() % 3);  // repeated times too
      builder.cycle(time);
      if (random() % 3 != 0) builder.scan(0);
      if (random() % 2 == 0) {
        builder.scan(1);
        // Only the scan's own time may break the order: it is drawn from 0 to 29 whatever the
        // cycle's time is.
        if (unsorted) builder.scanTime(static_cast<double>(random() % 30));
      }
    }
    auto file = builder.build();
    for (int e = 0; e < 2; ++e) {
      // Starts run from -1, before every time, to 30.5, after every time, since cycle times reach
      // at most 24 and scan times 29.
      for (double start = -1; start <= 31; start += 1.5) {
        const double end = start + static_cast<double>(random() % 6);
        std::vector<int> walked;
        for (int c = 0; c < cycles; ++c) {
          // The range lookup leaves out cycles where the experiment has no scan. The nearest-cycle
          // walk below keeps them, at the cycle's own time.
          if (!file->hasScan(1, 0, e, c)) continue;
          const double t = file->cycleTime(1, 0, e, c);
          // Both ends belong to the range, so one of zero width still finds a scan at exactly that
          // time.
          if (t >= start && t <= end) walked.push_back(c);
        }
        EXPECT_EQ(file->scanCyclesInRange(1, 0, e, start, end), walked) << start << " " << end;

        int nearest = -1;
        double bestDistance = 0;
        for (int c = 0; c < cycles; ++c) {
          const double distance = std::fabs(file->cycleTime(1, 0, e, c) - start);
          // The strict comparison keeps the lower cycle on a tie: with times 4 and 6 and a start
          // of 5, both are 1 away and the first stays. Repeated times are settled the same way.
          if (nearest < 0 || distance < bestDistance) {
            nearest = c;
            bestDistance = distance;
          }
        }
        EXPECT_EQ(file->cycleAtTime(1, 0, e, start), nearest) << start;
      }
    }
  }
}

}  // namespace
}  // namespace lumeris
