// IMatLabUtils through the module, over fake host chromatogram and file
// spectrum objects: the exact order of host calls, what reaches the file,
// the properties, and that a failed export leaves no file behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "mathlib/frame/FrameTestSupport.h"
#include "mathlib/operations/GeneralOperations.h"

namespace curvix {
namespace {

using test::hostLog;
using test::takeThreadError;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// One matrix as read back from the file. Type 10 fills numbers and leaves text empty; other types
// fill text and leave numbers empty.
struct MatRecord {
  std::int32_t type = 0, rows = 0, cols = 0, imagf = 0;
  std::string name;
  std::vector<float> numbers;
  std::string text;
};

// Walks the file record by record: five 32-bit integers, the name with its zero byte, then the
// data. It stops only when the last record ends exactly at the end of the file; a record cut short
// throws, which fails the calling test.
std::vector<MatRecord> readMat(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<MatRecord> records;
  std::size_t at = 0;
  // Reads the next header field in the machine's own byte order and moves the shared position past
  // it, so the order of the calls below is the order of the fields in the file.
  auto int32 = [&] {
    std::int32_t v = 0;
    if (at + 4 > bytes.size()) throw std::runtime_error("truncated header");
    std::memcpy(&v, bytes.data() + at, 4);
    at += 4;
    return v;
  };
  while (at < bytes.size()) {
    MatRecord r;
    r.type = int32();
    r.rows = int32();
    r.cols = int32();
    r.imagf = int32();
    const std::int32_t namlen = int32();
    // The stored length counts the closing zero byte, so "Data" has length 5 and an empty name has
    // length 1. A length of 0 is therefore malformed.
    if (namlen < 1 || at + namlen > bytes.size() || bytes[at + namlen - 1] != '\0')
      throw std::runtime_error("bad name");
    r.name = bytes.substr(at, namlen - 1);
    at += namlen;
    const std::size_t count = std::size_t(r.rows) * std::size_t(r.cols);
    // Type 10 holds 4-byte floats; whatever else is read here is taken as one byte per element.
    const std::size_t size = r.type == 10 ? 4 : 1;
    if (at + count * size > bytes.size()) throw std::runtime_error("truncated data");
    if (r.type == 10) {
      r.numbers.resize(count);
      // A matrix with no columns has no elements, and the copy is skipped because data() of an
      // empty vector may be null.
      if (count) std::memcpy(r.numbers.data(), bytes.data() + at, count * 4);
    } else {
      r.text = bytes.substr(at, count);
    }
    at += count * size;
    records.push_back(r);
  }
  return records;
}

std::vector<std::string> namesOf(const std::vector<MatRecord>& records) {
  std::vector<std::string> names;
  for (const MatRecord& r : records) names.push_back(r.name);
  return names;
}

// Gives each test its own export object and scratch folder. The host log, the load failure and the
// fake spectrum class are shared between tests, so they are put back around each one.
class MatLabUtilsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hostLog().clear();
    test::spectrumLoadFailure().reset();
  }
  void TearDown() override {
    test::spectrumLoadFailure().reset();
    // A test may have withdrawn the fake class; offering it again keeps that from failing the
    // tests that run afterwards.
    test::offerFakeFileSpectrum();
  }
  com::HRESULT convert(IUnknown* chromatogram, double start, double end, double step, const std::string& path) {
    // The local Bstr owns the path for the duration of the call.
    com::Bstr file(path);
    return m_matlab->ConvertToMatLab(chromatogram, start, end, step, file.get());
  }

  // Created anew for each test, so names and options set in one test do not reach the next.
  com::ComPtr<IMatLabUtils> m_matlab = test::createCurvix<IMatLabUtils>("Curvix.MatLabUtils");
  test::ScratchFolder m_folder;
};

// Compares the whole log, so an added, dropped or reordered host call fails the test even when the
// file would come out the same.
TEST_F(MatLabUtilsTest, CallsTheHostObjectsInTheExportsOrder) {
  auto chrom = test::makeChromatogram({0.5, 1.0});
  const std::string path = m_folder.file("run.mat");
  ASSERT_EQ(convert(chrom->identity(), 100, 102, 1, path), com::S_OK);
  // The times of all scans are asked for first, for the scan matrix. The data file name is then
  // fetched twice: once for the file name matrix and once by openSpectra, before it creates the
  // spectrum object.
  std::vector<std::string> expected = {"chrom.GetNumberOfPoints", "chrom.GetX(1)", "chrom.GetX(2)",
                                       "chrom.GetDataFileName", "chrom.GetDataFileName", "spectrum.create",
                                       "spectrum.SetDataFile(/data/run 1.mzML)"};
  // Each scan asks for its time again just before loading, and minutes become seconds: 0.5 gives
  // 30 and 1.0 gives 60. The three index calls come before Load because they supply its first
  // arguments, here 1, 0 and 2.
  for (int scan = 1; scan <= 2; ++scan) {
    const std::string seconds = scan == 1 ? "30" : "60";
    for (std::string call : {"chrom.GetX(" + std::to_string(scan) + ")", std::string("chrom.GetSampleIndex"),
                             std::string("chrom.GetPeriodIndex"), std::string("chrom.GetExperimentIndex"),
                             "spectrum.Load(1, 0, 2, " + seconds + ", " + seconds + ")",
                             std::string("spectrum.GetNumberOfPoints"), std::string("spectrum.GetPoint(1)"),
                             std::string("spectrum.GetPoint(2)"), std::string("spectrum.GetPoint(3)")})
      expected.push_back(call);
  }
  EXPECT_THAT(hostLog(), ElementsAreArray(expected));
}

TEST_F(MatLabUtilsTest, WritesTheFourMatricesWithTheDefaults) {
  auto chrom = test::makeChromatogram({0.5, 1.0, 1.5});
  const std::string path = m_folder.file("run.mat");
  ASSERT_EQ(convert(chrom->identity(), 100, 102, 0.5, path), com::S_OK);
  auto records = readMat(path);
  ASSERT_THAT(namesOf(records), ElementsAre("Masses", "Scans", "Filename", "Data"));
  // Both ends of the mass range are bins: (102 - 100) / 0.5 + 1 = 5.
  const std::int32_t bins = 5;
  EXPECT_EQ(records[0].type, 10);
  EXPECT_EQ(records[0].rows, bins);
  EXPECT_EQ(records[0].cols, 1);
  EXPECT_THAT(records[0].numbers, ElementsAre(100.0f, 100.5f, 101.0f, 101.5f, 102.0f));
  EXPECT_EQ(records[1].rows, 1);
  // With the default options the row holds scan times in seconds, so 1.5 minutes appears as 90.
  EXPECT_THAT(records[1].numbers, ElementsAre(30.0f, 60.0f, 90.0f));
  // Type 51 is the text matrix, which readMat returns as characters rather than floats.
  EXPECT_EQ(records[2].type, 51);
  EXPECT_EQ(records[2].text, "/data/run 1.mzML");
  EXPECT_EQ(records[3].rows, bins);
  EXPECT_EQ(records[3].cols, 3);
  // Each column is that scan's spectrum resampled onto the mass bins.
  for (int scan = 0; scan < 3; ++scan) {
    SCOPED_TRACE(scan);
    // The expected column comes from the same resampling function applied to the fake's spectrum
    // at that scan's time in seconds.
    const XYPointList grid = addMissingZeros(test::spectrumAt(30.0 * (scan + 1)), 100, 102, 0.5);
    ASSERT_EQ(grid.size(), std::size_t(bins));
    // The data is stored column by column, so scan 1 (counted from 0), bin 2 is element 1 * 5 + 2
    // = 7. The grid is narrowed to float before comparing, because the file holds floats.
    for (int bin = 0; bin < bins; ++bin)
      EXPECT_EQ(records[3].numbers[scan * bins + bin], static_cast<float>(grid[bin].y)) << bin;
  }
}

// Runs two exports on one object to show that properties last until they are set again, then one
// on a new object.
TEST_F(MatLabUtilsTest, PropertiesChangeTheNamesAndOptionsOfLaterExports) {
  auto chrom = test::makeChromatogram({0.5, 1.0});
  com::Bstr mass("M"), scans("Time"), file("F"), data("Intensity");
  EXPECT_EQ(m_matlab->put_MassListMatrixName(mass.get()), com::S_OK);
  EXPECT_EQ(m_matlab->put_ScanTimeMatrixName(scans.get()), com::S_OK);
  EXPECT_EQ(m_matlab->put_FileNameMatrixName(file.get()), com::S_OK);
  EXPECT_EQ(m_matlab->put_IntensityMatrixName(data.get()), com::S_OK);
  EXPECT_EQ(m_matlab->put_UseScanTimeNotScanNumber(0), com::S_OK);
  ASSERT_EQ(convert(chrom->identity(), 100, 101, 1, m_folder.file("a.mat")), com::S_OK);
  auto records = readMat(m_folder.file("a.mat"));
  ASSERT_THAT(namesOf(records), ElementsAre("M", "Time", "F", "Intensity"));
  // Scan numbers count from 1.
  EXPECT_THAT(records[1].numbers, ElementsAre(1.0f, 2.0f));
  // Scan numbers need no scan times from the host.
  EXPECT_EQ(std::count(hostLog().begin(), hostLog().end(), "chrom.GetX(1)"), 1);

  // Through IDispatch as property puts; an empty name is the zero byte alone.
  std::vector<com::Variant> off = {com::Variant::i4(0)};
  EXPECT_EQ(test::invoke(m_matlab.get(), "SaveFileNameMatrix", off, com::DISPATCH_PROPERTYPUT).hr, com::S_OK);
  std::vector<com::Variant> empty = {com::Variant::text("")};
  EXPECT_EQ(test::invoke(m_matlab.get(), "MassListMatrixName", empty, com::DISPATCH_PROPERTYPUT).hr, com::S_OK);
  // A null BSTR is accepted and stands for an empty name, just like the empty text above.
  EXPECT_EQ(m_matlab->put_IntensityMatrixName(nullptr), com::S_OK);
  // Neither 1 nor -1, to show that any non-zero number switches the option on.
  std::vector<com::Variant> on = {com::Variant::i4(-4)};
  EXPECT_EQ(test::invoke(m_matlab.get(), "UseScanTimeNotScanNumber", on, com::DISPATCH_PROPERTYPUT).hr, com::S_OK);
  ASSERT_EQ(convert(chrom->identity(), 100, 101, 1, m_folder.file("b.mat")), com::S_OK);
  records = readMat(m_folder.file("b.mat"));
  // Three records, since the file name matrix is now off. "Time" is still there from the first
  // export because that property was not set again.
  ASSERT_THAT(namesOf(records), ElementsAre("", "Time", ""));
  EXPECT_THAT(records[1].numbers, ElementsAre(30.0f, 60.0f));
  // A fresh object starts from the defaults again.
  auto fresh = test::createCurvix<IMatLabUtils>("Curvix.MatLabUtils");
  com::Bstr path(m_folder.file("c.mat"));
  ASSERT_EQ(fresh->ConvertToMatLab(chrom->identity(), 100, 101, 1, path.get()), com::S_OK);
  EXPECT_THAT(namesOf(readMat(m_folder.file("c.mat"))), ElementsAre("Masses", "Scans", "Filename", "Data"));
}

// No scans is a valid export, not an error: all four matrices are written, the mass list still has
// its (200 - 100) / 1 + 1 = 101 rows, and the scan and data matrices have zero columns.
TEST_F(MatLabUtilsTest, AChromatogramWithoutScansGivesHeadersOnly) {
  auto chrom = test::makeChromatogram({});
  ASSERT_EQ(convert(chrom->identity(), 100, 200, 1, m_folder.file("empty.mat")), com::S_OK);
  auto records = readMat(m_folder.file("empty.mat"));
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].rows, 101);
  EXPECT_EQ(records[1].cols, 0);
  EXPECT_EQ(records[3].rows, 101);
  EXPECT_EQ(records[3].cols, 0);
}

// The masses must be checked before the output file is opened, since opening it for writing would
// already empty it.
TEST_F(MatLabUtilsTest, RefusedMassesLeaveAnExistingFileAlone) {
  auto chrom = test::makeChromatogram({0.5});
  const std::string path = m_folder.file("keep.mat");
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // first export.
  std::ofstream(path) << "keep";
  struct Case {
    const char* name;
    double start, end, step;
    const char* message;
  };
  const Case cases[] = {
      {"start = end", 100, 100, 1, "The start mass must be less than the end mass."},
      {"start > end", 200, 100, 1, "The start mass must be less than the end mass."},
      {"step 0", 100, 200, 0, "The step size must be positive."},
      {"step negative", 100, 200, -1, "The step size must be positive."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(convert(chrom->identity(), c.start, c.end, c.step, path), com::DISP_E_EXCEPTION);
    auto e = takeThreadError();
    EXPECT_EQ(e.description, c.message);
    EXPECT_EQ(e.source, "Curvix.MatLabUtils.1");
    // Reads the first word back; a file that had been emptied would give "" here.
    std::ifstream in(path);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "keep");
  }
  // Covers all the cases at once: none of them got as far as a host call.
  EXPECT_TRUE(hostLog().empty());
}

// Makes the export fail at different stages, from the first use of the chromatogram to the loading
// of a scan, and expects the host's code and text to come through with no file left.
TEST_F(MatLabUtilsTest, HostFailuresRemoveThePartialFile) {
  auto version = test::createCurvix<ICurvixVersionObject>("Curvix.CurvixVersionObject");
  auto plainSpectrum = test::makeXY({{1, 1}});
  auto chrom = test::makeChromatogram({0.5, 1.0});
  struct Case {
    const char* name;
    // A borrowed pointer; the objects declared above the table keep it valid while the cases run.
    IUnknown* chromatogram;
    std::function<void()> prepare;
    com::HRESULT hr;
    const char* description;
  };
  const Case cases[] = {
      {"null chromatogram", nullptr, [] {}, com::E_POINTER, "Invalid pointer"},
      {"not a data object", version.get(), [] {}, com::E_POINTER, "Invalid pointer"},
      {"a data object but no chromatogram", plainSpectrum->identity(), [] {}, com::E_POINTER, "Invalid pointer"},
      {"no file spectrum class", chrom->identity(), [] { test::withdrawFakeFileSpectrum(); }, com::REGDB_E_CLASSNOTREG,
       "Class not registered"},
      {"a scan fails to load", chrom->identity(),
       [] { test::spectrumLoadFailure() = test::SpectrumLoadFailure{com::E_ACCESSDENIED, "The data file is locked."}; },
       com::E_ACCESSDENIED, "The data file is locked."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Undoes what the previous case prepared. Without this, the withdrawn spectrum class would
    // also fail the locked file case, with the wrong code.
    test::offerFakeFileSpectrum();
    test::spectrumLoadFailure().reset();
    c.prepare();
    const std::string path = m_folder.file("partial.mat");
    // A stale error object must not pass for the failure's.
    com::setThreadError("stale", "elsewhere");
    EXPECT_EQ(convert(c.chromatogram, 100, 102, 1, path), c.hr);
    auto e = takeThreadError();
    EXPECT_EQ(e.description, c.description);
    EXPECT_EQ(e.source, "Curvix.MatLabUtils.1");
    // The file is opened before the first host call, so even the null chromatogram leaves a
    // partial file that has to be removed.
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

// Opening fails before the chromatogram is used, hence the empty log. The system's reason is added
// to the fixed message in parentheses.
TEST_F(MatLabUtilsTest, AFileInAMissingFolderCannotBeOpened) {
  auto chrom = test::makeChromatogram({0.5});
  const std::string path = m_folder.file("missing/run.mat");
  EXPECT_EQ(convert(chrom->identity(), 100, 102, 1, path), com::DISP_E_EXCEPTION);
  EXPECT_EQ(takeThreadError().description, "The MatLab file cannot be opened. (No such file or directory.)");
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(hostLog().empty());
}

}  // namespace
}  // namespace curvix
