/*
 * Decides which driver and browser programs to run and with which switches. readBrowserSettings
 * collects the values, asking the environment before the registry; its result then feeds
 * resolveBrowser and browserArguments. Paths are stored as configured and checked on disk only
 * when resolveProgram runs, so a wrong path shows up at that step and not while reading. Nothing
 * is cached: each call looks at the environment, registry or file system anew.
 */
#include "platform/browser/BrowserSettings.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/registry/Registry.h"

namespace quorvex::browser {
namespace {

namespace fs = std::filesystem;

struct Source {
  std::string value;
  std::string origin;  // where it came from, for messages
};

// The environment variable when set and not empty, else the stored value when readable and not
// empty, else nothing.
std::optional<Source> setting(const char* valueName, const char* variable) {
  // A variable set to "" falls through to the stored value, so it cannot be used to blank out a
  // stored setting.
  if (const char* fromEnvironment = std::getenv(variable); fromEnvironment && *fromEnvironment)
    return Source{fromEnvironment, std::string("the environment variable ") + variable};
  try {
    const auto stored = registry::queryString(registry::Hive::CurrentUser, kBrowserSettingsKey, valueName);
    if (stored && !stored->empty())
      return Source{*stored, std::string("the setting ") + valueName + " under HKEY_CURRENT_USER\\" + kBrowserSettingsKey};
  } catch (const registry::RegistryError&) {
    // An unreadable store leaves the defaults, as a missing value does.
  }
  return std::nullopt;
}

bool isExecutableFile(const fs::path& path) {
  // The error_code overload turns a missing or unreachable path into false instead of an
  // exception. The regular-file test is needed besides access, because X_OK on a folder means
  // search permission and would let folders through.
  std::error_code error;
  return fs::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

bool isScript(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  char magic[2] = {};
  // A file that cannot be opened or is shorter than two bytes leaves gcount below 2 and so counts
  // as no script.
  in.read(magic, 2);
  return in.gcount() == 2 && magic[0] == '#' && magic[1] == '!';
}

}  // namespace

BrowserSettings readBrowserSettings() {
  BrowserSettings settings;
  if (auto driver = setting("DriverPath", "QUORVEX_BROWSER_DRIVER")) settings.driverPath = driver->value;
  if (auto browser = setting("BrowserPath", "QUORVEX_BROWSER_BINARY")) settings.browserPath = browser->value;
  if (auto rules = setting("HostResolverRules", "QUORVEX_BROWSER_HOST_RULES")) settings.hostResolverRules = rules->value;
  if (auto headless = setting("Headless", "QUORVEX_BROWSER_HEADLESS")) {
    // Only the exact texts pass: "true", "yes" or " 1" are refused rather than taken as a default.
    if (headless->value != "0" && headless->value != "1")
      throw BrowserError("The browser's headless setting must be 0 or 1, not '" + headless->value + "' (" +
                         headless->origin + ").");
    settings.headless = headless->value == "1";
  } else {
    // One non-empty display variable is enough for a visible window; an empty one counts as not
    // set.
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    settings.headless = !((display && *display) || (wayland && *wayland));
  }
  return settings;
}

std::filesystem::path resolveProgram(const std::string& configured, const std::string& fallbackName, const char* what) {
  const std::string name = configured.empty() ? fallbackName : configured;
  // A slash anywhere switches the PATH search off, so "bin/chromium" is taken relative to the
  // working directory.
  if (name.find('/') != std::string::npos) {
    if (!isExecutableFile(name)) throw BrowserError(std::string("The ") + what + " " + name + " is not an executable file.");
    return fs::absolute(name);
  }
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "");
  std::string folder;
  // An empty entry between two colons means the current directory: "/a::/b" tries /a, then ".",
  // then /b. The first executable match wins. An unset or empty PATH gives no folders and leads to
  // the error below.
  while (std::getline(folders, folder, ':')) {
    const fs::path candidate = fs::path(folder.empty() ? "." : folder) / name;
    if (isExecutableFile(candidate)) return fs::absolute(candidate);
  }
  throw BrowserError(std::string("The ") + what + " " + name + " was not found on PATH (" + (path ? path : "") + ").");
}

std::filesystem::path resolveBrowser(const BrowserSettings& settings) {
  const fs::path found = resolveProgram(settings.browserPath, "chromium", "browser");
  // Debian's chromium on PATH is a shell script that starts /usr/lib/chromium/chromium; the driver
  // must start the browser itself, so that the process it watches is the browser.
  const fs::path debianProgram = "/usr/lib/chromium/chromium";
  // This swap applies only to the default lookup: a browser path that was configured is returned
  // as found, even when it is a script.
  if (settings.browserPath.empty() && isScript(found) && isExecutableFile(debianProgram)) return debianProgram;
  return found;
}

std::vector<std::string> browserArguments(const BrowserSettings& settings, const std::filesystem::path& profile,
                                          unsigned effectiveUser) {
  std::vector<std::string> arguments = {
      "--user-data-dir=" + profile.string(),
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--disable-extensions",
      "--disable-dev-shm-usage",
      "--password-store=basic",
  };
  if (settings.headless) {
    arguments.push_back("--headless");
    arguments.push_back("--window-size=1280,1024");
    arguments.push_back("--disable-gpu");
  }
  if (effectiveUser == 0) arguments.push_back("--no-sandbox");
  // Switch and value form one list element, including spaces within the rules.
  if (!settings.hostResolverRules.empty()) arguments.push_back("--host-resolver-rules=" + settings.hostResolverRules);
  return arguments;
}

}  // namespace quorvex::browser
