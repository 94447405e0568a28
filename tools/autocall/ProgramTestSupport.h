#pragma once
// For tests that run the built tools as separate processes: each test gets
// fresh registry stores (LUMERIS_REGISTRY_DIR, inherited by the children)
// and a folder for its files.
#include <fstream>
#include <string>
#include <vector>

#include "platform/system/testing/ProgramTest.h"

namespace quorvex::autocall::testing {

namespace fs = std::filesystem;
using Outcome = quorvex::testing::ProgramOutcome;

using quorvex::testing::readFile;
using quorvex::testing::writeFile;

inline const fs::path kAutocall = QUORVEX_BINARY_DIR "/tools/autocall/autocall";
inline const fs::path kRegsvr32 = QUORVEX_BINARY_DIR "/tools/regsvr32/regsvr32";

class ProgramTest : public quorvex::testing::PrivateStoresTest {
 protected:
  Outcome run(const fs::path& program, const std::vector<std::string>& arguments) {
    return runProgram(program, arguments);
  }
  Outcome autocall(const std::vector<std::string>& arguments) { return run(kAutocall, arguments); }

  void registerModule(const fs::path& module) {
    const Outcome result = run(kRegsvr32, {module.string()});
    ASSERT_EQ(result.code, 0) << result.err;
    ASSERT_EQ(result.out, "DllRegisterServer in " + module.string() + " succeeded.\n");
  }
};

}  // namespace quorvex::autocall::testing
