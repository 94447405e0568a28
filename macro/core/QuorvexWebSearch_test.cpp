/*
 * Tests the web search on two levels: the location and address rules on stored settings alone, and
 * OpenExplorerWindow with a real browser and local servers. A test stores settings, makes the call
 * and compares the address, the message, the debug log or what the server received. The browser
 * fixture gets hold of the browser through the hook that runs once the form is filled, so an empty
 * m_browser after a call means that the call ended before that point. The hooks and the page-load
 * limit are globals of the module, so a test or fixture that sets one has to put it back. One test
 * on each level also runs the registered macro in a process of its own.
 */
#include "macro/core/QuorvexWebSearch.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <regex>

#include "macro/settings/MLogger.h"
#include "macro/settings/MacroError.h"
#include "macro/settings/RegistryFuncs.h"
#include "macro/settings/TestSupport.h"
#include "platform/automation/Registrar.h"
#include "platform/browser/WebBrowserObject.h"
#include "platform/browser/testing/BrowserTestEnvironment.h"
#include "platform/registry/Registry.h"
#include "platform/ui/HeadlessToolkit.h"

namespace macro {
namespace {

namespace fs = std::filesystem;
namespace reg = quorvex::registry;
using namespace QuorvexWebSearch;

// Writes under the very key the module reads. The next call sees the value, since no setting is
// cached.
void storeUser(const char* name, const std::string& value) {
  reg::setString(reg::Hive::CurrentUser, kUserSettingsKey, name, value);
}
// Beyond giving an address, a non-empty value here changes the default location from 2 to 0 for as
// long as no "QuorvexURLOption" is stored.
void storeMachineURL(const std::string& value) {
  reg::setString(reg::Hive::LocalMachine, kMachineSettingsKey, "QuorvexURL", value);
}

// Rebuilds the expected address from the build's setting, dropping one trailing slash as
// NormaliseQuorvexURL does. It neither lowers the case nor adds a scheme, so it agrees with the
// code only for a site address that is in lower case and has its scheme.
std::string publicForm(const char* search) {
  std::string site = PublicSiteURL();
  if (site.ends_with("/")) site.pop_back();
  return site + "/cgi/search_form.pl?SEARCH=" + search;
}

// The settings rules, without a browser.
class WebSearchURLTest : public ::testing::Test {
 protected:
  // GoogleTest makes a new fixture for each test, and tests here count on starting without web
  // search settings: the location test begins by expecting the public site.
  testing::ScopedRegistry m_registry;
  // Records the messages instead of waiting for a user, so that a test can count them.
  testing::ScopedHeadlessToolkit m_toolkit;
};

// A build configured with another domain fails here. The scheme matters to publicForm, which adds
// none.
TEST_F(WebSearchURLTest, PublicSiteIsABuildSettingUnderExampleCom) {
  EXPECT_NE(PublicSiteURL().find(".example.com"), std::string::npos) << PublicSiteURL();
  EXPECT_TRUE(PublicSiteURL().starts_with("http"));
}

// Each row passes all the addresses at once, so it also shows which of them are ignored: the
// public site row carries a machine and an intranet address, and neither may turn up in the
// result.
TEST_F(WebSearchURLTest, BuildSearchURLFollowsTheRules) {
  struct Case {
    const char* name;
    std::int32_t location;
    std::string machine, intranet, prospector;
    bool msms;
    std::string expected;
    bool message;  // "You have not specified a URL..." shown
  };
  // Has upper case letters and a trailing slash. Normalising would change both, so an unchanged
  // result proves that it was skipped.
  const std::string pp = "HTTP://PP.Lab.Org/Prospector/cgi-bin/msform.cgi?form=batchtag&X=Y/";
  // Two rows to trace: "server//" loses one slash only, and the form path brings its own, so two
  // remain before "cgi". Code 7 falls into the switch's default and takes the Prospector address,
  // but only code 3 is exempt from normalising, so the form path is still appended. An empty
  // Prospector address comes back empty and without a message, because code 3 returns before the
  // check for an empty address.
  const std::vector<Case> cases = {
      {"intranet with a path and a trailing slash", 1, "", "MyServer/Quorvex/", "", true,
       "http://myserver/quorvex/cgi/search_form.pl?SEARCH=MIS", false},
      {"an address that already holds the PMF form", 1, "", "http://myserver/quorvex/cgi/search_form.pl?SEARCH=PMF", "",
       true, "http://myserver/quorvex/cgi/search_form.pl?SEARCH=MIS", false},
      {"upper case /CGI/ is cut too", 1, "", "Server.Lab/CGI/nph-search.pl", "", false,
       "http://server.lab/cgi/search_form.pl?SEARCH=PMF", false},
      {"spaces and upper case", 1, "", "  HTTP://Server.Lab/  ", "", false,
       "http://server.lab/cgi/search_form.pl?SEARCH=PMF", false},
      {"https stays https", 1, "", "HTTPS://Secure.Lab/q/", "", true, "https://secure.lab/q/cgi/search_form.pl?SEARCH=MIS",
       false},
      {"only one trailing slash goes", 1, "", "server//", "", true, "http://server//cgi/search_form.pl?SEARCH=MIS", false},
      {"empty intranet address", 1, "", "", "", true, publicForm("MIS"), true},
      {"blank intranet address", 1, "", "   ", "", false, publicForm("PMF"), true},
      {"this computer", 0, "LocalHost:8080/", "ignored", "", true, "http://localhost:8080/cgi/search_form.pl?SEARCH=MIS",
       false},
      {"this computer without an entry", 0, "", "ignored", "", true, publicForm("MIS"), true},
      {"public site", 2, "machine", "intranet", "", false, publicForm("PMF"), false},
      {"Protein Prospector exactly as stored", 3, "", "intranet", pp, true, pp, false},
      {"Protein Prospector empty", 3, "", "", "", false, "", false},
      {"another code takes the Prospector address as a Quorvex server", 7, "", "", "PP.Lab/x/", true,
       "http://pp.lab/x/cgi/search_form.pl?SEARCH=MIS", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the messages of the row before, so that the count below belongs to this row alone.
    m_toolkit->clearRecords();
    // An earlier row may have stored an entry. Where the row names no machine address, the value
    // has to be absent.
    reg::deleteValue(reg::Hive::LocalMachine, kMachineSettingsKey, "QuorvexURL");
    if (!c.machine.empty()) storeMachineURL(c.machine);
    EXPECT_EQ(BuildSearchURL(c.location, c.intranet, c.prospector, c.msms), c.expected);
    // An ASSERT, because messages()[0] is read next; a wrong count ends the test with the rows
    // still to come.
    ASSERT_EQ(m_toolkit->messages().size(), c.message ? 1u : 0u);
    if (c.message) {
      // The texts are written out rather than taken from kNoURLMessage, so a change to the
      // constant is noticed here.
      EXPECT_EQ(m_toolkit->messages()[0].text, "You have not specified a URL. The default URL will be used");
      EXPECT_EQ(m_toolkit->messages()[0].title, "Error");
    }
  }
}

// The second call starts from the PMF form address the first one left behind: everything from
// "/cgi/" on is cut, which leaves the server and its "quorvex" folder, and the MS/MS path goes on
// in its place.
TEST_F(WebSearchURLTest, NormaliseLeavesTheAddressHoldingTheResult) {
  std::string address = " Server/Quorvex/ ";
  EXPECT_EQ(NormaliseQuorvexURL(address, false), "http://server/quorvex/cgi/search_form.pl?SEARCH=PMF");
  EXPECT_EQ(address, "http://server/quorvex/cgi/search_form.pl?SEARCH=PMF");
  EXPECT_EQ(NormaliseQuorvexURL(address, true), "http://server/quorvex/cgi/search_form.pl?SEARCH=MIS")
      << "normalising twice only changes the search";
}

// The intranet address given already ends in a search form. It is cut at "/cgi/", gets the MS/MS
// form path, and then has that path replaced by the defaults page. Codes 0 and 2 get the same
// argument and must ignore it.
TEST_F(WebSearchURLTest, OptionsURLForEachCode) {
  storeMachineURL("Here:81/Quorvex");
  struct Case {
    std::int32_t location;
    std::string expected;
  };
  std::string site = PublicSiteURL();
  if (site.ends_with("/")) site.pop_back();
  for (const Case& c : std::vector<Case>{{0, "http://here:81/quorvex/cgi/form_defaults.pl"},
                                         {1, "http://intra.lab/q/cgi/form_defaults.pl"},
                                         {2, site + "/cgi/form_defaults.pl"}}) {
    SCOPED_TRACE(c.location);
    EXPECT_EQ(GetQuorvexOptionsURL(c.location, "Intra.Lab/Q/cgi/search_form.pl?SEARCH=PMF"), c.expected);
  }
  // Code 3 is refused before any address is built. Without the ADD_FAILURE a call that throws
  // nothing would let the test pass.
  try {
    GetQuorvexOptionsURL(3, "x");
    ADD_FAILURE() << "no error";
  } catch (const MacroError& e) {
    EXPECT_EQ(e.number(), 1);
    EXPECT_EQ(e.description(), "Cannot get Quorvex options URL.");
  }
}

// The steps build on each other: each changes one setting and leaves the earlier ones stored, so
// their order matters.
TEST_F(WebSearchURLTest, LocationFromTheSettingOrWhereQuorvexIs) {
  EXPECT_FALSE(IsQuorvexOnThisComputer());
  EXPECT_EQ(GetWebSearchLocation(), 2);
  // An empty entry reads the same as an absent one, as the read falls back to an empty text.
  storeMachineURL("");
  EXPECT_FALSE(IsQuorvexOnThisComputer()) << "an empty entry";
  storeMachineURL("localhost");
  EXPECT_TRUE(IsQuorvexOnThisComputer());
  EXPECT_EQ(GetWebSearchLocation(), 0);
  EXPECT_TRUE(IsQuorvexServerSelected());
  // The machine entry is still there, so this shows that a stored option wins over where Quorvex
  // is installed.
  storeUser("QuorvexURLOption", "3");
  EXPECT_EQ(GetWebSearchLocation(), 3);
  EXPECT_FALSE(IsQuorvexServerSelected());
  // The spaces around the digit are accepted by the number conversion.
  storeUser("QuorvexURLOption", " 1 ");
  EXPECT_EQ(GetWebSearchLocation(), 1);
  // Code 4 has no constant; it counts as a Quorvex server because only 3 is excluded.
  for (std::int32_t code : {0, 1, 2, 4}) EXPECT_TRUE(IsQuorvexLocation(code)) << code;
  EXPECT_FALSE(IsQuorvexLocation(3));

  storeUser("QuorvexURLOption", "abc");
  try {
    GetWebSearchLocation();
    ADD_FAILURE() << "no error";
  } catch (const MacroError& e) {
    EXPECT_EQ(e.number(), kErrorTypeMismatch);
  }
  // A valid number, but beyond the largest 32-bit value of 2147483647, so parseLong raises the
  // overflow error after the conversion itself has succeeded.
  storeUser("QuorvexURLOption", "1e12");
  EXPECT_THROW(GetWebSearchLocation(), MacroError);
}

// Both addresses stay stored and only the option changes. With option 3 the PMF flag has no
// effect: the Prospector address comes back without a form path.
TEST_F(WebSearchURLTest, GetSearchURLReadsTheStoredSettings) {
  storeUser("QuorvexURLOption", "1");
  storeUser("QuorvexURL", "Intra.Lab");
  storeUser("ProteinProspectorURL", "http://pp/form");
  EXPECT_EQ(GetSearchURL(true), "http://intra.lab/cgi/search_form.pl?SEARCH=MIS");
  storeUser("QuorvexURLOption", "3");
  EXPECT_EQ(GetSearchURL(false), "http://pp/form");
}

// What the dialogs' tests put in place of the browser gets the call as it came, and nothing else
// runs: no browser, no settings read.
TEST_F(WebSearchURLTest, AHandOverForTestingTakesTheCallInsteadOfTheBrowser) {
  storeUser("QuorvexURLOption", "not a number");  // would fail if the settings were read
  std::vector<std::string> calls;
  setHandOverForTesting([&calls](const std::string& title, const std::string& file, bool msms) {
    calls.push_back(title + "|" + file + "|" + (msms ? "MIS" : "PMF"));
  });
  // No such file exists, and none is needed: the hand-over comes before the path is made absolute
  // and checked.
  OpenExplorerWindow("t~1", "/q/a~1.tmp", false);
  // Replaces the recording function, so the call below leaves no entry and calls ends with exactly
  // one.
  setHandOverForTesting([](const std::string&, const std::string&, bool) {
    throw MacroError(kErrorMacro, "Could not navigate to the web site.");
  });
  EXPECT_THROW(OpenExplorerWindow("t", "f", true), MacroError) << "its failure is the caller's";
  // The hand-over is a global that would outlive this test and swallow the calls of later ones.
  // Emptying it also brings the browser path back for the rest of this test.
  setHandOverForTesting({});
  EXPECT_EQ(calls, std::vector<std::string>{"t~1|/q/a~1.tmp|PMF"});
  // The text stored at the start would now stop the call with a conversion error before it reached
  // the browser.
  storeUser("QuorvexURLOption", "2");
  testing::ScopedTempDir dir;
  // The file has to exist, as the path is checked before the browser is created and would
  // otherwise give a different message.
  std::ofstream(dir.path() / "q.qgf") << "SEARCH=MIS\r\n";
  try {
    OpenExplorerWindow("t", (dir.path() / "q.qgf").string(), true);
    ADD_FAILURE() << "no error";
  } catch (const MacroError& e) {
    EXPECT_EQ(e.description(), std::string(kCouldNotLaunch) +
                                   "\nThe browser QuorvexPlatform.WebBrowser is not registered (Invalid class string).")
        << "the browser again, and none is registered here";
  }
}

// The web search as the host's scripts reach it: QuorvexMacro.so registered with regsvr32 and
// called by name with autocall, each in its own process.
TEST_F(WebSearchURLTest, AutocallPrintsTheSearchURLForTheStoredSettings) {
  testing::ScopedTempDir dir;
  storeUser("QuorvexURLOption", "1");
  storeUser("QuorvexURL", "Search.Lab.Org/quorvex/");
  // Both programs write to the same output file.
  quorvex::system::StartOptions options;
  options.outputFile = dir.path() / "out.txt";
  // Registration comes first: autocall finds the class by its name in the registry. The settings
  // stored above also have to reach the other process, which the printed address confirms.
  ASSERT_EQ(quorvex::system::waitForProgram(quorvex::system::startProgram(
                {QUORVEX_REGSVR32_PATH, "/s", QUORVEX_MACRO_MODULE_PATH}, options)),
            0);
  // Leaves only what autocall prints in the file compared below.
  fs::remove(options.outputFile);
  const int code = quorvex::system::waitForProgram(quorvex::system::startProgram(
      {QUORVEX_AUTOCALL_PATH, "QuorvexForTelvan.QuorvexWebSearch", "GetSearchURL", "b:true", "out"}, options));
  const std::string output = testing::readFileBytes(options.outputFile);
  EXPECT_EQ(code, 0) << output;
  EXPECT_EQ(output, "http://search.lab.org/quorvex/cgi/search_form.pl?SEARCH=MIS\n");
}

// OpenExplorerWindow in real headless Chromium against the search server stand-in.
class OpenExplorerWindowTest : public quorvex::browser::testing::BrowserTest {
 protected:
  // The base goes first, since m_folder and the browser's surroundings are used from here on.
  void SetUp() override {
    BrowserTest::SetUp();
    // Without this entry CreateBrowser could not find the class by its name, and every call would
    // end in kCouldNotLaunch.
    ASSERT_EQ(com::registerInprocClass(quorvex::browser::webBrowserRegistration(), WEB_BROWSER_MODULE_PATH), com::S_OK);
    // Turns on the debug log that log() reads; the next line places it in the test's folder.
    storeUser("Debug", "1");
    MLogger::resetForTesting(m_folder / "QuorvexMacro.so");
    // The hook receives a plain pointer that is good only during the call. Storing it in the
    // ComPtr adds a reference, which keeps the browser after OpenExplorerWindow has let go of its
    // own.
    setBrowserHookForTesting([this](quorvex::browser::IWebBrowser* browser) { m_browser = browser; });
  }
  // Runs after a failed ASSERT too, so m_browser may still be set. Quit is needed before the
  // reset, because releasing the reference does not close a window that is meant to stay open for
  // the user.
  void TearDown() override {
    if (m_browser) m_browser->Quit();
    m_browser.reset();
    // The hook captures this fixture, which is about to be destroyed.
    setBrowserHookForTesting({});
    // Zero restores the default of 30 seconds.
    setNavigationLimitForTesting(std::chrono::milliseconds(0));
    MLogger::resetForTesting();
    BrowserTest::TearDown();
  }
  // Reads the whole file afresh at each call. Lines pile up over a test, so inside a loop the
  // result includes those of earlier rows.
  std::vector<std::string> log() const { return testing::logTexts(testing::readFileBytes(m_folder / "QuorvexMacro.debug")); }

  // OpenExplorerWindow's error, with its number checked.
  std::string failure(const std::string& title, const std::string& file, bool msms) {
    // Only a MacroError is turned into text; any other exception reaches GoogleTest and fails the
    // test. A call that succeeds gives "no error", which then shows up in the caller's comparison.
    try {
      OpenExplorerWindow(title, file, msms);
    } catch (const MacroError& e) {
      EXPECT_EQ(e.number(), 1);
      return e.description();
    }
    return "no error";
  }

  // Submits the form the browser shows, as the user does, and waits for the answer page.
  void submit() {
    // Form 0 is the first form of the page, the one OpenExplorerWindow fills.
    std::int32_t form = 0;
    ASSERT_EQ(m_browser->SubmitForm(&form), com::S_OK);
    awaitComplete(m_browser.get());
  }

  // Waits for the page to be complete (the test's own limit, far above a real load).
  static void awaitComplete(quorvex::browser::IWebBrowser* browser) {
    // State 4 is the complete page, as in OpenExplorerWindow. Starting from 0 forces at least one
    // look, and 4000 pauses of 5 ms allow 20 seconds or more.
    std::int32_t state = 0;
    for (int i = 0; i < 4000 && state != 4; ++i) {
      ASSERT_EQ(browser->get_ReadyState(&state), com::S_OK);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(state, 4);
  }

  testing::ScopedHeadlessToolkit m_toolkit;
  // Set by the hook alone, so it is empty until a call has filled a form.
  com::ComPtr<quorvex::browser::IWebBrowser> m_browser;
};

TEST_F(OpenExplorerWindowTest, FillsTheChosenServersFormAndTheServerReceivesTheTitleAndTheFile) {
  // The form's title field takes one line: control characters reach it as spaces, every other
  // byte as it is.
  const std::string given = "Serum \xc3\xa9\xce\xb1 <&>\" run~2\r\nday\t2";
  // The line break is two characters, so it becomes two spaces; the tab becomes one.
  const std::string title = "Serum \xc3\xa9\xce\xb1 <&>\" run~2  day 2";
  const std::string pageTitle = "Search received: Serum \xc3\xa9\xce\xb1 <&>\" run~2 day 2";  // spaces collapsed
  struct Case {
    const char* name;
    std::string option, intranet, prospector;
    bool msms;
    std::string form, expectedURL;
    std::string fileName;
  };
  // The rows cover both sets of field names: "COM" and "File" on a Quorvex server, "comment" and
  // "upload_data" for Protein Prospector. The second address points to another page under "/cgi/",
  // which has to be cut off. The file names hold tildes, a space, brackets and signs that would
  // act as keys if they were typed without escaping.
  const std::vector<Case> cases = {
      {"MS/MS on a local Quorvex", "1", baseUrl() + "/", "", true, "MIS", baseUrl() + "/cgi/search_form.pl?SEARCH=MIS",
       "qvx~1A.tmp"},
      {"PMF on a local Quorvex", "1", baseUrl() + "/cgi/nph-search.pl", "", false, "PMF",
       baseUrl() + "/cgi/search_form.pl?SEARCH=PMF", "DOCUME~1 qvx~2B.tmp"},
      {"Protein Prospector, address as stored", "3", "", baseUrl() + "/prospector/msform.cgi?form=batchtag", true,
       "PROSPECTOR", baseUrl() + "/prospector/msform.cgi?form=batchtag",
       // every character the keystroke notation reads specially
       "run (2)+50%^{a}[b]~.qgf"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    storeUser("QuorvexURLOption", c.option);
    storeUser("QuorvexURL", c.intranet);
    storeUser("ProteinProspectorURL", c.prospector);
    // Keeps the count of foreground requests below to this row.
    m_toolkit->clearRecords();
    const fs::path query = writeQueryFile(c.fileName);
    OpenExplorerWindow(given, query.string(), c.msms);
    ASSERT_TRUE(m_browser);
    com::BSTR location = nullptr;
    ASSERT_EQ(m_browser->get_LocationURL(&location), com::S_OK);
    // The getter hands over a string the caller must free; adopt takes it without copying and
    // frees it.
    EXPECT_EQ(com::Bstr::adopt(location).utf8(), c.expectedURL);
    EXPECT_EQ(m_toolkit->foregroundRequests().size(), 1u) << "the window was brought to the front";
    // Only a lower bound, since there is one round for each look that finds the page incomplete,
    // and that number depends on the load time.
    EXPECT_GE(m_toolkit->pendingEventRuns(), 2);
    submit();
    com::BSTR answer = nullptr;
    ASSERT_EQ(m_browser->get_LocationName(&answer), com::S_OK);
    EXPECT_EQ(com::Bstr::adopt(answer).utf8(), pageTitle);

    const auto searches = m_server->searches();
    // The server keeps the searches of all rows, so the first row expects 1 and the third 3. The
    // ASSERT also guards the calls to back().
    ASSERT_EQ(searches.size(), i + 1);
    EXPECT_EQ(searches.back().form, c.form);
    // Compared with the two spaces still in place: they are collapsed only in the title of the
    // answer page, not in what the form sends.
    EXPECT_EQ(searches.back().title, title);
    // An exact match shows that each special character arrived as text. A bare "~", for instance,
    // would have been the Enter key.
    EXPECT_EQ(searches.back().fileName, c.fileName);
    EXPECT_EQ(quorvex::browser::testing::readWholeFile(searches.back().queryFile), kQueryText);
    // The next row's hook overwrites m_browser, and with it the last means of closing this window.
    m_browser->Quit();
    m_browser.reset();
  }
  const auto lines = log();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "QuorvexWebSearch.OpenExplorerWindow - start"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "QuorvexWebSearch.OpenExplorerWindow - end"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "\tURL = " + cases[0].expectedURL), lines.end());
}

// The defaults page address the rules build for "Set default parameters..." is the server's page.
TEST_F(OpenExplorerWindowTest, TheOptionsURLOpensTheServersDefaultsPage) {
  const std::string address = GetQuorvexOptionsURL(kLocalQuorvex, baseUrl() + "/cgi/search_form.pl?SEARCH=PMF");
  EXPECT_EQ(address, baseUrl() + "/cgi/form_defaults.pl");
  // Created directly and not through OpenExplorerWindow, so neither the hook nor TearDown knows of
  // this browser and the test has to end it itself.
  auto web = com::createInstance<quorvex::browser::IWebBrowser>(quorvex::browser::kWebBrowserVersionIndependentProgId);
  com::Bstr url(address);
  com::BSTR text = url.get();
  ASSERT_EQ(web->Navigate(&text), com::S_OK);
  awaitComplete(web.get());
  com::BSTR name = nullptr;
  ASSERT_EQ(web->get_LocationName(&name), com::S_OK);
  EXPECT_EQ(com::Bstr::adopt(name).utf8(), "Search form defaults");
  web->Quit();
}

TEST_F(OpenExplorerWindowTest, NoBrowserMeansCouldNotLaunchWithTheCauseOnTheNextLine) {
  storeUser("QuorvexURLOption", "1");
  storeUser("QuorvexURL", baseUrl());
  const fs::path query = writeQueryFile();
  struct Case {
    const char* name;
    const char* variable;
    std::string value;
    std::string cause;
  };
  // The row without a variable has to come last: it deletes the class's registration, which
  // nothing in the loop puts back, so any row after it would fail for that reason instead of its
  // own.
  const std::vector<Case> cases = {
      {"no driver", "QUORVEX_BROWSER_DRIVER", "/nonexistent/chromedriver",
       "The WebDriver server /nonexistent/chromedriver is not an executable file."},
      {"no browser", "QUORVEX_BROWSER_BINARY", "/nonexistent/chromium",
       "The browser /nonexistent/chromium is not an executable file."},
      {"browser not registered", nullptr, "", "The browser QuorvexPlatform.WebBrowser is not registered (Invalid class string)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared inside the loop so that a variable set for one row is gone before the next.
    quorvex::browser::testing::ScopedEnvironment environment;
    if (c.variable)
      environment.set(c.variable, c.value);
    else
      reg::deleteKeyTree(reg::Hive::ClassesRoot, "QuorvexPlatform.WebBrowser");
    // For the first two rows the second line is the creation error's own description; only an
    // unregistered class gets a sentence composed by CreateBrowser.
    EXPECT_EQ(failure("t", query.string(), true),
              "Could not launch Internet Explorer. Is version 4.0 or greater properly installed?\n" + c.cause);
    const auto lines = log();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "\tcause = " + c.cause), lines.end());
  }
  EXPECT_FALSE(m_browser);
}

// A port nobody listens on: listened on, then closed.
std::string closedLoopbackAddress() {
  // The listener is a temporary that ends with this statement, so its port is already closed when
  // the address is returned.
  const int port = quorvex::browser::testing::LoopbackListener().port();
  return "127.0.0.1:" + std::to_string(port);
}

TEST_F(OpenExplorerWindowTest, ServerDownOrPageWithoutTheTitleFieldCouldNotNavigate) {
  const fs::path query = writeQueryFile();
  struct Case {
    const char* name;
    std::string option, intranet, prospector;
    std::string cause;  // on the message's second line and in the debug log
  };
  // The rows fail at three points. An address that is not http or https is refused before a
  // browser is created. With the server down, or on a page without a form, the browser does reach
  // the complete state, and setting the title then finds no form 0. The last row opens a Quorvex
  // form under option 3, so the code looks for "comment" where the page has other field names.
  const std::vector<Case> cases = {
      {"server down", "1", closedLoopbackAddress(), "", "The page has no form number 0."},
      // The Protein Prospector address is used as stored: only web pages are opened.
      {"a Prospector address that is no URL", "3", "", "pp.lab/msform.cgi",
       "The address \"pp.lab/msform.cgi\" is not an http or https address."},
      {"a script address", "3", "", "javascript:alert(document.cookie)",
       "The address \"javascript:alert(document.cookie)\" is not an http or https address."},
      {"a file address", "3", "", "file:///etc/passwd", "The address \"file:///etc/passwd\" is not an http or https address."},
      {"a data address", "3", "", "data:text/html,<form><input name=comment></form>",
       "The address \"data:text/html,<form><input name=comment></form>\" is not an http or https address."},
      {"page without a form", "3", "", baseUrl() + "/", "The page has no form number 0."},
      {"first form without the title field", "3", "", baseUrl() + "/cgi/search_form.pl?SEARCH=MIS",
       "The form has no single field named \"comment\"."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    storeUser("QuorvexURLOption", c.option);
    storeUser("QuorvexURL", c.intranet);
    storeUser("ProteinProspectorURL", c.prospector);
    EXPECT_EQ(failure("t", query.string(), true), "Could not navigate to the web site.\n" + c.cause);
    const auto lines = log();
    // Guards the access to the second line from the end.
    ASSERT_GE(lines.size(), 2u);
    // The log still holds the rows before, so the position counts: fail() writes the cause first
    // and the described sentence last.
    EXPECT_EQ(lines.end()[-2], "\tcause = " + c.cause);
    EXPECT_FALSE(m_browser) << "the window is let go";
  }
  // Filling a form sends nothing by itself, and no row gets as far as a submit.
  EXPECT_TRUE(m_server->searches().empty());
}

// The form's file field takes the path as typed keys, and only an existing file: any other path
// is refused, named, before a browser starts.
TEST_F(OpenExplorerWindowTest, AQueryFileTheFormCannotTakeIsRefusedNamingItsPath) {
  storeUser("QuorvexURLOption", "1");
  storeUser("QuorvexURL", baseUrl());
  // These two files do exist, so their refusal comes from the control character and not from a
  // missing file.
  const fs::path withBreak = writeQueryFile("two\nlines.qgf");
  const fs::path withTab = writeQueryFile("tab\there.qgf");
  struct Case {
    const char* name;
    fs::path path;
    std::string message;
  };
  const std::string controls = ": its path holds a control character (a line break or a tab).";
  // The expected paths contain a backslash and a letter in place of the real line break or tab, as
  // quotedVisible writes them.
  const std::vector<Case> cases = {
      {"line break", withBreak, "\"" + (m_folder / "two\\nlines.qgf").string() + "\"" + controls},
      {"tab", withTab, "\"" + (m_folder / "tab\\there.qgf").string() + "\"" + controls},
      {"no such file", m_folder / "gone.qgf", "\"" + (m_folder / "gone.qgf").string() + "\": it is not a file."},
      {"a folder", m_folder, "\"" + m_folder.string() + "\": it is not a file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure("t", c.path.string(), true), "The search form cannot take the query file " + c.message);
    EXPECT_FALSE(m_browser);
    // A started browser keeps its profile in a folder with this prefix, so finding one would mean
    // the path was checked too late.
    for (const auto& entry : fs::directory_iterator(m_folder / "tmp"))
      EXPECT_FALSE(entry.path().filename().string().starts_with("quorvex-browser-")) << "a browser was started";
  }
}

// A page whose body never ends, and a server that takes the connection and never answers: each
// fails after the limit, and the dialog's events ran all along.
TEST_F(OpenExplorerWindowTest, APageThatNeverCompletesCouldNotNavigateAfterTheLimit) {
  // The page already contains the title field, so only the ready state can keep the code from
  // filling it in.
  quorvex::browser::testing::NeverEndingPage slow("/cgi/search_form.pl", "<html><body><form><input name=COM>");
  quorvex::browser::testing::SilentServer silent;
  storeUser("QuorvexURLOption", "1");
  // Given as 700 ms, which secondsText divides by 1000 and the message shows as "0.7 s".
  setNavigationLimitForTesting(std::chrono::milliseconds(700));
  for (const int port : {slow.port(), silent.port()}) {
    SCOPED_TRACE(port == slow.port() ? "never ends" : "never answers");
    storeUser("QuorvexURL", "127.0.0.1:" + std::to_string(port));
    int eventRuns = 0;
    m_toolkit->setPendingEventsHook([&eventRuns] { ++eventRuns; });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(failure("t", writeQueryFile().string(), true),
              "Could not navigate to the web site.\nThe page was not complete after 0.7 s.");
    // The wait gives up only once the elapsed time is greater than the limit, and this clock was
    // started before the one in the call.
    EXPECT_GT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(700));
    // A deliberately low bound: with pauses of 5 ms the limit leaves time for many more rounds,
    // but each look at the page takes time as well.
    EXPECT_GT(eventRuns, 3) << "pending events ran while the page loaded";
    const auto lines = log();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "\tcause = The page was not complete after 0.7 s."), lines.end());
  }
}

// "Cancel" while the browser waits for a server that never answers: the dialog's events run
// between the looks at the page, the call returns as soon as the user has given up (long before
// the limit), without a message, and the window is closed.
TEST_F(OpenExplorerWindowTest, AUserWhoGivesUpWhileThePageLoadsEndsTheWaitAndTheWindow) {
  quorvex::browser::testing::SilentServer silent;
  storeUser("QuorvexURLOption", "1");
  storeUser("QuorvexURL", "127.0.0.1:" + std::to_string(silent.port()));
  // Far beyond what the test needs, so that a missed cancellation would end in an exception and
  // not pass for an early return.
  setNavigationLimitForTesting(std::chrono::milliseconds(20000));
  int eventRuns = 0;
  bool cancelled = false;
  m_toolkit->setPendingEventsHook([&] {
    if (++eventRuns == 3) cancelled = true;  // the third round of events brings the click
  });
  // The function is asked directly after each round of events, so the round that sets the flag is
  // also the last one, and the count below can be exact.
  OpenExplorerWindow("t", writeQueryFile().string(), true, [&cancelled] { return cancelled; });
  EXPECT_EQ(eventRuns, 3) << "the wait ended with the round that brought the click";
  // Giving up returns before the line that calls the hook.
  EXPECT_FALSE(m_browser) << "nothing was handed over";
  EXPECT_TRUE(m_toolkit->messages().empty());
  // Finds processes by the test's temporary folder in their command line; an empty list means that
  // Quit ended them all.
  EXPECT_EQ(quorvex::browser::processesMentioning((m_folder / "tmp").string()), std::vector<int>{})
      << "the window is closed";
  const auto lines = log();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "QuorvexWebSearch.OpenExplorerWindow - abandoned by the user"),
            lines.end());
}

// The whole path as the host runs it, with a visible window: the macro in a process of its own
// (autocall), the search server program, the default "visible when there is a display". The macro's
// process ends and the window stays with the form filled; the test then takes that window over
// and submits it.
TEST_F(OpenExplorerWindowTest, TheFilledWindowOutlivesTheMacrosProcessAndSubmitsToTheServerProgram) {
  quorvex::browser::testing::VirtualDisplay display(m_scratch);
  ASSERT_FALSE(display.name().empty());
  quorvex::system::StartedProgram server{};
  // Port 0 lets the system choose a free one. The program prints its address when it is ready, and
  // the expression's group picks the port out of that line.
  const std::string port = quorvex::browser::testing::startAndAwaitLine(
      {SEARCH_SERVER_PATH, "--port", "0", "--store", (m_folder / "program-store").string()}, {},
      m_folder / "server.out", std::regex(R"(^Listening on http://127\.0\.0\.1:(\d+)/\n)"), server);
  ASSERT_FALSE(port.empty());
  // The macro's process looks the class up by name, so it has to be registered before autocall
  // runs.
  ASSERT_EQ(quorvex::system::runProgram({QUORVEX_REGSVR32_PATH, "/s", QUORVEX_MACRO_MODULE_PATH}), 0);
  storeUser("QuorvexURLOption", "1");
  // The scheme is in upper case and the address ends in a slash, so the call works only if the
  // address is normalised on the way.
  storeUser("QuorvexURL", "HTTP://127.0.0.1:" + port + "/");

  // The driver from the browser's own stored setting: a wrapper that notes it was used.
  const fs::path marker = m_folder / "driver-from-settings-used";
  const fs::path driver = m_folder / "driver-from-settings";
  // The script leaves the marker file and then, through exec, becomes chromedriver itself with the
  // same arguments, so no extra shell process stays behind.
  quorvex::browser::testing::writeWholeFile(driver, "#!/bin/sh\necho yes > '" + marker.string() + "'\nexec chromedriver \"$@\"\n");
  // A newly written file has no execute permission, and the driver has to be an executable file.
  fs::permissions(driver, fs::perms::owner_all);
  reg::setString(reg::Hive::CurrentUser, quorvex::browser::kBrowserSettingsKey, "DriverPath", driver.string());

  // Without control characters or double spaces, so the same text is expected in the field, in the
  // page title and in the server's store.
  const std::string title = "Serum \xc3\xa9\xce\xb1 <&>\" run~2";
  const fs::path query = writeQueryFile("qvx~1A.tmp");
  quorvex::system::StartOptions options;
  options.outputFile = m_folder / "autocall.out";
  // An empty value counts as none: the default, a visible window on the display.
  options.environment = {{"DISPLAY", display.name()}, {"QUORVEX_BROWSER_HEADLESS", ""}};
  // Returns only when the macro's process has ended, so all the checks that follow look at what it
  // left behind.
  const int code = quorvex::system::waitForProgram(quorvex::system::startProgram(
      {QUORVEX_AUTOCALL_PATH, "QuorvexForTelvan.QuorvexWebSearch", "OpenExplorerWindow", "s:" + title,
       "s:" + query.string(), "b:true"},
      options));
  ASSERT_EQ(code, 0) << testing::readFileBytes(options.outputFile);
  EXPECT_TRUE(fs::exists(marker)) << "the stored DriverPath was used";

  // The driver has gone with the macro's process; the browser has not.
  std::vector<fs::path> profiles;
  for (const auto& entry : fs::directory_iterator(m_folder / "tmp"))
    if (entry.path().filename().string().starts_with("quorvex-browser-")) profiles.push_back(entry.path() / "profile");
  // Exactly one folder, as profiles[0] is used from here on to find the processes and to attach to
  // the window.
  ASSERT_EQ(profiles.size(), 1u);
  const std::vector<int> left = quorvex::browser::processesMentioning(profiles[0].parent_path().string());
  EXPECT_FALSE(left.empty()) << "the window outlives the macro";
  // Searches for the driver by its command line, which names the browser's folder; an empty text
  // means no process matched.
  EXPECT_EQ(quorvex::browser::testing::pgrep(m_scratch, "chromedriver --port=0 --log-path=" + profiles[0].parent_path().string()), "")
      << "the macro's driver has ended";

  {
    // Takes over the running browser through its profile folder. The block ends this session
    // before the server's store is read.
    quorvex::browser::testing::AttachedSession window(profiles[0], m_folder);
    EXPECT_EQ(window.execute("return navigator.userAgent.indexOf('Headless') < 0"), true) << "a visible window";
    EXPECT_EQ(window.execute("return document.forms[0].elements['COM'].value"), title);
    EXPECT_EQ(window.execute("return document.forms[0].elements['File'].files[0].name"), "qvx~1A.tmp");
    // Focus was moved to the file field for typing the path and has to be there still.
    EXPECT_EQ(window.execute("return document.activeElement.name"), "File");
    window.execute("document.forms[0].submit()");
    // Waits until the title begins with the answer's words, for 2000 pauses of 10 ms, some 20
    // seconds. Running out of tries is no failure here; the comparison after the loop reports it.
    for (int i = 0; i < 2000 && window.execute("return document.title").get<std::string>().find("Search received") != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(window.execute("return document.title"), "Search received: " + title);
  }
  // The store was new for this test, so its first search is number 1.
  const fs::path stored = m_folder / "program-store" / "00001";
  EXPECT_EQ(testing::readFileBytes(stored / "title.txt"), title);
  EXPECT_EQ(testing::readFileBytes(stored / "query.dat"), kQueryText);
  quorvex::browser::testing::endProgram(server);
}

}  // namespace
}  // namespace macro
