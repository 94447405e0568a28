/*
 * Runs the registry's public functions against real SQLite files and checks results, messages and
 * the files left on disk. Tests on the store fixture point LUMERIS_REGISTRY_DIR at a private
 * folder, so calls on any hive land in user.sqlite or machine.sqlite there; tests on the
 * environment fixture only ask where the stores would be. The environment is shared by the whole
 * process, so both fixtures save the variables they change and put them back. Where permissions,
 * concurrent writers or a second reader matter, a forked child does part of the work and answers
 * through its exit status and, where text is needed, a pipe.
 */
#include "platform/registry/Registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>

#include "platform/system/ChildProcessTestSupport.h"
#include "platform/system/testing/PrivateFolder.h"
#include "platform/system/testing/ThrownMessage.h"

namespace quorvex::registry {
namespace {

using quorvex::testing::thrownMessage;

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Gives each test its own empty stores and restores the environment afterwards.
class RegistryStore : public quorvex::testing::PrivateFolderTest {
 protected:
  // The base set-up comes before m_folder is used, and the old variable is read before it is
  // overwritten. A test may therefore write straight away without touching the stores of the
  // person running it.
  void SetUp() override {
    PrivateFolderTest::SetUp();
    const char* previous = std::getenv("LUMERIS_REGISTRY_DIR");
    // Copied into a string at once, because the pointer from getenv may become invalid when setenv
    // changes the same variable.
    if (previous) m_previous = previous;
    ::setenv("LUMERIS_REGISTRY_DIR", m_folder.c_str(), 1);
  }
  // Restores the environment while the base class still holds its folder, the reverse of the order
  // in SetUp. A variable that was unset is unset again rather than set to "", so later tests see
  // exactly what was there.
  void TearDown() override {
    if (m_previous) {
      ::setenv("LUMERIS_REGISTRY_DIR", m_previous->c_str(), 1);
    } else {
      ::unsetenv("LUMERIS_REGISTRY_DIR");
    }
    PrivateFolderTest::TearDown();
  }

  // nullopt means the variable was not set at all, which TearDown must tell apart from a variable
  // set to an empty text.
  std::optional<std::string> m_previous;
};

using quorvex::testing::readFile;
using quorvex::testing::writeFile;

// Keeps the order of the list, so that comparing the result with ElementsAre checks the sorting as
// well as the names.
std::vector<std::string> namesOf(const std::vector<NamedValue>& values) {
  std::vector<std::string> names;
  for (const auto& v : values) names.push_back(v.name);
  return names;
}

using quorvex::testing::inChild;

// Five levels deep, so a first write to it also has to make four parent keys. At namespace scope
// it can be used in lambdas without a capture, including those run in child processes.
const std::string kKey = "SOFTWARE\\Telvan\\Lumeris\\Scripts\\Quorvex";

TEST_F(RegistryStore, NamesAreCaseInsensitiveAndKeepTheirFirstCase) {
  setString(Hive::CurrentUser, kKey, "FileLocationOption", "1");
  EXPECT_EQ(queryString(Hive::CurrentUser, "software\\TELVAN\\lumeris\\scripts\\quorvex", "filelocationoption"), "1");

  // The path and the value name differ in case from the first write. The call must find the
  // existing entry and change its text only; a lookup that compared bytes would make a second key
  // tree and a second value.
  setString(Hive::CurrentUser, "Software\\telvan\\LUMERIS\\Scripts\\Quorvex", "FILELOCATIONOPTION", "2");
  const auto values = valuesOf(Hive::CurrentUser, kKey);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].name, "FileLocationOption");
  EXPECT_EQ(values[0].value.text, "2");
  // One name at each level shows that the second write made no sibling such as "Software" beside
  // "SOFTWARE", and that the stored case is the one of the first write.
  EXPECT_THAT(subkeyNames(Hive::CurrentUser, ""), ElementsAre("SOFTWARE"));
  EXPECT_THAT(subkeyNames(Hive::CurrentUser, "software"), ElementsAre("Telvan"));
  EXPECT_THAT(subkeyNames(Hive::CurrentUser, "SOFTWARE\\TELVAN"), ElementsAre("Lumeris"));
}

TEST_F(RegistryStore, KeyPathsIgnoreSurroundingBackslashes) {
  // The key is created through a path with backslashes at both ends, so the trimming is checked on
  // the writing side too. If it were stored untrimmed, the plain path in the table below would not
  // find it.
  createKey(Hive::LocalMachine, "\\Software\\Telvan\\Lumeris\\Install\\");
  struct Case {
    const char* name;
    const char* path;
  };
  for (const Case& c : {Case{"plain", "Software\\Telvan\\Lumeris\\Install"}, Case{"leading", "\\Software\\Telvan\\Lumeris\\Install"},
                        Case{"trailing", "Software\\Telvan\\Lumeris\\Install\\\\"}, Case{"other case", "SOFTWARE\\TELVAN\\LUMERIS\\INSTALL"}}) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(keyExists(Hive::LocalMachine, c.path));
  }
  EXPECT_TRUE(keyExists(Hive::LocalMachine, ""));
  EXPECT_TRUE(keyExists(Hive::LocalMachine, "\\"));
  EXPECT_FALSE(keyExists(Hive::LocalMachine, "Software\\Telvan\\Lumeris\\Install\\Missing"));
  // The same path in the other hive stays absent, although its parents were just created for the
  // local machine.
  EXPECT_FALSE(keyExists(Hive::CurrentUser, "Software\\Telvan"));
}

TEST_F(RegistryStore, RejectsEmptyKeyNamesInsideAPath) {
  // In the C++ source four backslashes are two in the path, which leaves an empty name between two
  // keys. Only the ends of a path are forgiven; the inside is refused for reads as well as for
  // changes. Wrapping each lambda in std::function gives the list one element type, as each lambda
  // has a type of its own.
  for (auto call : {std::function<void()>([] { createKey(Hive::CurrentUser, "Software\\\\Telvan"); }),
                    std::function<void()>([] { setString(Hive::CurrentUser, "A\\\\B", "v", "x"); }),
                    std::function<void()>([] { keyExists(Hive::CurrentUser, "A\\\\B"); })}) {
    const std::string thrown = thrownMessage<RegistryError>([&] { call(); });
    EXPECT_THAT(thrown, HasSubstr("contains an empty key name"));
  }
  // The path has to be checked before the store is opened for writing, since opening it first
  // would leave an empty file behind.
  EXPECT_FALSE(fs::exists(storePath(Hive::CurrentUser))) << "a refused change must not create the store";
}

TEST_F(RegistryStore, DefaultValueIsTheEmptyNameAndListsFirst) {
  setString(Hive::ClassesRoot, "QuorvexForTelvan.ProcessClass\\CLSID", "", "{00000000-0000-0000-0000-000000000001}");
  // "!" sorts before letters, so this name would come first among ordinary names; the empty
  // default name must still precede it. "alpha" before "Zeta" needs case folding, because in plain
  // byte order 'Z' (0x5A) comes before 'a' (0x61).
  setString(Hive::ClassesRoot, "QuorvexForTelvan.ProcessClass\\CLSID", "!first", "a");
  setDword(Hive::ClassesRoot, "QuorvexForTelvan.ProcessClass\\CLSID", "Zeta", 3);
  setString(Hive::ClassesRoot, "QuorvexForTelvan.ProcessClass\\CLSID", "alpha", "b");

  EXPECT_EQ(queryString(Hive::ClassesRoot, "QuorvexForTelvan.ProcessClass\\CLSID", ""), "{00000000-0000-0000-0000-000000000001}");
  EXPECT_THAT(namesOf(valuesOf(Hive::ClassesRoot, "QuorvexForTelvan.ProcessClass\\CLSID")), ElementsAre("", "!first", "alpha", "Zeta"));
  // The parent was made only on the way to CLSID. It exists without a default value, which is
  // different from having an empty one.
  EXPECT_FALSE(queryValue(Hive::ClassesRoot, "QuorvexForTelvan.ProcessClass", "").has_value());
}

TEST_F(RegistryStore, ValuesKeepTheirTypeAndContent) {
  // The length is given explicitly, as a string built from the literal alone would end at the NUL
  // and hold just "a".
  const std::string withNul("a\0b", 3);
  const std::string longText(5000, 'x');
  struct Case {
    const char* name;
    Value value;
  };
  // The utf-8 literal is split after \x9F because a hex escape takes every hex digit that follows,
  // and the next letter, 'e', is one. The two DWORDs are the ends of the unsigned range;
  // 0xFFFFFFFF would come back wrong if it were narrowed to a signed 32-bit number.
  const Case cases[] = {
      {"empty string", Value{ValueType::String, "", 0}},
      {"utf-8", Value{ValueType::String, "Stra\xC3\x9F" "e \xE2\x82\xAC", 0}},
      {"embedded nul", Value{ValueType::String, withNul, 0}},
      {"long", Value{ValueType::String, longText, 0}},
      {"backslashes", Value{ValueType::String, "C:\\Lumeris\\bin\\", 0}},
      {"dword zero", Value{ValueType::Dword, "", 0}},
      {"dword max", Value{ValueType::Dword, "", 0xFFFFFFFFu}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setValue(Hive::CurrentUser, "Types", c.name, c.value);
    // Compares the whole Value, so the field that does not belong to the type must come back at
    // its default: number 0 for a string, empty text for a DWORD.
    EXPECT_EQ(queryValue(Hive::CurrentUser, "Types", c.name), c.value);
  }
  EXPECT_EQ(queryString(Hive::CurrentUser, "Types", "dword max"), std::nullopt) << "a DWORD is not a string";
  // The case names double as value names and are all different, so each case adds one value and
  // none replaces another.
  EXPECT_EQ(valuesOf(Hive::CurrentUser, "Types").size(), std::size(cases));
}

TEST_F(RegistryStore, SettingAValueReplacesItsType) {
  setString(Hive::CurrentUser, "Types", "Count", "ten");
  setDword(Hive::CurrentUser, "Types", "count", 10);
  // The comparison includes the text, so "ten" from the earlier string must be gone and not merely
  // hidden behind the new type. The next pair checks the other direction, where number has to
  // return to 0.
  EXPECT_EQ(queryValue(Hive::CurrentUser, "Types", "COUNT"), (Value{ValueType::Dword, "", 10}));
  setString(Hive::CurrentUser, "Types", "Count", "11");
  EXPECT_EQ(queryValue(Hive::CurrentUser, "Types", "Count"), (Value{ValueType::String, "11", 0}));
}

TEST_F(RegistryStore, ReadsOfAMissingStoreAreEmptyAndCreateNothing) {
  EXPECT_FALSE(keyExists(Hive::CurrentUser, kKey));
  EXPECT_FALSE(queryValue(Hive::CurrentUser, kKey, "Debug").has_value());
  EXPECT_FALSE(queryString(Hive::LocalMachine, "SOFTWARE\\Brevant\\Quorvex\\1.00", "QuorvexURL").has_value());
  EXPECT_TRUE(subkeyNames(Hive::ClassesRoot, "").empty());
  EXPECT_TRUE(valuesOf(Hive::CurrentUser, kKey).empty());
  // Deleting is a change, yet with no store there is nothing to delete: the answer is false and no
  // file is made for it. The check of the empty folder at the end covers these two calls along
  // with the reads.
  EXPECT_FALSE(deleteValue(Hive::CurrentUser, kKey, "Debug"));
  EXPECT_FALSE(deleteKeyTree(Hive::CurrentUser, kKey));
  EXPECT_FALSE(getAppSetting("QuorvexScript", "SearchFileOptions", "LastSearchFile").has_value());
  EXPECT_TRUE(fs::is_empty(m_folder));
}

TEST_F(RegistryStore, ReadsOfAMissingStoreFolderAreEmpty) {
  ::setenv("LUMERIS_REGISTRY_DIR", (m_folder / "not" / "yet").c_str(), 1);
  // Neither "not" nor "yet" exists, so the query has no folder to look in. It must answer as for
  // an empty hive and leave the folders unmade; the write further down has to create both levels.
  EXPECT_FALSE(keyExists(Hive::CurrentUser, kKey));
  EXPECT_FALSE(fs::exists(m_folder / "not"));
  setString(Hive::CurrentUser, kKey, "Debug", "0");
  EXPECT_TRUE(fs::exists(m_folder / "not" / "yet" / "user.sqlite")) << "a write creates the folder";
}

TEST_F(RegistryStore, DeletesValuesAndReportsAbsentOnes) {
  setString(Hive::CurrentUser, kKey, "Debug", "1");
  setString(Hive::CurrentUser, kKey, "QuorvexURL", "http://intranet/quorvex");
  EXPECT_TRUE(deleteValue(Hive::CurrentUser, kKey, "DEBUG"));
  EXPECT_FALSE(deleteValue(Hive::CurrentUser, kKey, "Debug"));
  // A missing key gives the same answer as a missing value in an existing key, so callers need not
  // check for the key first.
  EXPECT_FALSE(deleteValue(Hive::CurrentUser, kKey + "\\Missing", "Debug"));
  EXPECT_THAT(namesOf(valuesOf(Hive::CurrentUser, kKey)), ElementsAre("QuorvexURL"));
  EXPECT_TRUE(keyExists(Hive::CurrentUser, kKey)) << "deleting the last value keeps the key";
}

TEST_F(RegistryStore, DeleteAllValuesKeepsTheKeyAndItsSubkeys) {
  setString(Hive::CurrentUser, "Tree", "", "default");
  setString(Hive::CurrentUser, "Tree", "a", "1");
  setDword(Hive::CurrentUser, "Tree", "b", 2);
  setString(Hive::CurrentUser, "Tree\\Child", "c", "3");
  // Three are counted: the default value, "a" and "b". The value "c" belongs to the child key and
  // is neither counted nor removed.
  EXPECT_EQ(deleteAllValues(Hive::CurrentUser, "tree"), 3u);
  EXPECT_TRUE(valuesOf(Hive::CurrentUser, "Tree").empty());
  EXPECT_TRUE(keyExists(Hive::CurrentUser, "Tree"));
  EXPECT_EQ(queryString(Hive::CurrentUser, "Tree\\Child", "c"), "3");
  EXPECT_EQ(deleteAllValues(Hive::CurrentUser, "Tree"), 0u);
  EXPECT_EQ(deleteAllValues(Hive::CurrentUser, "Missing"), 0u);
}

TEST_F(RegistryStore, DeleteKeyTreeRemovesTheKeyAndEverythingBelowOnly) {
  // Builds two sibling classes, a value on their common parent and a key of the same path in the
  // other hive that shares the file. Each is something a deletion reaching too far would take
  // along.
  setString(Hive::ClassesRoot, "CLSID\\{A}\\InprocServer32", "", "/opt/Curvix.so");
  setString(Hive::ClassesRoot, "CLSID\\{A}\\ProgID", "", "Curvix.Version");
  setString(Hive::ClassesRoot, "CLSID\\{A}", "", "Version object");
  setString(Hive::ClassesRoot, "CLSID\\{B}\\InprocServer32", "", "/opt/Other.so");
  setString(Hive::ClassesRoot, "CLSID", "Kept", "yes");
  setString(Hive::LocalMachine, "CLSID\\{A}", "", "other hive");

  EXPECT_TRUE(deleteKeyTree(Hive::ClassesRoot, "clsid\\{a}"));
  EXPECT_FALSE(keyExists(Hive::ClassesRoot, "CLSID\\{A}"));
  EXPECT_FALSE(keyExists(Hive::ClassesRoot, "CLSID\\{A}\\InprocServer32"));
  // The sibling {B} and the parent's own value must survive. Only {A} and what lies under it go,
  // even though the path was given in lower case.
  EXPECT_THAT(subkeyNames(Hive::ClassesRoot, "CLSID"), ElementsAre("{B}"));
  EXPECT_EQ(queryString(Hive::ClassesRoot, "CLSID", "Kept"), "yes");
  EXPECT_EQ(queryString(Hive::ClassesRoot, "CLSID\\{B}\\InprocServer32", ""), "/opt/Other.so");
  EXPECT_EQ(queryString(Hive::LocalMachine, "CLSID\\{A}", ""), "other hive") << "hives sharing a store stay apart";
  EXPECT_FALSE(deleteKeyTree(Hive::ClassesRoot, "CLSID\\{A}"));

  // A key made again under the old name starts empty: nothing of the deleted tree survives.
  createKey(Hive::ClassesRoot, "CLSID\\{A}");
  EXPECT_TRUE(valuesOf(Hive::ClassesRoot, "CLSID\\{A}").empty());
  EXPECT_TRUE(subkeyNames(Hive::ClassesRoot, "CLSID\\{A}").empty());
}

TEST_F(RegistryStore, NeverDeletesAHiveRoot) {
  setString(Hive::CurrentUser, kKey, "Debug", "1");
  // These are an empty path, one backslash and two backslashes. All of them reduce to the root
  // once the ends are trimmed, so the check has to work on the trimmed path and not on the text as
  // given.
  for (const char* root : {"", "\\", "\\\\"}) {
    SCOPED_TRACE(root);
    const std::string thrown = thrownMessage<RegistryError>([&] { deleteKeyTree(Hive::CurrentUser, root); });
    EXPECT_EQ(thrown, "The root of HKEY_CURRENT_USER cannot be deleted.");
  }
  EXPECT_EQ(queryString(Hive::CurrentUser, kKey, "Debug"), "1");
}

TEST_F(RegistryStore, ListsSubkeysInStoredCaseSortedIgnoringCase) {
  for (const char* name : {"beta", "Alpha", "gamma", "ALPHA2", "_under", "Beta2"}) createKey(Hive::CurrentUser, std::string("List\\") + name);
  createKey(Hive::CurrentUser, "List\\Alpha\\Deeper");
  // "_under" comes first only when names are folded to lower case: '_' is 0x5F, below 'a' (0x61)
  // but above 'Z' (0x5A), so folding to upper case would put it last. "Alpha" precedes "ALPHA2" as
  // its prefix. "Deeper" is missing because it is two levels down.
  EXPECT_THAT(subkeyNames(Hive::CurrentUser, "list"), ElementsAre("_under", "Alpha", "ALPHA2", "beta", "Beta2", "gamma"));
  EXPECT_TRUE(subkeyNames(Hive::CurrentUser, "List\\Missing").empty());
}

TEST_F(RegistryStore, CreateKeyMakesParentsAndKeepsExistingContent) {
  setString(Hive::CurrentUser, "A", "v", "1");
  createKey(Hive::CurrentUser, "a\\B\\C\\D");
  // Names the same four keys in other case. It must add nothing, which the single "D" below
  // confirms, and the value stored on "A" beforehand must still be there.
  createKey(Hive::CurrentUser, "A\\b\\c\\d");
  EXPECT_TRUE(keyExists(Hive::CurrentUser, "A\\B\\C"));
  EXPECT_THAT(subkeyNames(Hive::CurrentUser, "A\\B\\C"), ElementsAre("D"));
  EXPECT_EQ(queryString(Hive::CurrentUser, "A", "v"), "1");
}

TEST_F(RegistryStore, ClassesRootShowsTheUsersClassesOverTheMachines) {
  setString(Hive::ClassesRoot, "Demo.Class\\CLSID", "", "{machine}");
  setString(Hive::ClassesRoot, "Demo.Class", "", "machine description");
  setString(Hive::ClassesRoot, "Machine.Only\\CLSID", "", "{m}");
  setString(Hive::CurrentUser, "Software\\Classes\\Demo.Class\\CLSID", "", "{user}");
  setString(Hive::CurrentUser, "Software\\Classes\\User.Only\\CLSID", "", "{u}");
  // Only the machine's classes are in the machine store; the view adds the user's.
  EXPECT_EQ(queryString(Hive::ClassesRoot, "Demo.Class\\CLSID", ""), "{user}");
  // The overlay works value by value, not key by key. The user has a Demo.Class key without a
  // default value, so the machine's description still shows through, while the default value of
  // CLSID comes from the user.
  EXPECT_EQ(queryString(Hive::ClassesRoot, "Demo.Class", ""), "machine description");
  EXPECT_EQ(queryString(Hive::ClassesRoot, "User.Only\\CLSID", ""), "{u}");
  EXPECT_TRUE(keyExists(Hive::ClassesRoot, "User.Only"));
  // Demo.Class exists on both sides but is listed once, merged into the same sorted order as the
  // names found on one side only.
  EXPECT_THAT(subkeyNames(Hive::ClassesRoot, ""), ElementsAre("Demo.Class", "Machine.Only", "User.Only"));
  // The classes and the local machine share one file, but a class written to one hive does not
  // appear in the other.
  EXPECT_EQ(queryString(Hive::LocalMachine, "Demo.Class\\CLSID", ""), std::nullopt);

  // Changes go to the machine's classes and leave the user's alone.
  EXPECT_TRUE(deleteKeyTree(Hive::ClassesRoot, "Demo.Class"));
  // The deletion returned true because the machine had the key. What remains visible is the user's
  // part, so a key can still exist in the merged view after a successful delete.
  EXPECT_EQ(queryString(Hive::ClassesRoot, "Demo.Class\\CLSID", ""), "{user}");
  EXPECT_EQ(queryString(Hive::ClassesRoot, "Demo.Class", ""), std::nullopt);
  // The key is visible but the machine has none of it, so there is nothing to delete. The result
  // speaks of the machine's classes, not of what the view shows.
  EXPECT_FALSE(deleteKeyTree(Hive::ClassesRoot, "User.Only"));
  EXPECT_TRUE(keyExists(Hive::ClassesRoot, "User.Only"));
}

TEST_F(RegistryStore, ClassesForUserRedirectsTheClassesWhileItLives) {
  setString(Hive::ClassesRoot, "Machine.Only\\CLSID", "", "{m}");
  {
    // The inner block sets how long the redirection lasts: it ends at the closing brace, and the
    // queries after it see the merged view again.
    ClassesForUser perUser;
    setString(Hive::ClassesRoot, "Demo.Class\\CLSID", "", "{user}");
    // While the object lives the machine's classes are hidden, not just outranked. A class
    // registered for the machine alone therefore reads as absent.
    EXPECT_EQ(queryString(Hive::ClassesRoot, "Machine.Only\\CLSID", ""), std::nullopt);
    EXPECT_THAT(subkeyNames(Hive::ClassesRoot, ""), ElementsAre("Demo.Class"));
  }
  EXPECT_EQ(queryString(Hive::CurrentUser, "Software\\Classes\\Demo.Class\\CLSID", ""), "{user}");
  EXPECT_THAT(subkeyNames(Hive::ClassesRoot, ""), ElementsAre("Demo.Class", "Machine.Only"));
  // Nothing of it went to the machine's classes.
  ASSERT_TRUE(deleteKeyTree(Hive::CurrentUser, "Software\\Classes\\Demo.Class"));
  // Had the write also reached the machine's classes, the key would still show through the merged
  // view once the user's copy is gone.
  EXPECT_FALSE(keyExists(Hive::ClassesRoot, "Demo.Class"));
  EXPECT_THROW(deleteKeyTree(Hive::ClassesRoot, "\\"), RegistryError);
}

TEST(RegistryNames, ParsesHiveNamesInAnyCase) {
  struct Case {
    const char* text;
    std::optional<Hive> hive;
  };
  // The whole text has to match, so a name followed by a path or by one more letter is refused. A
  // caller with a full path must split off the root first.
  for (const Case& c : {Case{"HKCU", Hive::CurrentUser}, Case{"hkey_current_user", Hive::CurrentUser},
                        Case{"HKLM", Hive::LocalMachine}, Case{"Hkey_Local_Machine", Hive::LocalMachine},
                        Case{"hkcr", Hive::ClassesRoot}, Case{"HKEY_CLASSES_ROOT", Hive::ClassesRoot},
                        Case{"HKU", std::nullopt}, Case{"", std::nullopt}, Case{"HKCU\\Software", std::nullopt},
                        Case{"HKEY_CURRENT_USERX", std::nullopt}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseHiveName(c.text), c.hive);
  }
  EXPECT_EQ(hiveName(Hive::CurrentUser), "HKEY_CURRENT_USER");
  EXPECT_EQ(hiveName(Hive::LocalMachine), "HKEY_LOCAL_MACHINE");
  EXPECT_EQ(hiveName(Hive::ClassesRoot), "HKEY_CLASSES_ROOT");
}

// Saves and restores the variables that choose the stores.
class StoreEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      // Copies the text before a test calls setenv or unsetenv, which may invalidate the pointer.
      // A variable that is not set is kept as nullopt so that TearDown can unset it again.
      m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : m_saved) {
      if (value) {
        ::setenv(name, value->c_str(), 1);
      } else {
        ::unsetenv(name);
      }
    }
  }
  // HOME is in the list because the user store falls back to it when neither LUMERIS_REGISTRY_DIR
  // nor XDG_CONFIG_HOME gives a place. A test that changes a further variable has to add it here,
  // or the change leaks into later tests.
  static constexpr const char* kNames[] = {"LUMERIS_REGISTRY_DIR", "XDG_CONFIG_HOME", "LUMERIS_MACHINE_DIR", "HOME"};
  // The names are pointers to string literals, which live as long as the program, so only the
  // values need a copy.
  std::vector<std::pair<const char*, std::optional<std::string>>> m_saved;
};

TEST_F(StoreEnvironment, StorePathsFollowTheEnvironment) {
  ::unsetenv("LUMERIS_REGISTRY_DIR");
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("LUMERIS_MACHINE_DIR");
  ::setenv("HOME", "/home/scientist", 1);
  EXPECT_EQ(storePath(Hive::CurrentUser), "/home/scientist/.config/lumeris/registry.sqlite");
  EXPECT_EQ(storePath(Hive::LocalMachine), "/var/lib/lumeris/machine.sqlite");
  EXPECT_EQ(storePath(Hive::ClassesRoot), "/var/lib/lumeris/machine.sqlite");

  ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
  ::setenv("LUMERIS_MACHINE_DIR", "/opt/lumeris/machine", 1);
  EXPECT_EQ(storePath(Hive::CurrentUser), "/cfg/lumeris/registry.sqlite");
  EXPECT_EQ(storePath(Hive::LocalMachine), "/opt/lumeris/machine/machine.sqlite");
  // The system folder sits beside the machine store and moves with it. The same check is repeated
  // below, after LUMERIS_REGISTRY_DIR has taken over both stores.
  EXPECT_EQ(systemFolder(), "/opt/lumeris/machine/System32");

  ::setenv("XDG_CONFIG_HOME", "relative/cfg", 1);
  EXPECT_EQ(storePath(Hive::CurrentUser), "/home/scientist/.config/lumeris/registry.sqlite") << "relative XDG paths are ignored";

  ::setenv("LUMERIS_REGISTRY_DIR", "/tmp/reg", 1);
  // LUMERIS_REGISTRY_DIR wins over the other variables, which are still set here, and it changes
  // the name of the user store as well: user.sqlite instead of registry.sqlite.
  EXPECT_EQ(storePath(Hive::CurrentUser), "/tmp/reg/user.sqlite");
  EXPECT_EQ(storePath(Hive::LocalMachine), "/tmp/reg/machine.sqlite");
  EXPECT_EQ(storePath(Hive::ClassesRoot), "/tmp/reg/machine.sqlite");
  EXPECT_EQ(systemFolder(), "/tmp/reg/System32");
}

// The paths are remembered while the variables read the same: every change, unsetting and
// setting back included, is seen at the next call.
TEST_F(StoreEnvironment, StorePathsFollowEveryChangeOfTheEnvironment) {
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("LUMERIS_MACHINE_DIR");
  ::setenv("HOME", "/home/scientist", 1);
  ::setenv("LUMERIS_REGISTRY_DIR", "/tmp/reg", 1);
  EXPECT_EQ(storePath(Hive::CurrentUser), "/tmp/reg/user.sqlite");
  EXPECT_EQ(storePath(Hive::ClassesRoot), "/tmp/reg/machine.sqlite");
  ::unsetenv("LUMERIS_REGISTRY_DIR");
  EXPECT_EQ(storePath(Hive::CurrentUser), "/home/scientist/.config/lumeris/registry.sqlite");
  EXPECT_EQ(storePath(Hive::ClassesRoot), "/var/lib/lumeris/machine.sqlite");
  ::setenv("HOME", "/home/other", 1);
  // HOME matters only through the fallback, yet a changed HOME must be noticed too. Comparing
  // LUMERIS_REGISTRY_DIR alone would keep giving the previous user's path.
  EXPECT_EQ(storePath(Hive::CurrentUser), "/home/other/.config/lumeris/registry.sqlite");
  ::setenv("LUMERIS_REGISTRY_DIR", "", 1);
  EXPECT_EQ(storePath(Hive::LocalMachine), "/var/lib/lumeris/machine.sqlite") << "an empty folder is no folder";
  ::setenv("LUMERIS_REGISTRY_DIR", "/tmp/reg2", 1);
  EXPECT_EQ(storePath(Hive::LocalMachine), "/tmp/reg2/machine.sqlite");
  ::setenv("LUMERIS_REGISTRY_DIR", "/tmp/reg", 1);
  // Goes back to a folder used earlier in the test. The paths must be worked out from the present
  // values, not left at /tmp/reg2.
  EXPECT_EQ(storePath(Hive::LocalMachine), "/tmp/reg/machine.sqlite");
  EXPECT_EQ(storePath(Hive::CurrentUser), "/tmp/reg/user.sqlite");
  ::unsetenv("LUMERIS_REGISTRY_DIR");
  ::unsetenv("HOME");
  // XDG_CONFIG_HOME was unset at the start of the test, so with HOME gone no source for the user
  // store is left. The call throws instead of giving a path relative to the current folder.
  EXPECT_THROW(storePath(Hive::CurrentUser), RegistryError) << "no home folder is still an error";
}

// Every change that moves a store is reported; asking again without a change reports none.
TEST_F(StoreEnvironment, StorePlacementReportsEveryMoveOfAStore) {
  ::unsetenv("LUMERIS_REGISTRY_DIR");
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("LUMERIS_MACHINE_DIR");
  ::setenv("HOME", "/home/scientist", 1);
  StorePlacement placement;
  EXPECT_TRUE(placement.changed());
  EXPECT_FALSE(placement.changed());
  struct Step {
    const char* name;
    const char* value;  // nullptr: unset
  };
  // The order counts, as each step must move at least one store from where the previous step left
  // it. Setting LUMERIS_REGISTRY_DIR to "" falls back to /home/other and /opt/m, and only then
  // does unsetting LUMERIS_MACHINE_DIR move the machine store to its default. While a registry
  // folder is set, that same step would move nothing.
  const Step steps[] = {{"HOME", "/home/other"},           {"XDG_CONFIG_HOME", "/cfg"},
                        {"XDG_CONFIG_HOME", nullptr},       {"LUMERIS_MACHINE_DIR", "/opt/m"},
                        {"LUMERIS_REGISTRY_DIR", "/tmp/reg"}, {"LUMERIS_REGISTRY_DIR", "/tmp/reg2"},
                        {"LUMERIS_REGISTRY_DIR", ""},         {"LUMERIS_MACHINE_DIR", nullptr},
                        {"LUMERIS_REGISTRY_DIR", "/tmp/reg"}, {"LUMERIS_REGISTRY_DIR", nullptr}};
  auto paths = [] { return std::make_pair(storePath(Hive::CurrentUser), storePath(Hive::ClassesRoot)); };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.name) + " = " + (step.value ? step.value : "(unset)"));
    const auto before = paths();
    if (step.value) {
      ::setenv(step.name, step.value, 1);
    } else {
      ::unsetenv(step.name);
    }
    // Guards the table itself: a step that moves no store would prove nothing about changed(), so
    // the test stops there.
    ASSERT_NE(paths(), before);
    EXPECT_TRUE(placement.changed());
    // The first call has taken in the new values, so a second one without a change in between has
    // to answer false.
    EXPECT_FALSE(placement.changed());
  }
}

TEST_F(RegistryStore, FollowsTheStoreFolderWhenItChanges) {
  setString(Hive::CurrentUser, kKey, "Debug", "1");
  const fs::path second = m_folder / "second";
  ::setenv("LUMERIS_REGISTRY_DIR", second.c_str(), 1);
  EXPECT_FALSE(queryString(Hive::CurrentUser, kKey, "Debug").has_value());
  setString(Hive::CurrentUser, kKey, "Debug", "2");
  ::setenv("LUMERIS_REGISTRY_DIR", m_folder.c_str(), 1);
  // Both folders now hold the same key with different texts. Switching back must read "1" again,
  // so neither a value nor a connection belonging to the other folder may be used.
  EXPECT_EQ(queryString(Hive::CurrentUser, kKey, "Debug"), "1");
  ::setenv("LUMERIS_REGISTRY_DIR", second.c_str(), 1);
  EXPECT_EQ(queryString(Hive::CurrentUser, kKey, "Debug"), "2");
}

TEST_F(RegistryStore, NoticesAStoreFileRemovedBetweenCalls) {
  setString(Hive::CurrentUser, kKey, "Debug", "1");
  const fs::path store = storePath(Hive::CurrentUser);
  // Removes the store together with SQLite's write-ahead log and shared-memory file; fs::remove
  // simply returns false for one that is absent. On Linux an open connection can go on using a
  // deleted file, so a kept connection would still find "1" unless the registry checks the path
  // again.
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(store.string() + suffix);
  EXPECT_FALSE(queryString(Hive::CurrentUser, kKey, "Debug").has_value());
  setString(Hive::CurrentUser, kKey, "Debug", "2");
  ASSERT_TRUE(fs::exists(store));
  // Another connection (here: plain SQLite) sees the value in the new file, not in the old one.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(store.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  // Relies on the table reg_values keeping the folded, lower-case name in its column "folded". A
  // change of that layout has to be carried over to this query.
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT text FROM reg_values WHERE folded = 'debug'", -1, &stmt, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  // Compared before the statement is finalized, because the text belongs to the statement and is
  // gone afterwards.
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "2");
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}

TEST_F(RegistryStore, RefusesAGarbageStoreAndLeavesItUnchanged) {
  const fs::path store = m_folder / "user.sqlite";
  std::string garbage;
  // Gives the same 4096 bytes on every run. The first is 0, where an SQLite file starts with the
  // letter S, so the header cannot match.
  for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 7919) % 251);
  writeFile(store, garbage);

  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"setString", [] { setString(Hive::CurrentUser, kKey, "Debug", "1"); }},
      {"queryString", [] { queryString(Hive::CurrentUser, kKey, "Debug"); }},
      {"createKey", [] { createKey(Hive::CurrentUser, kKey); }},
      {"subkeyNames", [] { subkeyNames(Hive::CurrentUser, ""); }},
      {"deleteKeyTree", [] { deleteKeyTree(Hive::CurrentUser, "Software"); }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    const std::string thrown = thrownMessage<RegistryError>([&] { call(); });
    // Each call, reading or writing, has to name the file in quotes and pass on SQLite's reason,
    // so a message leads straight to the damaged store.
    EXPECT_THAT(thrown, HasSubstr("'" + store.string() + "'"));
    EXPECT_THAT(thrown, HasSubstr("not a database"));
  }
  EXPECT_EQ(readFile(store), garbage);
  // A refused open must not leave a write-ahead log beside the file either.
  EXPECT_FALSE(fs::exists(store.string() + "-wal"));
  // The machine store is a separate file and still works.
  setString(Hive::LocalMachine, "Software\\Telvan\\Lumeris\\Install", "AppLocation", "/opt/lumeris");
  EXPECT_EQ(queryString(Hive::LocalMachine, "Software\\Telvan\\Lumeris\\Install", "AppLocation"), "/opt/lumeris");
}

TEST_F(RegistryStore, RefusesAnotherProgramsDatabase) {
  const fs::path store = m_folder / "machine.sqlite";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(store.c_str(), &db), SQLITE_OK);
  // This is a valid SQLite file, so opening it succeeds and the header tells nothing. The registry
  // has to recognise from the contents that the tables are not its own.
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE spectra(id INTEGER)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  const std::string before = readFile(store);
  const std::string thrown = thrownMessage<RegistryError>([&] { setString(Hive::LocalMachine, "Software", "v", "x"); });
  EXPECT_EQ(thrown, "Cannot open the registry store '" + store.string() +
                        "': it is a database of another program, not a registry store.");
  // Compares the bytes rather than the tables. Switching a database to write-ahead logging changes
  // its header, so even that must not happen before the store is recognised.
  EXPECT_EQ(readFile(store), before);
}

TEST_F(RegistryStore, ReportsAStoreFolderThatCannotBeCreated) {
  // A regular file where a folder is needed stops the creation for every user. Denied permissions
  // would not stop root.
  writeFile(m_folder / "plainfile", "x");
  ::setenv("LUMERIS_REGISTRY_DIR", (m_folder / "plainfile" / "sub").c_str(), 1);
  const std::string thrown = thrownMessage<RegistryError>([&] { setString(Hive::CurrentUser, kKey, "Debug", "1"); });
  EXPECT_THAT(thrown, HasSubstr("Cannot create the folder of the registry store '" +
                                (m_folder / "plainfile" / "sub" / "user.sqlite").string() + "'"));
}

TEST_F(RegistryStore, ReportsAReadOnlyStoreAndChangesNothing) {
  setString(Hive::CurrentUser, kKey, "Debug", "1");
  const fs::path store = storePath(Hive::CurrentUser);
  // Root writes through permission bits, so the refused writer runs as an unprivileged user.
  fs::permissions(m_folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
  // The log and shared-memory files lose their write permission too if they exist, so no part of
  // the store stays writable for the child.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    if (fs::exists(store.string() + suffix)) {
      fs::permissions(store.string() + suffix, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
  }
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const int status = inChild([&] {
    ::close(pipeFds[0]);
    // The group is changed first, because after giving up the root user the process may no longer
    // change it. Exit status 3 means the switch failed, 4 that the write went through, and 0 that
    // it was refused as expected.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 3;
    try {
      setString(Hive::CurrentUser, kKey, "Debug", "2");
    } catch (const RegistryError& e) {
      const std::string message = e.what();
      (void)!::write(pipeFds[1], message.data(), message.size());
      return 0;
    }
    return 4;
  });
  ::close(pipeFds[1]);
  std::string message;
  char buffer[512];
  // The loop ends when the pipe reports its end, which needs every writing end closed, hence the
  // close in this process beforehand. The child has already finished by now, so its message must
  // fit into the pipe's buffer.
  for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) message.append(buffer, static_cast<std::size_t>(got));
  ::close(pipeFds[0]);
  ASSERT_EQ(status, 0) << message;
  EXPECT_THAT(message, HasSubstr("'" + store.string() + "'"));
  EXPECT_THAT(message, HasSubstr("read-only"));
  EXPECT_EQ(queryString(Hive::CurrentUser, kKey, "Debug"), "1");
}

// Opens the store and closes it as the last connection to it closes: what the write-ahead log
// holds goes into the store, and the log and shared-memory files are removed.
void closeLikeTheLastConnection(const fs::path& store) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  // SQLite opens the file lazily, so a statement that really reads it is needed; without one,
  // closing would not fold the log into the store.
  EXPECT_EQ(sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

// Runs `work` in a child process as an unprivileged user (root writes through permission bits);
// gives its exit status and what it said.
std::pair<int, std::string> inChildUnprivileged(const std::function<int(std::string&)>& work) {
  int pipeFds[2];
  // The function returns a pair, and gtest's ASSERT macros work only in functions returning void.
  // A failure is therefore handed back as status -1 with a text that the caller's own assertion
  // prints.
  if (::pipe(pipeFds) != 0) return {-1, "no pipe"};
  const int status = inChild([&] {
    ::close(pipeFds[0]);
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 3;
    std::string said;
    // The result of the work becomes the child's exit status. Its text has to cross the pipe,
    // because a string filled in the child never changes the parent's copy.
    const int rc = work(said);
    (void)!::write(pipeFds[1], said.data(), said.size());
    return rc;
  });
  ::close(pipeFds[1]);
  std::string said;
  char buffer[512];
  for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(got));
  ::close(pipeFds[0]);
  return {status, said};
}

// A registry folder that may not be written, whose stores were closed cleanly (so no write-ahead
// log or shared-memory file lies beside them): every value is read, and a write is refused as
// read-only.
TEST_F(RegistryStore, StoresInAReadOnlyFolderAreReadAndRefuseWritesAsReadOnly) {
  // Written in a child, so that this process holds no connection; closing the last connection
  // removes the journal files.
  ASSERT_EQ(inChild([] {
              setString(Hive::CurrentUser, kKey, "Debug", "1");
              setString(Hive::LocalMachine, "Software\\Telvan\\Lumeris\\Install", "AppLocation", "/opt/lumeris");
              return 0;
            }),
            0);
  for (const Hive hive : {Hive::CurrentUser, Hive::LocalMachine}) closeLikeTheLastConnection(storePath(hive));
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(m_folder)) names.insert(entry.path().filename().string());
  // Checks the starting point: with a log or shared-memory file still present, the reads below
  // would run under easier conditions than the ones meant here.
  ASSERT_EQ(names, (std::set<std::string>{"machine.sqlite", "user.sqlite"}));
  for (const auto& name : names) fs::permissions(m_folder / name, fs::perms(0444));
  fs::permissions(m_folder, fs::perms(0555));

  const auto [status, said] = inChildUnprivileged([](std::string& out) {
    try {
      // Joins three reads into one text: a value from each store and the number of subkeys under
      // Telvan. With the single subkey Lumeris this gives "1|/opt/lumeris|1|", which is compared
      // after the child ends.
      out = queryString(Hive::CurrentUser, kKey, "Debug").value_or("-") + "|" +
            queryString(Hive::LocalMachine, "Software\\Telvan\\Lumeris\\Install", "AppLocation").value_or("-") + "|" +
            std::to_string(subkeyNames(Hive::CurrentUser, "SOFTWARE\\Telvan").size()) + "|";
    } catch (const RegistryError& e) {
      out = e.what();
      // Status 4 stands for a read that failed, 5 for a write that went through and 0 for a
      // refused write, so a failing test shows at once which half went wrong.
      return 4;
    }
    try {
      setString(Hive::CurrentUser, kKey, "Debug", "2");
    } catch (const RegistryError& e) {
      out += e.what();
      return 0;
    }
    return 5;
  });
  ASSERT_EQ(status, 0) << said;
  EXPECT_THAT(said, ::testing::StartsWith("1|/opt/lumeris|1|"));
  EXPECT_THAT(said, HasSubstr("Cannot write the registry store '" + storePath(Hive::CurrentUser).string() + "'"));
  EXPECT_THAT(said, HasSubstr("read-only"));
  // Gives the owner back the right to write in the folder before this process opens the store
  // again, and so that the folder's contents can be removed afterwards.
  fs::permissions(m_folder, fs::perms::owner_all, fs::perm_options::add);
  EXPECT_EQ(queryString(Hive::CurrentUser, kKey, "Debug"), "1");
}

// A store read as a file nobody changes is read again the ordinary way once its owner writes it
// after all; a store not yet made in a read-only folder is refused as read-only.
TEST_F(RegistryStore, AReadOnlyFolderSeesItsOwnersLaterChangeAndCannotGetANewStore) {
  ASSERT_EQ(inChild([] {
              setString(Hive::CurrentUser, kKey, "Debug", "1");
              return 0;
            }),
            0);
  closeLikeTheLastConnection(storePath(Hive::CurrentUser));
  ASSERT_FALSE(fs::exists(storePath(Hive::CurrentUser).string() + "-wal"));
  fs::permissions(m_folder, fs::perms(0755));
  // The reader and this process, the owner, take turns over two pipes.
  int toOwner[2], toReader[2];
  ASSERT_EQ(::pipe(toOwner), 0);
  ASSERT_EQ(::pipe(toReader), 0);
  // Forks directly because both processes must be alive at once and alternate: the reader reads,
  // the owner writes, the reader reads again.
  const pid_t reader = ::fork();
  if (reader == 0) {
    std::string said;
    int rc = 0;
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(3);
    try {
      said = queryString(Hive::CurrentUser, kKey, "Debug").value_or("-") + "|";
      char turn = 0;
      // Announces the first read with one byte, then blocks until the owner has written. Without
      // this exchange the second read could run too early and find the old text.
      if (::write(toOwner[1], "r", 1) != 1 || ::read(toReader[0], &turn, 1) != 1) std::_Exit(6);
      said += queryString(Hive::CurrentUser, kKey, "Debug").value_or("-") + "|";
      // The machine store was never made in this test, so this write would have to create a file
      // in a folder the reader may not write. Reaching the next line means it was not refused,
      // reported as status 5.
      setString(Hive::LocalMachine, kKey, "Debug", "1");
      rc = 5;
    } catch (const RegistryError& e) {
      said += e.what();
    }
    (void)!::write(toOwner[1], said.data(), said.size());
    // Leaves without running the destructors and exit handlers copied from the parent, so the
    // child neither cleans up the shared test folder nor reports results of its own.
    std::_Exit(rc);
  }
  ::close(toOwner[1]);
  char turn = 0;
  // This process has closed its writing end of the pipe, so if the reader dies early this read
  // returns 0 and the test fails instead of waiting for ever.
  ASSERT_EQ(::read(toOwner[0], &turn, 1), 1);
  setString(Hive::CurrentUser, kKey, "Debug", "2, written later");
  ASSERT_EQ(::write(toReader[1], "w", 1), 1);
  std::string said;
  char buffer[512];
  for (ssize_t got; (got = ::read(toOwner[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(got));
  int status = 0;
  ::waitpid(reader, &status, 0);
  for (int fd : {toOwner[0], toReader[0], toReader[1]}) ::close(fd);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << said;
  // Holds the whole conversation: the value before the change, the value after it, and the refusal
  // for the store that does not exist.
  EXPECT_EQ(said, "1|2, written later|Cannot create the registry store '" + storePath(Hive::LocalMachine).string() +
                      "': its folder is read-only.");
}

TEST_F(RegistryStore, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kPerProcess = 1000;
  // An SQLite connection must not be carried across a fork, so the children have to open their
  // own. Creating the key first makes sure that there is an inherited connection to be avoided.
  createKey(Hive::CurrentUser, "Concurrent");  // the parent has an open connection when it forks
  auto writer = [](char tag) {
    // The inner lambda copies the tag, since the parameter of the outer one no longer exists when
    // the child runs it.
    return [tag] {
      for (int i = 0; i < kPerProcess; ++i) {
        const std::string name = std::string(1, tag) + std::to_string(i);
        setString(Hive::CurrentUser, "Concurrent", name, name + "-text");
      }
      return 0;
    };
  };
  const pid_t first = ::fork();
  // The first writer runs in a grandchild, and this child only passes on its exit status. That
  // lets the parent go on at once and start the second writer, so the two overlap.
  if (first == 0) std::_Exit(inChild(writer('a')));
  const int second = inChild(writer('b'));
  int status = 0;
  ::waitpid(first, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  ASSERT_EQ(second, 0);

  const auto values = valuesOf(Hive::CurrentUser, "Concurrent");
  // The names run from a0 to a999 and from b0 to b999 and never collide, so 2000 values are due.
  // Fewer would mean that one process wrote over the other's change.
  ASSERT_EQ(values.size(), 2u * kPerProcess);
  std::set<std::string> names;
  for (const auto& v : values) {
    EXPECT_EQ(v.value.text, v.name + "-text");
    names.insert(v.name);
  }
  EXPECT_EQ(names.size(), 2u * kPerProcess);
}

TEST_F(RegistryStore, AReaderNeverSeesAHalfMadeChange) {
  constexpr int kRounds = 400;
  // Far longer than SQLite's default page of 4096 bytes, so each write touches several pages and
  // an unprotected reader could catch a mixture.
  constexpr std::size_t kLength = 20000;
  // Stored before the fork, so the reader finds a complete value from its first round and may
  // treat an absent one as a failure.
  setString(Hive::CurrentUser, "Atomic", "Big", std::string(kLength, 'a'));
  const pid_t writer = ::fork();
  if (writer == 0) {
    int rc = 0;
    try {
      for (int i = 0; i < kRounds; ++i) {
        setString(Hive::CurrentUser, "Atomic", "Big", std::string(kLength, static_cast<char>('a' + i % 26)));
        // Key and value arrive together: one call, one transaction.
        setString(Hive::CurrentUser, "Atomic\\K" + std::to_string(i), "v", std::to_string(i));
      }
    } catch (...) {
      rc = 2;
    }
    std::_Exit(rc);
  }
  int reads = 0;
  int status = 0;
  bool failed = false;
  // WNOHANG makes waitpid return 0 while the writer runs, so reading goes on for exactly as long
  // as there are writes to collide with. When the writer ends, the same call collects its status.
  while (::waitpid(writer, &status, WNOHANG) == 0 && !failed) {
    const auto big = queryString(Hive::CurrentUser, "Atomic", "Big");
    ++reads;
    // Every text consists of a single repeated letter, so a second letter or a wrong length shows
    // a mixture of two writes. The length is checked before front(), which must not be called on
    // an empty string.
    if (!big || big->size() != kLength || big->find_first_not_of(big->front()) != std::string::npos) {
      ADD_FAILURE() << "torn value after " << reads << " reads";
      failed = true;
    }
    for (const std::string& key : subkeyNames(Hive::CurrentUser, "Atomic")) {
      // The listing and this query are separate calls, but keys are only ever added here. A key
      // that was listed must therefore have its value already, unless key and value had been
      // stored in two steps.
      if (!queryString(Hive::CurrentUser, "Atomic\\" + key, "v")) {
        ADD_FAILURE() << "key " << key << " without its value";
        failed = true;
      }
    }
  }
  // After a failure the loop stops with the writer still running. Waiting for it keeps it from
  // writing into the folder during clean-up and fills in the status checked next.
  if (failed) ::waitpid(writer, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(subkeyNames(Hive::CurrentUser, "Atomic").size(), static_cast<std::size_t>(kRounds));
}

TEST_F(RegistryStore, AppSettingsLiveUnderTheApplicationsKey) {
  EXPECT_FALSE(getAppSetting("QuorvexScript", "SearchFileOptions", "LastSearchFile").has_value());
  saveAppSetting("QuorvexScript", "SearchFileOptions", "LastSearchFile", "/data/run12.qgf");
  // Application, section and key are ordinary key and value names, so they follow the same case
  // folding as every other lookup.
  EXPECT_EQ(getAppSetting("quorvexscript", "SEARCHFILEOPTIONS", "lastsearchfile"), "/data/run12.qgf");
  // Reads the setting through the plain registry function, which fixes where it is stored:
  // application and section are key levels, and the setting's name is the value name.
  EXPECT_EQ(queryString(Hive::CurrentUser, "Software\\Lumeris\\Application Settings\\QuorvexScript\\SearchFileOptions",
                        "LastSearchFile"),
            "/data/run12.qgf");
  saveAppSetting("Telvan", "RDWarning", "setup", "True");
  EXPECT_EQ(getAppSetting("Telvan", "RDWarning", "setup"), "True");
  EXPECT_FALSE(getAppSetting("Telvan", "RDWarning", "other").has_value());

  EXPECT_TRUE(deleteAppSetting("QuorvexScript", "SearchFileOptions", "LastSearchFile"));
  EXPECT_FALSE(deleteAppSetting("QuorvexScript", "SearchFileOptions", "LastSearchFile"));
  EXPECT_FALSE(getAppSetting("QuorvexScript", "SearchFileOptions", "LastSearchFile").has_value());
  // The other application's setting is untouched, so the deletion was confined to one value under
  // one application.
  EXPECT_EQ(getAppSetting("Telvan", "RDWarning", "setup"), "True");
}

TEST_F(RegistryStore, AppSettingsNeedApplicationAndSection) {
  for (auto call : {std::function<void()>([] { saveAppSetting("", "Section", "k", "v"); }),
                    std::function<void()>([] { getAppSetting("App", "", "k"); })}) {
    const std::string thrown = thrownMessage<RegistryError>([&] { call(); });
    EXPECT_EQ(thrown, "An application setting needs an application name and a section name.");
  }
}

}  // namespace
}  // namespace quorvex::registry
