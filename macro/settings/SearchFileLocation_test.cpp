/*
 * Runs the query file location dialog from small scripts and compares the settings it leaves
 * behind, then stores settings directly and checks which path GetSearchFile or chooseSearchFile
 * picks for them. The fixture gives both tests a registry, a headless toolkit and two separate
 * temporary folders, so the folder of a resulting path shows which option was applied. The second
 * test is one sequence in which later steps use values stored by earlier ones, so its blocks
 * cannot be reordered freely. Two further tests cover the Common helpers for splitting off a
 * directory and for showing a file dialog.
 */
#include "macro/settings/SearchFileLocation.h"

#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "macro/settings/Common.h"
#include "macro/settings/RegistryFuncs.h"
#include "macro/settings/TestSupport.h"
#include "platform/registry/Registry.h"

namespace macro {
namespace {

using testing::ScopedEnv;
using testing::ScopedHeadlessToolkit;
using testing::ScopedRegistry;
using testing::ScopedTempDir;
namespace reg = quorvex::registry;

// An absent value gives nullopt and an empty one gives "". The dialog test relies on that
// difference: OK with empty boxes stores "", while Cancel leaves nothing.
std::optional<std::string> stored(const char* name) {
  return reg::queryString(reg::Hive::CurrentUser, kUserSettingsKey, name);
}

void store(const char* name, const std::string& value) {
  reg::setString(reg::Hive::CurrentUser, kUserSettingsKey, name, value);
}

// The search resumes behind the inserted text, so a replacement that itself contains the pattern
// is not expanded again. With "/t" for "$DIR", "$DIR/a" matches at 0 and the next search starts at
// 2. The pattern must not be empty, because an empty string is found at every position.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

class SearchFileLocationTest : public ::testing::Test {
 protected:
  std::string dir() const { return m_dir.path().string(); }
  std::string withDir(const std::string& text) const { return replaced(text, "$DIR", dir()); }

  ScopedRegistry m_registry;
  ScopedHeadlessToolkit m_toolkit;
  // Folder that the scripts and stored settings name as $DIR. It is distinct from m_temp so that a
  // file made for option 2 cannot be mistaken for one made for option 0.
  ScopedTempDir m_dir;
  ScopedTempDir m_temp;
  // Must stay declared after m_temp: members are initialised in declaration order and this
  // initialiser reads m_temp's path.
  ScopedEnv m_tmpdir{"TMPDIR", m_temp.path().string()};
};

// Each row gives the values stored beforehand, the steps to play and the three values expected
// afterwards. $DIR is expanded per row, since the folder's path is known only at run time.
TEST_F(SearchFileLocationTest, DialogSavesTheChoiceOrRefusesAMissingFolder) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> before;
    const char* script;
    std::optional<std::string> option, file, folder;  // afterwards; nullopt: absent
  } cases[] = {
      {"nothing stored: temporary folder, both boxes disabled",
       {},
       "expect caption SearchFileLocation Search File Location; expect disabled SearchFile; expect disabled SetFile; "
       "expect disabled SearchDirectory; click OK",
       "0", "", ""},
      {"fixed file typed", {}, "click SearchFileLocation(1); type SearchFile $DIR/q.qgf; click OK", "1", "$DIR/q.qgf", ""},
      {"fixed file chosen with Set...", {},
       "click SearchFileLocation(1); click SetFile; answer file $DIR/chosen.qgf; click OK", "1", "$DIR/chosen.qgf", ""},
      {"fixed file in a missing folder", {},
       "click SearchFileLocation(1); type SearchFile $DIR/gone/q.qgf; click OK; "
       "expect msgbox The directory for the specified file does not exist.; click Cancel",
       std::nullopt, std::nullopt, std::nullopt},
      {"folder chosen with Set... gets its slash", {},
       "click SearchFileLocation(2); click SetDirectory; answer folder $DIR; expect caption SearchDirectory $DIR/; click OK",
       "2", "", "$DIR/"},
      {"folder typed without slash is tested as typed", {}, "click SearchFileLocation(2); type SearchDirectory $DIR; click OK",
       "2", "", "$DIR"},
      {"missing folder", {},
       "click SearchFileLocation(2); type SearchDirectory $DIR/gone; click OK; "
       "expect msgbox The specified directory does not exist.; press Escape",
       std::nullopt, std::nullopt, std::nullopt},
      {"folder chooser cancelled keeps the text", {{"FileLocationOption", "2"}, {"FileLocationFolder", "$DIR"}},
       "expect enabled SearchDirectory; click SetDirectory; cancel folder; expect caption SearchDirectory $DIR; click OK",
       "2", "", "$DIR"},
      {"stored choice shown; both texts written whatever the option",
       {{"FileLocationOption", "2"}, {"FileLocationFile", "/x/q.qgf"}, {"FileLocationFolder", "$DIR"}},
       "expect disabled SearchFile; expect caption SearchFile /x/q.qgf; click SearchFileLocation(3); "
       "expect disabled SearchDirectory; click OK",
       "3", "/x/q.qgf", "$DIR"},
      {"Cancel writes nothing", {}, "click SearchFileLocation(3); click Cancel", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous row stored, so that nullopt in a row really means that this dialog
    // wrote nothing.
    reg::deleteKeyTree(reg::Hive::CurrentUser, kUserSettingsKey);
    for (const auto& [name, value] : c.before) store(name.c_str(), withDir(value));
    SearchFileLocation dialog;
    // An empty result means that every step and expectation in the script succeeded; otherwise the
    // returned text appears in the failure output.
    EXPECT_EQ(m_toolkit.runSteps(withDir(c.script), [&] { dialog.show(); }), "");
    // Keeps nullopt as nullopt and expands $DIR in anything else, so "absent" and "empty" stay
    // different expectations.
    auto expected = [&](const std::optional<std::string>& v) -> std::optional<std::string> {
      if (!v) return std::nullopt;
      return withDir(*v);
    };
    // A row that starts with stored values but expects nullopt is not compared, because its
    // earlier values would still be there. Every row now in the table passes this condition: those
    // with stored values also name an expected option.
    if (c.before.empty() || c.option) {
      EXPECT_EQ(stored("FileLocationOption"), expected(c.option));
      EXPECT_EQ(stored("FileLocationFile"), expected(c.file));
      EXPECT_EQ(stored("FileLocationFolder"), expected(c.folder));
    }
  }
}

TEST_F(SearchFileLocationTest, GetSearchFileAppliesTheStoredChoice) {
  const std::string last = dir() + "/last.qgf";
  auto lastSearchFile = [] { return reg::getAppSetting("QuorvexScript", "SearchFileOptions", "LastSearchFile"); };
  // Tells a newly made search file by its folder, its "qvx" prefix and its zero length. The folder
  // is compared as a path, without touching the disk, so it must be passed without a trailing
  // slash. rfind with position 0 matches only at the start of the name. The existence test comes
  // before file_size, which throws for a missing file.
  auto fresh = [](const std::string& path, const std::string& folder) {
    namespace fs = std::filesystem;
    return fs::path(path).parent_path() == fs::path(folder) && fs::path(path).filename().string().rfind("qvx", 0) == 0 &&
           fs::exists(path) && fs::file_size(path) == 0;
  };
  quorvex::ui::CommonDialog dialog;

  // Nothing stored: a new file in the temporary folder, no prompt.
  m_toolkit.runSteps("", [] {});
  SearchFileChoice choice = SearchFileLocation::chooseSearchFile(dialog);
  EXPECT_TRUE(fresh(choice.path, m_temp.path().string())) << choice.path;
  EXPECT_TRUE(choice.fresh);

  // A fixed file in an existing folder: that file, no prompt.
  store("FileLocationOption", "1");
  store("FileLocationFile", dir() + "/fixed.qgf");
  EXPECT_EQ(SearchFileLocation::GetSearchFile(dialog), dir() + "/fixed.qgf");

  // Its folder deleted: the prompt, pre-filled with the last prompted file.
  store("FileLocationFile", dir() + "/gone/fixed.qgf");
  // Seeds the remembered file with a name different from the scripted answer, so the checks below
  // can tell the name offered from the name stored afterwards.
  reg::saveAppSetting("QuorvexScript", "SearchFileOptions", "LastSearchFile", last);
  std::string path;
  EXPECT_EQ(m_toolkit.runSteps(withDir("answer file $DIR/chosen.qgf"),
                               [&] { path = SearchFileLocation::GetSearchFile(dialog); }),
            "");
  EXPECT_EQ(path, dir() + "/chosen.qgf");
  // Stops the test here when no dialog was shown, since front() on an empty list is undefined.
  ASSERT_EQ(m_toolkit->fileDialogsShown().size(), 1u);
  const quorvex::ui::FileDialogRequest& asked = m_toolkit->fileDialogsShown().front();
  EXPECT_EQ(asked.fileName, last);
  EXPECT_EQ(asked.title, "Set Search File");
  EXPECT_EQ(asked.filter, "Quorvex Generic File (*.qgf)|*.qgf|Quorvex Generic File (*.txt)|*.txt");
  EXPECT_FALSE(asked.open);
  EXPECT_EQ(asked.flags, Common::kSaveDialogFlags);
  // The answer has replaced the seeded name, so the next prompt would offer chosen.qgf.
  EXPECT_EQ(lastSearchFile(), dir() + "/chosen.qgf");

  // A folder that exists: a new file in it, no prompt.
  store("FileLocationOption", "2");
  // Stored without a trailing slash: the new file must still land inside the folder and not beside
  // it with the folder's name as a prefix.
  store("FileLocationFolder", dir());
  m_toolkit.runSteps("", [] {});
  choice = SearchFileLocation::chooseSearchFile(dialog);
  EXPECT_TRUE(fresh(choice.path, dir())) << choice.path;

  // A missing folder, and the prompt cancelled: "" and the last file unchanged.
  store("FileLocationFolder", dir() + "/gone");
  // path still holds the earlier chosen.qgf, so the "" checked next can only come from this call.
  EXPECT_EQ(m_toolkit.runSteps("cancel file", [&] { path = SearchFileLocation::GetSearchFile(dialog); }), "");
  EXPECT_EQ(path, "");
  EXPECT_EQ(lastSearchFile(), dir() + "/chosen.qgf");

  // Prompt each time, and an unknown option prompts too.
  for (const char* option : {"3", "7", "abc"}) {
    SCOPED_TRACE(option);
    store("FileLocationOption", option);
    EXPECT_EQ(m_toolkit.runSteps(withDir("answer file $DIR/p.qgf"), [&] { path = SearchFileLocation::GetSearchFile(dialog); }),
              "");
    EXPECT_EQ(path, dir() + "/p.qgf");
  }
}

// The result runs up to and including the last slash, so appending a file name gives a full path
// again. A bare name has no directory part and gives "", which differs from the "/" of a file in
// the root.
TEST(CommonHelpers, DirectoryOfKeepsTheLastSlash) {
  EXPECT_EQ(Common::DirectoryOf("/data/run12/q.qgf"), "/data/run12/");
  EXPECT_EQ(Common::DirectoryOf("/q.qgf"), "/");
  EXPECT_EQ(Common::DirectoryOf("q.qgf"), "");
  EXPECT_EQ(Common::DirectoryOf(""), "");
}

TEST(CommonHelpers, FileDialogCancelGivesEmptyAndSetsTheFlags) {
  ScopedHeadlessToolkit toolkit;
  quorvex::ui::CommonDialog dialog;
  // Starts with a non-empty text so that the "" expected after the cancel proves that the helper
  // returned it.
  std::string path = "unchanged";
  EXPECT_EQ(toolkit.runSteps("cancel file", [&] { path = Common::ShowFileDialog(dialog, true, "All|*", "/x", "Open"); }),
            "");
  EXPECT_EQ(path, "");
  // The flags and the cancel setting are read from the caller's dialog object, which shows that
  // the helper leaves them set there even after a cancel.
  EXPECT_EQ(dialog.flags(), Common::kOpenDialogFlags);
  EXPECT_TRUE(dialog.cancelError());
}

}  // namespace
}  // namespace macro
