// Curvix.so registered and unregistered the way the installer does: by running the registration
// tool on it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "mathlib/frame/CurvixInterfaces.h"
#include "mathlib/frame/FrameTestSupport.h"
#include "platform/registry/Registry.h"
#include "platform/system/System.h"

namespace curvix {
namespace {

namespace reg = quorvex::registry;
using test::curvixModule;

constexpr auto kRoot = reg::Hive::ClassesRoot;

std::string text(const std::string& key, const std::string& value = "") {
  return reg::queryString(kRoot, key, value).value_or("<absent>");
}

// Each test leaves the module registered, as the other tests of the library expect it.
class CurvixModuleTest : public ::testing::Test {
 protected:
  void TearDown() override { ASSERT_EQ(curvixModule().registerServer(), com::S_OK); }
};

TEST_F(CurvixModuleTest, RegistersAndUnregistersThroughTheRegistrationTool) {
  ASSERT_EQ(curvixModule().unregisterServer(), com::S_OK);
  const std::string key = "CLSID\\" + kProcessingCurvixClsid.toString();
  ASSERT_FALSE(reg::keyExists(kRoot, key));
  // The tool runs in its own process on this program's registry folder.
  EXPECT_EQ(quorvex::system::runProgram({QUORVEX_REGSVR32_PATH, "/s", curvixModule().path}), 0);
  EXPECT_TRUE(std::filesystem::equivalent(text(key + "\\InprocServer32"), curvixModule().path));
  EXPECT_EQ(text("Curvix.GeneralMathUtils\\CurVer"), "Curvix.GeneralMathUtils.1");
  auto version = test::createCurvix<ICurvixVersionObject>("Curvix.CurvixVersionObject");
  double v = 0;
  ASSERT_EQ(version->GetLibraryVersion(&v), com::S_OK);
  EXPECT_EQ(v, 1.37);
  EXPECT_EQ(quorvex::system::runProgram({QUORVEX_REGSVR32_PATH, "/s", "/u", curvixModule().path}), 0);
  EXPECT_FALSE(reg::keyExists(kRoot, key));
  EXPECT_FALSE(reg::keyExists(kRoot, "Curvix.GeneralMathUtils"));
  EXPECT_TRUE(reg::keyExists(kRoot, "CLSID"));
}

}  // namespace
}  // namespace curvix
