// OpenExplorerWindow to a filled form, headless, against the search server stand-in on
// 127.0.0.1: driver and browser start, the form page loads, the title is set, the file field is
// focused and given the query file. Every outside name lookup is refused. The window is closed
// after each iteration, outside the timed part.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "macro/core/QuorvexWebSearch.h"
#include "macro/settings/RegistryFuncs.h"
#include "platform/automation/Registrar.h"
#include "platform/browser/Browser.h"
#include "platform/browser/Keystrokes.h"
#include "platform/browser/WebBrowserObject.h"
#include "platform/browser/testing/LoopbackListener.h"
#include "platform/registry/Registry.h"
#include "platform/ui/HeadlessToolkit.h"
#include "tools/search-server/SearchServer.h"

namespace {

namespace fs = std::filesystem;
namespace reg = quorvex::registry;

// A private folder for the browser folders, the settings store, the server's store and the query.
class Scene {
 public:
  Scene() {
    std::string pattern = (fs::temp_directory_path() / "quorvex_websearch_bench_XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
    m_folder = pattern;
    if (const char* old = std::getenv("TMPDIR")) m_oldTmpdir = old;
    fs::create_directories(m_folder / "tmp");
    ::setenv("TMPDIR", (m_folder / "tmp").c_str(), 1);
    ::setenv("LUMERIS_REGISTRY_DIR", (m_folder / "stores").c_str(), 1);
    ::setenv("QUORVEX_BROWSER_HEADLESS", "1", 1);
    ::setenv("QUORVEX_BROWSER_HOST_RULES", "MAP * ~NOTFOUND , EXCLUDE 127.0.0.1", 1);
    quorvex::ui::setCurrentToolkit(std::make_shared<quorvex::ui::HeadlessToolkit>());
    com::registerInprocClass(quorvex::browser::webBrowserRegistration(), WEB_BROWSER_MODULE_PATH);
    m_server = std::make_unique<quorvex::searchserver::SearchServer>(
        quorvex::searchserver::ServerOptions{.port = 0, .store = m_folder / "store"});
    m_server->start();
    reg::setString(reg::Hive::CurrentUser, macro::kUserSettingsKey, "QuorvexURLOption", "1");
    reg::setString(reg::Hive::CurrentUser, macro::kUserSettingsKey, "QuorvexURL",
                   "127.0.0.1:" + std::to_string(m_server->port()));
    m_query = m_folder / "qvx~1A.tmp";
    std::ofstream(m_query, std::ios::binary) << "BEGIN IONS\r\nPEPMASS=622.3\r\n101.1 200\r\nEND IONS\r\n";
  }
  ~Scene() {
    m_server.reset();
    if (m_oldTmpdir.empty())
      ::unsetenv("TMPDIR");
    else
      ::setenv("TMPDIR", m_oldTmpdir.c_str(), 1);
    std::error_code ignored;
    fs::remove_all(m_folder, ignored);
  }
  const fs::path& query() const { return m_query; }
  std::string formURL() const {
    return "http://127.0.0.1:" + std::to_string(m_server->port()) + "/cgi/search_form.pl?SEARCH=MIS";
  }

 private:
  fs::path m_folder;
  fs::path m_query;
  std::string m_oldTmpdir;
  std::unique_ptr<quorvex::searchserver::SearchServer> m_server;
};

void BM_OpenExplorerWindowToFilledForm(benchmark::State& state) {
  Scene scene;
  com::ComPtr<quorvex::browser::IWebBrowser> browser;
  macro::QuorvexWebSearch::setBrowserHookForTesting([&browser](quorvex::browser::IWebBrowser* b) { browser = b; });
  for (auto _ : state) {
    macro::QuorvexWebSearch::OpenExplorerWindow("Benchmark search", scene.query().string(), true);
    state.PauseTiming();
    browser->Quit();
    browser.reset();
    state.ResumeTiming();
  }
  macro::QuorvexWebSearch::setBrowserHookForTesting({});
}
BENCHMARK(BM_OpenExplorerWindowToFilledForm)->Unit(benchmark::kMillisecond)->Iterations(10);

// The floor inside the above: chromedriver and Chromium started, a session made.
void BM_BrowserLaunch(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    auto browser = quorvex::browser::Browser::launch(quorvex::browser::readBrowserSettings());
    state.PauseTiming();
    browser->quit();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BrowserLaunch)->Unit(benchmark::kMillisecond)->Iterations(10);

// The rest: on a browser already started, the form page loaded and filled (keys delivered).
void BM_LoadAndFillOnAStartedBrowser(benchmark::State& state) {
  Scene scene;
  auto browser = quorvex::browser::Browser::launch(quorvex::browser::readBrowserSettings());
  const std::string keys = quorvex::browser::escapeKeystrokeText(scene.query().string());
  for (auto _ : state) {
    browser->navigate(scene.formURL());
    while (browser->readyState() != quorvex::browser::kReadyStateComplete) {
    }
    browser->setFieldValue(0, "COM", "Benchmark search");
    browser->focusField(0, "File");
    browser->sendKeys(keys, true);
  }
  browser->quit();
}
BENCHMARK(BM_LoadAndFillOnAStartedBrowser)->Unit(benchmark::kMillisecond)->Iterations(10);

// One look at the ready state while the server has taken the connection and not answered: what a
// waiting dialog's events wait for at most between two rounds.
void BM_ReadyStateLookWhileTheServerIsSilent(benchmark::State& state) {
  Scene scene;
  quorvex::browser::testing::LoopbackListener silent;
  auto browser = quorvex::browser::Browser::launch(quorvex::browser::readBrowserSettings());
  browser->navigate("http://127.0.0.1:" + std::to_string(silent.port()) + "/");
  for (auto _ : state) benchmark::DoNotOptimize(browser->readyState());
  browser->quit();
}
BENCHMARK(BM_ReadyStateLookWhileTheServerIsSilent)->Unit(benchmark::kMillisecond)->Iterations(10);

// "Cancel" during the wait for a silent server: from the round of events that brings the click
// to the return of OpenExplorerWindow, the browser window closed.
void BM_CancelWhileTheServerIsSilent(benchmark::State& state) {
  Scene scene;
  quorvex::browser::testing::LoopbackListener silent;
  reg::setString(reg::Hive::CurrentUser, macro::kUserSettingsKey, "QuorvexURL", "127.0.0.1:" + std::to_string(silent.port()));
  auto toolkit = std::make_shared<quorvex::ui::HeadlessToolkit>();
  quorvex::ui::setCurrentToolkit(toolkit);
  for (auto _ : state) {
    std::chrono::steady_clock::time_point clicked{};
    bool cancelled = false;
    int rounds = 0;
    toolkit->setPendingEventsHook([&] {
      if (++rounds == 2) {
        cancelled = true;
        clicked = std::chrono::steady_clock::now();
      }
    });
    macro::QuorvexWebSearch::OpenExplorerWindow("Benchmark search", scene.query().string(), true,
                                                [&cancelled] { return cancelled; });
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - clicked).count());
  }
  toolkit->setPendingEventsHook({});
}
BENCHMARK(BM_CancelWhileTheServerIsSilent)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
