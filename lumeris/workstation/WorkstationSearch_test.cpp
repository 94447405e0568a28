// The search plug-in run from the workstation's Scripts menu, offscreen, as a
// scientist runs it: QuorvexMacro.so and Curvix.so registered, a region
// selected by mouse, the plug-in's dialogs shown as modal Qt windows over the
// workstation and answered by a step script, the query file compared with
// what `lumeris export --select` writes for the same region, and at the end
// the browser on the search server's form.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>

#include <QAction>
#include <QDialog>
#include <QImage>
#include <QMenu>
#include <QPainter>

#include "lumeris/workstation/MainWindow.h"
#include "lumeris/workstation/WorkstationTestSupport.h"
#include "platform/automation/Activation.h"
#include "platform/browser/Browser.h"
#include "platform/browser/testing/BrowserTestEnvironment.h"
#include "platform/registry/Registry.h"
#include "platform/ui/qt/QtToolkit.h"

namespace lumeris::workstation {
namespace {

using cli::testing::readFile;
using cli::testing::runLumeris;
using namespace lumeris::workstation::testing;
namespace reg = quorvex::registry;

// The plug-in's dialogs stay up while its export runs and the browser starts:
// a modal window fails the test only when nothing has moved for many seconds.
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment(15000));

constexpr const char* kPlugInProgId = "QuorvexForTelvan.ProcessClass";
constexpr const char* kPlugInSettings = "SOFTWARE\\Telvan\\Lumeris\\Scripts\\Quorvex";
// The hand-over to the browser where no browser is registered (WorkstationSearch
// leaves WebBrowser.so out; WorkstationBrowserSearch has it).
// (The cause on the second line, written as a step script writes a line break.)
constexpr const char* kHandOverFailure =
    "Could not launch Internet Explorer. Is version 4.0 or greater properly installed?\\n"
    "The browser QuorvexPlatform.WebBrowser is not registered (Invalid class string).";

std::string exact(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// The workstation window with the Qt toolkit installed over it, for as long
// as the object lives, as lumeris-workstation sets them up.
class WindowWithDialogs {
 public:
  WindowWithDialogs() {
    host::Workstation::instance().closeGraphWindow();
    window.show();
    toolkit->setOwnerWindow(&window);
    toolkit->runner().setEcho(nullptr);
    m_previous = quorvex::ui::setCurrentToolkit(toolkit);
  }
  ~WindowWithDialogs() {
    quorvex::ui::setCurrentToolkit(m_previous);
    host::Workstation::instance().closeGraphWindow();
  }

  void openExample() {
    bool done = false;
    window.setOpenedHandler([&](const QString& error) {
      EXPECT_EQ(error, "");
      done = true;
    });
    window.openFile(QString::fromStdString(exampleFile().string()));
    ASSERT_TRUE(waitUntil([&] { return done; }));
    window.setOpenedHandler({});
  }

  // Picks the plug-in from the Scripts menu with the steps answering its
  // dialogs; the script's disagreement with the dialogs, or the steps left
  // over, or "" when the steps fitted exactly.
  std::string runPlugInFromMenu(const std::string& steps) {
    toolkit->setSteps(steps);
    QMenu* menu = window.scriptsMenu();
    Q_EMIT menu->aboutToShow();
    QAction* action = menu->findChild<QAction*>(kPlugInProgId);
    if (!action) return "the Scripts menu does not offer the plug-in";
    action->trigger();
    if (const auto& failure = toolkit->runner().failure()) return *failure;
    std::string unused;
    for (const std::string& step : toolkit->runner().unusedSteps()) unused += (unused.empty() ? "" : "; ") + step;
    return unused.empty() ? "" : "steps not used: " + unused;
  }

  MainWindow window;
  std::shared_ptr<quorvex::ui::QtToolkit> toolkit = std::make_shared<quorvex::ui::QtToolkit>();

 private:
  std::shared_ptr<quorvex::ui::Toolkit> m_previous;
};

class WorkstationSearch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* module : {QUORVEX_MACRO_MODULE_PATH, CURVIX_MODULE_PATH}) cli::testing::registerModule(module);
  }

  void SetUp() override {
    reg::deleteKeyTree(reg::Hive::CurrentUser, kPlugInSettings);
    // The query file goes to one fixed file, without a prompt.
    reg::setString(reg::Hive::CurrentUser, kPlugInSettings, "FileLocationOption", "1");
    reg::setString(reg::Hive::CurrentUser, kPlugInSettings, "FileLocationFile", query().string());
    std::filesystem::remove(query());
    m_host = std::make_unique<WindowWithDialogs>();
    m_window = &m_host->window;
    m_toolkit = m_host->toolkit.get();
  }
  void TearDown() override { m_host.reset(); }

  static std::filesystem::path query() { return folder() / "search.qgf"; }
  void openExample() { m_host->openExample(); }
  std::string runPlugInFromMenu(const std::string& steps) { return m_host->runPlugInFromMenu(steps); }

  std::unique_ptr<WindowWithDialogs> m_host;
  MainWindow* m_window = nullptr;
  quorvex::ui::QtToolkit* m_toolkit = nullptr;
};

TEST_F(WorkstationSearch, ARegionDraggedInTheWindowIsSearchedAsTheCommandLineExportsIt) {
  openExample();
  PlotPane* pane = m_window->chromatogramPane();
  drag(pane, at(pane, 1.1), at(pane, 1.4));
  auto graph = host::Workstation::instance().activeGraphWindow();
  ASSERT_EQ(graph->selections().size(), 1u);
  const host::Selection region = graph->selections()[0];

  // The dialogs open over the workstation, modal, centred on it; the
  // picture shows the search dialog where it stands over the window.
  std::vector<std::string> shown;
  QRect dialogFrame;
  bool overTheWindow = false, modal = false;
  m_toolkit->setShownHook([&](QWidget& dialog, const std::string& name) {
    shown.push_back(name);
    if (name != "MainForm") return;
    overTheWindow = dialog.parentWidget() == m_window;
    modal = dialog.isModal();
    dialogFrame = dialog.frameGeometry();
    QImage picture = m_window->grab().toImage();
    QPainter painter(&picture);
    painter.drawPixmap(dialog.geometry().topLeft() - m_window->geometry().topLeft(), dialog.grab());
    painter.end();
    EXPECT_TRUE(picture.save(QString::fromStdString(screenshotPath("workstation-search-dialog.png").string())));
  });
  EXPECT_EQ(runPlugInFromMenu("expect checked Radio_Search(2); expect enabled Radio_Search(1); click SearchButton; "
                              "expect msgbox " + std::string(kHandOverFailure) + "; click CancelButton"),
            "");
  m_toolkit->setShownHook({});
  EXPECT_EQ(shown, (std::vector<std::string>{"MainForm", "MessageBox"}));
  EXPECT_TRUE(overTheWindow);
  EXPECT_TRUE(modal);
  EXPECT_LE((dialogFrame.center() - m_window->frameGeometry().center()).manhattanLength(), 4);

  const std::string written = readFile(query());
  EXPECT_THAT(written, ::testing::HasSubstr("BEGIN IONS"));
  const std::filesystem::path exported = folder() / "exported.qgf";
  const auto run = runLumeris({"export", exampleFile().string(), "--select",
                               exact(region.startMinutes) + "-" + exact(region.endMinutes), "--out", exported.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(written, readFile(exported));

  // The workstation carries on with its window as it was.
  EXPECT_EQ(graph->selections(), std::vector<host::Selection>{region});
  EXPECT_EQ(m_window->currentFile(), exampleFile());
}

TEST_F(WorkstationSearch, CancelDuringTheExportClosesTheDialogAndWritesNothing) {
  openExample();
  std::ofstream(query(), std::ios::binary) << "earlier search\r\n";
  // The whole sample: long enough for the dialog to let events run while it exports.
  EXPECT_EQ(runPlugInFromMenu("click Radio_Search(1); click SearchButton; events 2; click CancelButton"), "");
  EXPECT_EQ(readFile(query()), "earlier search\r\n");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(m_window->lastError(), "");
  // The window is still the workstation's: the next search runs.
  EXPECT_EQ(runPlugInFromMenu("click Radio_Search(1); click SearchButton; expect msgbox " +
                              std::string(kHandOverFailure) + "; click CancelButton"),
            "");
  EXPECT_THAT(readFile(query()), ::testing::HasSubstr("BEGIN IONS"));
}

TEST_F(WorkstationSearch, ASpectrumPaneIsSearchedAsTheCurrentSpectrum) {
  openExample();
  m_window->chooseExperiment(1);
  ASSERT_TRUE(m_window->showSpectrumAt(2.65));
  EXPECT_EQ(runPlugInFromMenu("expect checked Radio_Search(0); click SearchButton; expect msgbox " +
                              std::string(kHandOverFailure) + "; click CancelButton"),
            "");
  const std::string written = readFile(query());
  EXPECT_THAT(written, ::testing::HasSubstr("BEGIN IONS"));
  EXPECT_EQ(written.find("BEGIN IONS"), written.rfind("BEGIN IONS")) << "one spectrum";
}

// After the search the browser opens on the configured server's search form
// (real headless Chromium against the search server stand-in on loopback).
// On a display the window stays open for the scientist, who submits the
// search there; headless, it ends with the hand-over.
class WorkstationBrowserSearch : public quorvex::browser::testing::BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();  // its own registry, browser folder and server
    for (const char* module : {QUORVEX_MACRO_MODULE_PATH, CURVIX_MODULE_PATH, WEB_BROWSER_MODULE_PATH})
      cli::testing::registerModule(module);
    reg::setString(reg::Hive::CurrentUser, kPlugInSettings, "FileLocationOption", "1");
    reg::setString(reg::Hive::CurrentUser, kPlugInSettings, "FileLocationFile", (m_folder / "search.qgf").string());
    reg::setString(reg::Hive::CurrentUser, kPlugInSettings, "QuorvexURLOption", "1");
    m_host = std::make_unique<WindowWithDialogs>();
  }
  void TearDown() override {
    m_host.reset();
    // A browser window left behind: the test closes it (its processes name the test's folder).
    for (const int pid : quorvex::browser::processesMentioning(m_folder.string())) ::kill(pid, SIGKILL);
    BrowserTest::TearDown();
  }

  std::unique_ptr<WindowWithDialogs> m_host;
};

TEST_F(WorkstationBrowserSearch, TheBrowserOpensOnTheConfiguredServersSearchForm) {
  m_host->openExample();
  PlotPane* pane = m_host->window.chromatogramPane();
  drag(pane, at(pane, 2.5), at(pane, 2.8));

  // The hand-over succeeds only when the browser has loaded the configured server's search form
  // (complete, with the title field it fills and the file field it types the query file's path
  // into); the browser reaches nothing but loopback. The same search against an address where
  // no server listens ends in the hand-over's message.
  struct Case {
    const char* name;
    std::string server;
    std::string afterSearch;
    std::vector<std::string> windows;
  };
  const Case cases[] = {
      {"the search server", baseUrl() + "/", "", {"MainForm"}},
      {"nothing listening", "http://127.0.0.1:1/",
       "; expect msgbox Could not navigate to the web site.\\nThe page has no form number 0.; click CancelButton",
       {"MainForm", "MessageBox"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reg::setString(reg::Hive::CurrentUser, kPlugInSettings, "QuorvexURL", c.server);
    std::filesystem::remove(m_folder / "search.qgf");
    std::vector<std::string> shown;
    m_host->toolkit->setShownHook([&](QWidget&, const std::string& name) { shown.push_back(name); });
    EXPECT_EQ(m_host->runPlugInFromMenu("click Radio_Search(2); click SearchButton" + c.afterSearch), "");
    m_host->toolkit->setShownHook({});
    EXPECT_EQ(shown, c.windows);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(m_host->window.lastError(), "");
    EXPECT_THAT(readFile(m_folder / "search.qgf"), ::testing::HasSubstr("BEGIN IONS"));
  }
  // The scientist submits the search in the browser; the plug-in sends nothing by itself.
  EXPECT_TRUE(m_server->searches().empty());
}

// "Cancel" while the browser waits for a server that takes the connection and never answers: the
// dialog answers at once (events run between the looks at the page), closes without a message,
// and the browser window, of no use now, is closed with it; the query file stays.
TEST_F(WorkstationBrowserSearch, CancelWhileTheServerNeverAnswersClosesTheDialogAndTheBrowser) {
  quorvex::browser::testing::SilentServer silent;
  reg::setString(reg::Hive::CurrentUser, kPlugInSettings, "QuorvexURL", "http://127.0.0.1:" + std::to_string(silent.port()));
  m_host->openExample();
  m_host->window.chooseExperiment(1);
  ASSERT_TRUE(m_host->window.showSpectrumAt(2.65));
  std::vector<std::string> shown;
  m_host->toolkit->setShownHook([&](QWidget&, const std::string& name) { shown.push_back(name); });
  // The current spectrum: no export lets events run first, the rounds are the browser's wait.
  EXPECT_EQ(m_host->runPlugInFromMenu("expect checked Radio_Search(0); click SearchButton; events 2; click CancelButton"),
            "");
  m_host->toolkit->setShownHook({});
  EXPECT_EQ(shown, std::vector<std::string>{"MainForm"}) << "no message";
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(m_host->window.lastError(), "");
  EXPECT_EQ(quorvex::browser::processesMentioning((m_folder / "tmp").string()), std::vector<int>{})
      << "the browser is closed";
  EXPECT_THAT(readFile(m_folder / "search.qgf"), ::testing::HasSubstr("BEGIN IONS"));
}

}  // namespace
}  // namespace lumeris::workstation
