#pragma once
// One browser window driven over WebDriver: chromedriver started for it alone, one session, one
// Chromium with a profile folder of its own.
//
// The driver runs in a session of its own (setsid), so that a signal to the caller's process
// group does not take a window left to the user down with it. Its port comes from its first
// lines of output (it is started with --port=0). Everything the window needs (profile, driver log,
// Chromium's XDG folders) lives in one folder "quorvex-browser-XXXXXX" in the user's temporary
// folder; a later launch removes such folders once no process uses them any more.
//
// Values reach the page only as script arguments, never spliced into script text. Calls come
// from one thread; keys sent without waiting are delivered by a worker thread, and every later
// call waits for them first.
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/browser/BrowserSettings.h"
#include "platform/browser/WebDriverClient.h"

namespace quorvex::browser {

// Ready states as the desktop browser numbers them.
inline constexpr int kReadyStateUninitialized = 0;
inline constexpr int kReadyStateLoading = 1;
inline constexpr int kReadyStateInteractive = 3;
inline constexpr int kReadyStateComplete = 4;

class Browser {
 public:
  // Starts the driver and a browser with a new window (headless or not, as the settings say).
  // Throws BrowserError naming the program tried and, when the driver refused, its message;
  // nothing is left running then.
  static std::unique_ptr<Browser> launch(const BrowserSettings& settings);

  // Quits unless quit() or detach() ran.
  ~Browser();
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  // Starts loading the address and returns at once; readyState() follows the page. Throws
  // BrowserError for an address without a scheme ("server/form" instead of "http://server/form").
  void navigate(const std::string& url);
  // kReadyStateUninitialized until the new page has replaced the old one, then loading,
  // interactive, complete. Answers within a fraction of a second (about 0.2 s at most), also
  // while the server has not answered at all, so that a caller can keep its window responsive
  // between looks.
  int readyState();

  // Sets the value of the named field of the page's form number `form` (0 = first) and fires its
  // input and change events. Throws BrowserError when there is no such form or field or the field
  // refuses the value (a file field does).
  void setFieldValue(int form, const std::string& field, const std::string& value);
  // Gives the keyboard focus to the named field of the form. Throws BrowserError as above.
  void focusField(int form, const std::string& field);
  // Types the keys (keystroke notation, Keystrokes.h) into the focused element; a file field takes
  // a typed path as its file. wait = false returns before the keys are delivered. Throws
  // BrowserError (KeystrokeError text) for a notation that cannot be read.
  void sendKeys(const std::string& notation, bool wait);
  // Submits the form as its submit button would.
  void submitForm(int form);

  // The window's handle (the driver's name for it).
  std::string windowHandle();
  // Makes the window the active one; false when the window system refused.
  bool bringToFront();

  std::string locationUrl();
  std::string title();
  std::string bodyText();

  // Closes the window, stops the driver, waits for every process of this browser to end (ending
  // any that does not in time) and removes the folder.
  void quit();
  // Stops the driver and leaves the window open: it belongs to the user from now on, and its
  // folder stays while it is open.
  void detach();

  bool headless() const { return m_settings.headless; }
  const std::filesystem::path& folder() const { return m_folder; }
  int driverProcess() const { return m_driverPid; }
  // Processes whose command line names this browser's folder (the driver and Chromium's).
  std::vector<int> processes() const;

 private:
  Browser(BrowserSettings settings, std::filesystem::path folder);
  int startDriver(const std::filesystem::path& driver);
  // The driver holds a script back until a navigation in progress has replaced the page, up to
  // the session's script timeout: a look at the ready state must not wait that long (a server
  // that takes the connection and never answers would freeze the caller for the whole timeout).
  static constexpr std::chrono::milliseconds kScriptLimit{30000};
  static constexpr std::chrono::milliseconds kReadyStateLimit{200};

  // Runs the script in the page; the driver gives up after `limit` (its script timeout).
  nlohmann::json execute(const std::string& script, const nlohmann::json& arguments,
                         std::chrono::milliseconds limit = kScriptLimit);
  nlohmann::json fieldElement(int form, const std::string& field);
  void markPageStale();
  void settleKeys();
  void stopDriver();
  std::string session(const std::string& path) const { return "/session/" + m_session + path; }

  BrowserSettings m_settings;
  std::filesystem::path m_folder;
  int m_driverPid = -1;
  std::unique_ptr<WebDriverClient> m_client;
  std::string m_session;
  std::future<void> m_pendingKeys;
  std::chrono::milliseconds m_scriptLimit = kScriptLimit;  // the session's script timeout
  bool m_finished = false;
};

// Processes (other than this one) whose command line contains the text.
std::vector<int> processesMentioning(const std::string& text);

}  // namespace quorvex::browser
