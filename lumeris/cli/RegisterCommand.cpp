// `lumeris register`: registers the macro (QuorvexMacro.so), the library it uses (Curvix.so) and
// the platform's browser its web search opens (WebBrowser.so) as the installer does, through
// their own DllRegisterServer, and says which store now holds the registration: the machine-wide
// one, or with --user this user's own. The modules are those beside this program (an installed
// package: the program's folder or ../lib/quorvex) or, failing that, those of the build this
// program belongs to.
#include <filesystem>
#include <optional>
#include <sstream>
#include <vector>

#include "lumeris/cli/CommandSupport.h"
#include "lumeris/cli/LumerisCommand.h"
#include "platform/registry/Registry.h"
#include "tools/regsvr32/Regsvr32.h"

namespace lumeris::cli {
namespace {

namespace fs = std::filesystem;

}  // namespace

int registerCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const Arguments a = splitArguments(args, {"--user"}, {});
  expectPositionals(a, 0, "");
  const bool forUser = !a.options.empty();
  // Per user, the modules' own registration writes into this user's classes, which every
  // program of this user reads over the machine's.
  std::optional<quorvex::registry::ClassesForUser> perUser;
  if (forUser) perUser.emplace();
#ifdef QUORVEX_MACRO_MODULE_PATH
  const char* macroBuilt = QUORVEX_MACRO_MODULE_PATH;
  const char* libraryBuilt = CURVIX_MODULE_PATH;
#else
  const char* macroBuilt = nullptr;
  const char* libraryBuilt = nullptr;
#endif
#ifdef QUORVEX_WEB_BROWSER_PATH
  const char* browserBuilt = QUORVEX_WEB_BROWSER_PATH;
#else
  const char* browserBuilt = nullptr;
#endif
  // The library first: the macro is of no use without it. The platform's browser, which the
  // macro's web search opens, goes with them where there is one (a build may leave it out).
  std::vector<fs::path> modules = {findModule("Curvix.so", libraryBuilt), findModule("QuorvexMacro.so", macroBuilt)};
  if (const std::optional<fs::path> browser = locateModule("WebBrowser.so", browserBuilt))
    modules.push_back(*browser);
  else
    err << "lumeris: register: no browser for web searches: " << moduleNotFound("WebBrowser.so") << "\n";
  const fs::path store =
      quorvex::registry::storePath(forUser ? quorvex::registry::Hive::CurrentUser : quorvex::registry::Hive::ClassesRoot);
  for (const fs::path& module : modules) {
    std::ostringstream toolErr;
    if (quorvex::regsvr32::run({"/s", module.string()}, out, toolErr) != quorvex::regsvr32::kSucceeded) {
      std::string why = toolErr.str();
      while (!why.empty() && why.back() == '\n') why.pop_back();
      throw CommandFailure("cannot register " + module.string() + " in the store " + store.string() + ": " + why +
                           " (LUMERIS_REGISTRY_DIR moves the stores to a folder you may write)");
    }
    out << "Registered " << module.string() << "\n";
  }
  if (forUser)
    out << "The registration is in your own store " << store.string() << " (HKEY_CURRENT_USER\\"
        << quorvex::registry::kUserClassesKey << "), for you alone.\n";
  else
    out << "The registration is in the machine-wide store " << store.string() << ", for every user of "
        << "that store; lumeris register --user registers for you alone.\n";
  return kSucceeded;
}

}  // namespace lumeris::cli
