// The search plug-in run from the workstation's Scripts menu, offscreen, as a
// scientist runs it: QuorvexMacro.so and Curvix.so registered, a region
// selected by mouse, the plug-in's dialogs shown as modal Qt windows over the
// workstation and answered by a step script, the query file compared with
// what `lumeris export --select` writes for the same region.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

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
#include "platform/registry/Registry.h"
#include "platform/ui/qt/QtToolkit.h"

namespace lumeris::workstation {
namespace {

using cli::testing::readFile;
using cli::testing::runLumeris;
using namespace lumeris::workstation::testing;
namespace reg = quorvex::registry;

// The plug-in's dialogs stay up while its export runs: a modal window fails
// the test only when nothing has moved for several seconds.
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment(5000));

constexpr const char* kPlugInProgId = "QuorvexForTelvan.ProcessClass";
constexpr const char* kPlugInSettings = "SOFTWARE\\Telvan\\Lumeris\\Scripts\\Quorvex";
// The hand-over to the browser as this build has it: no browser can be created.
constexpr const char* kHandOverFailure =
    "Could not launch Internet Explorer. Is version 4.0 or greater properly installed?";

std::string exact(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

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
    host::Workstation::instance().closeGraphWindow();
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    m_toolkit = std::make_shared<quorvex::ui::QtToolkit>();
    m_toolkit->setOwnerWindow(m_window.get());
    m_toolkit->runner().setEcho(nullptr);
    m_previousToolkit = quorvex::ui::setCurrentToolkit(m_toolkit);
  }

  void TearDown() override {
    quorvex::ui::setCurrentToolkit(m_previousToolkit);
    m_window.reset();
    host::Workstation::instance().closeGraphWindow();
  }

  static std::filesystem::path query() { return folder() / "search.qgf"; }

  void openExample() {
    bool done = false;
    m_window->setOpenedHandler([&](const QString& error) {
      EXPECT_EQ(error, "");
      done = true;
    });
    m_window->openFile(QString::fromStdString(exampleFile().string()));
    ASSERT_TRUE(waitUntil([&] { return done; }));
    m_window->setOpenedHandler({});
  }

  // Picks the plug-in from the Scripts menu with the steps answering its
  // dialogs; the script's disagreement with the dialogs, or the steps left
  // over, or "" when the steps fitted exactly.
  std::string runPlugInFromMenu(const std::string& steps) {
    m_toolkit->setSteps(steps);
    QMenu* menu = m_window->scriptsMenu();
    Q_EMIT menu->aboutToShow();
    QAction* action = menu->findChild<QAction*>(kPlugInProgId);
    if (!action) return "the Scripts menu does not offer the plug-in";
    action->trigger();
    if (const auto& failure = m_toolkit->runner().failure()) return *failure;
    std::string unused;
    for (const std::string& step : m_toolkit->runner().unusedSteps()) unused += (unused.empty() ? "" : "; ") + step;
    return unused.empty() ? "" : "steps not used: " + unused;
  }

  std::unique_ptr<MainWindow> m_window;
  std::shared_ptr<quorvex::ui::QtToolkit> m_toolkit;
  std::shared_ptr<quorvex::ui::Toolkit> m_previousToolkit;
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
    overTheWindow = dialog.parentWidget() == m_window.get();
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

}  // namespace
}  // namespace lumeris::workstation
