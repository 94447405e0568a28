#pragma once
// QuorvexWebSearch: takes a finished query file to a search server. It works out which server the
// user chose (settings "QuorvexURLOption", "QuorvexURL", "ProteinProspectorURL" of the user key and
// "QuorvexURL" of the machine key), builds the address of its search form, opens a browser window
// on it, writes the search title into the form and types the query file's path into the form's
// file field. The user submits the search in the browser. Every call reads the settings afresh.
//
// The browser is the scriptable browser object of the platform (QuorvexPlatform.WebBrowser),
// created through the automation runtime; its window stays open for the user after the call.
// Failures are MacroError 1 with the messages below and, on the next line, the cause (which the
// debug log also gets).
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/automation/Unknown.h"

namespace quorvex::browser {
struct IWebBrowser;
}

namespace macro::QuorvexWebSearch {

// Server location codes, the value of "QuorvexURLOption".
inline constexpr std::int32_t kQuorvexOnThisComputer = 0;
inline constexpr std::int32_t kLocalQuorvex = 1;
inline constexpr std::int32_t kPublicSite = 2;
inline constexpr std::int32_t kProteinProspector = 3;

inline constexpr const char* kCouldNotLaunch = "Could not launch Internet Explorer. Is version 4.0 or greater properly installed?";
inline constexpr const char* kCouldNotNavigate = "Could not navigate to the web site.";
inline constexpr const char* kNoURLMessage = "You have not specified a URL. The default URL will be used";
inline constexpr const char* kNoOptionsURL = "Cannot get Quorvex options URL.";

// The public site's base address, a setting of the build (QUORVEX_PUBLIC_SITE_URL).
std::string PublicSiteURL();

// The machine-wide "QuorvexURL" is present and not empty.
bool IsQuorvexOnThisComputer();
// The stored code, or 0 (Quorvex here) / 2 (public site) when none is stored. A stored text that
// is not a number raises the conversion error (type mismatch 13, overflow 6).
std::int32_t GetWebSearchLocation();
// Every code but 3 (Protein Prospector) is a Quorvex server.
bool IsQuorvexLocation(std::int32_t location);
bool IsQuorvexServerSelected();
// The search form address for the stored settings.
std::string GetSearchURL(bool isMSMSSearch);
// The search form address of a location: Quorvex locations normalised (NormaliseQuorvexURL),
// a Protein Prospector address exactly as given.
std::string BuildSearchURL(std::int32_t location, const std::string& intranetAddress,
                           const std::string& prospectorAddress, bool isMSMSSearch);
// Lower case, trimmed of spaces, cut before "/cgi/", "http://" put in front unless it begins with
// "http://" or "https://", one trailing "/" removed, the search form path appended. An empty
// address shows kNoURLMessage (titled "Error") and takes the public site. The address is left
// holding the result, which is also returned.
std::string NormaliseQuorvexURL(std::string& address, bool isMSMSSearch);
// The defaults page of a Quorvex location; raises kNoOptionsURL for Protein Prospector.
std::string GetQuorvexOptionsURL(std::int32_t location, const std::string& intranetAddress);
// A new browser window (the platform's QuorvexPlatform.WebBrowser), not yet visible. A failure is
// MacroError 1 whose description is the creation error's own (the driver or the browser missing,
// the browser not registered).
com::ComPtr<quorvex::browser::IWebBrowser> CreateBrowser();

// Opens a browser window on the search form of the stored server, fills the title field of the
// first form (control characters written as spaces: the field takes one line) and types the query
// file's full path into its file field.
//
// Failures are MacroError 1. A query file the form's file field cannot take (a path with a
// control character, or no file there) is refused, naming the path, before any browser starts.
// The browser's failures keep their described sentence and say why on the next line:
// kCouldNotLaunch when no browser could be created (no chromedriver, no Chromium, the browser
// module not registered), kCouldNotNavigate for an address that is not http or https, a page not
// complete within the limit (30 seconds) or without the form's fields.
void OpenExplorerWindow(const std::string& title, const std::string& queryFile, bool isMSMSSearch);
// The same for a dialog whose user may give up while the page loads: asked between the looks at
// the page (and while the events run that let the user act), true closes the browser window and
// returns at once, without filling the form.
using Abandoned = std::function<bool()>;
void OpenExplorerWindow(const std::string& title, const std::string& queryFile, bool isMSMSSearch,
                        const Abandoned& abandoned);

// For tests only: the page-load limit of OpenExplorerWindow (zero or negative: the 30 seconds
// again), and a function that receives the browser object when OpenExplorerWindow has filled the
// form, before the call lets it go (an empty function: none). Holding a reference keeps the
// browser under the test's control; the test ends it with Quit.
void setNavigationLimitForTesting(std::chrono::milliseconds limit);
void setBrowserHookForTesting(std::function<void(quorvex::browser::IWebBrowser*)> hook);
// For tests of the callers (the dialogs): a function that takes the hand-over in place of the
// browser, called by OpenExplorerWindow with its arguments before anything else (empty: the
// browser again). It may throw, as the browser's failures do.
using HandOver = std::function<void(const std::string& title, const std::string& queryFile, bool isMSMSSearch)>;
void setHandOverForTesting(HandOver handOver);

}  // namespace macro::QuorvexWebSearch
