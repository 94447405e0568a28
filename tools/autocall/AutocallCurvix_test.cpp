// The math library end to end, as a script or an independent check uses
// it: registered by regsvr32, called by ProgID through autocall.
#include <gtest/gtest.h>

#include "tools/autocall/ProgramTestSupport.h"

namespace quorvex::autocall::testing {
namespace {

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
    const Outcome result = autocall(line);
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "1.37\n");
  }
}

TEST_F(AutocallCurvix, AdjustsTheYValuesOfAnXYFile) {
  const fs::path file = m_folder / "spectrum.xy";
  writeFile(file, "#title\tSample 1\n400.5\t10\n401\t0.25\t2\n402\t-3\n");
  const Outcome result = autocall({"Curvix.GeneralMathUtils.1", "AdjustYValues", "xy:" + file.string(), "2", "0", "1", "0"});
  ASSERT_EQ(result.code, 0) << result.out << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(readFile(file), "#title\tSample 1, Y Adjusted\n400.5\t20\t0\n401\t0.5\t2\n402\t-6\t0\n");
}

}  // namespace
}  // namespace quorvex::autocall::testing
