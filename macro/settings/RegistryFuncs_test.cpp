/*
 * Checks reading, writing and failure of the settings store against a scoped registry and a
 * toolkit that records messages. Single reads and the UserSettings snapshot are held to the same
 * results, since callers may use either. The last test replaces the store with an unusable one, to
 * show that reads fall back quietly while a write tells the user.
 */
#include "macro/settings/RegistryFuncs.h"

#include <gtest/gtest.h>

#include "macro/settings/TestSupport.h"
#include "platform/registry/Registry.h"

namespace macro {
namespace {

namespace reg = quorvex::registry;
using RegistryFuncs::ReadMachineSetting;
using RegistryFuncs::ReadUserSetting;
using RegistryFuncs::WriteUserSetting;

// Both members are built anew for each test, so stored values and recorded messages do not carry
// over to the next one.
class RegistryFuncsTest : public ::testing::Test {
 protected:
  testing::ScopedRegistry m_registry;
  testing::ScopedHeadlessToolkit m_toolkit;
};

TEST_F(RegistryFuncsTest, ReadsFromTheRightHiveOrGivesTheDefault) {
  reg::setString(reg::Hive::CurrentUser, kUserSettingsKey, "QuorvexURL", "http://user.example/");
  reg::setString(reg::Hive::LocalMachine, kMachineSettingsKey, "QuorvexURL", "http://machine.example/");
  reg::setString(reg::Hive::CurrentUser, kUserSettingsKey, "Empty", "");
  // A number is not converted to "5": a value that is not a string reads as the default.
  reg::setDword(reg::Hive::CurrentUser, kUserSettingsKey, "Number", 5);

  EXPECT_EQ(ReadUserSetting(kUserSettingsKey, "QuorvexURL", "d"), "http://user.example/");
  EXPECT_EQ(ReadMachineSetting(kMachineSettingsKey, "QuorvexURL", "d"), "http://machine.example/");
  EXPECT_EQ(ReadMachineSetting(kUserSettingsKey, "QuorvexURL", "d"), "d");  // user key not in machine hive
  EXPECT_EQ(ReadUserSetting(kUserSettingsKey, "Missing", "d"), "d");
  EXPECT_EQ(ReadUserSetting("SOFTWARE\\Nowhere", "QuorvexURL", "d"), "d");
  EXPECT_EQ(ReadUserSetting(kUserSettingsKey, "Empty", "d"), "d");
  EXPECT_EQ(ReadUserSetting(kUserSettingsKey, "Number", "d"), "d");
  EXPECT_EQ(ReadUserSetting(kUserSettingsKey, "quorvexurl", "d"), "http://user.example/");  // names ignore case
}

// Settings read at once give what reading each would have.
TEST_F(RegistryFuncsTest, SettingsReadAtOnceFollowTheRulesOfOneRead) {
  reg::setString(reg::Hive::CurrentUser, kUserSettingsKey, "QuorvexURL", "http://user.example/");
  reg::setString(reg::Hive::CurrentUser, kUserSettingsKey, "Empty", "");
  reg::setDword(reg::Hive::CurrentUser, kUserSettingsKey, "Number", 5);
  // Same key path but the other hive, so the snapshot of the user's hive must not contain it.
  reg::setString(reg::Hive::LocalMachine, kUserSettingsKey, "MachineOnly", "m");
  // Built after the values are stored, because it reads the store once, here.
  const RegistryFuncs::UserSettings stored(kUserSettingsKey);
  struct Case {
    const char* name;
    const char* expected;
  };
  const Case cases[] = {{"QuorvexURL", "http://user.example/"}, {"quorvexurl", "http://user.example/"},
                        {"Missing", "d"}, {"Empty", "d"}, {"Number", "d"}, {"MachineOnly", "d"}, {"", "d"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The two checks use one expected text, so a rule changed in only one of the two ways of
    // reading fails.
    EXPECT_EQ(stored.read(c.name, "d"), c.expected);
    EXPECT_EQ(ReadUserSetting(kUserSettingsKey, c.name, "d"), c.expected);
  }
  // A key that does not exist gives an empty snapshot, not an exception.
  EXPECT_EQ(RegistryFuncs::UserSettings("SOFTWARE\\Nowhere").read("QuorvexURL", "d"), "d");
}

TEST_F(RegistryFuncsTest, LongValuesAreReadWhole) {
  // Over 600 characters, well past the 260 of the classic Windows path limit, so a read through a
  // buffer of that size would come back cut.
  const std::string path = "/home/user/" + std::string(600, 'p') + "/query.qgf";
  reg::setString(reg::Hive::CurrentUser, kUserSettingsKey, "FileLocationFile", path);
  EXPECT_EQ(ReadUserSetting(kUserSettingsKey, "FileLocationFile", ""), path);
}

TEST_F(RegistryFuncsTest, WriteCreatesTheKeyAndReplacesTheValue) {
  // The key does not exist yet at the first write; the second finds it there and must replace "0"
  // instead of failing.
  WriteUserSetting(kUserSettingsKey, "Debug", "0");
  EXPECT_EQ(reg::queryString(reg::Hive::CurrentUser, kUserSettingsKey, "Debug"), "0");
  WriteUserSetting(kUserSettingsKey, "Debug", "1");
  EXPECT_EQ(ReadUserSetting(kUserSettingsKey, "Debug", "0"), "1");
  EXPECT_TRUE(m_toolkit->messages().empty());
}

TEST_F(RegistryFuncsTest, UnusableStoreReadsDefaultsAndReportsAFailedWrite) {
  // The store's folder is a regular file: the store can be neither opened nor made.
  testing::ScopedTempDir dir;
  { std::ofstream(dir.path() / "file") << "x"; }
  // Declared after dir, so it is undone first and the variable does not outlive the directory it
  // points into.
  testing::ScopedEnv broken("LUMERIS_REGISTRY_DIR", (dir.path() / "file").string());

  EXPECT_EQ(ReadUserSetting(kUserSettingsKey, "Debug", "0"), "0");
  EXPECT_EQ(RegistryFuncs::UserSettings(kUserSettingsKey).read("Debug", "0"), "0");
  EXPECT_EQ(ReadMachineSetting(kMachineSettingsKey, "QuorvexURL", ""), "");
  EXPECT_NO_THROW(WriteUserSetting(kUserSettingsKey, "Debug", "0"));
  // Exactly one message: the write gives up once the key cannot be created and does not go on to
  // report "Failed to set key" too.
  ASSERT_EQ(m_toolkit->messages().size(), 1u);
  EXPECT_EQ(m_toolkit->messages()[0].text, "Failed to create key - error = 1013");
  EXPECT_EQ(m_toolkit->messages()[0].title, "Quorvex search submission error");
}

}  // namespace
}  // namespace macro
