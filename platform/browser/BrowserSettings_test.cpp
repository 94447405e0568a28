/*
 * Checks where settings come from, how program names are resolved and which switches result. The
 * fixture gives each test its own temporary folder and clears the variables that would influence
 * the result, so a test starts from the defaults and adds only what it examines. Settings are read
 * again after each change, since readBrowserSettings reports the state at the time of the call.
 * The switch test needs no fixture because browserArguments depends on its parameters alone.
 */
#include "platform/browser/BrowserSettings.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/browser/testing/BrowserTestEnvironment.h"
#include "platform/registry/Registry.h"

namespace quorvex::browser {
namespace {

using testing::ScopedEnvironment;
namespace fs = std::filesystem;

// Base for the tests that read the registry or environment. Changes to variables go through
// m_environment, and files go below m_folder, which TearDown deletes with everything in it.
class BrowserSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quorvex_browser_settings_XXXXXX").string();
    // mkdtemp writes the unique name over the X characters in place, so the folder may be taken
    // from pattern only after this call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_folder = pattern;
    m_environment.set("LUMERIS_REGISTRY_DIR", (m_folder / "stores").string());
    // The display variables belong in this list too: on a desktop machine they would turn the
    // default from headless to visible.
    for (const char* name : {"QUORVEX_BROWSER_DRIVER", "QUORVEX_BROWSER_BINARY", "QUORVEX_BROWSER_HEADLESS",
                             "QUORVEX_BROWSER_HOST_RULES", "DISPLAY", "WAYLAND_DISPLAY"})
      m_environment.set(name, std::nullopt);
  }
  void TearDown() override { fs::remove_all(m_folder); }
  void store(const char* name, const char* value) {
    registry::setString(registry::Hive::CurrentUser, kBrowserSettingsKey, name, value);
  }
  fs::path m_folder;
  ScopedEnvironment m_environment;
};

TEST_F(BrowserSettingsTest, DefaultsFollowTheDisplay) {
  BrowserSettings settings = readBrowserSettings();
  EXPECT_EQ(settings.driverPath, "");
  EXPECT_EQ(settings.browserPath, "");
  EXPECT_EQ(settings.hostResolverRules, "");
  EXPECT_TRUE(settings.headless) << "no display";
  m_environment.set("DISPLAY", ":5");
  EXPECT_FALSE(readBrowserSettings().headless);
  // DISPLAY has to go first, so that the next result depends on WAYLAND_DISPLAY alone.
  m_environment.set("DISPLAY", std::nullopt);
  m_environment.set("WAYLAND_DISPLAY", "wayland-0");
  EXPECT_FALSE(readBrowserSettings().headless);
}

TEST_F(BrowserSettingsTest, StoredValuesApplyAndTheEnvironmentOverridesThem) {
  store("DriverPath", "/opt/driver");
  store("BrowserPath", "/opt/browser");
  store("Headless", "0");
  store("HostResolverRules", "MAP a 127.0.0.1");
  m_environment.set("DISPLAY", ":5");
  BrowserSettings stored = readBrowserSettings();
  EXPECT_EQ(stored.driverPath, "/opt/driver");
  EXPECT_EQ(stored.browserPath, "/opt/browser");
  EXPECT_FALSE(stored.headless);
  EXPECT_EQ(stored.hostResolverRules, "MAP a 127.0.0.1");

  m_environment.set("QUORVEX_BROWSER_DRIVER", "/env/driver");
  m_environment.set("QUORVEX_BROWSER_BINARY", "/env/browser");
  // The stored value is "0" and a display is set, so a headless result can come only from this
  // variable.
  m_environment.set("QUORVEX_BROWSER_HEADLESS", "1");
  m_environment.set("QUORVEX_BROWSER_HOST_RULES", "MAP * ~NOTFOUND");
  BrowserSettings overridden = readBrowserSettings();
  EXPECT_EQ(overridden.driverPath, "/env/driver");
  EXPECT_EQ(overridden.browserPath, "/env/browser");
  EXPECT_TRUE(overridden.headless);
  EXPECT_EQ(overridden.hostResolverRules, "MAP * ~NOTFOUND");

  m_environment.set("QUORVEX_BROWSER_DRIVER", "");  // empty counts as absent
  EXPECT_EQ(readBrowserSettings().driverPath, "/opt/driver");
}

TEST_F(BrowserSettingsTest, ABadHeadlessValueSaysWhereItCameFrom) {
  store("Headless", "yes");
  try {
    readBrowserSettings();
    ADD_FAILURE() << "accepted";
  } catch (const BrowserError& e) {
    EXPECT_EQ(std::string(e.what()),
              "The browser's headless setting must be 0 or 1, not 'yes' (the setting Headless under "
              "HKEY_CURRENT_USER\\SOFTWARE\\QuorvexPlatform\\WebBrowser).");
  }
  // The stored "yes" is still there, but the variable is asked first; "true" is refused because
  // only "0" and "1" count.
  m_environment.set("QUORVEX_BROWSER_HEADLESS", "true");
  EXPECT_THROW(readBrowserSettings(), BrowserError);
}

TEST_F(BrowserSettingsTest, ProgramsComeFromTheSettingOrThePath) {
  const fs::path bin = m_folder / "bin";
  fs::create_directories(bin);
  const fs::path driver = bin / "chromedriver";
  testing::writeWholeFile(driver, "#!/bin/sh\n");
  // Gives the execute bit that resolveProgram demands; the file "not-executable" is left without
  // this step and serves as the counterexample below.
  fs::permissions(driver, fs::perms::owner_all);
  testing::writeWholeFile(bin / "not-executable", "x");
  // The second folder does not exist, which shows that a missing entry is skipped, and the error
  // text further down must quote the whole PATH with it.
  m_environment.set("PATH", bin.string() + ":/nonexistent");
  EXPECT_EQ(resolveProgram("", "chromedriver", "WebDriver server"), driver);
  // The fallback "x" must play no part once a program is configured.
  EXPECT_EQ(resolveProgram(driver.string(), "x", "WebDriver server"), driver);
  try {
    resolveProgram("", "chromium", "browser");
    ADD_FAILURE() << "found";
  } catch (const BrowserError& e) {
    EXPECT_EQ(std::string(e.what()), "The browser chromium was not found on PATH (" + bin.string() + ":/nonexistent).");
  }
  EXPECT_THROW(resolveProgram((bin / "not-executable").string(), "", "browser"), BrowserError);
  // A folder usually carries execute permission, so it is the regular-file test that turns this
  // one away.
  EXPECT_THROW(resolveProgram(bin.string(), "", "browser"), BrowserError) << "a folder";
}

TEST(BrowserArguments, SandboxOnlyOffForRootAndHeadlessAndRulesWhenAsked) {
  BrowserSettings settings;
  settings.headless = false;
  // Compares whole elements, so a switch with a value must be given in full, such as
  // "--user-data-dir=/tmp/p".
  auto has = [](const std::vector<std::string>& arguments, const std::string& one) {
    return std::find(arguments.begin(), arguments.end(), one) != arguments.end();
  };
  // The user id is a parameter, which lets the root case (0) be checked without running the test
  // as root.
  const auto user = browserArguments(settings, "/tmp/p", 1000);
  EXPECT_TRUE(has(user, "--user-data-dir=/tmp/p"));
  EXPECT_FALSE(has(user, "--no-sandbox"));
  EXPECT_FALSE(has(user, "--headless"));
  EXPECT_TRUE(has(browserArguments(settings, "/tmp/p", 0), "--no-sandbox"));
  settings.headless = true;
  settings.hostResolverRules = "MAP * ~NOTFOUND , EXCLUDE 127.0.0.1";
  const auto headless = browserArguments(settings, "/tmp/p", 1000);
  EXPECT_TRUE(has(headless, "--headless"));
  EXPECT_TRUE(has(headless, "--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1"));
}

}  // namespace
}  // namespace quorvex::browser
