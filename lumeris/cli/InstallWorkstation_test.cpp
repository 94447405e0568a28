// `lumeris install-workstation`: the folders of a Lumeris installation and the installation
// values that point at them, in a registry store of the test's own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "lumeris/cli/CliTestSupport.h"
#include "platform/registry/Registry.h"

namespace {

namespace fs = std::filesystem;
namespace registry = quorvex::registry;
using lumeris::cli::testing::folder;
using lumeris::cli::testing::runLumeris;
using ::testing::HasSubstr;

// The values are read under this key in the LocalMachine hive; each backslash is doubled for C++.
constexpr const char* kInstallKey = "Software\\Telvan\\Lumeris\\Install";

TEST(InstallWorkstation, MakesTheFoldersAndRecordsThem) {
  const fs::path stores = folder() / "install-workstation-stores";
  const fs::path root = folder() / "Lumeris Workstation";
  // This environment goes to the command; the test process gets the same variable further down,
  // before it reads the registry itself.
  const std::map<std::string, std::string> env = {{"LUMERIS_REGISTRY_DIR", stores.string()}};
  // The second pass runs over folders and values that already exist and must end with status 0 as
  // well.
  for (const char* pass : {"fresh", "again over the same tree"}) {
    SCOPED_TRACE(pass);
    // The folder is given with a trailing slash, but the recorded paths are compared with root,
    // which has none, so the command has to drop it before it records AppLocation.
    const auto outcome = runLumeris({"install-workstation", root.string() + "/"}, env);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_THAT(outcome.out, HasSubstr("API Data = " + (root / "API/Data").string() + "\n"));
  }
  ::setenv("LUMERIS_REGISTRY_DIR", stores.c_str(), 1);
  const std::pair<const char*, fs::path> values[] = {
      {"AppLocation", root},
      {"API Proc Script", root / "API/Processing Scripts"},
      {"API Acq Script", root / "API/Acquisition Scripts"},
      {"API Acquistion", root / "API/Acquisition Methods"},
      {"API Data", root / "API/Data"},
      {"API Preferences", root / "API/Preferences"},
  };
  for (const auto& [name, path] : values) {
    SCOPED_TRACE(name);
    EXPECT_EQ(registry::queryString(registry::Hive::LocalMachine, kInstallKey, name), path.string());
    EXPECT_TRUE(fs::is_directory(path));
  }
  // Six values exactly: the second pass added none, and bin and Help, checked next, are made
  // without a value that points at them.
  EXPECT_EQ(registry::valuesOf(registry::Hive::LocalMachine, kInstallKey).size(), 6u);
  EXPECT_TRUE(fs::is_directory(root / "bin"));
  EXPECT_TRUE(fs::is_directory(root / "Help"));
  EXPECT_EQ(registry::systemFolder(), stores / "System32");
  EXPECT_TRUE(fs::is_directory(stores / "System32"));
#ifdef QUORVEX_REGSVR32_EXPECTED
  EXPECT_EQ(::access((stores / "System32" / "regsvr32").c_str(), X_OK), 0) << "the registration tool is in place";
#endif
#ifdef QUORVEX_WEB_BROWSER_EXPECTED
  // The platform's browser, registered from its copy in the system folder: a web search creates
  // it by its ProgID.
  for (const char* progId : {"QuorvexPlatform.WebBrowser", "QuorvexPlatform.WebBrowser.1"}) {
    SCOPED_TRACE(progId);
    // A ProgID leads to its module in two steps: the default value of its CLSID key is the class
    // id, and InprocServer32 under that id holds the path. The assertion after this line must stay
    // ahead of the dereference of clsid.
    const auto clsid = registry::queryString(registry::Hive::ClassesRoot, std::string(progId) + "\\CLSID", "");
    ASSERT_TRUE(clsid.has_value());
    EXPECT_EQ(registry::queryString(registry::Hive::ClassesRoot, "CLSID\\" + *clsid + "\\InprocServer32", ""),
              (stores / "System32" / "WebBrowser.so").string());
  }
  EXPECT_TRUE(fs::is_regular_file(stores / "System32" / "WebBrowser.so"));
#endif
  ::unsetenv("LUMERIS_REGISTRY_DIR");
}

TEST(InstallWorkstation, BadArgumentsAndABlockedFolder) {
  const std::map<std::string, std::string> env = {{"LUMERIS_REGISTRY_DIR", (folder() / "iw-bad").string()}};
  // No folder, two folders, and an option in place of the folder all get the same message and
  // status 2.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"install-workstation"}, {"install-workstation", "a", "b"}, {"install-workstation", "--json"}}) {
    const auto outcome = runLumeris(args, env);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_THAT(outcome.err, HasSubstr("lumeris: install-workstation needs exactly one folder DIR"));
  }
  // A regular file stands where the folder should go. The arguments are well formed, so this is a
  // failure of the work, status 1, and not a usage error.
  const fs::path file = folder() / "a-file";
  std::ofstream(file) << "x";
  const auto outcome = runLumeris({"install-workstation", file.string()}, env);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_THAT(outcome.err, HasSubstr("lumeris: install-workstation: cannot make the folder " + file.string()));
}

}  // namespace
