// `lumeris run ... QuorvexForTelvan.ProcessClass`, run as a program with the modules registered:
// the search dialog of each scope under a step script writes the query file that `lumeris export`
// writes for that scope, on the headless toolkit and on Qt offscreen (with a screenshot of every
// window), and a script that does not fit ends the command with its reason instead of waiting.
#include <dlfcn.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lumeris/cli/CliTestSupport.h"
#include "lumeris/data/ScanTypes.h"
#include "platform/automation/Activation.h"
#include "platform/registry/Registry.h"

namespace {

using lumeris::cli::testing::folder;
using lumeris::cli::testing::Outcome;
using lumeris::cli::testing::readFile;
using lumeris::cli::testing::RunningLumeris;
using lumeris::cli::testing::runLumeris;
using lumeris::cli::testing::writeFixture;
using ::testing::HasSubstr;

namespace reg = quorvex::registry;

// Each run below passes this after the options that choose the view and before --ui and --steps.
constexpr const char* kProgId = "QuorvexForTelvan.ProcessClass";
// The hand-over while no browser is registered: shown like any other error, the cause on its second
// line, after which Cancel closes the dialog.
constexpr const char* kAfterSearch =
    "; click SearchButton; expect msgbox Could not launch Internet Explorer. Is version 4.0 or greater properly "
    "installed?\\nThe browser QuorvexPlatform.WebBrowser is not registered (Invalid class string).; click CancelButton";

// Fixture that gives each test the same stored settings and one fixed output path, so a run
// started as a separate process writes where the test can read it back. The Qt runs also take
// their environment from here.
class LumerisRun : public lumeris::cli::testing::RegisteredMacroTest {
 protected:
  // Also called again by hand inside the options test, so each step here has to work a second time
  // in the same folder.
  void SetUp() override {
    RegisteredMacroTest::SetUp();
    // A skip raised in the base SetUp returns from that function only; without this check the
    // lines below would still run for a skipped test.
    if (IsSkipped()) return;
    setting("MSMSCentroidEnable", "0");
    // The scans in twoSampleFile hold a single point each, and groups with fewer peaks than this
    // setting are left out of the query. At 1 they are kept; at 2 the file would have no spectra
    // to compare.
    setting("MSMSAveNeedXPeaks", "1");
    setting("FileLocationOption", "1");
    // The dialog writes its query here, and the tests look for it under the same path. The file
    // outlives a run, so a test that compares or checks for it removes it first.
    setting("FileLocationFile", dialogQuery().string());
    std::filesystem::create_directories(folder() / "runtime");
    // XDG_RUNTIME_DIR has to be accessible to its owner alone, and Qt warns about other modes. The
    // call replaces the whole mode, so group and others lose what the umask left them.
    std::filesystem::permissions(folder() / "runtime", std::filesystem::perms::owner_all);
  }

  static std::filesystem::path dialogQuery() { return folder() / "dialog.qgf"; }
  // For the Qt runs: the offscreen platform draws windows without a display, and the runtime
  // directory is the one SetUp prepared.
  static std::map<std::string, std::string> qtEnvironment() {
    return {{"QT_QPA_PLATFORM", "offscreen"}, {"XDG_RUNTIME_DIR", (folder() / "runtime").string()}};
  }
};

// Two samples: the first data-dependent-like with MS/MS in both; cycles at 60, 66 and 72 s.
const std::filesystem::path& twoSampleFile() {
  using namespace lumeris::scan_type;
  // Built at the first call and shared by the tests of this process, so none may change the file.
  // Cycle times are in seconds while --select takes minutes: 1.05-1.2 is 63 to 72 s, which takes
  // in the times 66 and 72 but not 60. Each product scan has its own precursor, so a query made
  // from the wrong cycle or sample differs in its text.
  static const std::filesystem::path path = writeFixture(
      lumeris::DataFileBuilder()
          .sample("First")
          .period().experiment(kTofMs).experiment(kTofProduct)
          .cycle(60).scan(0, {{300.0, 1}}).scan(1, {{150.1, 10}}).precursor(445.23)
          .cycle(66).scan(0, {{300.0, 1}}).scan(1, {{150.1, 6}}).precursor(545.24)
          .cycle(72).scan(0, {{300.0, 1}}).scan(1, {{170.1, 6}}).precursor(745.26)
          .sample("Second")
          .period().experiment(kTofMs).experiment(kTofProduct)
          .cycle(60).scan(0, {{300.0, 1}}).scan(1, {{180.1, 4}}).precursor(845.3)
          .model(),
      "run-two-samples.tuvi");
  return path;
}

// Each case runs the dialog first and the export second, on the same file and settings, and
// compares the two query files as whole texts.
TEST_F(LumerisRun, EachScopeWritesWhatExportWrites) {
  const std::string file = twoSampleFile().string();
  struct Case {
    const char* name;
    std::vector<std::string> view;    // what the graph window shows
    // The first three cases only check the scope the dialog opens with, which follows from the
    // view; the last one has to click its scope. kAfterSearch begins with "; ", so it continues
    // these steps as one script.
    const char* steps;                // the scope chosen
    std::vector<std::string> export_;  // the same data through `lumeris export`
  } cases[] = {
      {"current sample", {"--tic"}, "expect checked Radio_Search(1)", {}},
      {"second sample", {"--sample", "2", "--tic"}, "expect checked Radio_Search(1)", {"--sample", "2"}},
      {"selected region", {"--tic", "--select", "1.05-1.2"}, "expect checked Radio_Search(2)", {"--select", "1.05-1.2"}},
      {"all samples", {"--tic"}, "click Radio_Search(3)", {"--all-samples"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one output path. Without this, a run that wrote nothing would be judged by
    // the file of the case before.
    std::filesystem::remove(dialogQuery());
    std::vector<std::string> args = {"run", file};
    args.insert(args.end(), c.view.begin(), c.view.end());
    args.insert(args.end(), {kProgId, "--ui", "headless", "--steps", std::string(c.steps) + kAfterSearch});
    const Outcome run = runLumeris(args);
    // The failed hand-over to the browser is a message box that the script expects and answers, so
    // the command still ends with 0.
    ASSERT_EQ(run.status, 0) << run.err;
    // The text of a message box also goes to standard error, which shows that the run got as far
    // as the hand-over.
    EXPECT_THAT(run.err, HasSubstr("message box \"Error\": Could not launch Internet Explorer."));

    const auto exported = folder() / "exported.qgf";
    std::vector<std::string> exportArgs = {"export", file, "--out", exported.string()};
    exportArgs.insert(exportArgs.end(), c.export_.begin(), c.export_.end());
    const Outcome exportRun = runLumeris(exportArgs);
    ASSERT_EQ(exportRun.status, 0) << exportRun.err;
    const std::string written = readFile(dialogQuery());
    // Two files without any spectrum could be equal too, so the dialog's file must hold at least
    // one ion block before the comparison means anything.
    EXPECT_THAT(written, HasSubstr("BEGIN IONS"));
    EXPECT_EQ(written, readFile(exported));
  }
}

// The same comparison on a generated mzML file instead of a built one. No step clicks a scope:
// --select alone must make Radio_Search(2) the checked one, and the script stops the run if it is
// not.
TEST_F(LumerisRun, TheBundledExampleSearchesItsSelectedRegionAsExportDoes) {
  const auto example = folder() / "example.mzML";
  // Both the dialog and the export read this one generated file; the fixed seed keeps its content
  // the same from one test run to the next.
  ASSERT_EQ(runLumeris({"make-example", example.string(), "--cycles", "40", "--seed", "7"}).status, 0);
  std::filesystem::remove(dialogQuery());
  const Outcome run = runLumeris({"run", example.string(), "--tic", "--select", "0.6-0.9", kProgId, "--ui", "headless",
                                  "--steps",
                                  std::string("expect disabled Radio_Search(0); expect checked Radio_Search(2); "
                                              "expect caption LabelDDEData Vorn Data") +
                                      kAfterSearch});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto exported = folder() / "example.qgf";
  const Outcome exportRun =
      runLumeris({"export", example.string(), "--select", "0.6-0.9", "--out", exported.string()});
  ASSERT_EQ(exportRun.status, 0) << exportRun.err;
  const std::string written = readFile(dialogQuery());
  EXPECT_THAT(written, HasSubstr("BEGIN IONS"));
  EXPECT_EQ(written, readFile(exported));
}

// Runs one script on both toolkits and compares the query files with each other. Opening and
// cancelling the options adds a second form to the pictures and must leave the query unchanged.
TEST_F(LumerisRun, QtWindowsOffscreenRunTheSameScriptAndArePhotographed) {
  const std::string file = twoSampleFile().string();
  const auto shots = folder() / "shots";
  // Pictures left by an earlier run would satisfy the checks for existence and size below.
  std::filesystem::remove_all(shots);
  const Outcome qt = runLumeris({"run", file, "--tic", "--select", "1.05-1.2", kProgId, "--ui", "qt", "--screenshot",
                                 shots.string(), "--steps",
                                 std::string("click OptionsButton; click Cancel") + kAfterSearch},
                                qtEnvironment());
  ASSERT_EQ(qt.status, 0) << qt.err;
  // Read into memory now, because the headless run below writes to the same path.
  const std::string viaQt = readFile(dialogQuery());
  // The numbers follow the order in which the windows open: the main form, the options form, then
  // the message box of the failed hand-over.
  for (const char* shot : {"01-MainForm.png", "02-OptionsForm.png", "03-MessageBox.png"}) {
    SCOPED_TRACE(shot);
    EXPECT_THAT(qt.err, HasSubstr("screenshot: " + (shots / shot).string()));
    ASSERT_TRUE(std::filesystem::exists(shots / shot));
    // A floor that catches an empty or cut-off picture; what the picture shows is not checked.
    EXPECT_GT(std::filesystem::file_size(shots / shot), 1000u);
  }

  // The headless run has to write the file itself, or the Qt result would be compared with itself.
  std::filesystem::remove(dialogQuery());
  const Outcome headless = runLumeris({"run", file, "--tic", "--select", "1.05-1.2", kProgId, "--ui", "headless",
                                       "--steps", std::string("click OptionsButton; click Cancel") + kAfterSearch});
  ASSERT_EQ(headless.status, 0) << headless.err;
  EXPECT_EQ(readFile(dialogQuery()), viaQt);
}

// The values under the macro's key as `reg query` lists them: "NAME=VALUE" per value.
std::string regQuery() {
#ifdef QUORVEX_REG_PATH
  // popen hands the command to a shell. The quotes keep the key one argument with its backslashes,
  // which the shell would otherwise strip. Error text of the tool joins the output and is dropped
  // by the parsing below.
  const std::string command = std::string(QUORVEX_REG_PATH) + " query \"HKCU\\" + lumeris::cli::testing::RegisteredMacroTest::kSettingsKey + "\" 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return "cannot run reg";
  std::string listed, line;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) {
    std::istringstream fields(buffer);
    std::string name, type, value;
    // Only lines whose second word is REG_SZ count, which passes over the key's own line and blank
    // ones. The value is the rest of the line, so it may hold spaces: "  MSMSAveNeedXPeaks  REG_SZ
    // 7" becomes "MSMSAveNeedXPeaks=7;".
    if (fields >> name >> type && type == "REG_SZ") {
      std::getline(fields >> std::ws, value);
      while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
      // The closing semicolon lets a test look for "MSMSAveNeedXPeaks=1;" without also matching a
      // value of 10.
      listed += name + "=" + value + ";";
    }
  }
  ::pclose(pipe);
  return listed;
#else
  return "reg is not part of this build";
#endif
}

// Drives the options dialog in one process and reads the result through the separate reg tool, so
// the values must really have reached the store. The cases that are refused or cancelled expect
// the value from SetUp unchanged.
TEST_F(LumerisRun, OptionsDialogWritesWhatRegQueryThenShows) {
#ifndef QUORVEX_REG_PATH
  GTEST_SKIP() << "the reg tool is not part of this build";
#endif
  const std::string file = twoSampleFile().string();
  struct Case {
    const char* name;
    std::vector<std::string> view;
    // Control indexes start at 0 and the stored names at 1: a click on CheckBox_Charge(3) is
    // stored as strDefaultChargeState4.
    const char* steps;
    std::vector<const char*> listed;  // NAME=VALUE that reg query shows
    std::vector<const char*> absent;  // names it does not show
  } cases[] = {
      {"saved as typed", {"--tic"},
       "click OptionsButton; type TextMSMSAveNeedXPeaks 7; type TextMSMSAvePrecusorTol 0.5; click Radio_WebServer(1); "
       "type LocalQuorvexWebServerURL intranet.example/q; click CheckBox_Charge(3); click OK; click CancelButton",
       {"MSMSAveNeedXPeaks=7", "MSMSAvePrecursorTol=0.5", "QuorvexURLOption=1", "QuorvexURL=intranet.example/q",
        "strDefaultChargeState4=1", "MSMSThresholdInPercent=1"},
       {}},
      {"refused by the number check, then cancelled", {"--tic"},
       "click OptionsButton; type TextMSMSAveNeedXPeaks 0; click OK; "
       "expect msgbox This field must be an integer between 1 and 100.; click Cancel; click CancelButton",
       {"MSMSAveNeedXPeaks=1"}, {"QuorvexURLOption"}},
      {"empty intranet address", {"--tic"},
       "click OptionsButton; click Radio_WebServer(1); click OK; "
       "expect msgbox You must specify the local Quorvex intranet site.; press Escape; click CancelButton",
       {"MSMSAveNeedXPeaks=1"}, {"QuorvexURLOption", "QuorvexURL"}},
      {"single-spectrum search saves only the server", {"--spectrum", "1.1", "--experiment", "1"},
       "expect checked Radio_Search(0); click OptionsButton; expect disabled TextMSMSAveNeedXPeaks; click OK; "
       "click CancelButton",
       {"QuorvexURLOption=2", "MSMSAveNeedXPeaks=1"}, {"strDefaultChargeState1", "MSMSThreshold"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the settings back for each case. Otherwise the QuorvexURLOption=1 and the 7 peaks saved
    // by the first case would still be there when the second expects no such name and 1 peak.
    SetUp();
    std::vector<std::string> args = {"run", file};
    args.insert(args.end(), c.view.begin(), c.view.end());
    args.insert(args.end(), {kProgId, "--ui", "headless", "--steps", c.steps});
    const Outcome run = runLumeris(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string listed = regQuery();
    for (const char* value : c.listed) EXPECT_THAT(listed, HasSubstr(std::string(value) + ";"));
    // The "=" ends the name: QuorvexURL must be absent as a value of its own, and a listed
    // QuorvexURLOption would not count as it.
    for (const char* name : c.absent) EXPECT_THAT(listed, ::testing::Not(HasSubstr(std::string(name) + "=")));
  }
}

// A region outside the run is refused by run as by export, with the run's range, before any
// dialog: the search would send the last cycle only. (A region given end first is swapped by run,
// as the window takes a drag to the left, and refused by export.)
TEST_F(LumerisRun, SelectionsAreCheckedAsExportChecksThem) {
  const std::string file = twoSampleFile().string();
  struct Case {
    const char* name;
    const char* selection;
    std::string message;
  };
  // From the first sample's cycles: 60 s is 1 min and 72 s is 1.2 min.
  const std::string range = " (the run's time range is 1 to 1.2 min)";
  const Case cases[] = {
      {"after the run", "20-21", "--select 20-21 lies outside the run" + range},
      {"before the run", "0.1-0.5", "--select 0.1-0.5 lies outside the run" + range},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Makes the check for a missing file below speak of this run alone.
    std::filesystem::remove(dialogQuery());
    const Outcome run = runLumeris(
        {"run", file, "--tic", "--select", c.selection, kProgId, "--ui", "headless", "--steps", "click SearchButton"});
    EXPECT_EQ(run.status, 1);
    // Compared whole, not by substring, so text from a message box or a second error would fail
    // the test.
    EXPECT_EQ(run.err, "lumeris: " + c.message + "\n");
    EXPECT_FALSE(std::filesystem::exists(dialogQuery()));
    const Outcome exported =
        runLumeris({"export", file, "--select", c.selection, "--out", (folder() / "refused.qgf").string()});
    EXPECT_EQ(exported.status, 1);
    // Both commands must give the same reason; only the words in front of it differ.
    EXPECT_EQ(exported.err, "lumeris: export failed, no query file written: " + c.message + "\n");
  }
}

// Radio_Search(0) serves as the scope that cannot be clicked: it is disabled in the --tic view
// used here, while the options test finds it checked when a single spectrum is shown.
TEST_F(LumerisRun, ScriptsThatDoNotFitFailNamingTheReason) {
  const std::string file = twoSampleFile().string();
  struct Case {
    const char* name;
    std::vector<std::string> extra;
    // In this table 2 goes with a command line that is wrong in itself (unknown toolkit, malformed
    // script, --screenshot without Qt), and 1 with a well-formed one that cannot be carried
    // through.
    int status;
    const char* message;
    const char* platform = "";  // QT_QPA_PLATFORM
  } cases[] = {
      {"runs out of steps", {"--ui", "headless", "--steps", "click OptionsButton"}, 1,
       "the step script does not fit the dialogs: The step script ran out of steps while the form \"Quorvex Search - "
       "Options\" (OptionsForm) was still open, waiting for its user."},
      {"a disabled scope", {"--ui", "headless", "--steps", "click Radio_Search(0)"}, 1,
       "the step script does not fit the dialogs: step 1 (click Radio_Search(0)): Radio_Search(0) is disabled"},
      {"steps left", {"--ui", "headless", "--steps", "click CancelButton; click SearchButton"}, 1,
       "the dialogs closed before the step script ended; steps left: click SearchButton"},
      {"no script", {"--ui", "headless"}, 1, "no step script drives the dialogs"},
      {"Qt without a script but with the same run out", {"--ui", "qt", "--steps", "press Enter"}, 1,
       "The step script ran out of steps while the message box"},
      // Only what works is suggested: a window drawn offscreen without a script would wait for ever.
      {"Qt without a display or a script", {"--ui", "qt"}, 1,
       "lumeris: the Qt dialogs need a display (DISPLAY or WAYLAND_DISPLAY); give a step script (--steps) to have "
       "them drawn offscreen, or --ui headless\n"},
      {"Qt offscreen without a script", {"--ui", "qt"}, 1,
       "lumeris: QT_QPA_PLATFORM=offscreen draws the Qt dialogs where nobody can answer them; give a step script "
       "(--steps), or --ui headless\n",
       "offscreen"},
      {"offscreen chosen by the environment, without a script", {}, 1, "QT_QPA_PLATFORM=offscreen draws the Qt dialogs",
       "offscreen"},
      {"screenshot without Qt", {"--ui", "headless", "--screenshot", "x"}, 2, "--screenshot needs the Qt toolkit"},
      {"unknown toolkit", {"--ui", "gtk"}, 2, "--ui takes qt or headless, not \"gtk\""},
      {"malformed script", {"--ui", "headless", "--steps", "clik OK"}, 2, "--steps: step 1 (clik OK): unknown action"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The options of a case come after the program id, so a row without any, as in the case driven
    // by the environment, leaves the toolkit to the command's default.
    std::vector<std::string> args = {"run", file, "--tic", kProgId};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    // Without a display: a script's Qt windows are drawn offscreen, a person's cannot be shown.
    const Outcome run = runLumeris(args, {{"XDG_RUNTIME_DIR", (folder() / "runtime").string()},
                                          {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", c.platform}});
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_THAT(run.err, HasSubstr(c.message));
  }
}

// The Qt toolkit is a module that `lumeris` opens when it is chosen, the one beside the program
// first; one that cannot be loaded ends the command with the loader's reason, before any window.
TEST_F(LumerisRun, AQtToolkitThatCannotBeLoadedEndsTheCommandSayingWhy) {
  namespace fs = std::filesystem;
  // A directory of its own for a copy of the program, so the broken module beside it cannot
  // disturb the real build or the other tests.
  const fs::path installed = folder() / "installed-bin";
  fs::create_directories(installed);
  const fs::path program = installed / "lumeris";
  fs::copy_file(LUMERIS_BINARY, program, fs::copy_options::overwrite_existing);
  const fs::path module = installed / "QuorvexQtToolkit.so";
  // The full path in the message shows that the module beside the copied program was the one
  // tried.
  const std::string cannot = "the Qt toolkit cannot be loaded: " + module.string();
  struct Case {
    const char* name;
    // Called inside the loop, once the module of the previous case is gone; building the table
    // creates no file.
    std::function<void()> put;
    std::string message;
  } cases[] = {
      {"not a shared object", [&] { std::ofstream(module) << "not a module\n"; }, cannot + ": "},
#ifdef QUORVEX_MACRO_MODULE_PATH
      {"a module without the entry point",
       [&] { fs::copy_file(QUORVEX_MACRO_MODULE_PATH, module, fs::copy_options::overwrite_existing); },
       cannot + " does not export quorvex_make_qt_toolkit"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Does nothing when no module is there yet, as in the first case.
    fs::remove(module);
    // The stream in the first case is a temporary, closed at the end of its statement, so its text
    // is on disk before the program starts.
    c.put();
    // With a script and the offscreen platform the display checks have nothing to refuse, which
    // leaves loading the module as the step that fails.
    const std::vector<std::string> args = {"run", twoSampleFile().string(), "--tic", kProgId, "--ui", "qt",
                                           "--steps", "click CancelButton"};
    // RunningLumeris is given the program to start, so the copy runs and looks for the module in
    // its own directory.
    const Outcome run = RunningLumeris(program, args, qtEnvironment()).wait();
    EXPECT_EQ(run.status, 1) << run.err;
    // For the file that is no shared object the expected text stops at the colon, since the words
    // after it are the loader's own.
    EXPECT_THAT(run.err, HasSubstr(c.message));
  }
  // Expectations do not end a test, so the copies are removed even when one of the checks above
  // has failed.
  fs::remove_all(installed);
}

}  // namespace
