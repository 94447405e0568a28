// The `lumeris` command, run as a program on small .tuvi fixtures and real
// mzML files. `run` is checked with a test script module that records what
// the active window showed it.
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "lumeris/data/DataFile.h"
#include "lumeris/data/FileInfoReport.h"
#include "lumeris/data/MemoryDataFile.h"
#include "lumeris/data/ScanTypes.h"
#include "lumeris/data/SharedTestData.h"
#include "lumeris/data/TuviFile.h"
#include "lumeris/cli/CliTestSupport.h"
#include "macro/settings/RegistryFuncs.h"
#include "macro/settings/SettingsCatalog.h"
#include "platform/automation/Activation.h"
#include "platform/registry/Registry.h"

extern char** environ;

namespace {

using lumeris::cli::testing::folder;
using lumeris::cli::testing::Outcome;
using lumeris::cli::testing::readFile;
using lumeris::cli::testing::runLumeris;
using lumeris::cli::testing::writeFixture;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using nlohmann::json;

// ProgID under which the test module registers itself in SetUpTestSuite; the tests pass it as the
// PROGID of `lumeris run`.
constexpr const char* kScript = "LumerisTest.ProcessClass";

// Two samples of two periods, plain MS/MS (a fixed-precursor product).
const std::filesystem::path& plainFile() {
  using namespace lumeris::scan_type;
  // Being static, the file is written on the first call and shared afterwards. Cycle times are in
  // seconds, while info prints minutes: 60 to 72 becomes "1 to 1.2 min". The cycle at 72 has no
  // product scan, so experiment 2 of the first period counts 2 scans in 3 cycles. The last period
  // has an experiment but no cycle, which covers the empty case.
  static const std::filesystem::path path = writeFixture(
      lumeris::DataFileBuilder()
          .sample("Digest A")
          .period().experiment(kTofMs).experiment(kProduct, 445.23)
          .cycle(60).scan(0, {{400.0, 10}}).scan(1, {{120.1, 5}})
          .cycle(66).scan(0, {{400.0, 12}}).scan(1, {{120.1, 3}})
          .cycle(72).scan(0, {{400.0, 8}})
          .period().experiment(kProduct, 622.1)
          .cycle(120).scan(0, {{200.0, 1}})
          .cycle(126).scan(0, {{200.0, 2}})
          .sample("Digest B")
          .period().experiment(kTofMs).cycle(30).scan(0, {{500.0, 50}})
          .period().experiment(kQ1Scan)
          .model(),
      "plain.tuvi");
  return path;
}

// Thirteen points 0.01 apart on a bell curve, with both ends set to 0 so that the peak starts and
// finishes on the baseline. With height 100 the centre is 100, the points two steps away are 100 *
// exp(-0.5), about 60.7, and the outermost, 0.06 from the centre, are 0.
std::vector<lumeris::Point> profilePeak(double centre, double height) {
  std::vector<lumeris::Point> points;
  for (int i = -6; i <= 6; ++i)
    points.push_back({centre + 0.01 * i, i == -6 || i == 6 ? 0.0 : height * std::exp(-0.5 * i * i / 4.0)});
  return points;
}

// Data-dependent: survey and two products; cycles at 600, 603, 606, 609 s.
const std::filesystem::path& ddeFile() {
  using namespace lumeris::scan_type;
  // The product scans are uneven on purpose for the lookups below: the first product experiment
  // has scans at 600 and 603 s, the second at 600 and 609 s, and the cycle at 606 s has the survey
  // scan alone. Precursors are set scan by scan, so info reports a fixed mass of 0 for these
  // experiments.
  static const std::filesystem::path path = writeFixture(
      lumeris::DataFileBuilder()
          .sample("DDE run")
          .period().experiment(kTofMs).experiment(kTofProduct).experiment(kTofProduct)
          .cycle(600).scan(0, profilePeak(445.23, 100)).profile()
                     .scan(1, {{150.1, 10}}).precursor(445.23, 2)
                     .scan(2, {{175.0, 4}}).precursor(512.8, 3)
          .cycle(603).scan(0, profilePeak(445.23, 50)).profile()
                     .scan(1, {{150.1, 6}}).precursor(445.24, 2)
          .cycle(606).scan(0, profilePeak(445.23, 25)).profile()
          .cycle(609).scan(0, profilePeak(445.23, 12)).profile()
                     .scan(2, {{180.0, 9}}).precursor(600.3, 2)
          .model(),
      "dde.tuvi");
  return path;
}

// Real files of the data folder (SharedTestData.h); tests check that they are there.
const std::filesystem::path kSmall = quorvex::testdata::dataFile("mzdata__small.mzML");
const std::filesystem::path kEcoli = quorvex::testdata::dataFile("openms__Ecoli_MS2_small.mzML");

// Shared by the tests of this file: it prepares a registry in which the test script is registered
// and offers runScript for the tests that need to know what a script was shown.
class LumerisCommand : public ::testing::Test {
 protected:
  // The registry the command reads is the test's own (LUMERIS_REGISTRY_DIR,
  // inherited by the command); the script module is registered there once.
  static void SetUpTestSuite() {
    // Must happen before the module registers itself, since the registration goes to the store
    // this variable names. A value that is already set is kept.
    if (!std::getenv("LUMERIS_REGISTRY_DIR")) ::setenv("LUMERIS_REGISTRY_DIR", (folder() / "registry").c_str(), 1);
    // RTLD_NOW resolves every symbol at load time, so a module with a missing one fails at the
    // assertion below with the text of dlerror, not later during a call.
    void* module = dlopen(TEST_SCRIPT_MODULE, RTLD_NOW);
    ASSERT_NE(module, nullptr) << dlerror();
    auto registerServer = reinterpret_cast<com::DllRegisterServerFn>(dlsym(module, "DllRegisterServer"));
    ASSERT_NE(registerServer, nullptr);
    ASSERT_EQ(registerServer(), com::S_OK);
    // The module is no longer needed in this process: its registration stays in the store, where
    // the command finds it by ProgID.
    dlclose(module);
  }

  // Runs `lumeris run ... kScript` and returns what the script saw.
  json runScript(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
    const std::filesystem::path seen = folder() / "seen.json";
    // Clears the record of an earlier run; otherwise a script that wrote nothing would seem to
    // have seen the previous window.
    std::filesystem::remove(seen);
    args.insert(args.begin(), "run");
    args.push_back(kScript);
    // Tells the test script where to write its record. The variable is set after the caller's own,
    // so it replaces one of the same name.
    env["LUMERIS_TEST_SCRIPT_OUTPUT"] = seen.string();
    const Outcome run = runLumeris(args, env);
    EXPECT_EQ(run.status, 0) << run.err;
    // A successful run is also a quiet one; a stray warning on standard error fails the test.
    EXPECT_EQ(run.err, "");
    // Records the failure and returns a null value instead of parsing a file that is not there.
    // The function returns a value, so the ASSERT macros, which return nothing, cannot be used
    // here.
    if (!std::filesystem::exists(seen)) {
      ADD_FAILURE() << "the script wrote nothing";
      return json();
    }
    return json::parse(readFile(seen));
  }
};

TEST_F(LumerisCommand, InfoPrintsTheFileForPeople) {
  const Outcome plain = runLumeris({"info", plainFile().string()});
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.err, "");
  // The program must print the library's text unchanged. The literal lines below pin that text
  // itself, since this comparison alone would still pass if the report changed.
  EXPECT_EQ(plain.out, lumeris::lumerisInfoText(*lumeris::openDataFile(plainFile())));
  for (const char* line : {"Samples: 2\n", "Sample 1: Digest A, 2 period(s), 1 to 1.2 min\n", "  Period 1: 3 cycle(s), 2 experiment(s)\n",
                           "    Experiment 2: Product (type 6), fixed mass 445.23, 2 scan(s)\n",
                           "  Period 2: 0 cycle(s), 1 experiment(s)\n"})
    EXPECT_THAT(plain.out, HasSubstr(line));
  // The plain file has no precursors set on its scans, and its sample must not be marked as
  // data-dependent.
  EXPECT_THAT(plain.out, ::testing::Not(HasSubstr("data-dependent")));

  const Outcome dde = runLumeris({"info", ddeFile().string()});
  EXPECT_EQ(dde.status, 0);
  // 600 s and 609 s are 10 and 10.15 minutes.
  EXPECT_THAT(dde.out, HasSubstr("Sample 1: DDE run (data-dependent), 1 period(s), 10 to 10.15 min\n"));
  // The text counts experiments from 1, so this is index 2 of the fixture, with its scans at 600
  // and 609 s.
  EXPECT_THAT(dde.out, HasSubstr("    Experiment 3: TOF Product (type 9), fixed mass 0, 2 scan(s)\n"));

  // Comes after the fixture checks, so those have already run when the data file is looked for.
  QUORVEX_NEED_DATA_FILE(kSmall.filename().string());
  const Outcome real = runLumeris({"info", kSmall.string()});
  EXPECT_EQ(real.status, 0);
  EXPECT_THAT(real.out, HasSubstr("(data-dependent)"));
  EXPECT_THAT(real.out, HasSubstr("14 cycle(s), 6 experiment(s)"));
}

TEST_F(LumerisCommand, InfoJsonIsTheDataLibrarysReportExactly) {
  // An ASSERT in this lambda leaves the lambda alone; the files after it are still compared. The
  // trace adds the path to a failure message, as the same lines serve four files.
  auto sameAsTheLibrary = [](const std::filesystem::path& path) {
    SCOPED_TRACE(path.string());
    const Outcome run = runLumeris({"info", "--json", path.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, lumeris::lumerisInfoJson(*lumeris::openDataFile(path)));
    const json parsed = json::parse(run.out);
    // Compared once more as parsed values, which shows that the printed text is valid JSON and
    // loses nothing of the report.
    EXPECT_EQ(parsed, lumeris::lumerisInfo(*lumeris::openDataFile(path)));
    // The report names the file as it was given on the command line.
    EXPECT_EQ(parsed["file"], path.string());
  };
  sameAsTheLibrary(plainFile());
  sameAsTheLibrary(ddeFile());
  // Here the option follows the file, which must work as well as the other order.
  const json dde = json::parse(runLumeris({"info", ddeFile().string(), "--json"}).out);
  EXPECT_EQ(dde["samples"][0]["dataDependent"], true);
  EXPECT_EQ(dde["samples"][0]["periods"][0]["cycles"], 4);
  // Indexes count from 0 in the JSON: entry 1 is the first product experiment, with its scans at
  // 600 and 603 s.
  EXPECT_EQ(dde["samples"][0]["periods"][0]["experiments"][1]["scans"], 2);
  QUORVEX_NEED_DATA_FILE(kSmall.filename().string());
  QUORVEX_NEED_DATA_FILE(kEcoli.filename().string());
  sameAsTheLibrary(kSmall);
  sameAsTheLibrary(kEcoli);
  const json small = json::parse(runLumeris({"info", "--json", kSmall.string()}).out);
  EXPECT_EQ(small["samples"][0]["periods"][0]["cycles"], 14);
  EXPECT_EQ(small["samples"][0]["periods"][0]["experiments"][0]["scanTypeText"], "TOF MS");
  const json ecoli = json::parse(runLumeris({"info", "--json", kEcoli.string()}).out);
  EXPECT_EQ(ecoli["samples"][0]["dataDependent"], true);  // product scans without survey scans
  EXPECT_EQ(ecoli["samples"][0]["periods"][0]["cycles"], 139);
}

// Walks through the ways a command line can be wrong. Status 2 stands for a mistake visible in the
// arguments alone, status 1 for one that shows up only in the work, such as a sample the file does
// not have.
TEST_F(LumerisCommand, BadInputExitsNonZeroWithAClearMessage) {
  const std::string plain = plainFile().string();
  const std::string missing = (folder() / "missing.tuvi").string();
  const std::filesystem::path garbage = folder() / "garbage.txt";
  std::ofstream(garbage) << "neither JSON nor XML";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  // A message ending in a line break pins the whole first line; the others stop where the text
  // goes on with details, such as the upper limit after "must be between 1 and ". In the "negative
  // experiment" case -1 has to be taken as the value of the option and refused for its range, not
  // mistaken for an unknown option.
  const Case cases[] = {
      {"no command", {}, 2, "lumeris: missing command\n"},
      {"unknown command", {"frobnicate"}, 2, "lumeris: unknown command \"frobnicate\"\n"},
      {"info without a file", {"info"}, 2, "lumeris: missing FILE\n"},
      {"info with two files", {"info", plain, "other"}, 2, "lumeris: unexpected argument \"other\"\n"},
      {"unknown option", {"info", "--xml", plain}, 2, "lumeris: unknown option \"--xml\" for \"info\"\n"},
      {"flag with a value", {"info", "--json=yes", plain}, 2, "lumeris: --json takes no value\n"},
      {"missing file", {"info", missing}, 1, "lumeris: " + missing + ": cannot open: No such file or directory\n"},
      {"not a data file", {"info", garbage.string()}, 1, "lumeris: " + garbage.string() + ": neither a .tuvi"},
      {"run without a ProgID", {"run", plain, "--tic"}, 2, "lumeris: missing PROGID\n"},
      {"run without anything", {"run"}, 2, "lumeris: missing FILE and PROGID\n"},
      {"neither pane", {"run", plain, kScript}, 2, "lumeris: give either --spectrum MINUTES or --tic\n"},
      {"both panes", {"run", plain, "--tic", "--spectrum", "1", kScript}, 2,
       "lumeris: give either --spectrum MINUTES or --tic\n"},
      {"sample not a number", {"run", plain, "--sample", "x", "--tic", kScript}, 2,
       "lumeris: --sample needs a whole number, not \"x\"\n"},
      {"sample with a tail", {"run", plain, "--sample", "1a", "--tic", kScript}, 2,
       "lumeris: --sample needs a whole number, not \"1a\"\n"},
      {"sample 0", {"run", plain, "--sample=0", "--tic", kScript}, 2, "lumeris: --sample must be between 1 and "},
      {"option without its value", {"run", plain, "--tic", kScript, "--sample"}, 2, "lumeris: --sample needs a value\n"},
      {"time not a number", {"run", plain, "--spectrum", "abc", kScript}, 2,
       "lumeris: --spectrum needs a time in minutes, not \"abc\"\n"},
      {"time infinite", {"run", plain, "--spectrum", "inf", kScript}, 2,
       "lumeris: --spectrum needs a time in minutes, not \"inf\"\n"},
      {"malformed selection", {"run", plain, "--tic", "--select", "1-x", kScript}, 2,
       "lumeris: --select needs START-END in minutes (or one time for a cursor position), not \"1-x\"\n"},
      {"selection with a spectrum", {"run", plain, "--spectrum", "1", "--select", "1-2", kScript}, 2,
       "lumeris: --select goes with --tic\n"},
      {"experiment with the chromatogram", {"run", plain, "--tic", "--experiment", "1", kScript}, 2,
       "lumeris: --period and --experiment go with --spectrum; the chromatogram is that of period 0\n"},
      {"negative experiment", {"run", plain, "--spectrum", "1", "--experiment", "-1", kScript}, 2,
       "lumeris: --experiment must be between 0 and "},
      {"sample beyond the file", {"run", plain, "--sample", "3", "--tic", kScript}, 1,
       "lumeris: " + plain + ": sample 3 does not exist (the file has 2 samples, numbered from 1)\n"},
      {"experiment beyond the period", {"run", plain, "--spectrum", "1", "--experiment", "5", kScript}, 1,
       "lumeris: " + plain + ": experiment 5 does not exist in sample 1, period 0"},
      {"run on a missing file", {"run", missing, "--tic", kScript}, 1, "lumeris: " + missing + ": cannot open"},
      {"unknown ProgID", {"run", plain, "--tic", "No.Such.Script"}, 1,
       "lumeris: no processing script is registered under the ProgID \"No.Such.Script\"\n"},
      {"object without ProcessActive", {"run", plain, "--tic", "Lumeris.XYData"}, 1,
       "lumeris: Lumeris.XYData has no ProcessActive method\n"},
      {"make-example without a file", {"make-example"}, 2, "lumeris: missing OUT.mzML\n"},
      {"zero cycles", {"make-example", (folder() / "x.mzML").string(), "--cycles", "0"}, 2,
       "lumeris: --cycles must be between 1 and "},
      {"negative seed", {"make-example", (folder() / "x.mzML").string(), "--seed", "-1"}, 2,
       "lumeris: --seed must be between 0 and 4294967295, not -1\n"},
      {"unwritable output", {"make-example", (folder() / "no" / "such" / "x.mzML").string(), "--cycles", "2"}, 1,
       "lumeris: "},
      {"missing FASTA file", {"make-example", (folder() / "x.mzML").string(), "--fasta", missing}, 1,
       "lumeris: " + missing + ": cannot open\n"},
      {"FASTA without a value", {"make-example", (folder() / "x.mzML").string(), "--fasta"}, 2,
       "lumeris: --fasta needs a value\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome run = runLumeris(c.args);
    EXPECT_EQ(run.status, c.status);
    // Only the start is compared, because the usage text follows the message of a usage error.
    EXPECT_THAT(run.err, StartsWith(c.message));
    // Nothing may reach standard output on a failure, where a calling program would take it for a
    // result.
    EXPECT_EQ(run.out, "");
    // Usage errors show how to call the command; failures do not.
    EXPECT_EQ(run.err.find("Usage:") != std::string::npos, c.status == 2);
  }
  // Four of the cases name x.mzML as the output and fail on another argument. None of them may
  // leave a file behind.
  EXPECT_FALSE(std::filesystem::exists(folder() / "x.mzML"));
}

TEST_F(LumerisCommand, HelpPrintsTheUsage) {
  const Outcome run = runLumeris({"help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_THAT(run.out, StartsWith("Usage:\n"));
  EXPECT_THAT(run.out, HasSubstr("lumeris run FILE [--sample N]"));
}

TEST_F(LumerisCommand, HelpOfOneCommandIsItsEntryOfTheUsage) {
  const Outcome help = runLumeris({"help", "export"});
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, StartsWith("Usage:\n  lumeris export FILE "));
  EXPECT_THAT(help.out, HasSubstr("--out-dir DIR"));
  EXPECT_THAT(help.out, HasSubstr("3 no valid MS/MS spectra"));
  // The entries of the other commands must be left out; info stands for them here.
  EXPECT_EQ(help.out.find("lumeris info"), std::string::npos);
  // Asking with --help or -h must give the same text as `help export`, even after another
  // argument. In that form x.mzML need not exist.
  for (const std::vector<std::string>& asked : {std::vector<std::string>{"export", "--help"}, {"export", "x.mzML", "-h"}}) {
    const Outcome again = runLumeris(asked);
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, help.out);
  }
  const Outcome settings = runLumeris({"settings", "--help"});
  EXPECT_THAT(settings.out, StartsWith("Usage:\n  lumeris settings [set NAME VALUE"));

  const Outcome version = runLumeris({"--version"});
  EXPECT_EQ(version.status, 0);
  // QUORVEX_VERSION is a string literal that the preprocessor joins to its neighbours, so the
  // expected text follows the version of the build.
  EXPECT_THAT(version.out, StartsWith("lumeris " QUORVEX_VERSION " "));

  const Outcome unknown = runLumeris({"help", "frobnicate"});
  // Asking for help on an unknown command is itself a usage error, with a message different from
  // that for running one.
  EXPECT_EQ(unknown.status, 2);
  EXPECT_THAT(unknown.err, StartsWith("lumeris: no command \"frobnicate\"\n"));
}

// `lumeris settings` works on the test's own user store.
class LumerisSettings : public LumerisCommand {
 protected:
  // Cleared before each test as well as after it, so that values left by an interrupted run cannot
  // change the result.
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() { quorvex::registry::deleteKeyTree(quorvex::registry::Hive::CurrentUser, macro::kUserSettingsKey); }
  // Reads the store directly, not through the command, so that the tests see what was really
  // written. An empty result means the value is absent, which differs from an empty text.
  static std::optional<std::string> stored(const std::string& name) {
    return quorvex::registry::queryString(quorvex::registry::Hive::CurrentUser, macro::kUserSettingsKey, name);
  }
};

TEST_F(LumerisSettings, TheListHoldsEveryValueWithItsDefaultAndMeaning) {
  const Outcome run = runLumeris({"settings"});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const macro::SettingInfo& s : macro::userSettings()) {
    SCOPED_TRACE(s.name);
    EXPECT_FALSE(s.meaning.empty());
    // The line break put before the output lets the first entry match too, and makes each name
    // match only at the start of a line. A setting whose name ends like another's is thus not
    // taken for it.
    EXPECT_THAT("\n" + run.out, HasSubstr("\n" + s.name + ": not stored, default \"" + s.defaultText + "\"\n    " + s.meaning +
                                   "\n"));
  }
}

// A misspelt name: the names to choose from, one a line, instead of the usage of every command.
TEST_F(LumerisSettings, AnUnknownNameListsTheNamesOfTheSettings) {
  // The valid pair comes first on purpose: it must not be stored when a later name turns out to be
  // unknown, so the names have to be checked before anything is written.
  const Outcome run = runLumeris({"settings", "set", "MSMSAveNeedXPeaks", "5", "MSMSAvePrecursorTolerance", "1"});
  EXPECT_EQ(run.status, 2);
  std::string names;
  for (const macro::SettingInfo& s : macro::userSettings()) names += "  " + s.name + "\n";
  // Compared as a whole, which also shows that the general usage text is absent although the
  // status is that of a usage error.
  EXPECT_EQ(run.err, "lumeris: unknown setting \"MSMSAvePrecursorTolerance\"; the settings are:\n" + names);
  EXPECT_THAT(names, HasSubstr("  MSMSAvePrecursorTol\n"));
  EXPECT_EQ(stored("MSMSAveNeedXPeaks"), std::nullopt) << "nothing is stored";
}

// Each case starts from an empty store and checks both the answer of the command and what is
// stored afterwards. A refused value gives status 1; an unknown name or an incomplete pair gives
// status 2.
TEST_F(LumerisSettings, SetStoresOnlyWhatTheOptionsDialogWouldAccept) {
  struct Case {
    const char* name;
    std::vector<std::string> pairs;
    int status;
    std::string message;  // start of standard error ("" when it succeeds)
    std::map<std::string, std::string> storedAfter;
  };
  // Shared by the settings below that have these bounds; each expected message puts the name and
  // the refused text in front of it.
  const std::string integer1to100 = "This field must be an integer between 1 and 100.";
  // The last member lists all that may be stored afterwards, so {} means that nothing was. In the
  // case with one bad value, MSMSAveNeedXPeaks 5 would be accepted alone, but the 0 after it has
  // to keep both out.
  const Case cases[] = {
      {"a whole number within bounds", {"MSMSAveNeedXPeaks", "5"}, 0, "", {{"MSMSAveNeedXPeaks", "5"}}},
      {"a name in other case", {"msmsaveneedxpeaks", "7"}, 0, "", {{"MSMSAveNeedXPeaks", "7"}}},
      {"below the bounds", {"MSMSAveNeedXPeaks", "0"}, 1,
       "lumeris: MSMSAveNeedXPeaks \"0\": " + integer1to100 + " Nothing was stored.\n", {}},
      {"not whole", {"MSMSAveNeedXPeaks", "2.5"}, 1, "lumeris: MSMSAveNeedXPeaks \"2.5\": " + integer1to100, {}},
      {"not a number", {"MSMSAveNeedXPeaks", "five"}, 1, "lumeris: MSMSAveNeedXPeaks \"five\": " + integer1to100, {}},
      {"a flag that is neither 0 nor 1", {"MSMSCentroidEnable", "2"}, 1, "lumeris: MSMSCentroidEnable \"2\": ", {}},
      {"one bad value keeps the good one out", {"MSMSAveNeedXPeaks", "5", "MSMSAveMinCyclesPerGroup", "0"}, 1,
       "lumeris: MSMSAveMinCyclesPerGroup \"0\": " + integer1to100, {}},
      {"two good values", {"MSMSAveNeedXPeaks", "3", "MSMSAveMinCyclesPerGroup", "2"}, 0, "",
       {{"MSMSAveNeedXPeaks", "3"}, {"MSMSAveMinCyclesPerGroup", "2"}}},
      {"an unknown name", {"MSMSAveNeedXPeak", "5"}, 2, "lumeris: unknown setting \"MSMSAveNeedXPeak\"; the settings are:\n",
       {}},
      {"a name without a value", {"MSMSAveNeedXPeaks"}, 2, "lumeris: settings set needs NAME VALUE pairs\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp runs once for the whole test, not for each case, so the store has to be cleared here.
    reset();
    std::vector<std::string> args = {"settings", "set"};
    args.insert(args.end(), c.pairs.begin(), c.pairs.end());
    const Outcome run = runLumeris(args);
    EXPECT_EQ(run.status, c.status);
    if (c.message.empty())
      EXPECT_EQ(run.err, "");
    else
      EXPECT_THAT(run.err, StartsWith(c.message));
    // All three names are looked up after every case. One that the case does not list must be
    // absent, which catches a value stored in spite of an error.
    for (const char* name : {"MSMSAveNeedXPeaks", "MSMSAveMinCyclesPerGroup", "MSMSCentroidEnable"}) {
      const auto it = c.storedAfter.find(name);
      EXPECT_EQ(stored(name), it == c.storedAfter.end() ? std::nullopt : std::optional<std::string>(it->second)) << name;
    }
  }
}

TEST_F(LumerisSettings, AStoredTextTheMacroCannotReadIsNamedAndResetRemovesIt) {
  // Written straight to the registry, since `settings set` would refuse "abc".
  quorvex::registry::setString(quorvex::registry::Hive::CurrentUser, macro::kUserSettingsKey, "MSMSAveNeedXPeaks", "abc");
  const Outcome list = runLumeris({"settings"});
  // The list is still printed with the unreadable text in it, but the status and the message on
  // standard error tell a calling script that something is wrong.
  EXPECT_EQ(list.status, 1);
  EXPECT_THAT(list.out, HasSubstr("MSMSAveNeedXPeaks: stored \"abc\", default "));
  EXPECT_THAT(list.err, StartsWith("lumeris: the setting MSMSAveNeedXPeaks holds \"abc\" (Type mismatch)"));

  const Outcome reset = runLumeris({"settings", "reset"});
  EXPECT_EQ(reset.status, 0);
  // The singular is part of the check: one value was stored, so the message says "1 stored value";
  // the test of the presets sees the plural.
  EXPECT_EQ(reset.out, "1 stored value removed; every setting has its default now\n");
  EXPECT_EQ(stored("MSMSAveNeedXPeaks"), std::nullopt);
  EXPECT_EQ(runLumeris({"settings"}).status, 0);
}

TEST_F(LumerisSettings, PresetsStoreExactlyTheirValuesListAndRefuseAnUnknownName) {
  // The values the preset is expected to store, written out here so that a change of the preset
  // has to be made in this test too.
  const std::map<std::string, std::string> highResolution = {
      {"MSMSAvePrecursorTol", "0.01"}, {"MSMSAveMaxCycBetween", "0"}, {"UseFileChargeStates", "1"}};
  // Gathers every setting of the catalogue that is stored at the moment. Comparing the whole map
  // also reveals a value that should not be there.
  auto storedValues = [] {
    std::map<std::string, std::string> values;
    for (const macro::SettingInfo& s : macro::userSettings())
      if (auto text = stored(s.name)) values[s.name] = *text;
    return values;
  };

  const Outcome list = runLumeris({"settings", "preset"});
  ASSERT_EQ(list.status, 0) << list.err;
  EXPECT_THAT(list.out, StartsWith("default: "));
  EXPECT_THAT(list.out, HasSubstr("\n    removes every stored value\nhigh-resolution: "));
  // The list has to show each value the preset would store, so that a user can see them before
  // applying it.
  for (const auto& [name, value] : highResolution) EXPECT_THAT(list.out, HasSubstr("\n    " + name + " = \"" + value + "\"\n"));
  EXPECT_TRUE(storedValues().empty());  // listing stores nothing

  // Another setting the user chose stays as it is.
  ASSERT_EQ(runLumeris({"settings", "set", "MSMSAveNeedXPeaks", "5"}).status, 0);
  const Outcome apply = runLumeris({"settings", "preset", "high-resolution"});
  ASSERT_EQ(apply.status, 0) << apply.err;
  // The preset's three values and the one chosen before make four, the number the reset at the end
  // reports as removed.
  auto expected = highResolution;
  expected["MSMSAveNeedXPeaks"] = "5";
  EXPECT_EQ(storedValues(), expected);

  const Outcome unknown = runLumeris({"settings", "preset", "orbitrap"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_THAT(unknown.err, StartsWith("lumeris: unknown preset \"orbitrap\"; the presets: default, high-resolution\n"));
  // A refused preset name leaves the four values as they were.
  EXPECT_EQ(storedValues(), expected);

  const Outcome reset = runLumeris({"settings", "preset", "default"});
  ASSERT_EQ(reset.status, 0) << reset.err;
  EXPECT_EQ(reset.out, "4 stored values removed; every setting has its default now\n");
  EXPECT_TRUE(storedValues().empty());
}

TEST_F(LumerisCommand, MakeExampleWritesARunThatInfoReads) {
  const std::filesystem::path out = folder() / "example.mzML";
  const Outcome made = runLumeris({"make-example", out.string(), "--cycles", "12", "--seed", "7"});
  ASSERT_EQ(made.status, 0) << made.err;
  // Twelve cycles give twelve survey scans, one in each.
  EXPECT_THAT(made.out, StartsWith("Wrote " + out.string() + ": 12 cycles, 12 survey scans, "));
  // The table lies beside the run, with .peptides.tsv in place of the extension. The count of 10
  // belongs to 12 cycles and seed 7 and may change with either.
  EXPECT_THAT(made.out, HasSubstr("\nPeptides: 10 in " + (folder() / "example.peptides.tsv").string() + "\n"));
  const Outcome info = runLumeris({"info", "--json", out.string()});
  ASSERT_EQ(info.status, 0) << info.err;
  const json parsed = json::parse(info.out);
  EXPECT_EQ(parsed["file"], out.string());
  EXPECT_EQ(parsed["samples"][0]["dataDependent"], true);
  EXPECT_EQ(parsed["samples"][0]["periods"][0]["cycles"], 12);
  EXPECT_EQ(parsed["samples"][0]["periods"][0]["experiments"][0]["scans"], 12);

  // The same seed writes the same file; another seed another one.
  const std::filesystem::path again = folder() / "again.mzML";
  const std::filesystem::path other = folder() / "other.mzML";
  // Uses the --name=value spelling, so the equal files below also show that both spellings mean
  // the same.
  ASSERT_EQ(runLumeris({"make-example", again.string(), "--cycles=12", "--seed=7"}).status, 0);
  ASSERT_EQ(runLumeris({"make-example", other.string(), "--cycles", "12", "--seed", "8"}).status, 0);
  // The two runs have different names, so byte equality also means that the output name does not
  // find its way into the file.
  EXPECT_EQ(readFile(again), readFile(out));
  EXPECT_NE(readFile(other), readFile(out));
}

// Asks for a time and checks which scan the script finds in the active window. Times are given in
// minutes and come back as the scan's start in seconds.
TEST_F(LumerisCommand, RunShowsTheSpectrumAsked) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int sample, period, experiment;
    double startTime;
    int cycle, points;
    std::string title;
    bool centroided;
  };
  // The survey case asks for 10.05 min, which is 603 s, exactly cycle 1. Experiment 2 has no scan
  // there: 600 s is 3 s away and 609 s is 6 s away, so the scan at 600 s is shown. In the second
  // period 2.09 min is 125.4 s, nearer to 126 than to 120. The survey scan has the 13 points of
  // profilePeak.
  const Case cases[] = {
      {"survey scan", {ddeFile().string(), "--spectrum", "10.05"}, 1, 0, 0, 603, 1, 13, "+TOF MS: 10.050 min", false},
      {"the nearest product scan", {ddeFile().string(), "--spectrum", "10.05", "--experiment", "2"}, 1, 0, 2, 600, 0,
       1, "+TOF Product (512.8): 10.000 min", true},
      {"second sample", {plainFile().string(), "--sample", "2", "--spectrum", "0.5"}, 2, 0, 0, 30, 0, 1,
       "+TOF MS: 0.500 min", true},
      {"second period", {plainFile().string(), "--spectrum", "2.09", "--period", "1"}, 1, 1, 0, 126, -1, 1,
       "+Product (622.1): 2.100 min", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    const json seen = runScript(args);
    EXPECT_EQ(seen["window"], true);
    EXPECT_EQ(seen["pane"], "spectrum");
    EXPECT_EQ(seen["xUnits"], "");
    // The first argument of every case is its file, which the window must report as it was given.
    EXPECT_EQ(seen["file"], c.args[0]);
    EXPECT_EQ(seen["sample"], c.sample);
    EXPECT_EQ(seen["period"], c.period);
    EXPECT_EQ(seen["experiment"], c.experiment);
    EXPECT_EQ(seen["startTime"], c.startTime);
    // The macro's cycle lookup searches period 0; it is only meaningful there.
    if (c.period == 0) {
      EXPECT_EQ(seen["cycle"], c.cycle);
    }
    EXPECT_EQ(seen["points"], c.points);
    EXPECT_EQ(seen["title"], c.title);
    EXPECT_EQ(seen["centroided"], c.centroided);
    // A spectrum window has no selected regions; the script must get an empty list and not a
    // missing one.
    EXPECT_EQ(seen["selections"], json::array());
    // The count is that of the whole file, not of the sample shown: two for the plain file, one
    // for the other.
    EXPECT_EQ(seen["samples"], c.args[0] == plainFile().string() ? 2 : 1);
  }
}

TEST_F(LumerisCommand, RunShowsTheChromatogramWithItsSelections) {
  // Covers the forms a selection can take: a region, a single time, a region given end first, and
  // a region of zero length.
  const json seen = runScript({ddeFile().string(), "--tic", "--select", "10.0-10.05", "--select", "10.1", "--select",
                               "10.15-10.12", "--select", "10.07-10.07"});
  EXPECT_EQ(seen["pane"], "chromatogram");
  EXPECT_EQ(seen["xUnits"], "min");
  // The chromatogram has one point for each of the four cycles.
  EXPECT_EQ(seen["points"], 4);
  EXPECT_EQ(seen["period"], 0);
  EXPECT_EQ(seen["experiment"], 0);
  EXPECT_EQ(seen["file"], ddeFile().string());
  // The order is that of the command line, not of time. The region given as 10.15-10.12 comes back
  // with its ends swapped; 10.12 min is 607.2 s, between cycle 2 at 606 s and cycle 3 at 609 s,
  // and gives 2. In the same way 10.07 min, 604.2 s, gives cycle 1.
  const json expected = json::parse(R"([
    {"start": 10.0, "end": 10.05, "startCycle": 0, "endCycle": 1},
    {"start": 10.1, "end": 10.1, "startCycle": 2, "endCycle": 2},
    {"start": 10.12, "end": 10.15, "startCycle": 2, "endCycle": 3},
    {"start": 10.07, "end": 10.07, "startCycle": 1, "endCycle": 1}])");
  EXPECT_EQ(seen["selections"], expected);

  // Without --select the list is empty.
  EXPECT_EQ(runScript({ddeFile().string(), "--tic"})["selections"], json::array());

  // No selection, a relative path and a real file.
  QUORVEX_NEED_DATA_FILE(kSmall.filename().string());
  const std::filesystem::path previous = std::filesystem::current_path();
  // The command inherits the working folder of the test, which is how the relative name is found.
  // The old folder is restored right after the run, ahead of the checks, so that a failed
  // assertion cannot leave later tests in the wrong place.
  std::filesystem::current_path(kSmall.parent_path());
  const json real = runScript({"mzdata__small.mzML", "--tic", "--select", "0.2-0.4"});
  std::filesystem::current_path(previous);
  // The working folder is reported as the system resolves it, so compare
  // files, not spellings (the data folder may be reached through a link).
  EXPECT_TRUE(std::filesystem::equivalent(real["file"].get<std::string>(), kSmall)) << real["file"];
  EXPECT_EQ(real["points"], 14);
  ASSERT_EQ(real["selections"].size(), 1u);
  const int startCycle = real["selections"][0]["startCycle"], endCycle = real["selections"][0]["endCycle"];
  // The exact cycles are left open for this real file; the region must span more than one.
  EXPECT_LT(startCycle, endCycle);
}

// The variable makes the test script fail with the given text. The user must see that text after
// the ProgID and the method, in one line and without the usage.
TEST_F(LumerisCommand, RunReportsTheScriptsFailure) {
  const Outcome run = runLumeris({"run", ddeFile().string(), "--tic", kScript},
                             {{"LUMERIS_TEST_SCRIPT_FAIL", "The Curvix library is not installed."}});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, std::string("lumeris: ") + kScript + ".ProcessActive failed: The Curvix library is not installed.\n");
}

// Centroiding changes the active spectrum in place: the 13 profile points of the survey scan at 10
// min become a single one. The script records the state before and after.
TEST_F(LumerisCommand, TheScriptCanCentroidTheActiveSpectrum) {
  const json survey = runScript({ddeFile().string(), "--spectrum", "10"}, {{"LUMERIS_TEST_SCRIPT_CENTROID", "1"}});
  EXPECT_EQ(survey["centroided"], false);
  EXPECT_EQ(survey["afterCentroid"]["succeeded"], true);
  EXPECT_EQ(survey["afterCentroid"]["centroided"], true);
  EXPECT_EQ(survey["afterCentroid"]["points"], 1);

  // A chromatogram cannot be centroided. The script gets an error it can read, and the four points
  // stay as they were.
  const json tic = runScript({ddeFile().string(), "--tic"}, {{"LUMERIS_TEST_SCRIPT_CENTROID", "1"}});
  EXPECT_EQ(tic["afterCentroid"]["succeeded"], false);
  EXPECT_EQ(tic["afterCentroid"]["error"],
            "The active pane shows a chromatogram, not a spectrum; it cannot be centroided.");
  EXPECT_EQ(tic["afterCentroid"]["points"], 4);
}

}  // namespace
