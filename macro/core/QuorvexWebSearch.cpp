#include "macro/core/QuorvexWebSearch.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <optional>
#include <thread>

#include "macro/core/QueryText.h"
#include "macro/settings/CommonWin32API.h"
#include "macro/settings/MLogger.h"
#include "macro/settings/MacroError.h"
#include "macro/settings/NumberText.h"
#include "macro/settings/RegistryFuncs.h"
#include "platform/automation/Activation.h"
#include "platform/browser/Keystrokes.h"
#include "platform/browser/WebBrowserInterface.h"
#include "platform/system/AsciiCase.h"
#include "platform/ui/Toolkit.h"

#ifndef QUORVEX_PUBLIC_SITE_URL
#error "QUORVEX_PUBLIC_SITE_URL (the public site's base address) comes from the build"
#endif

namespace macro::QuorvexWebSearch {
namespace {

using MLogger::WriteLog;
using quorvex::browser::IWebBrowser;

constexpr const char* kMSMSFormPath = "/cgi/search_form.pl?SEARCH=MIS";
constexpr const char* kPMFFormPath = "/cgi/search_form.pl?SEARCH=PMF";
constexpr const char* kDefaultsPath = "/cgi/form_defaults.pl";
constexpr std::chrono::milliseconds kNavigationLimit{30000};
// Between two looks at the ready state; each look is a round trip to the browser already.
constexpr std::chrono::milliseconds kReadyStatePause{5};

std::chrono::milliseconds g_navigationLimit = kNavigationLimit;
std::function<void(IWebBrowser*)> g_browserHook;
HandOver g_handOver;

std::string trimmedOfSpaces(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A stored whole number as a Long: a number in any form the settings accept, rounded half to even.
std::int32_t parseLong(const std::string& text) {
  const double whole = roundHalfEven(parseDouble(text), 0);
  if (!(whole >= std::numeric_limits<std::int32_t>::min() && whole <= std::numeric_limits<std::int32_t>::max()))
    throw overflowError();
  return static_cast<std::int32_t>(whole);
}

std::string machineQuorvexURL() { return RegistryFuncs::ReadMachineSetting(kMachineSettingsKey, "QuorvexURL", ""); }

// The described sentence, and on the next line what went wrong, for the person who reads the
// message as for the debug log.
[[noreturn]] void fail(const std::string& message, const std::string& cause) {
  WriteLog("\tcause = " + cause);
  WriteLog("QuorvexWebSearch.OpenExplorerWindow - error: " + message);
  throw MacroError(kErrorMacro, message + "\n" + cause);
}

// The text in quotes with its control characters written as escapes ("\n"), so that a message
// about it stays readable.
std::string quotedVisible(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7f) {
      constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Why the form's file field cannot take the file, or nothing: the path is typed into it, and the
// browser takes only an existing file.
std::optional<std::string> pathProblem(const std::string& path) {
  const bool control = std::any_of(path.begin(), path.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) == 0x7f;
  });
  if (control)
    return "The search form cannot take the query file " + quotedVisible(path) +
           ": its path holds a control character (a line break or a tab).";
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error))
    return "The search form cannot take the query file " + quotedVisible(path) + ": it is not a file.";
  return std::nullopt;
}

bool isWebAddress(const std::string& url) {
  const std::string lower = quorvex::system::asciiLower(url);
  return lower.starts_with("http://") || lower.starts_with("https://");
}

std::string secondsText(std::chrono::milliseconds limit) {
  return generalNumber(static_cast<double>(limit.count()) / 1000) + " s";
}

void pendingEvents() { quorvex::ui::currentToolkit().processPendingEvents(); }

}  // namespace

std::string PublicSiteURL() { return QUORVEX_PUBLIC_SITE_URL; }

bool IsQuorvexOnThisComputer() { return !machineQuorvexURL().empty(); }

std::int32_t GetWebSearchLocation() {
  WriteLog("QuorvexWebSearch.GetWebSearchLocation - start");
  const std::string stored = RegistryFuncs::ReadUserSetting(kUserSettingsKey, "QuorvexURLOption", "");
  const std::int32_t location =
      !stored.empty() ? parseLong(stored) : (IsQuorvexOnThisComputer() ? kQuorvexOnThisComputer : kPublicSite);
  WriteLog("QuorvexWebSearch.GetWebSearchLocation - end. Return value = " + integerText(location));
  return location;
}

bool IsQuorvexLocation(std::int32_t location) { return location != kProteinProspector; }

bool IsQuorvexServerSelected() { return IsQuorvexLocation(GetWebSearchLocation()); }

std::string GetSearchURL(bool isMSMSSearch) {
  const std::int32_t location = GetWebSearchLocation();
  const std::string intranet = RegistryFuncs::ReadUserSetting(kUserSettingsKey, "QuorvexURL", "");
  const std::string prospector = RegistryFuncs::ReadUserSetting(kUserSettingsKey, "ProteinProspectorURL", "");
  return BuildSearchURL(location, intranet, prospector, isMSMSSearch);
}

std::string BuildSearchURL(std::int32_t location, const std::string& intranetAddress, const std::string& prospectorAddress,
                           bool isMSMSSearch) {
  std::string base;
  switch (location) {
    case kQuorvexOnThisComputer: base = machineQuorvexURL(); break;
    case kLocalQuorvex: base = intranetAddress; break;
    case kPublicSite: base = PublicSiteURL(); break;
    default: base = prospectorAddress;
  }
  // The user's Protein Prospector address is already the full form address.
  if (!IsQuorvexLocation(location)) return base;
  return NormaliseQuorvexURL(base, isMSMSSearch);
}

std::string NormaliseQuorvexURL(std::string& address, bool isMSMSSearch) {
  address = trimmedOfSpaces(quorvex::system::asciiLower(address));
  if (address.empty()) {
    quorvex::ui::currentToolkit().showMessage(kNoURLMessage, "Error");
    address = PublicSiteURL();
  }
  if (const auto cgi = address.find("/cgi/"); cgi != std::string::npos) address.erase(cgi);
  // An https address stays https (putting "http://" before it would make it unusable).
  if (!address.starts_with("http://") && !address.starts_with("https://")) address = "http://" + address;
  if (address.ends_with("/")) address.pop_back();
  address += isMSMSSearch ? kMSMSFormPath : kPMFFormPath;
  return address;
}

std::string GetQuorvexOptionsURL(std::int32_t location, const std::string& intranetAddress) {
  WriteLog("QuorvexWebSearch.GetQuorvexOptionsURL - start");
  if (location == kProteinProspector) throw MacroError(kErrorMacro, kNoOptionsURL);
  std::string address = BuildSearchURL(location, intranetAddress, "", true);
  if (const auto form = address.rfind(kMSMSFormPath); form != std::string::npos) address.erase(form);
  address += kDefaultsPath;
  WriteLog("QuorvexWebSearch.GetQuorvexOptionsURL - end. Return value = " + address);
  return address;
}

com::ComPtr<IWebBrowser> CreateBrowser() {
  try {
    return com::createInstance<IWebBrowser>(quorvex::browser::kWebBrowserVersionIndependentProgId);
  } catch (const com::ComError& e) {
    if (e.hr() == com::CO_E_CLASSSTRING || e.hr() == com::REGDB_E_CLASSNOTREG)
      throw MacroError(kErrorMacro, std::string("The browser ") + quorvex::browser::kWebBrowserVersionIndependentProgId +
                                        " is not registered (" + e.description() + ").");
    throw MacroError(kErrorMacro, e.description());
  } catch (const std::exception& e) {
    throw MacroError(kErrorMacro, describeError(e));
  }
}

void OpenExplorerWindow(const std::string& title, const std::string& queryFile, bool isMSMSSearch) {
  OpenExplorerWindow(title, queryFile, isMSMSSearch, {});
}

void OpenExplorerWindow(const std::string& title, const std::string& queryFile, bool isMSMSSearch,
                        const Abandoned& abandoned) {
  if (g_handOver) return g_handOver(title, queryFile, isMSMSSearch);
  WriteLog("QuorvexWebSearch.OpenExplorerWindow - start");
  // The file field takes the path as typed keys: refused here, a path it cannot take would leave
  // the field empty without a sign.
  const std::string path = std::filesystem::absolute(queryFile).string();
  if (auto problem = pathProblem(path)) {
    WriteLog("QuorvexWebSearch.OpenExplorerWindow - error: " + *problem);
    throw MacroError(kErrorMacro, *problem);
  }
  // Only web pages: the stored address is the user's text, used as it is for Protein Prospector.
  const std::string url = GetSearchURL(isMSMSSearch);
  WriteLog("\tURL = " + url);
  if (!isWebAddress(url)) fail(kCouldNotNavigate, "The address " + quotedVisible(url) + " is not an http or https address.");

  com::ComPtr<IWebBrowser> browser;
  try {
    browser = CreateBrowser();
  } catch (const MacroError& e) {
    fail(kCouldNotLaunch, e.description());
  }
  // Every later step of the browser fails as the page would: the form could not be reached.
  const auto inBrowser = [&browser](const std::function<void()>& step) {
    try {
      step();
    } catch (const std::exception& e) {
      fail(kCouldNotNavigate, describeError(e));
    }
  };
  // Lets the dialog's events run; true when its user has given up meanwhile, and the window,
  // of no use to anyone now, is closed.
  const auto letEventsRun = [&] {
    pendingEvents();
    if (!abandoned || !abandoned()) return false;
    WriteLog("QuorvexWebSearch.OpenExplorerWindow - abandoned by the user");
    browser->Quit();
    return true;
  };

  inBrowser([&] {
    com::Bstr address(url);
    com::BSTR text = address.get();
    com::check(browser->Navigate(&text), browser);
    com::check(browser->put_Visible(com::VARIANT_TRUE), browser);
  });

  // Each look at the ready state answers within a fraction of a second, whatever the server
  // does, so that the dialog's events (a click on "Cancel") run in between.
  const auto started = std::chrono::steady_clock::now();
  for (;;) {
    std::int32_t state = 0;
    inBrowser([&] { com::check(browser->get_ReadyState(&state), browser); });
    if (state == 4) break;
    if (letEventsRun()) return;
    if (std::chrono::steady_clock::now() - started > g_navigationLimit)
      fail(kCouldNotNavigate, "The page was not complete after " + secondsText(g_navigationLimit) + ".");
    std::this_thread::sleep_for(kReadyStatePause);
  }

  const bool quorvexServer = IsQuorvexServerSelected();
  std::int32_t firstForm = 0;
  com::Bstr titleField(quorvexServer ? "COM" : "comment");
  com::Bstr fileField(quorvexServer ? "File" : "upload_data");
  inBrowser([&] {
    // A field of one line: a line break in the title would make the field refuse it.
    com::Bstr value(query::withoutControlCharacters(title));
    com::BSTR field = titleField.get();
    com::BSTR text = value.get();
    com::check(browser->SetFieldValue(&firstForm, &field, &text), browser);
  });

  if (letEventsRun()) return;
  inBrowser([&] {
    com::BSTR handle = nullptr;
    com::check(browser->get_HWND(&handle), browser);
    const com::Bstr window = com::Bstr::adopt(handle);
    CommonWin32API::BringWindowToFront(window.utf8());
    // The browser is the window system of its own windows: it raises the window itself as well.
    com::VARIANT_BOOL raised = com::VARIANT_FALSE;
    com::check(browser->BringToFront(&raised), browser);
  });
  if (letEventsRun()) return;

  inBrowser([&] {
    com::BSTR field = fileField.get();
    com::check(browser->FocusField(&firstForm, &field), browser);
    // Typed as keystrokes, so every character the notation treats specially goes in braces; "~"
    // alone would be the Enter key and 8.3 short names hold tildes. The file field needs the full
    // path.
    com::Bstr keys(quorvex::browser::escapeKeystrokeText(path));
    com::BSTR keyText = keys.get();
    com::VARIANT_BOOL wait = com::VARIANT_FALSE;
    com::check(browser->SendKeys(&keyText, &wait), browser);
  });

  pendingEvents();
  WriteLog("QuorvexWebSearch.OpenExplorerWindow - end");
  if (g_browserHook) g_browserHook(browser.get());
}

void setNavigationLimitForTesting(std::chrono::milliseconds limit) {
  g_navigationLimit = limit.count() > 0 ? limit : kNavigationLimit;
}

void setBrowserHookForTesting(std::function<void(IWebBrowser*)> hook) { g_browserHook = std::move(hook); }

void setHandOverForTesting(HandOver handOver) { g_handOver = std::move(handOver); }

}  // namespace macro::QuorvexWebSearch
