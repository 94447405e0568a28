#include "lumeris/cli/InstallWorkstationCommand.h"

#include <filesystem>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "lumeris/cli/CommandSupport.h"
#include "lumeris/cli/LumerisCommand.h"
#include "platform/registry/Registry.h"
#include "platform/system/ReplacementFile.h"
#include "platform/system/System.h"
#include "tools/regsvr32/Regsvr32.h"

namespace lumeris::cli {

namespace {

namespace fs = std::filesystem;
namespace registry = quorvex::registry;

constexpr const char* kInstallKey = "Software\\Telvan\\Lumeris\\Install";

// The installation values and the folders they name. "API Acquistion" is spelt as the Lumeris
// installation has always spelt it; readers look it up by that name.
struct InstallValue {
  const char* name;
  const char* folder;  // below DIR; "" is DIR itself
};
constexpr InstallValue kValues[] = {
    {"AppLocation", ""},
    {"API Proc Script", "API/Processing Scripts"},
    {"API Acq Script", "API/Acquisition Scripts"},
    {"API Acquistion", "API/Acquisition Methods"},
    {"API Data", "API/Data"},
    {"API Preferences", "API/Preferences"},
};
// The application folder's own subfolders.
constexpr const char* kAppFolders[] = {"bin", "Help"};
// The platform's runtime, which the registration tool and every module link.
constexpr const char* kRuntimeLibraries[] = {"libquorvex_system.so", "libquorvex_registry.so",
                                             "libquorvex_automation.so", "libquorvex_ui.so"};

void makeFolder(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error || !fs::is_directory(folder))
    throw std::runtime_error("cannot make the folder " + folder.string() + (error ? ": " + error.message() : ""));
}

// The platform's browser (WebBrowser.so, the scriptable browser that web searches open) comes
// with the system, as the desktop's does: it is copied into the system folder and registered
// from there, so that the installation does not depend on the build it came from. The module is
// the one beside this program (or in ../lib/quorvex), else the build's own; without one (a build
// that leaves the browser out) the installation is made all the same and says what is missing.
void installPlatformBrowser(const fs::path& system, std::ostream& out, std::ostream& err) {
#ifdef QUORVEX_WEB_BROWSER_PATH
  const char* built = QUORVEX_WEB_BROWSER_PATH;
#else
  const char* built = nullptr;
#endif
  fs::path module;
  try {
    module = findModule("WebBrowser.so", built);
  } catch (const CommandFailure& e) {
    err << "lumeris: install-workstation: no browser for web searches: " << e.what() << "\n";
    return;
  }
  const fs::path installed = system / "WebBrowser.so";
  if (!quorvex::system::copyFileOverwriting(module, installed))
    throw std::runtime_error("cannot put the browser " + module.string() + " into " + system.string());
  std::ostringstream toolOut, toolErr;
  if (quorvex::regsvr32::run({"/s", installed.string()}, toolOut, toolErr) != quorvex::regsvr32::kSucceeded) {
    std::string why = toolErr.str();
    while (!why.empty() && why.back() == '\n') why.pop_back();
    throw std::runtime_error("cannot register the browser " + installed.string() + ": " + why);
  }
  out << "  with the browser " << installed.string() << ", registered\n";
}

// The system's registration tool, as on the desktop, so that an installer finds it there: the one
// beside this program (an installed tree's bin), else the build's own. An installed tool comes
// with the platform's runtime libraries, copied beside it (its search path includes its own
// folder); a tool of the build finds the build's.
void installRegistrationTool(const fs::path& system, std::ostream& out) {
#ifdef QUORVEX_REGSVR32_PATH
  const char* built = QUORVEX_REGSVR32_PATH;
#else
  const char* built = nullptr;
#endif
  const std::optional<fs::path> found = locateModule("regsvr32", built);
  if (!found) return;
  const fs::path tool = system / "regsvr32";
  if (!quorvex::system::copyFileOverwriting(*found, tool))
    throw std::runtime_error("cannot put the registration tool " + found->string() + " into " + system.string());
  out << "  with the registration tool " << tool.string() << "\n";
  for (const char* library : kRuntimeLibraries) {
    const std::optional<fs::path> runtime = locateModule(library, nullptr);
    if (!runtime) continue;
    if (!quorvex::system::copyFileOverwriting(*runtime, system / library))
      throw std::runtime_error("cannot put the runtime library " + runtime->string() + " into " + system.string());
  }
}

}  // namespace

int installWorkstationCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 2 || args[1].empty() || args[1][0] == '-') {
    err << "lumeris: install-workstation needs exactly one folder DIR\n" << usageText();
    return kBadUsage;
  }
  try {
    const fs::path root = fs::absolute(args[1]).lexically_normal();
    // "/x/" normalises to "/x/"; the values name folders without a final "/".
    const fs::path app = root.has_filename() ? root : root.parent_path();
    makeFolder(app);
    for (const char* sub : kAppFolders) makeFolder(app / sub);
    out << "Lumeris installation in " << app.string() << ", recorded in HKLM\\" << kInstallKey << ":\n";
    for (const InstallValue& value : kValues) {
      const fs::path folder = *value.folder ? app / value.folder : app;
      makeFolder(folder);
      registry::setString(registry::Hive::LocalMachine, kInstallKey, value.name, folder.string());
      out << "  " << value.name << " = " << folder.string() << "\n";
    }

    const fs::path system = registry::systemFolder();
    makeFolder(system);
    out << "System folder " << system.string() << "\n";
    installRegistrationTool(system, out);
    installPlatformBrowser(system, out, err);
    return kSucceeded;
  } catch (const std::exception& e) {
    err << "lumeris: install-workstation: " << e.what() << "\n";
    return kFailed;
  }
}

}  // namespace lumeris::cli
