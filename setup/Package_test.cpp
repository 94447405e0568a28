// The package end to end, as a scientist receives it: laid out by the package target's script,
// installed by its own setup into a fresh Lumeris installation with registry stores of its own,
// then used by lumeris through the installed copies. Every program runs as a child process.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "macro/settings/TestSupport.h"
#include "platform/registry/Registry.h"
#include "platform/system/System.h"

namespace {

namespace fs = std::filesystem;
namespace registry = quorvex::registry;
using macro::testing::readFileBytes;

// The status stays -1 until a child has ended, so a run that never got that far can't pass for
// success.
struct Outcome {
  int status = -1;
  std::string output;  // standard output and standard error
};

// Steps for a first run, separated by semicolons: the notice comes up before the final message, so
// its answer must stand first.
constexpr const char* kAcceptAndOk = "click Accept; answer msgbox OK";
// Ends with a backslash because the companion name is appended directly, as in kCompanionKey +
// "Curvix".
const std::string kCompanionKey = "Software\\Telvan\\Lumeris\\Companion Software\\";

// Each test gets a registry, a package and a Lumeris folder of its own, all under temporary
// folders, so the tests can run in any order. The paths derive from one another, and every child
// process goes through run(), which points it at the test's registry.
class PackageTest : public ::testing::Test {
 public:
  // Packs first, then creates the Lumeris installation that setup will install into. A failed
  // ASSERT here keeps the test body from running, so the tests may rely on both being present.
  void SetUp() override {
#if !defined(SETUP_PACKAGE_SCRIPT)
    GTEST_SKIP() << "this build has no QuorvexMacro and Curvix modules to package";
#else
    // The macros must be string literals, since they are joined to the "-D" texts at compile time.
    // CMake needs the definitions before "-P"; the script wouldn't see them if they came after it.
    Outcome packed = run({CMAKE_COMMAND, "-DDIST=" + m_dist.string(), "-DSETUP=" SETUP_BINARY,
                          "-DMACRO=" QUORVEX_MACRO_MODULE, "-DCURVIX=" CURVIX_MODULE,
                          "-DSOURCE=" SETUP_PACKAGE_SOURCE, "-P", SETUP_PACKAGE_SCRIPT});
    ASSERT_EQ(packed.status, 0) << packed.output;
    Outcome made = run({LUMERIS_BINARY, "install-workstation", m_lumeris.string()});
    ASSERT_EQ(made.status, 0) << made.output;
#endif
  }

  // Runs a program to its end and returns its exit status with everything it printed. The registry
  // folder passed in the environment is what lets setup, reg and lumeris see each other's entries.
  Outcome run(const std::vector<std::string>& argv) {
    // The counter gives every run a file of its own (output1, output2 and so on), so no run reads
    // or overwrites the text of an earlier one.
    const fs::path outputFile = m_dir.path() / ("output" + std::to_string(++m_runs));
    quorvex::system::StartOptions options;
    options.outputFile = outputFile;
    options.environment = {{"LUMERIS_REGISTRY_DIR", m_registry.string()}, {"QUORVEX_UI", "headless"}};
    Outcome outcome;
    // Waiting must come before the file is read, or the text could be incomplete.
    outcome.status = quorvex::system::waitForProgram(quorvex::system::startProgram(argv, options));
    outcome.output = readFileBytes(outputFile);
    return outcome;
  }

  // The steps travel as a single argument, so their spaces and semicolons need no quoting.
  Outcome runSetup(const std::string& steps) { return run({setupProgram().string(), "--ui", "headless", "--steps", steps}); }

  // The default value of a key of HKEY_CLASSES_ROOT as `reg query` shows it.
  std::string classesDefault(const std::string& key) {
    const Outcome shown = run({REG_BINARY, "query", "HKCR\\" + key, "/ve"});
    // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a value.
    // A failed query is reported and the search below still runs.
    EXPECT_EQ(shown.status, 0) << key << ": " << shown.output;
    std::smatch match;
    // The capture runs to the end of the line instead of the next space, since the installed paths
    // contain spaces, as in "Lumeris Workstation/API/Processing Scripts".
    static const std::regex line(R"(\(Default\)\s+REG_SZ\s+([^\r\n]*))");
    return std::regex_search(shown.output, match, line) ? match[1].str() : "";
  }
  // The module a ProgID creates, through its CLSID key.
  std::string serverOf(const std::string& progId) {
    // Two lookups: the ProgID's CLSID key yields an identifier in braces, and the InprocServer32
    // key under that identifier yields the module's path.
    const std::string clsid = classesDefault(progId + "\\CLSID");
    EXPECT_TRUE(std::regex_match(clsid, std::regex(R"(\{[0-9A-F-]{36}\})"))) << progId << ": " << clsid;
    return classesDefault("CLSID\\" + clsid + "\\InprocServer32");
  }

  fs::path setupProgram() const { return m_package / "setup"; }
  fs::path installedMacro() const { return m_lumeris / "API" / "Processing Scripts" / "QuorvexMacro.so"; }
  fs::path installedCurvix() const { return m_lumeris / "bin" / "Curvix.so"; }
  fs::path installedHelp() const { return m_lumeris / "Help" / "QuorvexSearch.html"; }

  // Stores of the test's own, which this process reads as its children do.
  macro::testing::ScopedRegistry m_stores;
  // Initialised from m_stores, and the paths below from m_dir, so these members must keep their
  // order of declaration.
  fs::path m_registry = m_stores.folder();
  macro::testing::ScopedTempDir m_dir;
  fs::path m_dist = m_dir.path() / "dist";
  fs::path m_package = m_dist / "QuorvexSearch";
  fs::path m_lumeris = m_dir.path() / "Lumeris Workstation";
  int m_runs = 0;
};

// A set, because directory iteration has no defined order. Subfolders are named but not entered.
std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

TEST_F(PackageTest, ThePackageHoldsSetupBesideItsInstallFolderAndIsPacked) {
  // The sets are compared whole, so a stray file in the package fails the test just as a missing
  // one does.
  EXPECT_EQ(namesIn(m_package), (std::set<std::string>{"setup", "Install"}));
  EXPECT_EQ(namesIn(m_package / "Install"),
            (std::set<std::string>{"QuorvexMacro.so", "Curvix.so", "QuorvexSearch.html", "Files.install"}));
  EXPECT_EQ(::access(setupProgram().c_str(), X_OK), 0);
  EXPECT_EQ(readFileBytes(m_package / "Install" / "QuorvexMacro.so"), readFileBytes(QUORVEX_MACRO_MODULE));
  // The list keeps its CR LF line ends whatever the checkout does to text files.
  const std::string list = readFileBytes(m_package / "Install" / "Files.install");
  // Tabs separate the file, its folder, the replace policy, the registration and the companion
  // name, the same facts an InstallItem holds.
  EXPECT_NE(list.find("Curvix.so\tLumerisBin\tNewer\tYes\tCurvix\r\n"), std::string::npos) << list;

  // Lists the archive without unpacking it; the names are then looked for as substrings, so a
  // prefix such as "./" does no harm.
  const Outcome listed = run({"tar", "tzf", (m_dist / "QuorvexSearch.tar.gz").string()});
  ASSERT_EQ(listed.status, 0) << listed.output;
  for (const char* entry : {"QuorvexSearch/setup", "QuorvexSearch/Install/QuorvexMacro.so",
                            "QuorvexSearch/Install/Curvix.so", "QuorvexSearch/Install/QuorvexSearch.html",
                            "QuorvexSearch/Install/Files.install"})
    EXPECT_NE(listed.output.find(entry), std::string::npos) << entry << " in\n" << listed.output;
}

TEST_F(PackageTest, SetupInstallsRegistersAndRecordsAndLumerisUsesTheInstalledCopies) {
  const Outcome installed = runSetup(kAcceptAndOk);
  ASSERT_EQ(installed.status, 0) << installed.output;
  EXPECT_NE(installed.output.find("Installation successful!"), std::string::npos) << installed.output;

  EXPECT_EQ(readFileBytes(installedMacro()), readFileBytes(QUORVEX_MACRO_MODULE));
  EXPECT_EQ(readFileBytes(installedCurvix()), readFileBytes(CURVIX_MODULE));
  EXPECT_NE(readFileBytes(installedHelp()).find("Quorvex Search"), std::string::npos);
  // The install list steers setup and must not itself end up among the scripts.
  EXPECT_FALSE(fs::exists(m_lumeris / "API" / "Processing Scripts" / "Files.install"));

  // Both modules registered from the installed copies, not from the package or the build.
  for (const char* progId : {"QuorvexForTelvan.MExportMSMSToQuorvex", "QuorvexForTelvan.ProcessingParameters"})
    EXPECT_EQ(serverOf(progId), installedMacro().string()) << progId;
  for (const char* progId : {"Curvix.ProcessingCurvix", "Curvix.CurvixVersionObject"})
    EXPECT_EQ(serverOf(progId), installedCurvix().string()) << progId;

  // The key is the companion name, which need not match the file: QuorvexMacro.so is recorded as
  // "Quorvex Search".
  for (const auto& [name, file] : std::map<std::string, fs::path>{{"Curvix", installedCurvix()},
                                                                   {"Quorvex Search", installedMacro()}}) {
    EXPECT_EQ(registry::queryString(registry::Hive::LocalMachine, kCompanionKey + name, "File"), file.string());
    EXPECT_EQ(registry::queryString(registry::Hive::LocalMachine, kCompanionKey + name, "Name"), name);
  }
  // The marker that the notice was accepted; while it is there, later runs don't show the notice.
  EXPECT_EQ(registry::getAppSetting("Telvan", "RDWarning", "Quorvex Search"), "True");

  // The bundled example searched as a whole sample through the installed plug-in.
  const fs::path example = m_dir.path() / "example.mzML";
  const fs::path query = m_dir.path() / "example.qgf";
  const Outcome made = run({LUMERIS_BINARY, "make-example", example.string(), "--cycles", "40", "--seed", "3"});
  ASSERT_EQ(made.status, 0) << made.output;
  const Outcome exported = run({LUMERIS_BINARY, "export", example.string(), "--out", query.string()});
  ASSERT_EQ(exported.status, 0) << exported.output;
  const std::string text = readFileBytes(query);
  // One spectrum block is enough to pass; neither the number of blocks nor their content is
  // checked.
  EXPECT_NE(text.find("BEGIN IONS"), std::string::npos) << exported.output;
}

TEST_F(PackageTest, ASecondRunWithPolicyNewerCopiesNothingButRegistersAgain) {
  ASSERT_EQ(runSetup(kAcceptAndOk).status, 0);
  struct stat before {};
  ASSERT_EQ(::stat(installedMacro().c_str(), &before), 0);
  // A registration lost since: the second run must put it back although it copies nothing.
  registry::deleteKeyTree(registry::Hive::ClassesRoot, "QuorvexForTelvan.MExportMSMSToQuorvex");
  // One ProgID of each module is removed, so the checks at the end cover the repeated registration
  // of both.
  registry::deleteKeyTree(registry::Hive::ClassesRoot, "Curvix.ProcessingCurvix");

  // The notice was accepted: only the final message is left to answer.
  const Outcome again = runSetup("answer msgbox OK");
  ASSERT_EQ(again.status, 0) << again.output;
  struct stat after {};
  ASSERT_EQ(::stat(installedMacro().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "a copy would have renamed a new file into place";
  // Complements the inode check: a file rewritten in place keeps its inode but gets a new
  // modification time.
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(serverOf("QuorvexForTelvan.MExportMSMSToQuorvex"), installedMacro().string());
  EXPECT_EQ(serverOf("Curvix.ProcessingCurvix"), installedCurvix().string());
}

// The cases share one registry, so their order matters. Accepting stores the marker that
// suppresses the notice, so the accepted case must stay last; the declined and failed ones leave
// no marker and the next case meets the notice again.
TEST_F(PackageTest, TheProgramsWindowsUnderAStepScript) {
  struct Case {
    const char* name;
    std::string steps;
    // As the cases show, 0 means installed, 1 a failure and 3 a declined notice.
    int status;
    bool installed;
    std::string output;  // a part of what the program prints
  };
  const Case cases[] = {
      {"the notice's texts, declined: nothing installed, no message",
       "expect caption RDWarningForm Quorvex Search; expect caption Heading Research Software Notice; "
       "expect caption Accept Accept; expect caption Abort Decline; click Abort",
       3, false, ""},
      {"the close box declines too", "close", 3, false, ""},
      {"a script that does not answer the notice fails without installing", "answer msgbox OK", 1, false,
       "step script"},
      {"accepted, the final message checked", "click Accept; expect msgbox Installation successful!", 0, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what an earlier case may have installed, so the existence check below speaks for this
    // case alone. Removing an absent file is not an error.
    fs::remove(installedMacro());
    const Outcome outcome = runSetup(c.steps);
    EXPECT_EQ(outcome.status, c.status) << outcome.output;
    EXPECT_EQ(fs::exists(installedMacro()), c.installed);
    EXPECT_NE(outcome.output.find(c.output), std::string::npos) << outcome.output;
    if (!c.installed) {
      EXPECT_FALSE(registry::getAppSetting("Telvan", "RDWarning", "Quorvex Search").has_value()) << "no marker";
    }
  }
}

TEST_F(PackageTest, SetupMovedAwayFromItsInstallFolderSaysSoAndLogsBesideItself) {
  // Only the program is copied here, so it finds no Install folder beside it.
  const fs::path alone = m_dir.path() / "elsewhere" / "setup";
  fs::create_directories(alone.parent_path());
  fs::copy_file(setupProgram(), alone);
  fs::permissions(alone, fs::perms::owner_all, fs::perm_options::add);
  // The doubled backslashes pass \r and \n to the step script as written characters, not as real
  // line breaks.
  const Outcome outcome = run({alone.string(), "--ui", "headless", "--steps",
                               "expect msgbox The 'Install' directory does not exist.\\r\\n\\r\\n(Note that when "
                               "extracting a zip archive the original directory structure, \\r\\nwith the 'Install' "
                               "sub-directory, must be preserved)."});
  EXPECT_EQ(outcome.status, 1) << outcome.output;

  // A copy that fails is logged in setup.debug beside the program that ran.
  fs::remove(installedCurvix());
  // A folder now stands where Curvix.so should go, which makes that one copy fail while the other
  // files can still be installed.
  fs::create_directories(installedCurvix());
  const Outcome failed = runSetup("click Accept; expect msgbox The following files failed to install: \\r\\n\\r\\nCurvix.so");
  EXPECT_EQ(failed.status, 1) << failed.output;
  const std::string log = readFileBytes(m_package / "setup.debug");
  // Checks the form of the time stamp, not its value: five two-digit groups and a tab, so
  // "01.02.03.04.05" would fit.
  EXPECT_TRUE(std::regex_search(log, std::regex(R"(^\d\d\.\d\d\.\d\d\.\d\d\.\d\d\tCould not copy file\.\r\n)")))
      << log;
  EXPECT_NE(log.find("\tInstall path = " + installedCurvix().string() + "\r\n"), std::string::npos) << log;
}

}  // namespace
