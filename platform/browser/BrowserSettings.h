#pragma once
// Where the WebDriver server and the browser are, and how the browser runs: the settings of the
// browser stand-in itself (not of any product that uses it).
//
// Each setting is a string value under HKEY_CURRENT_USER\SOFTWARE\QuorvexPlatform\WebBrowser, and
// an environment variable of the same meaning overrides the stored value (tests and CI set them):
//   value "DriverPath"        / QUORVEX_BROWSER_DRIVER       the chromedriver program
//   value "BrowserPath"       / QUORVEX_BROWSER_BINARY       the Chromium program
//   value "Headless"          / QUORVEX_BROWSER_HEADLESS     "1" or "0"
//   value "HostResolverRules" / QUORVEX_BROWSER_HOST_RULES   Chromium's --host-resolver-rules
// An empty value counts as absent. Defaults: chromedriver and chromium found on PATH (Debian's
// chromium launcher script is passed over for the program it starts), a visible window when a
// display is there (DISPLAY or WAYLAND_DISPLAY set), headless otherwise, the normal name lookup.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorvex::browser {

inline constexpr const char* kBrowserSettingsKey = "SOFTWARE\\QuorvexPlatform\\WebBrowser";

// A browser that cannot be started, driven or reached; the text says what and why (which path
// was tried, the driver's own message).
class BrowserError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct BrowserSettings {
  std::string driverPath;   // as configured; empty: search PATH
  std::string browserPath;  // as configured; empty: search PATH
  bool headless = true;
  std::string hostResolverRules;  // empty: none
};

// The settings as the store and the environment say now. Throws BrowserError for a "Headless"
// value other than "0" or "1" (naming where it came from).
BrowserSettings readBrowserSettings();

// The program to run for a configured name: a path with "/" must be an executable file; a bare
// name is searched on PATH. Throws BrowserError naming what was tried.
std::filesystem::path resolveProgram(const std::string& configured, const std::string& fallbackName,
                                     const char* what);

// The Chromium program for the settings (the configured one, or chromium on PATH; a launcher
// script in front of Debian's /usr/lib/chromium/chromium gives that program).
std::filesystem::path resolveBrowser(const BrowserSettings& settings);

// Chromium's command-line switches for a session: a fresh profile, no first-run or background
// traffic, headless when asked, --no-sandbox only when the effective user is root (the sandbox
// cannot start as root), and the host resolver rules when set.
std::vector<std::string> browserArguments(const BrowserSettings& settings, const std::filesystem::path& profile,
                                          unsigned effectiveUser);

}  // namespace quorvex::browser
