#include "platform/browser/Browser.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <thread>

#include "platform/browser/Keystrokes.h"
#include "platform/system/System.h"

namespace quorvex::browser {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr const char* kFolderPrefix = "quorvex-browser-";
constexpr const char* kElementKey = "element-6066-11e4-a52e-4f735466cecf";
constexpr milliseconds kDriverStartLimit{15000};
constexpr int kDriverStartAttempts = 3;
constexpr milliseconds kProcessEndLimit{8000};
// A folder younger than this may belong to a launch that has not started its driver yet.
constexpr std::chrono::seconds kStaleFolderAge{120};

std::string readWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A file of /proc/<pid>/, or "" when the process has gone. A process that ends between the open
// and the read makes the read fail (ESRCH), which a stream would throw as an exception from the
// middle of a scan of every process.
std::string readProcessFile(const fs::path& path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return "";
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
    if (got > 0) {
      text.append(buffer, static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      if (got < 0) text.clear();
      break;
    }
  }
  ::close(descriptor);
  return text;
}

// The last non-empty lines of a program's output, joined by spaces.
std::string lastLines(const std::string& text, std::size_t count) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty() && line != "\r") lines.push_back(line);
  std::string out;
  for (std::size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i)
    out += (out.empty() ? "" : " ") + lines[i];
  return out;
}

// Reaps the child when it has ended; true then.
bool childEnded(int pid, milliseconds wait) {
  const auto limit = Clock::now() + wait;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno == ECHILD)) return true;
    if (Clock::now() >= limit) return false;
    std::this_thread::sleep_for(milliseconds(10));
  }
}

bool processAlive(int pid) {
  if (::kill(pid, 0) != 0) return errno == EPERM;
  // A zombie has ended: its state in /proc/<pid>/stat is Z.
  const std::string stat = readProcessFile("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  return !(close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z');
}

// Waits until none of the processes lives; ends those that outlive the limit.
void waitForProcessesToEnd(const std::vector<int>& pids, milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  auto anyAlive = [&pids] {
    for (const int pid : pids)
      if (processAlive(pid)) return true;
    return false;
  };
  while (anyAlive() && Clock::now() < deadline) std::this_thread::sleep_for(milliseconds(20));
  for (const int pid : pids)
    if (processAlive(pid)) ::kill(pid, SIGKILL);
}

fs::path newBrowserFolder() {
  std::string pattern = (system::userTempFolder() / (std::string(kFolderPrefix) + "XXXXXX")).string();
  if (!::mkdtemp(pattern.data()))
    throw BrowserError("Cannot create a folder for the browser in " + system::userTempFolder().string() + ": " +
                       std::strerror(errno));
  return pattern;
}

// Folders of earlier windows that the user has closed since.
void removeStaleFolders() {
  std::error_code error;
  const auto now = fs::file_time_type::clock::now();
  for (const auto& entry : fs::directory_iterator(system::userTempFolder(), error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(kFolderPrefix) || !entry.is_directory(error)) continue;
    struct stat info {};
    if (::lstat(entry.path().c_str(), &info) != 0 || info.st_uid != ::geteuid() || !S_ISDIR(info.st_mode)) continue;
    const auto modified = fs::last_write_time(entry.path(), error);
    if (error || now - modified < kStaleFolderAge) continue;
    if (!processesMentioning(entry.path().string()).empty()) continue;
    fs::remove_all(entry.path(), error);
  }
}

// Transient script failures while a page is being replaced.
bool isNavigationRace(const WebDriverError& e) {
  return e.error() == "javascript error" || e.error() == "no such execution context" ||
         e.message().find("context") != std::string::npos || e.message().find("navigat") != std::string::npos;
}

}  // namespace

std::vector<int> processesMentioning(const std::string& text) {
  std::vector<int> found;
  std::error_code error;
  const int self = ::getpid();
  // Processes come and go during the scan: no step of it may throw.
  for (fs::directory_iterator entry("/proc", error), end; !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const int pid = std::atoi(name.c_str());
    if (pid == self) continue;
    if (readProcessFile(entry->path() / "cmdline").find(text) != std::string::npos) found.push_back(pid);
  }
  return found;
}

Browser::Browser(BrowserSettings settings, std::filesystem::path folder)
    : m_settings(std::move(settings)), m_folder(std::move(folder)) {}

std::unique_ptr<Browser> Browser::launch(const BrowserSettings& settings) {
  const fs::path driver = resolveProgram(settings.driverPath, "chromedriver", "WebDriver server");
  const fs::path program = resolveBrowser(settings);
  removeStaleFolders();
  std::unique_ptr<Browser> browser(new Browser(settings, newBrowserFolder()));
  const fs::path& folder = browser->m_folder;
  try {
    fs::create_directories(folder / "xdg-config");
    fs::create_directories(folder / "xdg-cache");
    int port = 0;
    // chromedriver --port=0 now and then picks a port that is gone by the time it binds it
    // ("port not available"): a new start picks another.
    for (int attempt = 1;; ++attempt) {
      try {
        port = browser->startDriver(driver);
        break;
      } catch (const BrowserError& e) {
        if (attempt == kDriverStartAttempts || std::string(e.what()).find("port not available") == std::string::npos)
          throw;
      }
    }
    browser->m_client = std::make_unique<WebDriverClient>(port);
    const auto limit = Clock::now() + kDriverStartLimit;
    while (!browser->m_client->get("/status").value("ready", false)) {
      if (Clock::now() > limit) throw BrowserError("The WebDriver server " + driver.string() + " did not become ready.");
      std::this_thread::sleep_for(milliseconds(10));
    }

    json chromeOptions = {{"binary", program.string()},
                          {"args", browserArguments(settings, folder / "profile", ::geteuid())},
                          // The browser outlives the driver when detach() stops only the driver;
                          // quit() closes it through the session.
                          {"detach", true}};
    if (!settings.headless) chromeOptions["excludeSwitches"] = json::array({"enable-automation"});
    const json capabilities = {
        {"capabilities",
         {{"alwaysMatch",
           {{"browserName", "chrome"},
            // The page loads on its own; readyState() follows it, so that the caller can keep its
            // own window responsive and apply its own time limit.
            {"pageLoadStrategy", "none"},
            {"timeouts", {{"implicit", 0}, {"pageLoad", 300000}, {"script", kScriptLimit.count()}}},
            {"goog:chromeOptions", chromeOptions}}}}}};
    try {
      const json created = browser->m_client->post("/session", capabilities);
      browser->m_session = created.at("sessionId").get<std::string>();
    } catch (const WebDriverError& e) {
      throw BrowserError("The browser " + program.string() + " could not be started by " + driver.string() + ": " +
                         e.message());
    }
    return browser;
  } catch (...) {
    browser->quit();
    throw;
  }
}

// Starts chromedriver for this browser and returns its port once it says it listens.
int Browser::startDriver(const fs::path& driver) {
  system::StartOptions options;
  options.outputFile = m_folder / "chromedriver.out";
  options.newSession = true;
  options.environment = {{"XDG_CONFIG_HOME", (m_folder / "xdg-config").string()},
                         {"XDG_CACHE_HOME", (m_folder / "xdg-cache").string()}};
  std::error_code ignored;
  fs::remove(options.outputFile, ignored);  // the output file is appended to
  try {
    m_driverPid =
        system::startProgram({driver.string(), "--port=0", "--log-path=" + (m_folder / "chromedriver.log").string()}, options)
            .pid;
  } catch (const std::system_error& e) {
    throw BrowserError("The WebDriver server " + driver.string() + " could not be started: " + e.what());
  }

  // "ChromeDriver was started successfully on port N." once it listens.
  static const std::regex started(R"(started successfully on port (\d+))");
  const auto limit = Clock::now() + kDriverStartLimit;
  for (;;) {
    const std::string output = readWhole(options.outputFile);
    std::smatch match;
    if (std::regex_search(output, match, started)) return std::stoi(match[1]);
    if (childEnded(m_driverPid, milliseconds(0))) {
      m_driverPid = -1;
      throw BrowserError("The WebDriver server " + driver.string() + " ended at once: " + lastLines(output, 3));
    }
    if (Clock::now() > limit) throw BrowserError("The WebDriver server " + driver.string() + " did not start in time.");
    std::this_thread::sleep_for(milliseconds(5));
  }
}

Browser::~Browser() {
  try {
    if (!m_finished) quit();
  } catch (...) {
    // A browser that cannot be stopped cleanly has been ended by quit(); nothing more to do.
  }
}

json Browser::execute(const std::string& script, const json& arguments, milliseconds limit) {
  settleKeys();
  if (limit != m_scriptLimit) {
    m_client->post(session("/timeouts"), {{"script", limit.count()}});
    m_scriptLimit = limit;
  }
  return m_client->post(session("/execute/sync"), {{"script", script}, {"args", arguments}});
}

void Browser::markPageStale() {
  // A property of the document object: the next document has none, whatever its address.
  execute("document.__quorvexReplaced = true;", json::array());
}

void Browser::navigate(const std::string& url) {
  // The driver takes an address without a scheme and then never leaves the old page.
  static const std::regex absolute(R"(^[A-Za-z][A-Za-z0-9+.-]*:.*)");
  if (!std::regex_match(url, absolute)) throw BrowserError("The address \"" + url + "\" is not an absolute URL.");
  settleKeys();
  try {
    markPageStale();
  } catch (const WebDriverError&) {
    // A page that cannot run scripts (an error page) is replaced all the same.
  }
  m_client->post(session("/url"), {{"url", url}});
}

int Browser::readyState() {
  json state;
  try {
    state = execute("return document.__quorvexReplaced ? 'replaced' : document.readyState;", json::array(),
                    kReadyStateLimit);
  } catch (const WebDriverError& e) {
    // Held back by the driver: the navigation has not replaced the page yet.
    if (e.error() == "script timeout") return kReadyStateUninitialized;
    if (isNavigationRace(e)) return kReadyStateLoading;
    throw;
  }
  const std::string text = state.is_string() ? state.get<std::string>() : "";
  if (text == "complete") return kReadyStateComplete;
  if (text == "interactive") return kReadyStateInteractive;
  if (text == "loading") return kReadyStateLoading;
  return kReadyStateUninitialized;
}

json Browser::fieldElement(int form, const std::string& field) {
  const json result = execute(
      "var f = document.forms[arguments[0]];"
      "if (!f) return 'The page has no form number ' + arguments[0] + '.';"
      "var e = f.elements.namedItem(arguments[1]);"
      "if (!e || !e.tagName) return 'The form has no single field named \"' + arguments[1] + '\".';"
      "return e;",
      json::array({form, field}));
  if (result.is_string()) throw BrowserError(result.get<std::string>());
  if (!result.is_object() || !result.contains(kElementKey)) throw BrowserError("The browser gave no element for the field.");
  return result;
}

void Browser::setFieldValue(int form, const std::string& field, const std::string& value) {
  const json element = fieldElement(form, field);
  const json result = execute(
      "var e = arguments[0];"
      "try { e.value = arguments[1]; } catch (x) { return String(x && x.message || x); }"
      "e.dispatchEvent(new Event('input', {bubbles: true}));"
      "e.dispatchEvent(new Event('change', {bubbles: true}));"
      "return e.value === arguments[1] ? '' : 'The field did not take the value.';",
      json::array({element, value}));
  if (result.is_string() && !result.get<std::string>().empty())
    throw BrowserError("The field \"" + field + "\" refused the value: " + result.get<std::string>());
}

void Browser::focusField(int form, const std::string& field) {
  const json element = fieldElement(form, field);
  execute("arguments[0].focus();", json::array({element}));
}

void Browser::sendKeys(const std::string& notation, bool wait) {
  settleKeys();
  std::string text;
  try {
    text = decodeKeystrokes(notation);
  } catch (const KeystrokeError& e) {
    throw BrowserError(e.what());
  }
  const json active = m_client->get(session("/element/active"));
  if (!active.is_object() || !active.contains(kElementKey)) throw BrowserError("No element of the page has the focus.");
  const std::string path = session("/element/" + active[kElementKey].get<std::string>() + "/value");
  const json body = {{"text", text}};
  if (wait) {
    m_client->post(path, body);
    return;
  }
  m_pendingKeys = std::async(std::launch::async, [client = m_client.get(), path, body] { client->post(path, body); });
}

void Browser::settleKeys() {
  if (!m_pendingKeys.valid()) return;
  std::future<void> pending = std::move(m_pendingKeys);
  pending.get();  // rethrows a failure of the delivery
}

void Browser::submitForm(int form) {
  const json present = execute("return !!document.forms[arguments[0]];", json::array({form}));
  if (!present.is_boolean() || !present.get<bool>()) throw BrowserError("The page has no form number " + std::to_string(form) + ".");
  markPageStale();
  execute(
      "var f = document.forms[arguments[0]];"
      "if (f.requestSubmit) f.requestSubmit(); else HTMLFormElement.prototype.submit.call(f);",
      json::array({form}));
}

std::string Browser::windowHandle() {
  settleKeys();
  return m_client->get(session("/window")).get<std::string>();
}

bool Browser::bringToFront() {
  try {
    const std::string handle = windowHandle();
    m_client->post(session("/window"), {{"handle", handle}});
    m_client->post(session("/goog/cdp/execute"), {{"cmd", "Page.bringToFront"}, {"params", json::object()}});
    return true;
  } catch (const BrowserError&) {
    return false;
  }
}

std::string Browser::locationUrl() {
  settleKeys();
  return m_client->get(session("/url")).get<std::string>();
}

std::string Browser::title() {
  settleKeys();
  return m_client->get(session("/title")).get<std::string>();
}

std::string Browser::bodyText() {
  const json text = execute("return document.body ? document.body.innerText : '';", json::array());
  return text.is_string() ? text.get<std::string>() : "";
}

std::vector<int> Browser::processes() const { return processesMentioning(m_folder.string()); }

void Browser::stopDriver() {
  if (m_driverPid <= 0) return;
  if (m_client) {
    try {
      m_client->get("/shutdown", milliseconds(10000));
    } catch (const BrowserError&) {
      // The driver may close the connection as it ends; the wait below decides.
    }
  }
  if (!childEnded(m_driverPid, milliseconds(5000))) {
    ::kill(m_driverPid, SIGTERM);
    if (!childEnded(m_driverPid, milliseconds(2000))) {
      ::kill(m_driverPid, SIGKILL);
      childEnded(m_driverPid, milliseconds(2000));
    }
  }
  m_driverPid = -1;
}

void Browser::quit() {
  if (m_finished) return;
  m_finished = true;
  try {
    settleKeys();
  } catch (const BrowserError&) {
    // Keys that could not be delivered do not matter to a closing window.
  }
  // The browser's own processes, noted before the driver that knows them goes.
  std::vector<int> before = processes();
  if (m_client && !m_session.empty()) {
    try {
      m_client->remove(session(""), milliseconds(20000));
    } catch (const BrowserError&) {
      // A browser that has gone already; its processes are waited for below.
    }
  }
  stopDriver();
  std::vector<int> after = processes();
  before.insert(before.end(), after.begin(), after.end());
  waitForProcessesToEnd(before, kProcessEndLimit);
  std::error_code ignored;
  fs::remove_all(m_folder, ignored);
}

void Browser::detach() {
  if (m_finished) return;
  m_finished = true;
  try {
    settleKeys();
  } catch (const BrowserError&) {
    // The window is the user's now, whatever the keys did.
  }
  stopDriver();
}

}  // namespace quorvex::browser
