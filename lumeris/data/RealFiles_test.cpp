// The real mzML files of the data folder (SharedTestData.h; the tests skip without it). Expected counts come from a plain text scan of each file
// done here (not from the reader); intensity sums were computed once with Debian's
// /usr/bin/python3 (xml.etree iterparse, base64.b64decode, zlib.decompress, struct.unpack '<d'/'<f'
// on the intensity array of each spectrum) and are pasted as constants.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "FileInfoReport.h"
#include "MzmlFile.h"
#include "ScanTypes.h"
#include "SharedTestData.h"

namespace lumeris {
namespace {

using quorvex::testdata::dataFile;

struct TextScan {
  std::vector<int> levels;       // per spectrum, file order
};

// Finds value="..." of the cvParam with this accession inside [begin, end).
std::optional<std::string> cvValue(const std::string& text, std::size_t begin, std::size_t end, const char* accession) {
  const auto at = text.find(std::string("accession=\"") + accession + "\"", begin);
  if (at == std::string::npos || at >= end) return std::nullopt;
  const auto tagStart = text.rfind('<', at);
  const auto tagEnd = text.find('>', at);
  const auto v = text.find("value=\"", tagStart);
  if (v == std::string::npos || v > tagEnd) return std::nullopt;
  return text.substr(v + 7, text.find('"', v + 7) - v - 7);
}

TextScan scanText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();
  TextScan scan;
  std::vector<std::size_t> starts;
  for (auto p = text.find("<spectrum "); p != std::string::npos; p = text.find("<spectrum ", p + 1)) starts.push_back(p);
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : text.find("</spectrumList>");
    const auto level = cvValue(text, starts[i], end, "MS:1000511");
    scan.levels.push_back(level ? std::stoi(*level) : 0);
  }
  return scan;
}

struct Expected {
  int cycles = 0;
  int experiments = 0;
};

// The documented mapping, worked out on the text scan.
Expected expectedMapping(const TextScan& scan) {
  Expected e;
  const bool hasMs1 = std::count(scan.levels.begin(), scan.levels.end(), 1) > 0;
  if (hasMs1) {
    int run = 0, maxRun = 0;
    bool open = false;
    for (int level : scan.levels) {
      if (level == 1 || (!open && level > 0)) {
        ++e.cycles;
        open = true;
        run = 0;
      }
      if (level == 2) maxRun = std::max(maxRun, ++run);
    }
    e.experiments = 1 + maxRun;
    return e;
  }
  // Without survey scans every scan is a cycle; level 3 and above have an experiment of their own.
  e.cycles = static_cast<int>(std::count_if(scan.levels.begin(), scan.levels.end(), [](int l) { return l > 0; }));
  e.experiments = std::count_if(scan.levels.begin(), scan.levels.end(), [](int l) { return l >= 3; }) > 0 ? 2 : 1;
  return e;
}

struct FileCase {
  const char* name;
  MzmlIndexSource source;
};

const FileCase kFiles[] = {
    {"mzdata__small.mzML", MzmlIndexSource::OffsetIndex},
    {"mzdata__three_test_scans.mzML", MzmlIndexSource::OffsetIndex},
    {"mzlib__SmallCalibratibleYeast.mzML", MzmlIndexSource::OffsetIndex},
    {"openms__Ecoli_MS2_small.mzML", MzmlIndexSource::OffsetIndex},
    {"openms__FileFilter_49_input.mzML", MzmlIndexSource::OffsetIndex},
    {"openms__FileFilter_49_output_numpress.mzML", MzmlIndexSource::OffsetIndex},
    {"psi__tiny.pwiz.1.1.mzML", MzmlIndexSource::OffsetIndex},
    {"pymzml__example.mzML", MzmlIndexSource::StreamingPass},  // stale index, wrong count
    {"pyteomics__test.mzML", MzmlIndexSource::StreamingPass},  // offsets +1, list offset beyond EOF
};

TEST(RealFiles, CountsMatchAPlainTextScan) {
  for (const FileCase& c : kFiles) QUORVEX_NEED_DATA_FILE(c.name);
  for (const FileCase& c : kFiles) {
    SCOPED_TRACE(c.name);
    const TextScan scan = scanText(dataFile(c.name));
    auto f = MzmlFile::open(dataFile(c.name));
    EXPECT_EQ(f->indexSource(), c.source) << f->indexRejection();
    ASSERT_EQ(f->spectrumCount(), scan.levels.size());
    for (int level = 0; level <= 3; ++level) {
      EXPECT_EQ(f->spectraOfLevel(level),
                static_cast<std::size_t>(std::count(scan.levels.begin(), scan.levels.end(), level)))
          << "level " << level;
    }
    const Expected e = expectedMapping(scan);
    EXPECT_EQ(f->cycleCount(1, 0), e.cycles);
    EXPECT_EQ(f->experimentCount(1, 0), e.experiments);
    int scans = 0;
    for (int x = 0; x < f->experimentCount(1, 0); ++x) scans += f->scanCount(1, 0, x);
    EXPECT_EQ(static_cast<std::size_t>(scans), scan.levels.size());
    // The info report agrees with the model.
    const auto info = lumerisInfo(*f);
    EXPECT_EQ(info["samples"][0]["periods"][0]["cycles"], e.cycles);
    // Product scans make a file data-dependent, with survey scans or without.
    EXPECT_EQ(info["samples"][0]["dataDependent"], std::count(scan.levels.begin(), scan.levels.end(), 2) > 0);
  }
}

TEST(RealFiles, EverySpectrumDecodes) {
  for (const FileCase& c : kFiles) QUORVEX_NEED_DATA_FILE(c.name);
  for (const FileCase& c : kFiles) {
    SCOPED_TRACE(c.name);
    auto f = MzmlFile::open(dataFile(c.name));
    for (std::size_t i = 0; i < f->spectrumCount(); ++i) EXPECT_NO_THROW(f->spectrumPoints(i)) << "spectrum " << i;
    // Through the model as well: every scan of every experiment.
    for (int x = 0; x < f->experimentCount(1, 0); ++x) {
      for (int cyc = 0; cyc < f->cycleCount(1, 0); ++cyc) {
        if (!f->hasScan(1, 0, x, cyc)) continue;
        EXPECT_EQ(f->scanPoints(1, 0, x, cyc).size(), f->scanInfo(1, 0, x, cyc).pointCount.value());
      }
    }
    EXPECT_EQ(f->droppedPoints(), 0u);
  }
}

TEST(RealFiles, NumpressTwinDecodesToItsZlibTwinWithinTheEncodingsPrecision) {
  // The same spectra, once zlib-compressed and once written with MS-Numpress: m/z as linear
  // prediction, intensities as pic (whole counts; slof, log(1 + x) to a fixed point, where a
  // spectrum uses it).
  const char* kZlibTwin = "openms__FileFilter_49_input.mzML";
  const char* kNumpressTwin = "openms__FileFilter_49_output_numpress.mzML";
  QUORVEX_NEED_DATA_FILE(kZlibTwin);
  QUORVEX_NEED_DATA_FILE(kNumpressTwin);
  // Which spectra hold slof intensities, from the text: the compression term of the array whose
  // first term is "intensity array" (other arrays of the file use slof too, and are not read).
  std::ifstream in(dataFile(kNumpressTwin), std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();
  std::vector<bool> slof;
  for (auto p = text.find("<spectrum "); p != std::string::npos;) {
    const auto next = text.find("<spectrum ", p + 1);
    const auto array = text.find("MS:1000515", p);
    const auto arrayEnd = text.find("</binaryDataArray>", array);
    const auto at = text.find("MS:1002748", array);
    slof.push_back(array < next && at < arrayEnd);
    p = next;
  }
  auto zlib = MzmlFile::open(dataFile(kZlibTwin));
  auto numpress = MzmlFile::open(dataFile(kNumpressTwin));
  ASSERT_EQ(zlib->spectrumCount(), numpress->spectrumCount());
  ASSERT_EQ(slof.size(), numpress->spectrumCount());
  for (std::size_t i = 0; i < zlib->spectrumCount(); ++i) {
    SCOPED_TRACE("spectrum " + std::to_string(i) + (slof[i] ? " (slof)" : " (pic)"));
    const auto want = zlib->spectrumPoints(i);
    const auto got = numpress->spectrumPoints(i);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
      // Linear prediction keeps m/z to better than 0.002 ppm.
      ASSERT_NEAR(got[k].mz, want[k].mz, want[k].mz * 2e-9) << "point " << k;
      if (slof[i]) {
        // 16-bit fixed point of log(1 + x): relative error below 2e-4 for these ranges.
        ASSERT_NEAR(std::log1p(got[k].intensity), std::log1p(want[k].intensity), 2e-4) << "point " << k;
      } else {
        ASSERT_NEAR(got[k].intensity, want[k].intensity, 0.5) << "point " << k;
      }
    }
  }
}

TEST(RealFiles, IntensitySumsMatchAnIndependentDecoder) {
  struct Case {
    const char* file;
    std::size_t spectrum;
    std::size_t points;
    double sum;
    double firstMz;
  };
  const Case cases[] = {
      {"mzdata__small.mzML", 0, 19913, 71263086.0446167, 200.00018816645024},
      {"mzdata__small.mzML", 47, 636, 77939.03305220604, 251.11233520507812},
      {"mzdata__three_test_scans.mzML", 1, 3493, 3704253126.7148438, 99.0053482055664},
      {"mzdata__three_test_scans.mzML", 2, 5390, 47062118.05928421, 99.00534057617188},
      {"mzlib__SmallCalibratibleYeast.mzML", 5, 2032, 628431021.4609375, 300.16650390625},
      {"openms__Ecoli_MS2_small.mzML", 138, 326, 12454.219659805298, 169.1996307373047},
      {"openms__FileFilter_49_input.mzML", 2, 100, 14950.0, 100.0},
      {"openms__FileFilter_49_input.mzML", 99, 290, 1800.0000016391277, 100.0},
      {"psi__tiny.pwiz.1.1.mzML", 1, 10, 110.0, 0.0},
      {"pymzml__example.mzML", 10, 1141, 99106141.54663086, 70.06575775146484},
      {"pyteomics__test.mzML", 1, 19914, 69381842.11895752, 200.00018310546875},
  };
  for (const Case& c : cases) QUORVEX_NEED_DATA_FILE(c.file);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " #" + std::to_string(c.spectrum));
    auto f = MzmlFile::open(dataFile(c.file));
    const auto points = f->spectrumPoints(c.spectrum);
    ASSERT_EQ(points.size(), c.points);
    double sum = 0.0;
    for (const Point& p : points) sum += p.intensity;
    EXPECT_NEAR(sum, c.sum, std::fabs(c.sum) * 1e-12);
    EXPECT_EQ(points.front().mz, c.firstMz);
  }
}

TEST(RealFiles, TimesAndPrecursorsOfTheReferenceFile) {
  // psi__tiny: scan=19 at 5.8905 min, scan=20 (MS2 of 445.34, charge 2) at 5.9905 min, scan=21
  // without a start time, and a last MS1 at 42.05 s.
  QUORVEX_NEED_DATA_FILE("psi__tiny.pwiz.1.1.mzML");
  auto f = MzmlFile::open(dataFile("psi__tiny.pwiz.1.1.mzML"));
  ASSERT_EQ(f->cycleCount(1, 0), 3);
  EXPECT_DOUBLE_EQ(f->cycleTime(1, 0, 0, 0), 5.8905 * 60);
  const ScanInfo product = f->scanInfo(1, 0, 1, 0);
  EXPECT_DOUBLE_EQ(product.time, 5.9905 * 60);
  EXPECT_DOUBLE_EQ(product.precursorMz, 445.34);
  EXPECT_EQ(product.charge, 2);
  EXPECT_FALSE(product.centroided);  // flagged profile in the file
  EXPECT_EQ(product.title, "+TOF Product (445.34): 5.990 min");  // 5.9905 is stored just below
  EXPECT_DOUBLE_EQ(f->cycleTime(1, 0, 0, 1), 5.9905 * 60);  // no start time: the one before
  EXPECT_DOUBLE_EQ(f->cycleTime(1, 0, 0, 2), 42.05);
  EXPECT_EQ(f->cycleAtTime(1, 0, 40.0), 2);  // times need not be sorted
  EXPECT_EQ(f->sampleName(1), "Experiment 1");
}

}  // namespace
}  // namespace lumeris
