// The package end to end, as a scientist receives it: laid out by the package target's script,
// installed by its own setup into a fresh Lumeris installation with registry stores of its own,
// then used by lumeris through the installed copies. Every program runs as a child process.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "lumeris/host/ProcessingScripts.h"
#include "macro/settings/TestSupport.h"
#include "platform/registry/Registry.h"
#include "platform/system/System.h"
#ifdef SEARCH_SERVER_BINARY
#include "platform/browser/BrowserSettings.h"
#include "platform/browser/testing/BrowserTestEnvironment.h"
#include "tools/search-server/CometSearch.h"
#endif

namespace {

namespace fs = std::filesystem;
namespace registry = quorvex::registry;
using macro::testing::readFileBytes;

struct Outcome {
  int status = -1;
  std::string output;  // standard output and standard error
};

constexpr const char* kAcceptAndOk = "click Accept; answer msgbox OK";
const std::string kCompanionKey = "Software\\Telvan\\Lumeris\\Companion Software\\";
constexpr const char* kSettingsKey = "SOFTWARE\\Telvan\\Lumeris\\Scripts\\Quorvex";
// The search dialog's whole-sample search. On a machine without the browser's driver the
// platform's browser cannot start; the dialog reports that with the cause on its second line, and
// Cancel closes it.
constexpr const char* kNoDriver = "/nonexistent/chromedriver";
constexpr const char* kWholeSampleSearch =
    "expect checked Radio_Search(1); click SearchButton; expect msgbox Could not launch Internet Explorer. Is "
    "version 4.0 or greater properly installed?\\nThe WebDriver server /nonexistent/chromedriver is not an "
    "executable file.; click CancelButton";

class PackageTest : public ::testing::Test {
 public:
  void SetUp() override {
#if !defined(SETUP_PACKAGE_SCRIPT)
    GTEST_SKIP() << "this build has no QuorvexMacro and Curvix modules to package";
#else
    Outcome packed = run({CMAKE_COMMAND, "-DDIST=" + m_dist.string(), "-DSETUP=" SETUP_BINARY,
                          "-DMACRO=" QUORVEX_MACRO_MODULE, "-DCURVIX=" CURVIX_MODULE,
                          "-DSOURCE=" SETUP_PACKAGE_SOURCE, "-P", SETUP_PACKAGE_SCRIPT});
    ASSERT_EQ(packed.status, 0) << packed.output;
    Outcome made = run({LUMERIS_BINARY, "install-workstation", m_lumeris.string()});
    ASSERT_EQ(made.status, 0) << made.output;
#endif
  }

  Outcome run(const std::vector<std::string>& argv,
              const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    const fs::path outputFile = m_dir.path() / ("output" + std::to_string(++m_runs));
    quorvex::system::StartOptions options;
    options.outputFile = outputFile;
    // Qt windows, when asked for, go to no screen.
    options.environment = {{"LUMERIS_REGISTRY_DIR", m_registry.string()}, {"QUORVEX_UI", "headless"},
                           {"QT_QPA_PLATFORM", "offscreen"}, {"XDG_RUNTIME_DIR", m_dir.path().string()}};
    options.environment.insert(options.environment.end(), environment.begin(), environment.end());
    Outcome outcome;
    outcome.status = quorvex::system::waitForProgram(quorvex::system::startProgram(argv, options));
    outcome.output = readFileBytes(outputFile);
    return outcome;
  }

  Outcome runSetup(const std::string& steps, const std::string& toolkit = "headless") {
    return run({setupProgram().string(), "--ui", toolkit, "--steps", steps});
  }

  // The default value of a key of HKEY_CLASSES_ROOT as `reg query` shows it.
  std::string classesDefault(const std::string& key) {
    const Outcome shown = run({REG_BINARY, "query", "HKCR\\" + key, "/ve"});
    EXPECT_EQ(shown.status, 0) << key << ": " << shown.output;
    std::smatch match;
    static const std::regex line(R"(\(Default\)\s+REG_SZ\s+([^\r\n]*))");
    return std::regex_search(shown.output, match, line) ? match[1].str() : "";
  }
  // The module a ProgID creates, through its CLSID key.
  std::string serverOf(const std::string& progId) {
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
  fs::path m_registry = m_stores.folder();
  macro::testing::ScopedTempDir m_dir;
  fs::path m_dist = m_dir.path() / "dist";
  fs::path m_package = m_dist / "QuorvexSearch";
  fs::path m_lumeris = m_dir.path() / "Lumeris Workstation";
  int m_runs = 0;
};

std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

TEST_F(PackageTest, ThePackageHoldsSetupBesideItsInstallFolderAndIsPacked) {
  EXPECT_EQ(namesIn(m_package), (std::set<std::string>{"setup", "Install"}));
  EXPECT_EQ(namesIn(m_package / "Install"),
            (std::set<std::string>{"QuorvexMacro.so", "Curvix.so", "QuorvexSearch.html", "Files.install"}));
  EXPECT_EQ(::access(setupProgram().c_str(), X_OK), 0);
  EXPECT_EQ(readFileBytes(m_package / "Install" / "QuorvexMacro.so"), readFileBytes(QUORVEX_MACRO_MODULE));
  // The list keeps its CR LF line ends whatever the checkout does to text files.
  const std::string list = readFileBytes(m_package / "Install" / "Files.install");
  EXPECT_NE(list.find("Curvix.so\tLumerisBin\tNewer\tYes\tCurvix\r\n"), std::string::npos) << list;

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
  EXPECT_FALSE(fs::exists(m_lumeris / "API" / "Processing Scripts" / "Files.install"));

  // Both modules registered from the installed copies, not from the package or the build.
  for (const char* progId : {"QuorvexForTelvan.ProcessClass", "QuorvexForTelvan.MExportMSMSToQuorvex",
                             "QuorvexForTelvan.ProcessingParameters"})
    EXPECT_EQ(serverOf(progId), installedMacro().string()) << progId;
  for (const char* progId : {"Curvix.ProcessingCurvix", "Curvix.CurvixVersionObject"})
    EXPECT_EQ(serverOf(progId), installedCurvix().string()) << progId;

  for (const auto& [name, file] : std::map<std::string, fs::path>{{"Curvix", installedCurvix()},
                                                                   {"Quorvex Search", installedMacro()}}) {
    EXPECT_EQ(registry::queryString(registry::Hive::LocalMachine, kCompanionKey + name, "File"), file.string());
    EXPECT_EQ(registry::queryString(registry::Hive::LocalMachine, kCompanionKey + name, "Name"), name);
  }
  EXPECT_EQ(registry::getAppSetting("Telvan", "RDWarning", "Quorvex Search"), "True");

  // The workstation offers the script from its processing-scripts folder.
  const std::vector<lumeris::host::ProcessingScript> scripts = lumeris::host::findProcessingScripts();
  const auto offered = std::find_if(scripts.begin(), scripts.end(), [](const auto& script) {
    return script.progId == "QuorvexForTelvan.ProcessClass";
  });
  ASSERT_NE(offered, scripts.end());
  EXPECT_EQ(offered->module, installedMacro());
  EXPECT_TRUE(offered->inScriptsFolder);

  // The bundled example searched as a whole sample: Lumeris creates the processing script from
  // the installed copy and its dialog writes the query file to the fixed file of the settings.
  const fs::path example = m_dir.path() / "example.mzML";
  const fs::path searched = m_dir.path() / "searched.qgf";
  const Outcome made = run({LUMERIS_BINARY, "make-example", example.string(), "--cycles", "40", "--seed", "3"});
  ASSERT_EQ(made.status, 0) << made.output;
  registry::setString(registry::Hive::CurrentUser, kSettingsKey, "FileLocationOption", "1");
  registry::setString(registry::Hive::CurrentUser, kSettingsKey, "FileLocationFile", searched.string());
  const Outcome searchRun = run({LUMERIS_BINARY, "run", example.string(), "--tic", "QuorvexForTelvan.ProcessClass",
                                 "--ui", "headless", "--steps", kWholeSampleSearch},
                                {{"QUORVEX_BROWSER_DRIVER", kNoDriver}});
  ASSERT_EQ(searchRun.status, 0) << searchRun.output;
  const std::string text = readFileBytes(searched);
  EXPECT_NE(text.find("BEGIN IONS"), std::string::npos) << searchRun.output;

  // lumeris export finds the installed plug-in as well, and writes the same.
  const fs::path exported = m_dir.path() / "exported.qgf";
  const Outcome exportRun = run({LUMERIS_BINARY, "export", example.string(), "--out", exported.string()});
  ASSERT_EQ(exportRun.status, 0) << exportRun.output;
  EXPECT_EQ(readFileBytes(exported), text);
}

TEST_F(PackageTest, ASecondRunWithPolicyNewerCopiesNothingButRegistersAgain) {
  ASSERT_EQ(runSetup(kAcceptAndOk).status, 0);
  struct stat before {};
  ASSERT_EQ(::stat(installedMacro().c_str(), &before), 0);
  // A registration lost since: the second run must put it back although it copies nothing.
  registry::deleteKeyTree(registry::Hive::ClassesRoot, "QuorvexForTelvan.MExportMSMSToQuorvex");
  registry::deleteKeyTree(registry::Hive::ClassesRoot, "Curvix.ProcessingCurvix");

  // The notice was accepted: only the final message is left to answer.
  const Outcome again = runSetup("answer msgbox OK");
  ASSERT_EQ(again.status, 0) << again.output;
  struct stat after {};
  ASSERT_EQ(::stat(installedMacro().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "a copy would have renamed a new file into place";
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(serverOf("QuorvexForTelvan.MExportMSMSToQuorvex"), installedMacro().string());
  EXPECT_EQ(serverOf("Curvix.ProcessingCurvix"), installedCurvix().string());
}

TEST_F(PackageTest, TheProgramsWindowsUnderAStepScript) {
  struct Case {
    const char* name;
    std::string steps;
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
  std::vector<std::string> toolkits = {"headless"};
#ifdef QUORVEX_SETUP_QT
  toolkits.push_back("qt");
#endif
  for (const std::string& toolkit : toolkits) {
    registry::deleteAppSetting("Telvan", "RDWarning", "Quorvex Search");
    for (const Case& c : cases) {
      SCOPED_TRACE(toolkit + ": " + c.name);
      fs::remove(installedMacro());
      const Outcome outcome = runSetup(c.steps, toolkit);
      EXPECT_EQ(outcome.status, c.status) << outcome.output;
      EXPECT_EQ(fs::exists(installedMacro()), c.installed);
      EXPECT_NE(outcome.output.find(c.output), std::string::npos) << outcome.output;
      if (!c.installed) {
        EXPECT_FALSE(registry::getAppSetting("Telvan", "RDWarning", "Quorvex Search").has_value()) << "no marker";
      }
    }
  }

  // Without a display and without a script nobody can answer the notice: nothing is installed and
  // the program says how to answer it.
  registry::deleteAppSetting("Telvan", "RDWarning", "Quorvex Search");
  fs::remove(installedMacro());
  const Outcome unanswered = run({setupProgram().string(), "--ui", "headless"});
  EXPECT_EQ(unanswered.status, 1);
  EXPECT_NE(unanswered.output.find("--steps \"click Accept; answer msgbox OK\""), std::string::npos)
      << unanswered.output;
  EXPECT_FALSE(fs::exists(installedMacro()));

  // Once the notice is accepted, the final message reaches the terminal.
  registry::saveAppSetting("Telvan", "RDWarning", "Quorvex Search", "True");
  const Outcome unscripted = run({setupProgram().string(), "--ui", "headless"});
  EXPECT_EQ(unscripted.status, 0) << unscripted.output;
  EXPECT_NE(unscripted.output.find("Install: Installation successful!"), std::string::npos) << unscripted.output;
  EXPECT_TRUE(fs::exists(installedMacro()));
}

TEST_F(PackageTest, SetupMovedAwayFromItsInstallFolderSaysSoAndLogsBesideItself) {
  const fs::path alone = m_dir.path() / "elsewhere" / "setup";
  fs::create_directories(alone.parent_path());
  fs::copy_file(setupProgram(), alone);
  fs::permissions(alone, fs::perms::owner_all, fs::perm_options::add);
  const Outcome outcome = run({alone.string(), "--ui", "headless", "--steps",
                               "expect msgbox The 'Install' directory does not exist.\\r\\n\\r\\n(Note that when "
                               "extracting a zip archive the original directory structure, \\r\\nwith the 'Install' "
                               "sub-directory, must be preserved)."});
  EXPECT_EQ(outcome.status, 1) << outcome.output;

  // A copy that fails is logged in setup.debug beside the program that ran.
  fs::remove(installedCurvix());
  fs::create_directories(installedCurvix());
  const Outcome failed = runSetup("click Accept; expect msgbox The following files failed to install: \\r\\n\\r\\nCurvix.so");
  EXPECT_EQ(failed.status, 1) << failed.output;
  const std::string log = readFileBytes(m_package / "setup.debug");
  EXPECT_TRUE(std::regex_search(log, std::regex(R"(^\d\d\.\d\d\.\d\d\.\d\d\.\d\d\tCould not copy file\.\r\n)")))
      << log;
  EXPECT_NE(log.find("\tInstall path = " + installedCurvix().string() + "\r\n"), std::string::npos) << log;
}

TEST_F(PackageTest, ABadCommandLineInstallsNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--ui", "gtk"}, "setup: --ui takes qt or headless, not \"gtk\""},
      {{"--steps"}, "setup: --steps needs a value"},
      {{"--steps", "wave Accept"}, "wave Accept"},
      {{"/quiet"}, "setup: unknown argument \"/quiet\""},
      // A device is no script file: its name is taken as the script's text, which is no step.
      {{"--steps", "/dev/null"}, "/dev/null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> argv = {setupProgram().string()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const Outcome outcome = run(argv);
    EXPECT_EQ(outcome.status, 2) << outcome.output;
    EXPECT_NE(outcome.output.find(c.message), std::string::npos) << outcome.output;
    EXPECT_FALSE(fs::exists(installedMacro()));
  }
  const Outcome help = run({setupProgram().string(), "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("Usage: setup"), std::string::npos) << help.output;
}

#ifdef SEARCH_SERVER_BINARY
namespace browsertesting = quorvex::browser::testing;

// The peptides (sequence and charge, "PEPTIDE 2+") of a table that lumeris make-example wrote.
std::set<std::string> examplePeptides(const fs::path& table) {
  std::set<std::string> peptides;
  std::istringstream lines(readFileBytes(table));
  std::string line;
  std::getline(lines, line);  // the heading
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string sequence, charge;
    if (std::getline(fields, sequence, '\t') && std::getline(fields, charge, '\t'))
      peptides.insert(sequence + " " + charge + "+");
  }
  return peptides;
}

// The identified peptides an answer page lists, as above.
std::set<std::string> answeredPeptides(const std::string& page) {
  std::set<std::string> peptides;
  static const std::regex row(R"(<td class="sequence">([A-Z]+)</td><td class="charge">(\d+)\+</td>)");
  for (auto it = std::sregex_iterator(page.begin(), page.end(), row); it != std::sregex_iterator(); ++it)
    peptides.insert((*it)[1].str() + " " + (*it)[2].str() + "+");
  return peptides;
}

// At the end of the test, however it ends: the programs it started, and any browser process of
// its folder, stopped.
struct StopsWhatTheTestStarted {
  quorvex::system::StartedProgram& server;
  fs::path folder;
  ~StopsWhatTheTestStarted() {
    browsertesting::endProgram(server);
    for (int pid : quorvex::browser::processesMentioning(folder.string())) ::kill(pid, SIGKILL);
  }
};

std::string missingProgramOfTheWholePath() {
  for (const char* program : {"chromedriver", "chromium", "Xvfb"}) {
    try {
      quorvex::browser::resolveProgram("", program, "program");
    } catch (const quorvex::browser::BrowserError&) {
      return program;
    }
  }
  return "";
}

// The scientist's whole path on a fresh machine: the workstation installed (with the platform's
// browser), the package's setup, the search dialog's whole-sample search in Lumeris, the browser
// window on the search server's form with the title and the query file filled in, the submission
// (taken over from the window the macro left to the user, on a display of the test's own), and
// the server's answer: with the search engine installed, the peptides the example was made from.
TEST_F(PackageTest, TheWholePathFromTheInstallToTheSearchServersAnswer) {
  if (const std::string missing = missingProgramOfTheWholePath(); !missing.empty())
    GTEST_SKIP() << missing << " is not installed (scripts/install-deps installs it)";
  const bool withEngine = quorvex::searchserver::findComet().has_value();
  ASSERT_EQ(runSetup(kAcceptAndOk).status, 0);

  const fs::path scratch = m_dir.path() / "scratch";
  const fs::path browserTemp = m_dir.path() / "tmp";
  fs::create_directories(scratch);
  fs::create_directories(browserTemp);
  std::vector<std::string> serverArgv = {SEARCH_SERVER_BINARY, "--port", "0", "--store", (m_dir.path() / "searches").string()};
  if (withEngine)
    serverArgv.insert(serverArgv.end(), {"--engine", "comet", "--fasta", QUORVEX_SOURCE_DIR "/examples/example-proteins.fasta"});
  quorvex::system::StartedProgram server{};
  const StopsWhatTheTestStarted stopper{server, m_dir.path()};
  const std::string port = browsertesting::startAndAwaitLine(serverArgv, {}, scratch / "server.out",
                                                             std::regex(R"(^Listening on http://127\.0\.0\.1:(\d+)/)"), server);
  ASSERT_FALSE(port.empty());
  browsertesting::VirtualDisplay display(scratch);
  ASSERT_FALSE(display.name().empty());

  const fs::path example = m_dir.path() / "example.mzML";
  const fs::path searched = m_dir.path() / "searched.qgf";
  ASSERT_EQ(run({LUMERIS_BINARY, "make-example", example.string()}).status, 0);
  for (const auto& [name, value] : std::map<std::string, std::string>{
           {"QuorvexURLOption", "1"}, {"QuorvexURL", "http://127.0.0.1:" + port + "/"},
           {"FileLocationOption", "1"}, {"FileLocationFile", searched.string()}, {"Debug", "1"}})
    registry::setString(registry::Hive::CurrentUser, kSettingsKey, name, value);
  const Outcome searchRun =
      run({LUMERIS_BINARY, "run", example.string(), "--tic", "QuorvexForTelvan.ProcessClass", "--ui", "headless",
           "--steps", "expect checked Radio_Search(1); click SearchButton"},
          {{"DISPLAY", display.name()}, {"QUORVEX_BROWSER_HEADLESS", "0"}, {"TMPDIR", browserTemp.string()},
           {"QUORVEX_BROWSER_HOST_RULES", browsertesting::kLoopbackOnlyRules}});
  ASSERT_EQ(searchRun.status, 0) << searchRun.output << "The macro's log:\n"
                                 << readFileBytes(fs::path(installedMacro()).replace_extension(".debug"));
  const std::string query = readFileBytes(searched);
  ASSERT_NE(query.find("BEGIN IONS"), std::string::npos) << searchRun.output;

  std::vector<fs::path> windows;
  for (const auto& entry : fs::directory_iterator(browserTemp))
    if (entry.path().filename().string().starts_with("quorvex-browser-")) windows.push_back(entry.path());
  ASSERT_EQ(windows.size(), 1u) << searchRun.output;
  std::string title, answer;
  {
    browsertesting::AttachedSession window(windows[0] / "profile", scratch);
    EXPECT_EQ(window.execute("return document.location.pathname + document.location.search"),
              "/cgi/search_form.pl?SEARCH=MIS");
    title = window.execute("return document.forms[0].elements['COM'].value").get<std::string>();
    EXPECT_NE(title.find("example.mzML"), std::string::npos) << title;
    EXPECT_EQ(window.execute("return document.forms[0].elements['File'].files[0].name"), "searched.qgf");
    window.execute("document.forms[0].submit()");
    // The engine's search takes a while; the page's title changes once the answer is there.
    for (int i = 0; i < 1800 && window.execute("return document.title").get<std::string>().find("Search received") != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(window.execute("return document.title"), "Search received: " + title);
    answer = window.execute("return document.documentElement.outerHTML").get<std::string>();
  }  // the window closes

  const fs::path stored = m_dir.path() / "searches" / "00001";
  EXPECT_EQ(readFileBytes(stored / "title.txt"), title);
  EXPECT_EQ(readFileBytes(stored / "query.dat"), query) << "the server has the query file's exact bytes";
  if (withEngine) {
    const std::set<std::string> made = examplePeptides(m_dir.path() / "example.peptides.tsv");
    const std::set<std::string> found = answeredPeptides(answer);
    std::size_t madeAndFound = 0;
    for (const std::string& peptide : found) madeAndFound += made.count(peptide);
    ASSERT_FALSE(made.empty());
    EXPECT_GE(madeAndFound * 10, made.size() * 8) << madeAndFound << " of " << made.size() << " found";
    EXPECT_LE(found.size() - madeAndFound, 2u) << "peptides the example was not made from";
  } else {
    std::cout << "comet-ms is not installed: the search was stored, not searched\n";
  }
  browsertesting::endProgram(server);
  std::string left;
  for (int attempt = 0; attempt < 50; ++attempt) {
    left = browsertesting::pgrep(scratch, m_dir.path().string());
    if (left.empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(left, "") << "processes of the path left running";
}
#endif

}  // namespace
