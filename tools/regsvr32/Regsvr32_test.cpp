#include "tools/regsvr32/Regsvr32.h"

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/automation/testmodule/TestInterface.h"
#include "platform/registry/Registry.h"
#include "platform/system/System.h"
#include "platform/system/testing/ProgramTest.h"
#include "platform/system/testing/ThrownMessage.h"

namespace quorvex::regsvr32 {
namespace {

using quorvex::testing::thrownMessage;

namespace fs = std::filesystem;
using registry::Hive;
using ::testing::HasSubstr;

const std::string kClsidKey = "CLSID\\" + kTestCalcClsid.toString();

using quorvex::testing::readFile;
using Outcome = quorvex::testing::ProgramOutcome;

TEST(Regsvr32Arguments, AcceptsOptionsInAnyPlaceAndCase) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    bool silent, unregister;
    std::string module;
  };
  const Case cases[] = {
      {"module only", {"Curvix.so"}, false, false, "Curvix.so"},
      {"silent before", {"/s", "Curvix.so"}, true, false, "Curvix.so"},
      {"silent after, as the installer writes it", {"/opt/x/Curvix.so", "/s"}, true, false, "/opt/x/Curvix.so"},
      {"upper case and dash", {"-U", "/S", "a.so"}, true, true, "a.so"},
      {"unregister", {"/u", "a.so"}, false, true, "a.so"},
      {"a path with two letters at the root", {"/ab"}, false, false, "/ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Options o = parseArguments(c.arguments);
    EXPECT_EQ(o.silent, c.silent);
    EXPECT_EQ(o.unregister, c.unregister);
    EXPECT_EQ(o.module, c.module);
    EXPECT_STREQ(entryPointName(o), c.unregister ? "DllUnregisterServer" : "DllRegisterServer");
  }
}

TEST(Regsvr32Arguments, RefusesUnknownFlagsAndWrongModuleCounts) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    const char* message;
  };
  const Case cases[] = {
      {"nothing", {}, "No module was given."},
      {"only options", {"/s", "/u"}, "No module was given."},
      {"unknown slash flag", {"/i", "a.so"}, "Unrecognized flag: /i"},
      {"unknown dash flag", {"a.so", "--silent"}, "Unrecognized flag: --silent"},
      {"two modules", {"a.so", "b.so"}, "Only one module may be given (also got \"b.so\")."},
      {"empty name", {""}, "The module name is empty."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string thrown = thrownMessage<UsageError>([&] { parseArguments(c.arguments); });
    EXPECT_THAT(thrown, HasSubstr(c.message));
    EXPECT_THAT(thrown, HasSubstr("Usage: regsvr32 [/s] [/u] MODULE"));
  }
}

// Each test gets fresh registry stores and runs the built tool as its own
// process, as the installer does.
class Regsvr32Program : public quorvex::testing::PrivateStoresTest {
 protected:
  Outcome run(const std::vector<std::string>& arguments, const fs::path& workingFolder = fs::current_path()) {
    return runProgram(QUORVEX_BINARY_DIR "/tools/regsvr32/regsvr32", arguments, workingFolder);
  }
};

TEST_F(Regsvr32Program, RegistersByARelativePathAndStoresItAbsolute) {
  const fs::path module = TEST_MODULE_PATH;
  const Outcome result = run({module.filename().string()}, module.parent_path());
  ASSERT_EQ(result.code, kSucceeded) << result.err;
  EXPECT_EQ(result.out, "DllRegisterServer in " + module.string() + " succeeded.\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(registry::queryString(Hive::ClassesRoot, kClsidKey + "\\InprocServer32", ""), module.string());
  EXPECT_EQ(registry::queryString(Hive::ClassesRoot, "Automation.TestCalc.1\\CLSID", ""), kTestCalcClsid.toString());
  EXPECT_EQ(registry::queryString(Hive::ClassesRoot, "Automation.TestCalc\\CurVer", ""), "Automation.TestCalc.1");
}

TEST_F(Regsvr32Program, NormalisesDotsInTheStoredPath) {
  const fs::path module = TEST_MODULE_PATH;
  const fs::path roundabout = module.parent_path() / "." / ".." / module.parent_path().filename() / module.filename();
  const Outcome result = run({roundabout.string()});
  ASSERT_EQ(result.code, kSucceeded) << result.err;
  EXPECT_EQ(registry::queryString(Hive::ClassesRoot, kClsidKey + "\\InprocServer32", ""), module.string());
}

TEST_F(Regsvr32Program, UnregisterRemovesTheKeys) {
  ASSERT_EQ(run({TEST_MODULE_PATH}).code, kSucceeded);
  const Outcome result = run({"/u", TEST_MODULE_PATH});
  ASSERT_EQ(result.code, kSucceeded) << result.err;
  EXPECT_EQ(result.out, std::string("DllUnregisterServer in ") + TEST_MODULE_PATH + " succeeded.\n");
  EXPECT_FALSE(registry::keyExists(Hive::ClassesRoot, "Automation.TestCalc.1"));
  EXPECT_FALSE(registry::keyExists(Hive::ClassesRoot, "Automation.TestCalc"));
  EXPECT_FALSE(registry::keyExists(Hive::ClassesRoot, kClsidKey + "\\InprocServer32"));
}

TEST_F(Regsvr32Program, SilentPrintsNothingWhetherItWorksOrNot) {
  Outcome result = run({TEST_MODULE_PATH, "/s"});
  EXPECT_EQ(result.code, kSucceeded);
  EXPECT_EQ(result.out + result.err, "");
  EXPECT_TRUE(registry::keyExists(Hive::ClassesRoot, "Automation.TestCalc.1"));

  result = run({"/s", (m_folder / "missing.so").string()});
  EXPECT_EQ(result.code, kLoadFailed);
  EXPECT_EQ(result.out + result.err, "");

  result = run({"/s", "/u", NO_EXPORTS_MODULE_PATH});
  EXPECT_EQ(result.code, kEntryPointMissing);
  EXPECT_EQ(result.out + result.err, "");
}

TEST_F(Regsvr32Program, ModulesThatCannotBeUsedFailClearly) {
  const fs::path text = m_folder / "notes.so";
  std::ofstream(text) << "not a shared object\n";
  const fs::path fifo = m_folder / "pipe.so";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int code;
    std::string message;
  };
  const std::string noExports = NO_EXPORTS_MODULE_PATH;
  const Case cases[] = {
      {"missing file", {(m_folder / "missing.so").string()}, kLoadFailed,
       "The module \"" + (m_folder / "missing.so").string() + "\" failed to load: the file does not exist.\n"},
      {"a folder", {m_folder.string()}, kLoadFailed,
       "The module \"" + m_folder.string() + "\" failed to load: it is a folder.\n"},
      {"a FIFO (would block)", {fifo.string()}, kLoadFailed,
       "The module \"" + fifo.string() + "\" failed to load: it is a FIFO (named pipe), not a regular file.\n"},
      {"not a shared object", {text.string()}, kLoadFailed, "The module \"" + text.string() + "\" failed to load: "},
      {"no register export", {noExports}, kEntryPointMissing,
       "The module \"" + noExports + "\" was loaded, but the entry point DllRegisterServer was not found.\n"},
      {"no unregister export", {"/u", noExports}, kEntryPointMissing,
       "The module \"" + noExports + "\" was loaded, but the entry point DllUnregisterServer was not found.\n"},
      {"unknown flag", {"/n", noExports}, kBadArguments, "Unrecognized flag: /n\n"},
      {"no module", {}, kBadArguments, "No module was given.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome result = run(c.arguments);
    EXPECT_EQ(result.code, c.code);
    EXPECT_EQ(result.out, "");
    EXPECT_THAT(result.err, HasSubstr(c.message));
  }
  EXPECT_FALSE(fs::exists(m_folder / "stores" / "machine.sqlite"));
}

TEST_F(Regsvr32Program, AFailedRegistrationReportsTheCodeAndTheModulesDescription) {
  // Stores below a plain file cannot be created, so the module's own
  // registration fails and says why through the thread's error object.
  std::ofstream(m_folder / "plainfile") << "x";
  ::setenv("LUMERIS_REGISTRY_DIR", (m_folder / "plainfile" / "stores").c_str(), 1);
  const Outcome result = run({TEST_MODULE_PATH});
  EXPECT_EQ(result.code, kCallFailed);
  EXPECT_EQ(result.out, "");
  EXPECT_THAT(result.err, ::testing::StartsWith(std::string("DllRegisterServer in ") + TEST_MODULE_PATH +
                                                " failed; code 0x80070005: "));
  EXPECT_THAT(result.err, HasSubstr((m_folder / "plainfile" / "stores").string()));
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1);
}

}  // namespace
}  // namespace quorvex::regsvr32
