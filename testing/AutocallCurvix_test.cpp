// The math library end to end, as a script or an independent check uses
// it: registered by regsvr32, called by ProgID through autocall.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "tools/autocall/ProgramTestSupport.h"

namespace quorvex::autocall::testing {
namespace {

// Runs methods of the registered module in a separate step per test and checks what comes back as
// text: the exit code, the printed results and the error output. The fixture registers the module
// before each test, so the ProgIDs in the argument lists can be resolved. Each list names a
// ProgID, a method and then its arguments as strings. Input and output files live in m_folder, and
// the last two tests write the same three-cycle run there.
class AutocallCurvix : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    registerModule(CURVIX_MODULE_PATH);
  }
};

TEST_F(AutocallCurvix, ReportsTheLibraryVersion) {
  // `out` may name the place of the out, retval parameter, or be left off.
  for (const std::vector<std::string>& line : {std::vector<std::string>{"Curvix.CurvixVersionObject", "GetLibraryVersion", "out"},
                                              std::vector<std::string>{"Curvix.CurvixVersionObject", "GetLibraryVersion"}}) {
    // Both spellings must print the same single line, so leaving off the trailing `out` loses no
    // result.
    const Outcome result = autocall(line);
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "1.37\n");
  }
}

TEST_F(AutocallCurvix, AdjustsTheYValuesOfAnXYFile) {
  const fs::path file = m_folder / "spectrum.xy";
  // Only the middle row has a third column, which shows how present and absent values are each
  // treated.
  writeFile(file, "#title\tSample 1\n400.5\t10\n401\t0.25\t2\n402\t-3\n");
  const Outcome result = autocall({"Curvix.GeneralMathUtils.1", "AdjustYValues", "xy:" + file.string(), "2", "0", "1", "0"});
  ASSERT_EQ(result.code, 0) << result.out << result.err;
  EXPECT_EQ(result.out, "");
  // The call rewrites its input file and prints nothing. Each y is doubled (0.25 becomes 0.5, -3
  // becomes -6), an existing third value stays, a missing one is written as 0, and the title gains
  // a suffix.
  EXPECT_EQ(readFile(file), "#title\tSample 1, Y Adjusted\n400.5\t20\t0\n401\t0.5\t2\n402\t-6\t0\n");
}

// Three cycles of a one-experiment run at 0.5, 1.0 and 1.5 minutes.
constexpr const char* kThreeScans = R"({"samples": [{"name": "S", "periods": [{
  "experiments": [{"scanType": 8, "fixedMass": 0}],
  "cycles": [
    {"time": 30, "scans": [{"experiment": 0, "centroided": true, "points": [[100.25, 4], [101, 2]]}]},
    {"time": 60, "scans": [{"experiment": 0, "centroided": true, "points": [[102, 8]]}]},
    {"time": 90, "scans": [{"experiment": 0, "centroided": true, "points": [[100, 1], [102.5, 6]]}]}]}]}]})";

TEST_F(AutocallCurvix, PassesAHostChromatogramOfADataFile) {
  const fs::path runFile = m_folder / "three.tuvi";
  writeFile(runFile, kThreeScans);
  const Outcome result = autocall({"Curvix.SimpleCurvix", "GetYStatistics", "chrom:" + runFile.string() + ":1:0:0", "out", "out", "out"});
  ASSERT_EQ(result.code, 0) << result.out << result.err;
  // The first two values are the sum, 6 + 8 + 7 = 21, and the sum of squares, 36 + 64 + 49 = 149.
  EXPECT_EQ(result.out, "21\n149\n21\n");  // TICs 6, 8, 7

  const Outcome missing = autocall({"Curvix.SimpleCurvix", "GetYStatistics", "chrom:" + (m_folder / "none.tuvi").string() + ":1:0:0", "out", "out", "out"});
  EXPECT_EQ(missing.code, 2);
  EXPECT_THAT(missing.err, ::testing::HasSubstr("chrom: "));
}

// The MAT file of a .tuvi run, read back by an independent reader.
TEST_F(AutocallCurvix, WritesAMatFileThatAnIndependentReaderReads) {
  // Probes the same interpreter that runs the check below; a missing python3 gives a nonzero
  // status too, and so also skips.
  if (std::system("/usr/bin/python3 -c 'import scipy.io' 2>/dev/null") != 0) GTEST_SKIP() << "no scipy for /usr/bin/python3";
  const fs::path runFile = m_folder / "three.tuvi";
  const fs::path mat = m_folder / "three.mat";
  writeFile(runFile, kThreeScans);
  // From 100 to 103 in steps of 0.5 with both ends included gives 3 / 0.5 + 1 = 7 mass bins.
  const Outcome result = autocall({"Curvix.MatLabUtils", "ConvertToMatLab", "chrom:" + runFile.string() + ":1:0:0", "100", "103", "0.5", "s:" + mat.string()});
  ASSERT_EQ(result.code, 0) << result.out << result.err;
  const fs::path script = m_folder / "check.py";
  // Names starting with two underscores are loadmat's own header entries. Data is transposed so
  // that each printed list is one scan across the masses.
  writeFile(script,
            "import sys, scipy.io\n"
            "m = scipy.io.loadmat(sys.argv[1])\n"
            "print(sorted(k for k in m if not k.startswith('__')))\n"
            "print(m['Masses'].shape, m['Scans'].shape, m['Data'].shape)\n"
            "print(m['Masses'].ravel().tolist())\n"
            "print(m['Scans'].ravel().tolist())\n"
            "print(str(m['Filename'][0]))\n"
            "print(m['Data'].T.tolist())\n");
  const Outcome read = run(fs::path("/usr/bin/python3"), {script.string(), mat.string()});
  ASSERT_EQ(read.code, 0) << read.err;
  // Scans holds the cycle times in seconds, as the run file gives them, and Filename the bare path
  // without the `chrom:` prefix or the numbers after it.
  EXPECT_EQ(read.out,
            "['Data', 'Filename', 'Masses', 'Scans']\n"
            "(7, 1) (1, 3) (7, 3)\n"
            "[100.0, 100.5, 101.0, 101.5, 102.0, 102.5, 103.0]\n"
            "[30.0, 60.0, 90.0]\n" +
                runFile.string() + "\n" +
                // (100.25, 4) splits 2/2 between 100 and 100.5; the rest fall on bins.
                "[[2.0, 2.0, 2.0, 0.0, 0.0, 0.0, 0.0], [0.0, 0.0, 0.0, 0.0, 8.0, 0.0, 0.0], "
                "[1.0, 0.0, 0.0, 0.0, 0.0, 6.0, 0.0]]\n");
}

}  // namespace
}  // namespace quorvex::autocall::testing
