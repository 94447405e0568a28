// The installer's run on a package folder and a Lumeris tree of the test's own, with the
// windows answered by a script and the system's registration tool replaced by a recorder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "macro/settings/MacroError.h"
#include "macro/settings/TestSupport.h"
#include "platform/registry/Registry.h"
#include "platform/system/System.h"
#include "setup/CommonWin32API.h"
#include "setup/InstallDriver.h"

namespace setup {
namespace {

namespace fs = std::filesystem;
namespace registry = quorvex::registry;
using macro::testing::readFileBytes;

// The windows of one run: the notice answered from a list, every window recorded in order.
class ScriptedWindows : public InstallerWindows {
 public:
  // Without answers the object stands for a run in which no notice is expected.
  explicit ScriptedWindows(std::vector<bool> noticeAnswers = {}) : m_answers(std::move(noticeAnswers)) {}
  void showWaitForm() override { events.push_back("wait shown"); }
  void closeWaitForm() override { events.push_back("wait closed"); }
  bool showWarningDialog(const std::string& programName) override {
    events.push_back("notice " + programName);
    // Main catches this as a std::exception, so an unexpected notice shows up as an error message
    // in events and fails the comparison there.
    if (m_answers.empty()) throw std::logic_error("nobody answers the notice");
    const bool answer = m_answers.front();
    m_answers.erase(m_answers.begin());
    return answer;
  }
  void showMessageBox(const std::string& text, const std::string& title) override {
    events.push_back("message " + title + ": " + text);
  }
  std::vector<std::string> events;

 private:
  std::vector<bool> m_answers;
};

// Has the form that showMessageBox records: "message ", the title, ": " and the text.
const std::string kSuccess = "message Install: Installation successful!";

// Builds a package folder and a Lumeris tree below one temporary folder and points the
// installation values at it, so that Main runs unchanged. Results are then read from the disk,
// from the recorded registrations in m_calls and from the log beside the program.
class InstallDriverTest : public ::testing::Test {
 public:
  // RunsThatEndInAnError calls this again for each case, so it has to be repeatable: existing
  // folders are accepted, and the values and the script are overwritten.
  void SetUp() override {
    fs::create_directories(m_install);
    for (const char* folder : {"bin", "Help", "Processing Scripts", "Acquisition Scripts", "Acquisition Methods",
                               "Data", "Preferences"})
      fs::create_directories(m_lumeris / folder);
    setValue("AppLocation", m_lumeris.string());
    setValue("API Proc Script", (m_lumeris / "Processing Scripts").string());
    setValue("API Acq Script", (m_lumeris / "Acquisition Scripts").string());
    setValue("API Acquistion", (m_lumeris / "Acquisition Methods").string());
    setValue("API Data", (m_lumeris / "Data").string());
    setValue("API Preferences", (m_lumeris / "Preferences").string());
    // The system's registration tool records its arguments, one call per line, and fails for
    // a file whose name holds "broken".
    fs::create_directories(systemDir());
    writeScript(systemDir() / "regsvr32",
                "printf '%s|' regsvr32 \"$@\" >> '" + m_calls.string() + "'; echo >> '" + m_calls.string() +
                    "'\ncase \"$1\" in *broken*) exit 4;; esac\n");
  }

  static void setValue(const char* name, const std::string& value) {
    registry::setString(registry::Hive::LocalMachine, kLumerisInstallKey, name, value);
  }
  fs::path systemDir() const { return registry::systemFolder(); }

  static void writeScript(const fs::path& path, const std::string& body) {
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before it is made executable and run.
    std::ofstream(path, std::ios::binary) << "#!/bin/sh\n" << body;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
  }

  // A file of the package, with its modification time in seconds since the epoch.
  fs::path addFile(const std::string& name, const std::string& content = "content", std::int64_t mtime = 1700000000) {
    const fs::path path = m_install / name;
    std::ofstream(path, std::ios::binary) << content;
    // Set after the content, because writing the file moves its modification time to the present.
    setTime(path, mtime);
    return path;
  }
  static void setTime(const fs::path& path, std::int64_t mtime) {
    struct utimbuf times{static_cast<time_t>(mtime), static_cast<time_t>(mtime)};
    // A failed ASSERT leaves just this function; the test is marked as failed but its caller goes
    // on.
    ASSERT_EQ(::utime(path.c_str(), &times), 0);
  }
  // Each call replaces the list, and the text goes in as given, so a test decides which line ends
  // the driver meets.
  void writeList(const std::string& text) { std::ofstream(m_install / "Files.install", std::ios::binary) << text; }

  // A new driver for each run, so neither items nor failures carry over from an earlier one.
  SetupOutcome run(ScriptedWindows& windows) { return InstallDriver(m_program, windows).Main(); }

  std::vector<std::string> registrations() const {
    std::vector<std::string> lines;
    // Tests that expect no registration depend on a missing file reading as empty, since the
    // recorder creates it at its first call.
    std::istringstream in(readFileBytes(m_calls));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::vector<std::string> logLines() const {
    std::vector<std::string> lines;
    std::istringstream in(readFileBytes(m_package / "setup.debug"));
    for (std::string line; std::getline(in, line);) {
      const auto tab = line.find('\t');
      EXPECT_EQ(tab, 14u) << line;  // "mm.dd.HH.MM.SS"
      EXPECT_EQ(line.back(), '\r');
      // Cuts off the stamp with its TAB in front and the CR at the end: a line of 20 bytes with
      // the TAB at 14 yields the 4 bytes from 15 to 18. A TAB that belongs to the message comes
      // later and is kept.
      lines.push_back(line.substr(tab + 1, line.size() - tab - 2));
    }
    return lines;
  }
  static std::set<std::string> filesIn(const fs::path& folder) {
    std::set<std::string> names;
    // Takes in folders as well as files, and would show a temporary file left by a copy.
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
  }
  fs::path scripts() const { return m_lumeris / "Processing Scripts"; }

  macro::testing::ScopedRegistry m_stores;
  // Has to stay above the paths below, which are built from it: members are initialised in the
  // order of their declaration.
  macro::testing::ScopedTempDir m_dir;
  fs::path m_package = m_dir.path() / "QuorvexSearch";
  // No such file is created. The driver takes just the folder and the name from it, to find
  // "Install" and to name the log "setup.debug".
  fs::path m_program = m_package / "setup";
  fs::path m_install = m_package / "Install";
  // The blank in the folder name takes part in the tests of paths and program arguments.
  fs::path m_lumeris = m_dir.path() / "Lumeris Workstation";
  fs::path m_calls = m_dir.path() / "registrations.txt";
};

TEST_F(InstallDriverTest, WithoutAListEveryFileGoesToTheProcessingScriptsNewerAndUnregistered) {
  addFile("Search.vbs", "script");
  addFile("Curvix.so", "module");
  // Skipped for its extension, which the driver compares without regard to letter case.
  addFile("Notes.INSTALL", "never installed");
  ScriptedWindows windows;
  EXPECT_EQ(run(windows), SetupOutcome::kInstalled);
  EXPECT_EQ(windows.events, (std::vector<std::string>{"wait shown", "wait closed", kSuccess}));
  EXPECT_EQ(filesIn(scripts()), (std::set<std::string>{"Curvix.so", "Search.vbs"}));
  EXPECT_EQ(readFileBytes(scripts() / "Curvix.so"), "module");
  // The kept time matters to a later run: under the Newer policy equal times mean that the file is
  // not copied again.
  EXPECT_EQ(quorvex::system::modificationTimeSeconds(scripts() / "Curvix.so"), 1700000000) << "the copy keeps the time";
  EXPECT_TRUE(registrations().empty());

  // A second driver that only lists the folder, so the values an item has before a list line
  // touches it can be read.
  InstallDriver driver(m_program, windows);
  driver.BuildInstallList();
  ASSERT_EQ(driver.installList().size(), 2u);
  // "Curvix.so" sorts before "Search.vbs", whatever order the folder is listed in.
  const InstallItem& item = driver.installList()[0];
  EXPECT_EQ(item.GetOrigFilePath(), (m_install / "Curvix.so").string());
  EXPECT_EQ(item.GetInstallLocation(), kProcScripts);
  EXPECT_EQ(item.GetReplace(), kReplaceNewer);
  EXPECT_FALSE(item.GetRegister());
  EXPECT_EQ(item.GetCompanionName(), "");
}

// Calls the listing and reading steps without Main, so nothing is copied and the items can be
// examined as the list left them. No case has a notice line, so no window may appear.
TEST_F(InstallDriverTest, ListLinesApplyTheirColumns) {
  struct Expected {
    std::int32_t location, replace;
    bool registers;
    std::string companion;
  };
  struct Case {
    const char* name;
    std::string list;
    Expected curvix;
  };
  // What a listed item holds when no line has changed it; the comment cases must end with exactly
  // these values.
  const Expected defaults{kProcScripts, kReplaceNewer, false, ""};
  // In "later lines win" the first line sets LumerisBin, Always, Yes and First. The second changes
  // the folder alone, and the third turns registration off, its empty fifth column clearing the
  // name. What remains is AcqMethods, Always, not registered and no name.
  const Case cases[] = {
      {"keywords in lower case", "Curvix.so\tlumerisbin\talways\tyes\tCurvix", {kLumerisBin, kReplaceAlways, true, "Curvix"}},
      {"keywords in upper case, file name in another case", "CURVIX.SO\tLUMERISHELP\tNEVER\tYES",
       {kLumerisHelp, kReplaceNever, true, ""}},
      {"only column 1 keeps the defaults", "Curvix.so", defaults},
      {"empty keyword columns change nothing", "Curvix.so\t\t\t\tC", {kProcScripts, kReplaceNewer, false, "C"}},
      {"an apostrophe comments the line out", "'Curvix.so\tLumerisBin\tAlways\tYes", defaults},
      {"an empty column 1 is a comment", "\tLumerisBin\tAlways\tYes", defaults},
      {"a line for a file not in the folder is ignored", "Other.so\tLumerisBin\tAlways\tYes\r\nCurvix.so", defaults},
      {"later lines win", "Curvix.so\tLumerisBin\tAlways\tYes\tFirst\r\nCurvix.so\tAcqMethods\r\nCurvix.so\t\t\tNo\t",
       {kAcqMethods, kReplaceAlways, false, ""}},
      {"every location keyword", "Curvix.so\tSystem32\r\n", {kSystem32, kReplaceNewer, false, ""}},
      {"a lone LF ends the line", "Curvix.so\tData\nCurvix.so\t\tAlways\n", {kData, kReplaceAlways, false, ""}},
  };
  addFile("Curvix.so");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeList(c.list);
    ScriptedWindows windows;
    InstallDriver driver(m_program, windows);
    driver.BuildInstallList();
    driver.ReadInstallFile();
    // Looked up in yet another letter case than the file on disk and the names in the lists.
    const InstallItem* item = driver.FindInstallItem("curvix.SO");
    // Stops the test here when the item is missing, before the pointer is used below.
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetInstallLocation(), c.curvix.location);
    EXPECT_EQ(item->GetReplace(), c.curvix.replace);
    EXPECT_EQ(item->GetRegister(), c.curvix.registers);
    EXPECT_EQ(item->GetCompanionName(), c.curvix.companion);
    EXPECT_TRUE(windows.events.empty());
  }
  ScriptedWindows windows;
  InstallDriver driver(m_program, windows);
  EXPECT_EQ(driver.FindInstallItem("Curvix.so"), nullptr) << "nothing before the list is built";
}

// The package's own list, saved with either line end, installs the same.
TEST_F(InstallDriverTest, TheListWithLfLineEndsInstallsAsWithCrLf) {
  std::string list = readFileBytes(fs::path(QUORVEX_SOURCE_DIR) / "setup/package/Files.install");
  // The loop below splits at CR LF. If the package's list were stored with LF, it would come
  // through as one piece and the two passes would no longer differ as intended.
  ASSERT_NE(list.find("\r\n"), std::string::npos);
  // Each file holds its own name, so the checks below can tell which file arrived in which folder.
  for (const char* file : {"Curvix.so", "QuorvexMacro.so", "QuorvexSearch.html"}) addFile(file, file);
  const std::string companions = "Software\\Telvan\\Lumeris\\Companion Software";
  for (const std::string lineEnd : {"\r\n", "\n"}) {
    SCOPED_TRACE(lineEnd == "\n" ? "LF" : "CR LF");
    std::string text;
    // For "a\r\nb" the first end is 1 and the next start 3; then no CR LF is found, end becomes 4
    // and the loop stops. A last line without a line end thus gets one, and a final CR LF adds no
    // empty line.
    for (std::size_t at = 0, end; at < list.size(); at = end + 2) {
      end = list.find("\r\n", at);
      if (end == std::string::npos) end = list.size();
      text += list.substr(at, end - at) + lineEnd;
    }
    writeList(text);
    // The recorder appends, so the calls of the first pass would be counted again in the second.
    fs::remove(m_calls);
    registry::deleteKeyTree(registry::Hive::LocalMachine, companions);
    // Accepting the notice leaves this setting behind, and with it the second pass would not be
    // asked and its events would lack the notice.
    registry::deleteAppSetting("Telvan", "RDWarning", "Quorvex Search");
    ScriptedWindows windows({true});
    EXPECT_EQ(run(windows), SetupOutcome::kInstalled);
    EXPECT_EQ(windows.events, (std::vector<std::string>{"wait shown", "notice Quorvex Search", "wait closed", kSuccess}));
    EXPECT_EQ(readFileBytes(m_lumeris / "bin" / "Curvix.so"), "Curvix.so");
    EXPECT_EQ(readFileBytes(scripts() / "QuorvexMacro.so"), "QuorvexMacro.so");
    EXPECT_EQ(readFileBytes(m_lumeris / "Help" / "QuorvexSearch.html"), "QuorvexSearch.html");
    EXPECT_EQ(registrations().size(), 2u);
    EXPECT_EQ(registry::subkeyNames(registry::Hive::LocalMachine, companions),
              (std::vector<std::string>{"Curvix", "Quorvex Search"}));
  }
}

// A list that went wrong ends the run with the line and why, before the notice or any copy.
TEST_F(InstallDriverTest, ListsThatAreNotUnderstoodEndTheRunWithTheLine) {
  struct Case {
    const char* name;
    std::string list;
    std::string message;
  };
  // Line numbers in messages start at 1 and count comments and notice lines as well.
  const std::string line1 = "Files.install, line 1, is not understood: ";
  const std::string line2 = "Files.install, line 2, is not understood: ";
  const Case cases[] = {
      {"CR line ends", "Curvix.so\tLumerisBin\tAlways\tYes\rReadme.txt\tLumerisHelp\r",
       line1 + "it holds a CR that ends no line (lines end with CR LF or LF).\r\n\r\nLine 1: "
               "Curvix.so\\tLumerisBin\\tAlways\\tYes\\rReadme.txt\\tLumerisHelp\\r"},
      {"CR line ends behind a comment", "' What goes where\rCurvix.so\tLumerisBin\tAlways\tYes",
       line1 + "it holds a CR that ends no line (lines end with CR LF or LF).\r\n\r\nLine 1: "
               "' What goes where\\rCurvix.so\\tLumerisBin\\tAlways\\tYes"},
      {"a register keyword with a stray blank", "Readme.txt\r\nCurvix.so\tLumerisBin\tAlways\tYes ",
       line2 + "column 4 (\"Yes \") is not Yes or No.\r\n\r\nLine 2: Curvix.so\\tLumerisBin\\tAlways\\tYes "},
      {"a folder keyword with a stray blank", "Curvix.so\t LumerisBin",
       line1 + "column 2 (\" LumerisBin\") is not a folder: System32, LumerisBin, LumerisHelp, ProcScripts, "
               "AcqScripts, AcqMethods, Data, Preferences.\r\n\r\nLine 1: Curvix.so\\t LumerisBin"},
      {"an unknown replace policy", "Curvix.so\tData\tSometimes",
       line1 + "column 3 (\"Sometimes\") is not a replace policy: Always, Newer, Never.\r\n\r\nLine 1: "
               "Curvix.so\\tData\\tSometimes"},
      {"too many columns", "Curvix.so\tData\tAlways\tNo\tCurvix\tmore",
       line1 + "it has 6 columns, a line at most 5: file, folder, replace policy, register, companion name.\r\n\r\n"
               "Line 1: Curvix.so\\tData\\tAlways\\tNo\\tCurvix\\tmore"},
      {"a notice line with more than a program name", "RDWarningName\tQuorvex Search\tYes",
       line1 + "it has 3 columns, a notice line at most 2: RDWarningName and the program name.\r\n\r\n"
               "Line 1: RDWarningName\\tQuorvex Search\\tYes"},
      {"a control character", "Curvix.so\x01\tData",
       line1 + "it holds the control character \\x01.\r\n\r\nLine 1: Curvix.so\\x01\\tData"},
      {"text that is no UTF-8", "Curvix.so\tData\tAlways\tNo\tCurvix \xE9",
       line1 + "column 5 (\"Curvix \\xE9\") is not UTF-8 text.\r\n\r\nLine 1: Curvix.so\\tData\\tAlways\\tNo\\tCurvix \\xE9"},
      {"an error after the notice line comes before the notice", "RDWarningName\tQuorvex Search\r\nCurvix.so\tBin",
       line2 + "column 2 (\"Bin\") is not a folder: System32, LumerisBin, LumerisHelp, ProcScripts, AcqScripts, "
               "AcqMethods, Data, Preferences.\r\n\r\nLine 2: Curvix.so\\tBin"},
      {"a list that names no file of the folder", "' files\r\nCurvix.dll\tLumerisBin\r\nReadme.doc",
       "Files.install names none of the files in the 'Install' directory.\r\n\r\nLine 2: Curvix.dll\\tLumerisBin"},
  };
  addFile("Curvix.so");
  addFile("Readme.txt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeList(c.list);
    ScriptedWindows windows;
    EXPECT_EQ(run(windows), SetupOutcome::kFailed);
    // The exact list of events also proves that no notice was shown, which matters for the case
    // whose first line asks for one.
    EXPECT_EQ(windows.events, (std::vector<std::string>{"wait shown", "wait closed", "message Error: " + c.message}));
    EXPECT_TRUE(filesIn(scripts()).empty());
    EXPECT_TRUE(filesIn(m_lumeris / "bin").empty());
    EXPECT_TRUE(registrations().empty());
  }
  // Random bytes: some line of them is not understood (which one depends on the bytes).
  std::mt19937 random(26);
  std::string bytes(4096, '\0');
  // The generator's sequence is fixed by its seed, so these bytes are the same on every run; the
  // cast keeps the low eight bits of each number.
  for (char& b : bytes) b = static_cast<char>(random());
  writeList(bytes);
  ScriptedWindows windows;
  EXPECT_EQ(run(windows), SetupOutcome::kFailed);
  ASSERT_EQ(windows.events.size(), 3u);
  // Just the start is compared, as the line number and the reason follow from the bytes.
  EXPECT_THAT(windows.events.back(), ::testing::StartsWith("message Error: Files.install, line "));
  EXPECT_TRUE(filesIn(scripts()).empty());
}

// Pins the order of the keyword table to the location constants: a swapped pair would put a file
// into another folder than the one paired with it here.
TEST_F(InstallDriverTest, EveryLocationKeywordHasItsFolder) {
  const std::pair<const char*, fs::path> cases[] = {
      {"System32", systemDir()},
      {"LumerisBin", m_lumeris / "bin"},
      {"LumerisHelp", m_lumeris / "Help"},
      {"ProcScripts", m_lumeris / "Processing Scripts"},
      {"AcqScripts", m_lumeris / "Acquisition Scripts"},
      {"AcqMethods", m_lumeris / "Acquisition Methods"},
      {"Data", m_lumeris / "Data"},
      {"Preferences", m_lumeris / "Preferences"},
  };
  std::string list;
  for (const auto& [keyword, folder] : cases) {
    // The keyword is both the file's name and its content, so one list and one run cover the eight
    // folders.
    addFile(std::string(keyword) + ".txt", keyword);
    list += std::string(keyword) + ".txt\t" + keyword + "\r\n";
  }
  writeList(list);
  ScriptedWindows windows;
  EXPECT_EQ(run(windows), SetupOutcome::kInstalled);
  for (const auto& [keyword, folder] : cases) {
    SCOPED_TRACE(keyword);
    EXPECT_EQ(readFileBytes(folder / (std::string(keyword) + ".txt")), keyword);
  }
  InstallItem bad;
  bad.SetOrigFilePath((m_install / "x.txt").string());
  // The keywords have the codes 0 to 7, so 8 is the first value that reaches the default branch in
  // GetInstallPath.
  bad.SetInstallLocation(8);
  InstallDriver driver(m_program, windows);
  try {
    driver.GetInstallPath(bad);
    // Reached when no exception came, which would mean that the bad code was given some folder.
    FAIL();
  } catch (const macro::MacroError& e) {
    EXPECT_EQ(e.description(), "Bad location in GetInstallLocation.");
  }
}

TEST_F(InstallDriverTest, RegistrationStartsTheToolOrTheProgramWithAnArgumentVector) {
  addFile("Curvix.so", "module");
  // A program registers itself; this one records how it was started.
  const fs::path tool = addFile("Tool.exe");
  // Replaces the content from addFile and makes the file executable. The installed copy is what
  // gets started, so "$0" records the path in the bin folder, and the test also depends on the
  // copy keeping the execute permission.
  writeScript(tool, "printf '%s|' \"$0\" \"$@\" >> '" + m_calls.string() + "'; echo >> '" + m_calls.string() + "'\n");
  // The extension is compared exactly, so this file goes to the registration tool although it is a
  // program by name.
  addFile("Upper.EXE", "module too");
  // Not in the list, so it is copied to the default folder and adds no fourth registration.
  addFile("Plain.txt");
  writeList("Curvix.so\tLumerisBin\tAlways\tYes\r\nTool.exe\tLumerisBin\tNewer\tYes\r\nUpper.EXE\tLumerisBin\t\tyes\r\n");
  ScriptedWindows windows;
  EXPECT_EQ(run(windows), SetupOutcome::kInstalled);
  const std::string bin = (m_lumeris / "bin").string() + "/";
  // The commands hold this full path because the fixture's script is executable in the system
  // folder, while the recorder writes the bare word regsvr32.
  const std::string regsvr32 = (systemDir() / "regsvr32").string();
  // Registrations follow the sorted file names, Curvix, Tool, Upper, and not the order of the
  // lines in the list.
  EXPECT_EQ(registrations(), (std::vector<std::string>{
                                 "regsvr32|" + bin + "Curvix.so|/s|",
                                 bin + "Tool.exe|/regserver|",
                                 "regsvr32|" + bin + "Upper.EXE|/s|",
                             }))
      << "a folder name with blanks stays one argument";
  EXPECT_EQ(InstallDriver::registrationCommand("/a b/Tool.exe"), (std::vector<std::string>{"/a b/Tool.exe", "/regserver"}));
  EXPECT_EQ(InstallDriver::registrationCommand("/a b/Tool.EXE"),
            (std::vector<std::string>{regsvr32, "/a b/Tool.EXE", "/s"}));
  // Builds the command without running it. The characters a shell would act on have to stay inside
  // a single argument.
  EXPECT_EQ(InstallDriver::registrationCommand("/x/$(touch y);.so"),
            (std::vector<std::string>{regsvr32, "/x/$(touch y);.so", "/s"}));
}

TEST_F(InstallDriverTest, ReplacePoliciesAndReadOnlyDestinations) {
  struct Case {
    const char* name;
    const char* policy;
    std::int64_t installedTime;  // the source's time is 1700000000
    bool readOnly;
    bool copied;
  };
  // The difference of installed and source time decides under Newer: 0 for equal times keeps the
  // file, -1 for one second older replaces it and 100 for a newer copy keeps it.
  const Case cases[] = {
      {"Newer, equal times: not copied", "Newer", 1700000000, false, false},
      {"Newer, installed copy one second older: copied", "Newer", 1699999999, false, true},
      {"Newer, installed copy newer: not copied", "Newer", 1700000100, false, false},
      {"Always: copied", "Always", 1700000100, false, true},
      {"Never: not copied", "Never", 1600000000, false, false},
      {"Never, read-only: left untouched", "Never", 1600000000, true, false},
      {"Always, read-only: attribute cleared and copied", "Always", 1700000000, true, true},
      {"Newer, read-only and equal: untouched", "Newer", 1700000000, true, false},
  };
  addFile("Curvix.so", "new module");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path installed = m_lumeris / "bin" / "Curvix.so";
    // The previous case leaves its file behind, so each case starts with a fresh one.
    fs::remove(installed);
    std::ofstream(installed, std::ios::binary) << "old module";
    setTime(installed, c.installedTime);
    // Comes last, since a file that is already read-only could not normally be opened for writing
    // the old content.
    if (c.readOnly) quorvex::system::setReadOnly(installed, true);
    // Without this the count of one registration below would grow with each case.
    fs::remove(m_calls);
    writeList(std::string("Curvix.so\tLumerisBin\t") + c.policy + "\tYes\r\n");
    ScriptedWindows windows;
    EXPECT_EQ(run(windows), SetupOutcome::kInstalled);
    EXPECT_EQ(windows.events.back(), kSuccess);
    EXPECT_EQ(readFileBytes(installed), c.copied ? "new module" : "old module");
    // Checked for files left alone: the driver must not clear the attribute of a file it does not
    // replace.
    if (!c.copied) {
      EXPECT_EQ(CommonWin32API::IsReadOnly(installed.string()), c.readOnly);
    }
    // CopyInstallItem returns true for a file kept by its policy, and registration depends on that
    // result alone.
    EXPECT_EQ(registrations().size(), 1u) << "registered whether copied or not";
    // CopyFileTo writes a new file in this folder and renames it, so an extra name here would be
    // an unfinished copy.
    EXPECT_EQ(filesIn(m_lumeris / "bin"), std::set<std::string>{"Curvix.so"}) << "no temporary file left behind";
    // Cleared again so that the attribute does not outlast the case.
    quorvex::system::setReadOnly(installed, false);
  }
}

TEST_F(InstallDriverTest, FailedFilesAreNamedInTheFinalMessageAndLogged) {
  addFile("a.txt");
  addFile("b.txt");
  // Comes after the two failing files in install order, so its arrival shows that the loop goes on
  // after a failure.
  addFile("c.txt", "fine");
  // A folder where the file should go cannot be replaced by a copy.
  fs::create_directories(scripts() / "a.txt");
  fs::create_directories(scripts() / "b.txt");
  ScriptedWindows windows;
  EXPECT_EQ(run(windows), SetupOutcome::kFailed);
  EXPECT_EQ(windows.events, (std::vector<std::string>{
                                "wait shown", "wait closed",
                                "message Error: The following files failed to install: \r\n\r\na.txt, b.txt"}));
  EXPECT_EQ(readFileBytes(scripts() / "c.txt"), "fine");
  // Each failed copy writes three lines, in the order of the failed list. Nothing else may be
  // logged, as the whole log is compared.
  const std::vector<std::string> expected = {
      "Could not copy file.", "\tOriginal path = " + (m_install / "a.txt").string(),
      "\tInstall path = " + (scripts() / "a.txt").string(), "Could not copy file.",
      "\tOriginal path = " + (m_install / "b.txt").string(), "\tInstall path = " + (scripts() / "b.txt").string()};
  EXPECT_EQ(logLines(), expected);
}

// The file is copied before its registration fails, yet it counts as failed and gets no companion
// entry, while the file beside it is recorded as usual.
TEST_F(InstallDriverTest, AFailedRegistrationIsAFailureAndRecordsNoCompanion) {
  addFile("broken.so");
  addFile("Curvix.so");
  writeList("broken.so\tLumerisBin\tAlways\tYes\tBroken\r\nCurvix.so\tLumerisBin\tAlways\tYes\tCurvix\r\n");
  ScriptedWindows windows;
  EXPECT_EQ(run(windows), SetupOutcome::kFailed);
  EXPECT_EQ(windows.events.back(), "message Error: The following files failed to install: \r\n\r\nbroken.so");
  const std::string companions = "Software\\Telvan\\Lumeris\\Companion Software";
  EXPECT_EQ(registry::subkeyNames(registry::Hive::LocalMachine, companions), std::vector<std::string>{"Curvix"});
  const std::vector<std::string> log = logLines();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], "Could not register file.");
  EXPECT_EQ(log[1], "\tInstall path = " + (m_lumeris / "bin" / "broken.so").string());
  // The tool is named by its full path because it is the first element of the command; status 4 is
  // what the fixture's script returns for a path holding "broken".
  EXPECT_EQ(log[2], "\tRegistration = " + (systemDir() / "regsvr32").string() + ": exit status 4");
}

TEST_F(InstallDriverTest, ARegistrationToolThatCannotBeStartedIsAFailure) {
  fs::remove(systemDir() / "regsvr32");
  // Closes the second way to the tool: with the script gone from the system folder the driver
  // falls back to the bare name, and this PATH names a folder that the test does not create.
  macro::testing::ScopedEnv path("PATH", (m_dir.path() / "empty").string());
  addFile("Curvix.so");
  writeList("Curvix.so\tLumerisBin\tAlways\tYes\r\n");
  ScriptedWindows windows;
  EXPECT_EQ(run(windows), SetupOutcome::kFailed);
  EXPECT_EQ(windows.events.back(), "message Error: The following files failed to install: \r\n\r\nCurvix.so");
  // The outcome in the third log line depends on how the start fails, so just the first line is
  // compared.
  EXPECT_EQ(logLines().at(0), "Could not register file.");
}

TEST_F(InstallDriverTest, CompanionEntriesRecordTheInstalledFile) {
  addFile("Curvix.so");
  addFile("QuorvexMacro.so");
  // The first line asks for no registration but has a companion name, so the entry does not depend
  // on registering. The second has no fifth column and must leave no entry.
  writeList("Curvix.so\tLumerisBin\tAlways\tNo\tCurvix Library\r\nQuorvexMacro.so\tProcScripts\r\n");
  ScriptedWindows windows;
  EXPECT_EQ(run(windows), SetupOutcome::kInstalled);
  const std::string key = "Software\\Telvan\\Lumeris\\Companion Software\\Curvix Library";
  // "File" holds the installed path, not the path in the package.
  EXPECT_EQ(registry::queryString(registry::Hive::LocalMachine, key, "File"), (m_lumeris / "bin" / "Curvix.so").string());
  EXPECT_EQ(registry::queryString(registry::Hive::LocalMachine, key, "Name"), "Curvix Library");
  EXPECT_EQ(registry::subkeyNames(registry::Hive::LocalMachine, "Software\\Telvan\\Lumeris\\Companion Software").size(), 1u);
}

TEST_F(InstallDriverTest, RunsThatEndInAnError) {
  struct Case {
    const char* name;
    // Changes the freshly built fixture into the state that should end the run.
    std::function<void(InstallDriverTest&)> prepare;
    std::string message;
    std::set<std::string> installedScripts;
  };
  const Case cases[] = {
      {"no Install folder", [](InstallDriverTest& t) { fs::remove_all(t.m_install); },
       "The 'Install' directory does not exist.\r\n\r\n(Note that when extracting a zip archive the original directory "
       "structure, \r\nwith the 'Install' sub-directory, must be preserved).",
       {}},
      {"a Lumeris folder value missing, items before it stay installed",
       [](InstallDriverTest& t) {
         // Files are handled in the order a, b, c. The first goes to the default folder and stays,
         // b.txt needs the Data folder and ends the run, and c.txt is not reached.
         t.addFile("a.txt");
         t.addFile("b.txt");
         t.addFile("c.txt");
         t.writeList("b.txt\tData\r\n");
         setValue("API Data", "");
       },
       "Could not locate the Lumeris 'Data' directory.\r\nHas Lumeris been installed?", {"a.txt"}},
      {"no Lumeris installation at all",
       [](InstallDriverTest& t) {
         // The values then read as empty, and the message names the folder that the first item
         // needs, here the default one.
         registry::deleteKeyTree(registry::Hive::LocalMachine, kLumerisInstallKey);
         t.addFile("a.txt");
       },
       "Could not locate the 'Processing Scripts' directory.\r\nHas Lumeris been installed?", {}},
      {"a symbolic link in the package, named; nothing installed",
       [](InstallDriverTest& t) {
         t.addFile("a.txt");
         // The target lies outside the package; copying through the link would bring its content
         // into the installation.
         std::ofstream(t.m_dir.path() / "secret") << "not part of the package";
         fs::create_symlink(t.m_dir.path() / "secret", t.m_install / "Evil.so");
       },
       "The 'Install' directory holds a symbolic link, which setup does not install: Evil.so.\r\n\r\nPut the files "
       "themselves in the package.",
       {}},
      {"links to a folder and to nothing are refused too",
       [](InstallDriverTest& t) {
         t.addFile("a.txt");
         fs::create_directory_symlink(t.m_lumeris, t.m_install / "Lumeris");
         // Even a link with the list's own name is refused before the list is looked for, and a
         // link without a target is reported like the others.
         fs::create_symlink(t.m_dir.path() / "missing", t.m_install / "Files.install");
       },
       "The 'Install' directory holds symbolic links, which setup does not install: Files.install, Lumeris.\r\n\r\n"
       "Put the files themselves in the package.",
       {}},
      {"nothing to install",
       [](InstallDriverTest& t) {
         // Neither the list nor a subfolder counts as a file to install, so the item list stays
         // empty.
         t.writeList("' nothing\r\n");
         fs::create_directory(t.m_install / "sub");
       },
       "The 'Install' directory holds no files to install.", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rebuilds the folders that the end of the previous case removed and restores the registry
    // values that a case may have changed.
    SetUp();
    c.prepare(*this);
    ScriptedWindows windows;
    EXPECT_EQ(run(windows), SetupOutcome::kFailed);
    EXPECT_EQ(windows.events, (std::vector<std::string>{"wait shown", "wait closed", "message Error: " + c.message}));
    EXPECT_EQ(filesIn(scripts()), c.installedScripts);
    fs::remove_all(m_package);
    fs::remove_all(m_lumeris);
  }
}

TEST_F(InstallDriverTest, TheNoticeComesFirstAndIsAskedOncePerProgramName) {
  struct Case {
    const char* name;
    const char* noticeLine;
    std::vector<bool> answers;
    std::vector<std::string> events;
    SetupOutcome outcome;
  };
  const std::string wait = "wait shown";
  // The order of the cases matters: "accepted" leaves the setting for "Quorvex Search" that the
  // next case depends on, and the declined case has to come before it. The spelling plays no part
  // in that setting, the program name does. Names that must be asked for are new ones.
  const Case cases[] = {
      {"declined: nothing installed, no message", "RDWarningName\tQuorvex Search", {false},
       {wait, "notice Quorvex Search", "wait closed"}, SetupOutcome::kDeclined},
      {"accepted", "RDWarningName\tQuorvex Search", {true},
       {wait, "notice Quorvex Search", "wait closed", kSuccess}, SetupOutcome::kInstalled},
      {"accepted before: not shown again", "'RDWarningName\tQuorvex Search", {},
       {wait, "wait closed", kSuccess}, SetupOutcome::kInstalled},
      {"commented spelling with a blank", "' RDWarningName\tOther Tool", {true},
       {wait, "notice Other Tool", "wait closed", kSuccess}, SetupOutcome::kInstalled},
      {"commented spelling", "'RDWarningName\tThird Tool", {false},
       {wait, "notice Third Tool", "wait closed"}, SetupOutcome::kDeclined},
      {"no program name: no notice", "RDWarningName\t", {}, {wait, "wait closed", kSuccess}, SetupOutcome::kInstalled},
      {"no column 2: no notice", "RDWarningName", {}, {wait, "wait closed", kSuccess}, SetupOutcome::kInstalled},
      {"the spelling is case-sensitive: another spelling is a line not understood", "rdwarningname\tFourth Tool", {},
       {wait, "wait closed",
        "message Error: Files.install, line 2, is not understood: column 2 (\"Fourth Tool\") is not a folder: System32, "
        "LumerisBin, LumerisHelp, ProcScripts, AcqScripts, AcqMethods, Data, Preferences.\r\n\r\nLine 2: "
        "rdwarningname\\tFourth Tool"},
       SetupOutcome::kFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied so that a script found afterwards was copied by this case and not by an earlier one.
    fs::remove_all(scripts());
    fs::create_directories(scripts());
    addFile("Search.vbs");
    // The notice stands behind an install line on purpose: declining it must still leave
    // Search.vbs uninstalled.
    writeList(std::string("Search.vbs\tProcScripts\r\n") + c.noticeLine + "\r\n");
    ScriptedWindows windows(c.answers);
    EXPECT_EQ(run(windows), c.outcome);
    EXPECT_EQ(windows.events, c.events);
    EXPECT_EQ(fs::exists(scripts() / "Search.vbs"), c.outcome == SetupOutcome::kInstalled);
  }
  EXPECT_EQ(registry::getAppSetting("Telvan", "RDWarning", "Quorvex Search"), "True");
  EXPECT_EQ(registry::getAppSetting("Telvan", "RDWarning", "Other Tool"), "True");
  EXPECT_FALSE(registry::getAppSetting("Telvan", "RDWarning", "Third Tool").has_value()) << "declining leaves no marker";
}

}  // namespace
}  // namespace setup
