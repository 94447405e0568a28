/*
 * Runs the MAT-file export against a scripted chromatogram and checks the bytes it leaves on disk.
 * FakeSource logs the calls it receives and can throw at a chosen one, so a test can compare the
 * call order or break the export partway. The output goes to a per-test folder owned by the
 * fixture, and parseRecords turns it back into matrices for comparison. Later tests cover the
 * failure paths: rejected parameters, unopenable paths, source errors and a full device. The last
 * one hands the file to a separate reader process.
 */
#include "mathlib/operations/MatLabWriter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "mathlib/operations/OperationsTestSupport.h"
#include "mathlib/processing/CurvixError.h"

namespace curvix {
namespace {

using testing::messageOf;

namespace fs = std::filesystem;

// One scripted scan: its time in minutes, as scanTimeMinutes reports it, and the points loadScan
// returns whatever time it is given.
struct Scan {
  double minutes;
  XYPointList points;
};

// A chromatogram of known scans that records every call, and can fail at a
// chosen one.
class FakeSource : public ScanSource {
 public:
  FakeSource(std::vector<Scan> scans, std::string fileName) : m_scans(std::move(scans)), m_fileName(std::move(fileName)) {}

  std::int32_t scanCount() override {
    record("count");
    return static_cast<std::int32_t>(m_scans.size());
  }
  double scanTimeMinutes(std::int32_t scan) override {
    // Logged before the lookup, so even a scan number that at() then rejects shows up in calls.
    record("time " + std::to_string(scan));
    // Scan numbers start at 1 and the vector at 0. Scan 0 would become a huge index, which at()
    // turns into an exception instead of a stray read.
    return m_scans.at(static_cast<std::size_t>(scan - 1)).minutes;
  }
  std::string dataFileName() override {
    record("name");
    return m_fileName;
  }
  void openSpectra() override { record("open"); }
  XYPointList loadScan(std::int32_t scan, float timeSeconds) override {
    std::ostringstream call;
    // The default stream format prints 30.0f as "30", which is why the expected logs read "load 1
    // 30".
    call << "load " << scan << " " << timeSeconds;
    record(call.str());
    return m_scans.at(static_cast<std::size_t>(scan - 1)).points;
  }

  std::vector<std::string> calls;
  std::string failAt;  // a call that throws instead

 private:
  void record(const std::string& call) {
    // The entry is stored before the throw, so the failing call is the last one in the log.
    calls.push_back(call);
    if (call == failAt) throw std::runtime_error("host failed at " + call);
  }
  std::vector<Scan> m_scans;
  std::string m_fileName;
};

// One parsed record. The five integers stand in the order of the record header; either values or
// text is filled, depending on type.
struct Matrix {
  std::int32_t type, rows, cols, imagf, namlen;
  std::string name;
  std::vector<float> values;  // type 10
  std::string text;           // type 51
};

std::string readFile(const fs::path& path) {
  // A file that cannot be opened yields an empty string, which parseRecords turns into zero
  // records, so the size assertions of the tests catch it.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Parses the records of a MAT-file; fails the test on any inconsistency.
std::vector<Matrix> parseRecords(const std::string& bytes) {
  std::vector<Matrix> out;
  std::size_t at = 0;
  // Reads one header integer at the cursor and moves past it, so the calls below must follow the
  // field order of the record.
  auto int32 = [&](std::int32_t& v) {
    if (at + 4 > bytes.size()) throw std::runtime_error("truncated header");
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    // The top byte is widened to unsigned before the shift; as a plain int, a value of 128 or more
    // would be shifted into the sign bit.
    v = static_cast<std::int32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24);
    at += 4;
  };
  while (at < bytes.size()) {
    Matrix m{};
    int32(m.type);
    int32(m.rows);
    int32(m.cols);
    int32(m.imagf);
    int32(m.namlen);
    // This check must precede the substr below: a namlen of 0 would make namlen - 1 wrap to a huge
    // length.
    if (m.namlen < 1 || at + static_cast<std::size_t>(m.namlen) > bytes.size()) throw std::runtime_error("bad name");
    // namlen counts the closing zero, so "Masses" has namlen 7 and six bytes are taken here.
    m.name = bytes.substr(at, static_cast<std::size_t>(m.namlen) - 1);
    if (bytes[at + static_cast<std::size_t>(m.namlen) - 1] != '\0') throw std::runtime_error("name not terminated");
    at += static_cast<std::size_t>(m.namlen);
    // Zero for a matrix without columns, as in an export of no scans; the record is then just
    // header and name.
    const std::size_t count = static_cast<std::size_t>(m.rows) * static_cast<std::size_t>(m.cols);
    const std::size_t size = m.type == 10 ? 4 : 1;
    if (at + count * size > bytes.size()) throw std::runtime_error("truncated data");
    if (m.type == 10) {
      m.values.resize(count);
      // An empty vector may hand out a null data pointer, which memcpy must not be given even for
      // zero bytes.
      if (count > 0) std::memcpy(m.values.data(), bytes.data() + at, count * 4);
    } else {
      m.text = bytes.substr(at, count);
    }
    // Lands exactly on the next header. Extra bytes between or after records would be read as
    // another header and most likely rejected.
    at += count * size;
    out.push_back(std::move(m));
  }
  return out;
}

class MatLabWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests that run in parallel out of each other's folder.
    m_dir = fs::temp_directory_path() /
            ("mat-test-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what a crashed run with the same process id may have left, so no test finds an old
    // run.mat.
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
    m_path = m_dir / "run.mat";
  }
  void TearDown() override {
    std::error_code ec;
    // UnwritableFolderGivesTheOpeningMessage takes away write permission, without which the
    // folder's contents could not be removed. The error_code overloads keep cleanup from throwing.
    fs::permissions(m_dir, fs::perms::owner_all, ec);
    fs::remove_all(m_dir, ec);
  }

  // Three scans at 0.5, 1.0 and 1.5 minutes; bins 100, 101, 102.
  static FakeSource threeScans() {
    // The points of scan 2 are deliberately not in mass order, and two of them lie outside the
    // grid.
    return FakeSource({{0.5, {{100, 5}, {101.5, 4}}},
                       {1.0, {{102, 7}, {99, 100}, {103.5, 100}}},
                       {1.5, {}}},
                      "/data/run one.mzML");
  }

  fs::path m_dir;
  fs::path m_path;
};

// Checks every header field that varies, plus the data. The scan axis shows the conversion to
// seconds: 0.5, 1.0 and 1.5 minutes become 30, 60 and 90.
TEST_F(MatLabWriter, WritesTheFourRecordsInOrder) {
  FakeSource source = threeScans();
  convertToMatLab(source, 100, 102, 1, m_path.string(), MatLabOptions{});
  const std::vector<Matrix> records = parseRecords(readFile(m_path));
  ASSERT_EQ(records.size(), 4u);

  EXPECT_EQ(records[0].name, "Masses");
  EXPECT_EQ(records[0].type, 10);
  EXPECT_EQ(records[0].rows, 3);
  EXPECT_EQ(records[0].cols, 1);
  EXPECT_EQ(records[0].namlen, 7);
  EXPECT_EQ(records[0].values, (std::vector<float>{100, 101, 102}));

  EXPECT_EQ(records[1].name, "Scans");
  EXPECT_EQ(records[1].rows, 1);
  EXPECT_EQ(records[1].cols, 3);
  EXPECT_EQ(records[1].namlen, 6);  // five characters and the zero byte
  EXPECT_EQ(records[1].values, (std::vector<float>{30, 60, 90}));

  EXPECT_EQ(records[2].name, "Filename");
  EXPECT_EQ(records[2].type, 51);
  EXPECT_EQ(records[2].rows, 1);
  // One column per character of "/data/run one.mzML", with no terminating zero counted.
  EXPECT_EQ(records[2].cols, 18);
  EXPECT_EQ(records[2].text, "/data/run one.mzML");

  EXPECT_EQ(records[3].name, "Data");
  EXPECT_EQ(records[3].type, 10);
  EXPECT_EQ(records[3].rows, 3);
  EXPECT_EQ(records[3].cols, 3);
  // Column by column: scan 1 split 101.5 half and half; scan 2 drops 99 and
  // 103.5 (more than a step outside); scan 3 is empty.
  EXPECT_EQ(records[3].values, (std::vector<float>{5, 2, 2, 0, 0, 7, 0, 0, 0}));
  for (const Matrix& m : records) EXPECT_EQ(m.imagf, 0);
}

// Each time is asked for twice: once in a first pass that fills the scan axis, and again right
// before its scan is loaded.
TEST_F(MatLabWriter, CallsTheSourceInTheHostsOrder) {
  FakeSource source = threeScans();
  convertToMatLab(source, 100, 102, 1, m_path.string(), MatLabOptions{});
  EXPECT_EQ(source.calls, (std::vector<std::string>{"count", "time 1", "time 2", "time 3", "name", "open", "time 1",
                                                    "load 1 30", "time 2", "load 2 60", "time 3", "load 3 90"}));
}

// Without the file name record the intensities move up to index 2. Scan numbers replace the times
// on the axis, so the first pass of time calls disappears, but the one before each load stays
// because loading needs the time.
TEST_F(MatLabWriter, OptionsChangeTheScanAxisTheNamesAndTheFileNameRecord) {
  FakeSource source = threeScans();
  MatLabOptions options;
  options.useScanTimeNotScanNumber = false;
  options.saveFileNameMatrix = false;
  options.massListMatrixName = "";
  options.intensityMatrixName = "I";
  convertToMatLab(source, 100, 102, 1, m_path.string(), options);
  const std::vector<Matrix> records = parseRecords(readFile(m_path));
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].namlen, 1);  // empty name: the zero byte alone
  EXPECT_EQ(records[0].name, "");
  EXPECT_EQ(records[1].values, (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(records[2].name, "I");
  EXPECT_EQ(source.calls, (std::vector<std::string>{"count", "open", "time 1", "load 1 30", "time 2", "load 2 60",
                                                    "time 3", "load 3 90"}));
}

TEST_F(MatLabWriter, ScanTimeIsRoundedToSinglePrecisionForTheLoad) {
  FakeSource source({{0.1, {}}}, "f");
  convertToMatLab(source, 1, 2, 1, m_path.string(), MatLabOptions{});
  std::ostringstream want;
  // Both sides print through the same stream format, so the strings can be compared directly; 0.1
  // minutes gives 6.
  want << "load 1 " << static_cast<float>(0.1 * 60.0);
  EXPECT_EQ(source.calls.back(), want.str());
  EXPECT_EQ(parseRecords(readFile(m_path))[1].values, (std::vector<float>{static_cast<float>(6.0)}));
}

// The mass axis is complete even without scans: (200 - 100) / 1 + 1 = 101 bins. The scan axis and
// the intensities keep their row counts and have zero columns.
TEST_F(MatLabWriter, NoScansGivesHeaderOnlyMatrices) {
  FakeSource source({}, "empty.mzML");
  convertToMatLab(source, 100, 200, 1, m_path.string(), MatLabOptions{});
  const std::vector<Matrix> records = parseRecords(readFile(m_path));
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].rows, 101);  // 100, 101, ..., 200
  EXPECT_FLOAT_EQ(records[0].values.back(), 200.0f);
  EXPECT_EQ(records[1].rows, 1);
  EXPECT_EQ(records[1].cols, 0);
  EXPECT_EQ(records[3].rows, 101);
  EXPECT_EQ(records[3].cols, 0);
}

TEST_F(MatLabWriter, ParameterChecksComeFirstAndTouchNothing) {
  // Each row breaks one rule. An infinite end passes the first two checks and fails only on the
  // bin count, as does a step of 1e-12, which asks for about 1e12 bins where a 32-bit count ends
  // at 2147483647.
  struct Case {
    const char* name;
    double start, end, step;
    const char* message;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"start equals end", 100, 100, 1, "The start mass must be less than the end mass."},
      {"start after end", 200, 100, 1, "The start mass must be less than the end mass."},
      {"NaN start", nan, 100, 1, "The start mass must be less than the end mass."},
      {"zero step", 100, 200, 0, "The step size must be positive."},
      {"NaN step", 100, 200, nan, "The step size must be positive."},
      {"infinite span", 100, std::numeric_limits<double>::infinity(), 1, "The number of grid points is out of range."},
      {"too many bins", 0, 1, 1e-12, "The number of grid points is out of range."},
  };
  {
    // The inner scope closes the stream, so the text is on disk before the loop reads it.
    std::ofstream existing(m_path);
    existing << "keep me";
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSource source = threeScans();
    EXPECT_EQ(messageOf([&] { convertToMatLab(source, c.start, c.end, c.step, m_path.string(), MatLabOptions{}); }),
              c.message);
    // An empty log proves the source was not consulted, and the old content proves the file was
    // not truncated.
    EXPECT_TRUE(source.calls.empty());
    EXPECT_EQ(readFile(m_path), "keep me");
    FakeSource fresh = threeScans();
    // The second half of the check: a path that did not exist must not be created either.
    const fs::path other = m_dir / "never.mat";
    EXPECT_THROW(convertToMatLab(fresh, c.start, c.end, c.step, other.string(), MatLabOptions{}), MessageError);
    EXPECT_FALSE(fs::exists(other));
  }
}

TEST_F(MatLabWriter, MissingFolderGivesTheOpeningMessage) {
  FakeSource source = threeScans();
  const fs::path path = m_dir / "no such folder" / "run.mat";
  const std::string message = messageOf([&] { convertToMatLab(source, 100, 102, 1, path.string(), MatLabOptions{}); });
  // Has to come directly after the export, since later library calls may set errno again.
  EXPECT_EQ(errno, 0);  // reset once the message holds its text
  EXPECT_EQ(message, "The MatLab file cannot be opened. (No such file or directory.)");
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(source.calls.empty());
}

TEST_F(MatLabWriter, UnwritableFolderGivesTheOpeningMessage) {
  fs::path path;
  if (::geteuid() == 0) {
    // Root ignores directory permissions; sysfs refuses to create files.
    if (!fs::exists("/sys/kernel")) GTEST_SKIP() << "running as root without /sys: no unwritable folder";
    path = "/sys/quorvex-matlab-test.mat";
  } else {
    // Read and search permission remain, so the path can still be looked up, here and in the
    // exists check below, but no file can be created.
    fs::permissions(m_dir, fs::perms::owner_read | fs::perms::owner_exec);
    path = m_dir / "run.mat";
  }
  FakeSource source = threeScans();
  EXPECT_EQ(messageOf([&] { convertToMatLab(source, 100, 102, 1, path.string(), MatLabOptions{}); }),
            "The MatLab file cannot be opened. (Permission denied.)");
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(MatLabWriter, SourceFailureMidwayRemovesThePartialFile) {
  // One failure for each stage of the export. "time 2" strikes in the pass for the scan axis,
  // where that call first occurs; "load 2 60" strikes with one scan already loaded.
  for (const char* failAt : {"count", "time 2", "name", "open", "load 2 60"}) {
    SCOPED_TRACE(failAt);
    FakeSource source = threeScans();
    source.failAt = failAt;
    try {
      convertToMatLab(source, 100, 102, 1, m_path.string(), MatLabOptions{});
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      // The host's own error comes through unchanged.
      EXPECT_EQ(std::string(e.what()), std::string("host failed at ") + failAt);
      // Confirms that the source's exception was not wrapped in the export's own error type.
      EXPECT_EQ(dynamic_cast<const MessageError*>(&e), nullptr);
    }
    EXPECT_FALSE(fs::exists(m_path));
  }
}

TEST_F(MatLabWriter, WriteFailuresReportTheSystemErrorAndSpareTheDevice) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // Small exports fail when the buffer is flushed at closing, large ones in
  // a write.
  FakeSource small = threeScans();
  // The whole export is only 185 bytes (39 + 38 + 47 + 61 for the four records), so it stays in
  // the buffer until the file is closed.
  EXPECT_EQ(messageOf([&] { convertToMatLab(small, 100, 102, 1, "/dev/full", MatLabOptions{}); }),
            "The MatLab file cannot be closed. (No space left on device.)");
  FakeSource large = threeScans();
  // 600001 bins make a mass axis of about 2.4 MB, far more than a usual stream buffer, so the
  // error surfaces while writing.
  EXPECT_EQ(messageOf([&] { convertToMatLab(large, 0, 600000, 1, "/dev/full", MatLabOptions{}); }),
            "Cannot write to MatLab file. (No space left on device.)");
  // The device node is not a file this export created: it is left in place.
  EXPECT_TRUE(fs::exists("/dev/full"));
}

// The file as another program sees it: scipy's loadmat through Debian's
// python, run by a small script beside this test.
TEST_F(MatLabWriter, IndependentReaderSeesNamesShapesAndValues) {
  // A missing interpreter and a missing scipy both give a nonzero status, and the test is skipped
  // rather than failed.
  if (std::system("/usr/bin/python3 -c 'import scipy.io' >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "/usr/bin/python3 with scipy is not available";
  }
  // Scans with known spectra on a grid of step 0.5 from 200 to 202.
  FakeSource source({{0.25, {{200.0, 1.5}, {200.25, 8}}}, {0.75, {{202.0, 3}, {201.0, -2}}}},
                    "/runs/sample-7.mzML");
  MatLabOptions options;
  options.massListMatrixName = "mz";
  options.scanTimeMatrixName = "t";
  options.fileNameMatrixName = "source";
  options.intensityMatrixName = "X";
  convertToMatLab(source, 200, 202, 0.5, m_path.string(), options);

  // The macro must expand to a string literal, as it is joined with its neighbours at compile
  // time. The single quotes keep spaces in either path from splitting the shell arguments.
  const std::string command = "/usr/bin/python3 '" MATLAB_READER_SCRIPT "' '" + m_path.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
  // Called only after the output is read to its end, so the child is not cut off. The result is a
  // wait status, hence WIFEXITED before WEXITSTATUS.
  const int status = ::pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;

  std::istringstream lines(output);
  std::vector<std::string> names;
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string name;
    int rows = 0, cols = 0;
    fields >> name >> rows >> cols;
    names.push_back(name);
    std::vector<double> values;
    std::string word;
    std::string text;
    while (fields >> word) {
      if (word.rfind("text:", 0) == 0) {
        // Cut from the whole line, not from word, so that a text with spaces would survive; 5 is
        // the length of "text:".
        text = line.substr(line.find("text:") + 5);
        break;
      }
      values.push_back(std::stod(word));
    }
    SCOPED_TRACE(name);
    if (name == "mz") {
      EXPECT_EQ(rows, 5);
      EXPECT_EQ(cols, 1);
      EXPECT_EQ(values, (std::vector<double>{200, 200.5, 201, 201.5, 202}));
    } else if (name == "t") {
      EXPECT_EQ(rows, 1);
      EXPECT_EQ(cols, 2);
      // 0.25 and 0.75 minutes in seconds.
      EXPECT_EQ(values, (std::vector<double>{15, 45}));
    } else if (name == "source") {
      EXPECT_EQ(text, "/runs/sample-7.mzML");
    } else if (name == "X") {
      EXPECT_EQ(rows, 5);
      EXPECT_EQ(cols, 2);
      // Column 1: 1.5 at 200, 8 split 4/4 between 200 and 200.5.
      // Column 2: -2 at 201, 3 at 202.
      EXPECT_EQ(values, (std::vector<double>{5.5, 4, 0, 0, 0, 0, 0, -2, 0, 3}));
    } else {
      ADD_FAILURE() << "unexpected matrix " << name;
    }
  }
  // The branches above check only matrices that were printed; this comparison catches a missing,
  // repeated or reordered one.
  EXPECT_EQ(names, (std::vector<std::string>{"mz", "t", "source", "X"}));
}

}  // namespace
}  // namespace curvix
