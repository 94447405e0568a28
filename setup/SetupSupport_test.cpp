// The installer's support: the list-file reader, the path helpers, the registry wrapper, the
// Lumeris folders and the research-software notice.
#include <gtest/gtest.h>

#include <fstream>

#include "macro/settings/MFileUtils.h"
#include "macro/settings/MacroError.h"
#include "macro/settings/TestSupport.h"
#include "platform/registry/Registry.h"
#include "setup/CLumerisDirectories.h"
#include "setup/CRegistry.h"
#include "setup/RDWarningForm.h"
#include "setup/TextFileReader.h"

namespace setup {
namespace {

namespace fs = std::filesystem;
namespace registry = quorvex::registry;
using macro::testing::ScopedRegistry;
using macro::testing::ScopedTempDir;
using Columns = std::vector<std::string>;

template <class F>
std::string messageOf(F&& f) {
  try {
    f();
  } catch (const macro::MacroError& e) {
    EXPECT_EQ(e.number(), macro::kErrorMacro);
    return e.description();
  }
  ADD_FAILURE() << "no error was raised";
  return {};
}

std::vector<Columns> readAll(const std::string& text) {
  ScopedTempDir dir;
  const fs::path file = dir.path() / "Files.install";
  std::ofstream(file, std::ios::binary) << text;
  TextFileReader reader;
  reader.SetFile(file.string());
  std::vector<Columns> lines;
  while (reader.MoreLines()) lines.push_back(reader.ReadNextLine());
  EXPECT_EQ(messageOf([&] { reader.ReadNextLine(); }), "There are no more lines in the text file.");
  return lines;
}

TEST(TextFileReader, SplitsLinesAtCrLfOrLfAndColumnsAtTabs) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<Columns> lines;
  };
  const Case cases[] = {
      {"columns, an empty line, a last line without terminator", "a\tb\r\n\r\nc", {{"a", "b"}, {""}, {"c"}}},
      {"a lone LF ends a line as CR LF does", "a\tb\nc\r\nd\n\ne", {{"a", "b"}, {"c"}, {"d"}, {""}, {"e"}}},
      {"a final CR LF starts no further line", "x\r\n", {{"x"}}},
      {"a final LF starts no further line", "x\n", {{"x"}}},
      {"only the CR just before the LF belongs to the line end", "a\r\r\nb", {{"a\r"}, {"b"}}},
      {"an empty file has no line", "", {}},
      {"empty columns are kept", "\tb\t\r\n", {{"", "b", ""}}},
      {"a lone CR is text", "a\rb", {{"a\rb"}}},
      {"UTF-8 is read byte for byte, its signature dropped", "\xEF\xBB\xBF" "M\xC3\xA9thode.txt\tData",
       {{"M\xC3\xA9thode.txt", "Data"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readAll(c.text), c.lines);
  }
}

TEST(TextFileReader, AMissingFileIsAFileError) {
  ScopedTempDir dir;
  TextFileReader reader;
  const std::string missing = (dir.path() / "none.install").string();
  try {
    reader.SetFile(missing);
    FAIL();
  } catch (const macro::MacroError& e) {
    EXPECT_EQ(e.description(), "Path not found: " + missing);
  }
  EXPECT_FALSE(reader.MoreLines());
}

TEST(MFileUtils, GetFileExtensionLooksOnlyAtTheFileName) {
  struct Case {
    const char* path;
    const char* extension;
  };
  const Case cases[] = {
      {"/c/old.dir/file", ""},      {"/c/x/Files.install", "install"}, {"Tool.EXE", "EXE"},
      {"/c/x/archive.tar.gz", "gz"}, {"/c/x/trailing.", ""},            {"noext", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(macro::MFileUtils::GetFileExtension(c.path), c.extension);
  }
}

TEST(CRegistry, ReadsWholeValuesAndDefaults) {
  ScopedRegistry stores;
  CRegistry reg;
  reg.Init(false, "Software\\Telvan\\Test");
  EXPECT_TRUE(registry::keyExists(registry::Hive::LocalMachine, "Software\\Telvan\\Test")) << "Init creates the key";
  EXPECT_EQ(reg.GetRegistryString("missing", "fallback"), "fallback");
  EXPECT_EQ(reg.GetRegistryLong("missing", -7), -7);

  const std::string longPath = "/opt/" + std::string(1500, 'p') + "/Lumeris";
  reg.SetRegistryString("AppLocation", longPath);
  EXPECT_EQ(reg.GetRegistryString("AppLocation", ""), longPath) << "no 1024-byte cut";
  EXPECT_EQ(registry::queryString(registry::Hive::LocalMachine, "Software\\Telvan\\Test", "AppLocation"), longPath);

  reg.SetRegistryLong("Count", -5);
  EXPECT_EQ(reg.GetRegistryLong("Count", 0), -5);
  EXPECT_EQ(reg.GetRegistryString("Count", "text"), "text") << "a number is not a string";
  EXPECT_EQ(reg.GetRegistryLong("AppLocation", 3), 3) << "a string is not a number";

  reg.Init(true, "Software\\Telvan\\Test");
  EXPECT_EQ(reg.GetRegistryString("AppLocation", "user"), "user") << "the current-user key is another key";
}

TEST(CRegistry, FailsWithItsMessages) {
  ScopedRegistry stores;
  CRegistry reg;
  const std::string unset = "Assertion failure in CRegistry: m_regKey was not set.";
  EXPECT_EQ(messageOf([&] { reg.GetRegistryString("a", ""); }), unset);
  EXPECT_EQ(messageOf([&] { reg.GetRegistryLong("a", 0); }), unset);
  EXPECT_EQ(messageOf([&] { reg.SetRegistryString("a", "b"); }), unset);
  EXPECT_EQ(messageOf([&] { reg.SetRegistryLong("a", 1); }), unset);

  // A store that cannot be written: its folder is a file.
  ScopedTempDir dir;
  std::ofstream(dir.path() / "blocked") << "x";
  macro::testing::ScopedEnv blocked("LUMERIS_REGISTRY_DIR", (dir.path() / "blocked").string());
  EXPECT_EQ(messageOf([&] { reg.Init(false, "Software\\Telvan\\X"); }), "Cannot open registry key 'Software\\Telvan\\X'.");
  EXPECT_EQ(messageOf([&] { reg.GetRegistryString("a", ""); }), unset) << "a failed Init leaves no key open";
}

TEST(CRegistry, SetFailuresNameTheValue) {
  ScopedTempDir dir;
  CRegistry reg;
  {
    macro::testing::ScopedEnv stores("LUMERIS_REGISTRY_DIR", dir.path().string());
    reg.Init(false, "Software\\Telvan\\X");
  }
  std::ofstream(dir.path() / "blocked") << "x";
  macro::testing::ScopedEnv blocked("LUMERIS_REGISTRY_DIR", (dir.path() / "blocked").string());
  EXPECT_EQ(messageOf([&] { reg.SetRegistryString("File", "/x"); }),
            "Error in CRegistry: cannot set registry string 'File'.");
  EXPECT_EQ(messageOf([&] { reg.SetRegistryLong("Count", 1); }), "Error in CRegistry: cannot set registry long 'Count'.");
  EXPECT_EQ(reg.GetRegistryString("File", "d"), "d") << "an unreadable store reads as the default";
}

TEST(CLumerisDirectories, FoldersFromTheInstallationValues) {
  ScopedRegistry stores;
  const auto set = [](const char* name, const char* value) {
    registry::setString(registry::Hive::LocalMachine, kLumerisInstallKey, name, value);
  };
  set("AppLocation", "/opt/Lumeris");
  set("API Proc Script", "/opt/Lumeris/API/Processing Scripts");
  set("API Acq Script", "/opt/Lumeris/API/Acquisition Scripts");
  set("API Acquistion", "/opt/Lumeris/API/Acquisition Methods");
  set("API Preferences", "/opt/Lumeris/API/Preferences");
  const CLumerisDirectories dirs;
  EXPECT_EQ(dirs.GetLumerisBinDir(), "/opt/Lumeris/bin/");
  EXPECT_EQ(dirs.GetHelpDir(), "/opt/Lumeris/Help/");
  EXPECT_EQ(dirs.GetAPIProcessingScriptsDir(), "/opt/Lumeris/API/Processing Scripts/");
  EXPECT_EQ(dirs.GetAPIAcquisitionScriptsDir(), "/opt/Lumeris/API/Acquisition Scripts/");
  EXPECT_EQ(dirs.GetAPIAcquisitionMethodsDir(), "/opt/Lumeris/API/Acquisition Methods/");
  EXPECT_EQ(dirs.GetAPIPreferencesDir(), "/opt/Lumeris/API/Preferences/");
  EXPECT_EQ(messageOf([&] { dirs.GetAPIDataDir(); }),
            "Could not locate the Lumeris 'Data' directory.\r\nHas Lumeris been installed?");
}

TEST(CLumerisDirectories, EveryMissingFolderHasItsMessage) {
  ScopedRegistry stores;
  const CLumerisDirectories dirs;  // no Lumeris installed: the key is created empty
  struct Case {
    std::string (CLumerisDirectories::*getter)() const;
    const char* firstLine;
  };
  const Case cases[] = {
      {&CLumerisDirectories::GetLumerisBinDir, "Could not locate the 'Lumeris\\bin' directory."},
      {&CLumerisDirectories::GetHelpDir, "Could not locate the 'Lumeris\\Help' directory."},
      {&CLumerisDirectories::GetAPIProcessingScriptsDir, "Could not locate the 'Processing Scripts' directory."},
      {&CLumerisDirectories::GetAPIAcquisitionScriptsDir, "Could not locate the 'Acquisition Scripts' directory."},
      {&CLumerisDirectories::GetAPIAcquisitionMethodsDir, "Could not locate the 'Acquisition Methods' directory."},
      {&CLumerisDirectories::GetAPIDataDir, "Could not locate the Lumeris 'Data' directory."},
      {&CLumerisDirectories::GetAPIPreferencesDir, "Could not locate the 'Preferences' directory."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firstLine);
    EXPECT_EQ(messageOf([&] { (dirs.*c.getter)(); }), std::string(c.firstLine) + "\r\nHas Lumeris been installed?");
  }
}

// Answers the notice from a list of answers and counts the dialogs shown.
class NoticeAnswers : public InstallerWindows {
 public:
  explicit NoticeAnswers(std::vector<bool> answers) : m_answers(std::move(answers)) {}
  void showWaitForm() override {}
  void closeWaitForm() override {}
  bool showWarningDialog(const std::string& programName) override {
    captions.push_back(programName);
    if (m_answers.empty()) throw std::logic_error("the notice was shown once more than the script expects");
    const bool answer = m_answers.front();
    m_answers.erase(m_answers.begin());
    return answer;
  }
  void showMessageBox(const std::string&, const std::string&) override {}
  std::vector<std::string> captions;

 private:
  std::vector<bool> m_answers;
};

TEST(RDWarningForm, AcceptedOnceIsNotShownAgainDeclinedLeavesNoMarker) {
  ScopedRegistry stores;
  NoticeAnswers windows({false, true});
  bool accepted = true;
  RDWarningForm::ShowWarning(windows, "Quorvex Search", accepted);
  EXPECT_FALSE(accepted);
  EXPECT_FALSE(registry::getAppSetting("Telvan", "RDWarning", "Quorvex Search").has_value());

  RDWarningForm::ShowWarning(windows, "Quorvex Search", accepted);
  EXPECT_TRUE(accepted);
  EXPECT_EQ(registry::getAppSetting("Telvan", "RDWarning", "Quorvex Search"), "True");

  RDWarningForm::ShowWarning(windows, "Quorvex Search", accepted);  // no third answer: no dialog
  EXPECT_TRUE(accepted);
  EXPECT_EQ(windows.captions, (std::vector<std::string>{"Quorvex Search", "Quorvex Search"}));

  accepted = false;
  registry::saveAppSetting("Telvan", "RDWarning", "Other Tool", "true");
  RDWarningForm::ShowWarning(windows, "Other Tool", accepted);
  EXPECT_TRUE(accepted) << "the marker reads as a Boolean in any case";
}

}  // namespace
}  // namespace setup
