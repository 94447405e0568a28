/*
 * Runs real browser sessions against local test servers, first through Browser and then through
 * the automation object that wraps it. The usual path is launch, navigate, wait for completion,
 * act on form 0, then quit; the wait matters because fields are looked up in the page that is
 * loaded at that moment. Failure tests compare message texts, since these are what a user gets to
 * see. Several tests also look at processes and folders afterwards, because a session owns a
 * driver, a browser and a folder that must go away with it.
 */
#include "platform/browser/Browser.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <algorithm>

#include "platform/automation/Activation.h"
#include "platform/automation/Registrar.h"
#include "platform/browser/Keystrokes.h"
#include "platform/browser/WebBrowserObject.h"
#include "platform/browser/testing/BrowserTestEnvironment.h"

namespace quorvex::browser {
namespace {

using testing::BrowserTest;
namespace fs = std::filesystem;

// Fills a form the way the macro does (title by value, file path typed into the focused field),
// submits it and checks what the server stored.
TEST_F(BrowserTest, FillsAndSubmitsEveryFormAndTheServerGetsTheExactTitleAndBytes) {
  // Mixes two- and three-byte UTF-8 characters with signs that HTML, URL encoding or the keystroke
  // notation treat specially, so a wrong or doubled encoding on the way to the server changes the
  // title. It is set as a value, not typed, and therefore goes in without keystroke escaping.
  const std::string title = "Lys-C digest \xc3\xa9\xce\xbb\xe2\x82\xac <&>\" 50%+1 ~x";
  // The name contains "~", parentheses and "+", each with a meaning in the keystroke notation.
  const fs::path query = writeQueryFile("qvx~1A (2)+b.tmp");
  struct Case {
    const char* name;
    std::string path, titleField, fileField, form;
  };
  // The forms differ in address and field names; the last column is the form name the server is
  // expected to record.
  const std::vector<Case> cases = {
      {"MS/MS", "/cgi/search_form.pl?SEARCH=MIS", "COM", "File", "MIS"},
      {"PMF", "/cgi/search_form.pl?SEARCH=PMF", "COM", "File", "PMF"},
      {"Protein Prospector", "/prospector/msform.cgi", "comment", "upload_data", "PROSPECTOR"},
  };
  auto browser = Browser::launch(readBrowserSettings());
  EXPECT_TRUE(browser->headless());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    browser->navigate(baseUrl() + c.path);
    waitForComplete(*browser);
    browser->setFieldValue(0, c.titleField, title);
    EXPECT_TRUE(browser->bringToFront());
    browser->focusField(0, c.fileField);
    // The keys go to the focused field, so focusField must come first. Without escaping, "~" would
    // press Enter and "+" would hold Shift; escaped, "(2)+b" becomes "{(}2{)}{+}b" and arrives as
    // written.
    browser->sendKeys(escapeKeystrokeText(query.string()), false);
    browser->submitForm(0);
    waitForComplete(*browser);
    EXPECT_EQ(browser->title(), "Search received: " + title);
    EXPECT_NE(browser->bodyText().find("Queries (BEGIN IONS blocks): 2"), std::string::npos) << browser->bodyText();
    EXPECT_NE(browser->bodyText().find("First precursor: 622.3000"), std::string::npos);

    const auto searches = m_server->searches();
    // The server keeps the searches of earlier cases, so the count grows by one each round: two
    // after the second case. A form submitted twice would show here.
    ASSERT_EQ(searches.size(), i + 1);
    EXPECT_EQ(searches.back().form, c.form);
    EXPECT_EQ(searches.back().title, title);
    EXPECT_EQ(searches.back().fileName, query.filename().string());
    // Compares the stored upload with the text that was written, so changed line ends or lost
    // bytes are noticed.
    EXPECT_EQ(testing::readWholeFile(searches.back().queryFile), kQueryText);
  }
  EXPECT_FALSE(browser->windowHandle().empty());
  EXPECT_FALSE(browser->processes().empty());
  browser->quit();
  // After quit the object can still be asked for its processes and folder, which is how the
  // cleanup is checked.
  EXPECT_TRUE(browser->processes().empty());
  EXPECT_FALSE(fs::exists(browser->folder()));
}

TEST_F(BrowserTest, FieldErrorsNameWhatIsMissing) {
  auto browser = Browser::launch(readBrowserSettings());
  browser->navigate(baseUrl() + "/cgi/form_defaults.pl");
  waitForComplete(*browser);
  struct Case {
    const char* name;
    int form;
    std::string field;
    std::string message;
  };
  // Forms are numbered from 0, so number 1 asks for a second form on a page that has one.
  for (const Case& c : std::vector<Case>{{"no second form", 1, "DB", "The page has no form number 1."},
                                         {"no such field", 0, "COM", "The form has no single field named \"COM\"."}}) {
    SCOPED_TRACE(c.name);
    try {
      browser->setFieldValue(c.form, c.field, "x");
      ADD_FAILURE() << "no error";
    } catch (const BrowserError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    // Focusing looks the field up as well and has to fail for the same form and field.
    EXPECT_THROW(browser->focusField(c.form, c.field), BrowserError);
  }
  try {
    // The address has no scheme. It must be refused before the current page is left, which the
    // ready state below confirms.
    browser->navigate("pp.lab/msform.cgi");
    ADD_FAILURE() << "no error";
  } catch (const BrowserError& e) {
    EXPECT_EQ(std::string(e.what()), "The address \"pp.lab/msform.cgi\" is not an absolute URL.");
  }
  EXPECT_EQ(browser->readyState(), kReadyStateComplete) << "the page stays";
  browser->navigate(baseUrl() + "/cgi/search_form.pl?SEARCH=MIS");
  waitForComplete(*browser);
  try {
    // Browsers do not let a script put a path into a file field, which is why the form test types
    // the path as keystrokes. The refusal must reach the caller as an error.
    browser->setFieldValue(0, "File", "/etc/passwd");
    ADD_FAILURE() << "a file field took a value from a script";
  } catch (const BrowserError& e) {
    EXPECT_NE(std::string(e.what()).find("The field \"File\" refused the value"), std::string::npos) << e.what();
  }
  browser->focusField(0, "COM");
  // KeystrokeError does not derive from BrowserError, so this expectation holds only if sendKeys
  // reports a bad notation as a BrowserError.
  EXPECT_THROW(browser->sendKeys("{NOSUCHKEY}", true), BrowserError);
  // Types "ab~C": the braces make the tilde literal instead of Enter, and "+" holds Shift for the
  // c.
  browser->sendKeys("ab{~}+c", true);
  EXPECT_EQ(browser->bodyText().find("ab~C"), std::string::npos) << "typed text is a value, not page text";
  browser->submitForm(0);  // the empty file field: the server refuses the search
  waitForComplete(*browser);
  EXPECT_NE(browser->bodyText().find("No query file was uploaded"), std::string::npos);
}

// A page whose body never ends, and a server that takes the connection and never answers: the
// ready state stays below complete, and every look at it answers (the driver would hold a look
// back for its whole script timeout while no page has replaced the old one).
TEST_F(BrowserTest, ReadyStateFollowsAPageThatNeverCompletes) {
  testing::NeverEndingPage slow("/slow", "<html><body><form><input name=COM></form>");
  testing::SilentServer silent;
  struct Case {
    const char* name;
    int port;
  };
  for (const Case& c : {Case{"page that never ends", slow.port()}, Case{"server that never answers", silent.port()}}) {
    SCOPED_TRACE(c.name);
    auto browser = Browser::launch(readBrowserSettings());
    browser->navigate("http://127.0.0.1:" + std::to_string(c.port) + "/slow");
    int highest = 0;
    // Keeps the highest of eight states, so a single premature "complete" fails the test even if
    // later looks fall back.
    for (int look = 0; look < 8; ++look) highest = std::max(highest, browser->readyState());
    EXPECT_LT(highest, kReadyStateComplete);
    browser->quit();
    EXPECT_TRUE(browser->processes().empty());
  }
}  // the browsers have quit before the servers stop

TEST_F(BrowserTest, LaunchFailuresSayWhatWasTriedAndLeaveNothingRunning) {
  const fs::path exitsAtOnce = m_folder / "not-a-browser";
  // Writes a reason to stderr and ends with code 3. The same script stands in for the browser in
  // one case and for the driver in another.
  testing::writeWholeFile(exitsAtOnce, "#!/bin/sh\necho 'no display here' >&2\nexit 3\n");
  fs::permissions(exitsAtOnce, fs::perms::owner_all);
  struct Case {
    const char* name;
    std::string driver, browser;
    std::vector<std::string> inMessage;
  };
  // An empty driver or browser means the normal PATH lookup, so each case breaks one program and
  // leaves the other at its default. All pieces in the last column must occur in the message.
  const std::vector<Case> cases = {
      {"no driver", "/nonexistent/chromedriver", "", {"The WebDriver server /nonexistent/chromedriver is not an executable file."}},
      {"no driver on PATH", "quorvex-no-such-driver", "", {"quorvex-no-such-driver was not found on PATH"}},
      {"no browser", "", "/nonexistent/chromium", {"The browser /nonexistent/chromium is not an executable file."}},
      {"browser that does not start", "", exitsAtOnce.string(),
       {"The browser " + exitsAtOnce.string() + " could not be started by ", "chromedriver"}},
      {"driver that is no driver", exitsAtOnce.string(), "", {"ended at once"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Settings are read afresh for each case and both paths overwritten, so nothing carries over
    // from the case before.
    BrowserSettings settings = readBrowserSettings();
    settings.driverPath = c.driver;
    settings.browserPath = c.browser;
    try {
      Browser::launch(settings);
      ADD_FAILURE() << "launched";
    } catch (const BrowserError& e) {
      for (const std::string& piece : c.inMessage) EXPECT_NE(std::string(e.what()).find(piece), std::string::npos) << e.what();
    }
    // Checked after each failed launch, including the one where the driver was already running
    // when its browser failed to start.
    EXPECT_EQ(testing::pgrep(m_scratch, (m_folder / "tmp").string()), "");
  }
}

// chromedriver --port=0 sometimes exits at once with "port not available": a new start follows,
// up to three in all; any other early end is the launch's failure at once.
TEST_F(BrowserTest, ADriverWhosePortWasTakenIsStartedAgain) {
  const fs::path starts = m_folder / "starts";
  // Builds a driver script that adds a line to the shared file at each start and fails while the
  // count is at most times. With times = 2, starts 1 and 2 report the port message and start 3
  // becomes the real chromedriver; exec keeps the process id, so the process that was launched is
  // the driver itself.
  const auto driverFailing = [&](int times) {
    const fs::path script = m_folder / ("driver-failing-" + std::to_string(times));
    testing::writeWholeFile(script, "#!/bin/sh\necho x >> '" + starts.string() + "'\n"
                                    "if [ $(wc -l < '" + starts.string() + "') -le " + std::to_string(times) + " ]; then\n"
                                    "  echo 'IPv4 port not available. Exiting...'; exit 1\nfi\n"
                                    "exec chromedriver \"$@\"\n");
    fs::permissions(script, fs::perms::owner_all);
    return script.string();
  };
  // One line per start, so the number of line ends is the number of attempts.
  const auto startsMade = [&] {
    const std::string lines = testing::readWholeFile(starts);
    return std::count(lines.begin(), lines.end(), '\n');
  };
  BrowserSettings settings = readBrowserSettings();

  settings.driverPath = driverFailing(2);
  auto browser = Browser::launch(settings);
  browser->navigate(baseUrl() + "/cgi/search_form.pl?SEARCH=MIS");
  waitForComplete(*browser);
  browser->quit();
  EXPECT_EQ(startsMade(), 3);

  // The count must begin again: with the three old lines kept, the next start would be the fourth,
  // above the limit of 3, and the launch would succeed.
  fs::remove(starts);
  // Three failures use up all attempts, so the launch fails with the driver's own message and no
  // fourth start is made.
  settings.driverPath = driverFailing(3);
  try {
    Browser::launch(settings);
    ADD_FAILURE() << "launched";
  } catch (const BrowserError& e) {
    EXPECT_NE(std::string(e.what()).find("IPv4 port not available"), std::string::npos) << e.what();
  }
  EXPECT_EQ(startsMade(), 3);
}

// The window the user keeps: the driver goes, the browser stays (until the test ends it).
TEST_F(BrowserTest, DetachStopsTheDriverAndLeavesTheBrowser) {
  auto browser = Browser::launch(readBrowserSettings());
  browser->navigate(baseUrl() + "/cgi/search_form.pl?SEARCH=MIS");
  waitForComplete(*browser);
  // Noted before detach, because the id is needed afterwards to see that this process is gone.
  const int driver = browser->driverProcess();
  browser->detach();
  // Signal 0 delivers nothing and only tests whether the process exists. A child that has ended
  // but was not waited for still exists in this sense, so a failure here also proves the reaping.
  EXPECT_NE(::kill(driver, 0), 0) << "the driver has ended and was reaped";
  // Gives a browser that would end together with its driver the time to do so; an immediate look
  // could find it still alive.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::vector<int> left = browser->processes();
  EXPECT_FALSE(left.empty()) << "the browser outlives the driver";
  // detach leaves these processes running, so the test has to end them itself.
  for (const int pid : left) ::kill(pid, SIGKILL);
}

// The automation object, created by ProgID from the registered WebBrowser.so.
TEST_F(BrowserTest, AutomationObjectDrivesTheWindowAndClosesAHeadlessOneOnRelease) {
  // Registration has to come first, since createInstance finds the class through its ProgID.
  ASSERT_EQ(com::registerInprocClass(webBrowserRegistration(), WEB_BROWSER_MODULE_PATH), com::S_OK);
  {
    auto web = com::createInstance<IWebBrowser>(kWebBrowserVersionIndependentProgId);
    com::Bstr url(baseUrl() + "/cgi/search_form.pl?SEARCH=PMF");
    com::BSTR urlText = url.get();
    com::check(web->Navigate(&urlText), web);
    std::int32_t state = 0;
    // Navigate may return before the page is there, so the state is polled until 4, the complete
    // state. The limit of 2000 rounds with 5 ms sleeps gives up after roughly ten seconds or more
    // instead of hanging.
    for (int i = 0; i < 2000 && state != 4; ++i) {
      com::check(web->get_ReadyState(&state), web);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(state, 4);
    std::int32_t form = 0;
    // The Bstr objects are named variables so that they outlive the raw BSTR values taken from
    // them, whose addresses the calls receive.
    com::Bstr fieldText("COM"), valueText("t"), missingText("NoSuchField");
    com::BSTR field = fieldText.get(), value = valueText.get(), missing = missingText.get();
    com::check(web->SetFieldValue(&form, &field, &value), web);
    try {
      // The cause must survive the way through the COM error information: same text as from
      // Browser, with the ProgID as its source.
      com::check(web->SetFieldValue(&form, &missing, &value), web);
      ADD_FAILURE() << "no error";
    } catch (const com::ComError& e) {
      EXPECT_EQ(e.hr(), com::E_FAIL);
      EXPECT_EQ(e.description(), "The form has no single field named \"NoSuchField\".");
      EXPECT_EQ(e.source(), kWebBrowserProgId);
    }
    com::BSTR name = nullptr;
    com::check(web->get_LocationName(&name), web);
    EXPECT_EQ(com::utf8FromBstr(name), "Peptide Mass Fingerprint");
    // A string returned through an out parameter belongs to the caller, who must free it.
    com::SysFreeString(name);
    com::check(web->put_Visible(com::VARIANT_TRUE), web);
  }  // visible, but headless: the release closes it all
  // Comes after the block has released web, as a library with a live object is still in use.
  com::CoFreeUnusedLibraries();
}

TEST_F(BrowserTest, CreationFailsWithTheCauseWhenNoDriverIsThere) {
  ASSERT_EQ(com::registerInprocClass(webBrowserRegistration(), WEB_BROWSER_MODULE_PATH), com::S_OK);
  // Set before creation: the error arrives from createInstance itself, so the driver is looked up
  // while the object is being created and not at the first Navigate.
  m_environment.set("QUORVEX_BROWSER_DRIVER", "/nonexistent/driver");
  try {
    com::createInstance<IWebBrowser>(kWebBrowserProgId);
    ADD_FAILURE() << "created";
  } catch (const com::ComError& e) {
    EXPECT_EQ(e.hr(), com::E_FAIL);
    EXPECT_EQ(e.description(), "The WebDriver server /nonexistent/driver is not an executable file.");
  }
}

}  // namespace
}  // namespace quorvex::browser
