#pragma once
// For tests that drive real headless Chromium against the search server stand-in: a private
// folder (TMPDIR, so every browser folder lands in it), headless mode and a resolver that stops
// every lookup outside 127.0.0.1, a search server on a free loopback port storing into the folder,
// and at the end a check (pgrep) that no driver or browser process of the test is left.
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/browser/Browser.h"
#include "platform/browser/WebDriverClient.h"
#include "platform/browser/testing/LoopbackListener.h"
#include "platform/system/System.h"
#include "tools/search-server/SearchServer.h"

namespace quorvex::browser::testing {

namespace fs = std::filesystem;

inline constexpr const char* kLoopbackOnlyRules = "MAP * ~NOTFOUND , EXCLUDE 127.0.0.1";

inline std::string readWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeWholeFile(const fs::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// Sets environment variables for the life of the object and puts the old values back.
class ScopedEnvironment {
 public:
  void set(const std::string& name, const std::optional<std::string>& value) {
    if (!m_saved.count(name)) {
      const char* old = std::getenv(name.c_str());
      m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
      ::setenv(name.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }
  ~ScopedEnvironment() {
    for (const auto& [name, value] : m_saved) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> m_saved;
};

// Processes whose command line holds the text, as pgrep -f sees them (the text must be free of
// regular-expression characters other than "/", "_" and "-", as a mkdtemp folder is).
inline std::string pgrep(const fs::path& scratch, const std::string& text) {
  const fs::path out = scratch / "pgrep.txt";
  system::StartOptions options;
  options.outputFile = out;
  fs::remove(out);
  system::waitForProgram(system::startProgram({"pgrep", "-a", "-f", text}, options));
  return readWholeFile(out);
}

// A loopback server whose page at `path` starts with `start` and never ends (one more chunk
// every 50 ms until the object goes): a browser's ready state stays below complete on it.
class NeverEndingPage {
 public:
  NeverEndingPage(const std::string& path, std::string start) : m_start(std::move(start)) {
    m_server.Get(path, [this](const httplib::Request&, httplib::Response& response) {
      response.set_chunked_content_provider("text/html", [this](std::size_t offset, httplib::DataSink& sink) {
        if (offset == 0) sink.write(m_start.data(), m_start.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return !m_stop.load();
      });
    });
    m_port = m_server.bind_to_any_port("127.0.0.1");
    m_serving = std::thread([this] { m_server.listen_after_bind(); });
  }
  ~NeverEndingPage() {
    m_stop = true;
    m_server.stop();
    m_serving.join();
  }
  NeverEndingPage(const NeverEndingPage&) = delete;
  NeverEndingPage& operator=(const NeverEndingPage&) = delete;
  int port() const { return m_port; }

 private:
  std::string m_start;
  std::atomic<bool> m_stop{false};
  httplib::Server m_server;
  int m_port = 0;
  std::thread m_serving;
};

// A loopback server that takes every connection and never answers (nor closes it) until the
// object goes: a browser sent there waits with its old page in place.
class SilentServer {
 public:
  SilentServer() {
    m_accepting = std::thread([this] {
      while (!m_stop.load()) {
        pollfd ready{m_listener.socket(), POLLIN, 0};
        if (::poll(&ready, 1, 20) == 1) {
          const int connection = ::accept(m_listener.socket(), nullptr, nullptr);
          if (connection >= 0) m_connections.push_back(connection);
        }
      }
    });
  }
  ~SilentServer() {
    m_stop = true;
    m_accepting.join();
    for (const int connection : m_connections) ::close(connection);
  }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
  int port() const { return m_listener.port(); }

 private:
  LoopbackListener m_listener;
  std::atomic<bool> m_stop{false};
  std::vector<int> m_connections;  // the accepting thread's until it is joined
  std::thread m_accepting;
};

// Starts a program whose output goes to `output` and waits until that output matches `pattern`;
// returns the first group of the match. Fails the test (empty result) when the program ends or
// the pattern does not come in time.
inline std::string startAndAwaitLine(const std::vector<std::string>& argv, system::StartOptions options,
                                     const fs::path& output, const std::regex& pattern, system::StartedProgram& started) {
  options.outputFile = output;
  started = system::startProgram(argv, options);
  std::smatch match;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string text;
  while (std::chrono::steady_clock::now() < limit) {
    text = readWholeFile(output);
    if (std::regex_search(text, match, pattern)) return match[1];
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ADD_FAILURE() << argv[0] << " did not say what was awaited: " << text;
  return "";
}

// Ends a started program (SIGTERM, then waits for it).
inline void endProgram(system::StartedProgram& program) {
  if (program.pid <= 0) return;
  ::kill(program.pid, SIGTERM);
  system::waitForProgram(program);
  program.pid = -1;
}

// An X server of the test's own (Xvfb on a free display, no TCP listener), for a visible window.
// Xvfb servers started together try the same display first: the losers write "server already
// running" before the number of the display they take in the end.
class VirtualDisplay {
 public:
  explicit VirtualDisplay(const fs::path& folder) {
    m_display = ":" + startAndAwaitLine({"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x800x24"},
                                        {}, folder / "xvfb.out", std::regex(R"((?:^|\n)(\d+)\n)"), m_server);
  }
  ~VirtualDisplay() { endProgram(m_server); }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;
  // The DISPLAY value.
  const std::string& name() const { return m_display; }

 private:
  system::StartedProgram m_server{};
  std::string m_display;
};

// A WebDriver session taken over by a new chromedriver on a browser whose own driver has gone
// (a window left to the user), through the debugging port the browser wrote into its profile.
// Ending the object closes that browser and stops the new driver.
class AttachedSession {
 public:
  AttachedSession(const fs::path& profile, const fs::path& logFolder) {
    const std::string debugPort = readWholeFile(profile / "DevToolsActivePort").substr(0, 5);
    system::StartOptions options;
    options.newSession = true;
    // chromedriver --port=0 now and then picks a port that is gone by the time it binds it and
    // ends ("port not available"): a new start picks another, as Browser::launch does.
    std::string port;
    for (int attempt = 1; attempt <= 3; ++attempt) {
      const fs::path output = logFolder / ("attached-" + std::to_string(attempt) + ".out");
      port = startAndAwaitLine({"chromedriver", "--port=0", "--log-path=" + (logFolder / "attached.log").string()},
                               options, output, std::regex(R"(started successfully on port (\d+)|port not available)"),
                               m_driver);
      if (!port.empty() || readWholeFile(output).find("port not available") == std::string::npos) break;
      system::waitForProgram(m_driver);
      m_driver.pid = -1;
    }
    if (port.empty()) {
      ADD_FAILURE() << "no WebDriver server to take the browser over";
      return;
    }
    m_client = std::make_unique<WebDriverClient>(std::stoi(port));
    const nlohmann::json capabilities = {
        {"capabilities",
         {{"alwaysMatch",
           {{"browserName", "chrome"},
            {"goog:chromeOptions", {{"debuggerAddress", "127.0.0.1:" + std::to_string(std::stoi(debugPort))}}}}}}}};
    m_session = m_client->post("/session", capabilities).at("sessionId").get<std::string>();
  }
  ~AttachedSession() {
    try {
      // A driver that attached to a browser does not close it with the session: the browser
      // is asked to close itself first.
      if (m_client && !m_session.empty())
        m_client->post("/session/" + m_session + "/goog/cdp/execute",
                       {{"cmd", "Browser.close"}, {"params", nlohmann::json::object()}});
    } catch (const BrowserError&) {
      // A browser that has gone already.
    }
    try {
      if (m_client && !m_session.empty()) m_client->remove("/session/" + m_session);
      if (m_client) m_client->get("/shutdown");
    } catch (const BrowserError&) {
      // The driver may close the connection as it ends.
    }
    if (m_driver.pid > 0 && !m_client) ::kill(m_driver.pid, SIGTERM);  // a driver that never said its port
    if (m_driver.pid > 0) system::waitForProgram(m_driver);
  }
  AttachedSession(const AttachedSession&) = delete;
  AttachedSession& operator=(const AttachedSession&) = delete;

  nlohmann::json execute(const std::string& script, const nlohmann::json& arguments = nlohmann::json::array()) {
    if (!m_client || m_session.empty()) throw BrowserError("no session was taken over (see the failure above)");
    return m_client->post("/session/" + m_session + "/execute/sync", {{"script", script}, {"args", arguments}});
  }

 private:
  system::StartedProgram m_driver{};
  std::unique_ptr<WebDriverClient> m_client;
  std::string m_session;
};

class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quorvex_browser_test_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_folder = pattern;
    m_scratch = m_folder.string() + "_scratch";
    fs::create_directories(m_scratch);
    fs::create_directories(m_folder / "tmp");
    m_environment.set("TMPDIR", (m_folder / "tmp").string());
    m_environment.set("LUMERIS_REGISTRY_DIR", (m_folder / "stores").string());
    m_environment.set("QUORVEX_BROWSER_HEADLESS", "1");
    m_environment.set("QUORVEX_BROWSER_HOST_RULES", kLoopbackOnlyRules);
    m_environment.set("QUORVEX_BROWSER_DRIVER", std::nullopt);
    m_environment.set("QUORVEX_BROWSER_BINARY", std::nullopt);
    m_server = std::make_unique<searchserver::SearchServer>(
        searchserver::ServerOptions{.port = 0, .store = m_folder / "store", .prospectorPath = "/prospector/msform.cgi",
                                    .maxUploadBytes = 64u << 20});
    m_server->start();
  }

  void TearDown() override {
    m_server.reset();
    // Every process a test started names the folder (the browser's folder lies in its tmp).
    std::string left;
    for (int attempt = 0; attempt < 30; ++attempt) {
      left = pgrep(m_scratch, m_folder.string());
      if (left.empty()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(left, "") << "driver or browser processes left running";
    for (const int pid : processesMentioning(m_folder.string())) ::kill(pid, SIGKILL);
  }

  // The folders go however the test and its teardown ended.
  ~BrowserTest() override {
    std::error_code ignored;
    if (!m_folder.empty()) fs::remove_all(m_folder, ignored);
    if (!m_scratch.empty()) fs::remove_all(m_scratch, ignored);
  }

  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(m_server->port()); }

  // Waits for the page to be complete (the test's own limit, far above a real load).
  static void waitForComplete(Browser& browser) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (browser.readyState() != kReadyStateComplete) {
      ASSERT_LT(std::chrono::steady_clock::now(), limit) << "page did not complete";
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // A file named with a tilde, holding two spectra in CR LF lines and a non-ASCII byte.
  fs::path writeQueryFile(const std::string& name = "qvx~1A.tmp") {
    const fs::path file = m_folder / name;
    writeWholeFile(file, kQueryText);
    return file;
  }

  static inline const std::string kQueryText =
      "SEARCH=MIS\r\nREPTYPE=Peptide\r\nBEGIN IONS\r\nTITLE=Cycle 3 \xc3\xa9\r\nPEPMASS=622.3000\r\nCHARGE=2+\r\n"
      "101.1 200\r\n202.2 55.5\r\nEND IONS\r\n\r\nBEGIN IONS\r\nPEPMASS=701.8\r\n300.3 10\r\nEND IONS\r\n";

  fs::path m_folder;
  fs::path m_scratch;  // outside m_folder, so that pgrep's own output file does not match
  ScopedEnvironment m_environment;
  std::unique_ptr<searchserver::SearchServer> m_server;
};

}  // namespace quorvex::browser::testing
