// The workstation window, offscreen: opening files, the run tree, the panes
// driven by simulated mouse and keys, the Scripts menu running the test
// script (which records what the host objects showed it), centroiding,
// exporting a pane, failures shown as message boxes, and the screenshot
// mode of the program.
#include "lumeris/workstation/MainWindow.h"

#include <dlfcn.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUrl>
#include <QWheelEvent>

#include <nlohmann/json.hpp>

#include "lumeris/cli/CliTestSupport.h"
#include "lumeris/data/GzipTestSupport.h"
#include "lumeris/example/ExampleGenerator.h"
#include "lumeris/host/HostClasses.h"
#include "lumeris/host/ProcessingScripts.h"
#include "lumeris/host/TestFixtures.h"
#include "lumeris/host/Workstation.h"
#include "lumeris/workstation/CommandLine.h"
#include "lumeris/workstation/PlotPane.h"
#include "lumeris/workstation/WorkstationTestSupport.h"
#include "platform/automation/Activation.h"
#include "platform/registry/Registry.h"
#include "platform/ui/HeadlessToolkit.h"
#include "platform/ui/Toolkit.h"

namespace lumeris::workstation {
namespace {

using cli::testing::folder;
using cli::testing::readFile;
using cli::testing::runLumeris;
using ::testing::HasSubstr;
using nlohmann::json;
using namespace lumeris::workstation::testing;

// Registered during static initialisation, so it is in place before googletest starts running
// tests. Googletest takes ownership of the environment and deletes it; the pointer is kept just to
// give the call a place at namespace scope.
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Long enough that reading it takes many rounds of the event loop.
const std::filesystem::path& largeFile() {
  // A function-local static, so the file is generated on the first call and then reused for the
  // rest of the process. A run that filters out the test needing it does not pay for making it.
  static const std::filesystem::path path = [] {
    const std::filesystem::path p = folder() / "large.mzML";
    makeExample(p, 800, 2);
    return p;
  }();
  return path;
}

// Two samples of two periods, plain MS/MS.
const std::filesystem::path& smallFile() { return host::testing::plainMsMsFile(); }

// Gives each test a visible window over an empty host state. The host's Workstation is a
// process-wide singleton that outlives the window, so a graph window left by one test would
// otherwise be seen by the next. Tests read results from two sides: the host objects directly, and
// the JSON the test script writes about what it saw.
class WorkstationWindow : public ::testing::Test {
 protected:
  // Runs once before the first test of this fixture. The script's class must be registered before
  // a test looks for its action in the Scripts menu or runs it by ProgID.
  static void SetUpTestSuite() {
    cli::testing::registerModule(TEST_SCRIPT_MODULE);
  }
  void SetUp() override {
    // Done before the window is built, so that the constructor does not meet a graph window left
    // over from a test outside this fixture.
    host::Workstation::instance().closeGraphWindow();
    m_window = std::make_unique<MainWindow>();
    m_window->show();
  }
  void TearDown() override {
    // The window goes first: its panes show the host's graph window, so they should be gone before
    // that state is closed.
    m_window.reset();
    host::Workstation::instance().closeGraphWindow();
  }

  // Opens and waits; the error of the open (empty on success).
  QString open(const std::filesystem::path& path) {
    // A sentinel that is neither empty (success) nor a real message. If the handler never runs,
    // the caller's comparison with an empty string fails instead of passing by accident.
    QString error = "not finished";
    m_window->setOpenedHandler([&error](const QString& e) { error = e; });
    m_window->openFile(QString::fromStdString(path.string()));
    // Checked right after the call and for failing files too: even a missing file is reported
    // later through the event loop, not from inside openFile.
    EXPECT_TRUE(m_window->isOpening());
    EXPECT_TRUE(waitUntil([&] { return !m_window->isOpening(); }));
    // The handler holds a reference to the local error, so it must be removed before this function
    // returns. A later open would otherwise write into a variable that no longer exists.
    m_window->setOpenedHandler({});
    return error;
  }

  // Runs the test script from the Scripts menu, as a person picks it, and
  // returns what it saw.
  json runTestScriptFromMenu(std::map<std::string, std::string> env = {}) {
    const std::filesystem::path seen = folder() / "seen.json";
    // Removes the previous run's output. The file's existence afterwards is the sign that the
    // script ran, so a stale one would be taken for a fresh result.
    std::filesystem::remove(seen);
    ::setenv("LUMERIS_TEST_SCRIPT_OUTPUT", seen.c_str(), 1);
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    QMenu* menu = m_window->scriptsMenu();
    // The menu is not popped up here, so the signal is emitted by hand to let its handlers bring
    // the entries up to date. The action is looked up afterwards, by its object name, which is the
    // ProgID.
    Q_EMIT menu->aboutToShow();
    QAction* action = menu->findChild<QAction*>("LumerisTest.ProcessClass");
    EXPECT_NE(action, nullptr) << "the Scripts menu does not offer the test script";
    // The script runs inside trigger(), so its output can be read as soon as this returns. The
    // extra environment variables must stay set until then, which is why they are removed after
    // this line.
    if (action) action->trigger();
    for (const auto& [name, value] : env) ::unsetenv(name.c_str());
    // No output gives a null JSON value instead of a parse error, so the test goes on to its own
    // checks. A typed get() on a member of it throws.
    if (!std::filesystem::exists(seen)) return json();
    return json::parse(readFile(seen));
  }

  // Held by pointer so that TearDown can destroy it before closing the host state and a test can
  // replace it. In an assignment from make_unique the new window is constructed before the old one
  // is destroyed.
  std::unique_ptr<MainWindow> m_window;
};

// Checks both ends of an open: the host's pane data and the tree. Pane indexes count from 1, so
// paneData(1) is the chromatogram and a spectrum would be paneData(2). The chromatogram has one
// point per cycle: 200 points here, matching the "200 cycles" in the tree.
TEST_F(WorkstationWindow, OpensTheExampleOnAWorkerAndShowsItsTreeAndChromatogram) {
  ASSERT_EQ(open(exampleFile()), "");
  auto graph = host::Workstation::instance().activeGraphWindow();
  ASSERT_TRUE(graph);
  ASSERT_EQ(graph->paneCount(), 1);
  EXPECT_EQ(graph->paneData(1)->kind(), host::PaneKind::Chromatogram);
  EXPECT_EQ(graph->paneData(1)->points().size(), 200u);
  EXPECT_EQ(m_window->currentFile(), exampleFile());

  // The iterator walks depth first, a parent before its children, so the lines come as file,
  // sample, period, then that period's experiments. The fixed indexes below rely on this order.
  QStringList lines;
  for (QTreeWidgetItemIterator it(m_window->tree()); *it; ++it) lines << (*it)->text(0);
  ASSERT_GE(lines.size(), 4);
  EXPECT_EQ(lines[0], "example.mzML");
  EXPECT_THAT(lines[1].toStdString(), HasSubstr("Sample 1"));
  EXPECT_THAT(lines[1].toStdString(), HasSubstr("(data-dependent)"));
  EXPECT_EQ(lines[2], "Period 1 (200 cycles)");
  EXPECT_EQ(lines[3], "Experiment 1: TOF MS (200 scans)");
  EXPECT_THAT(lines[4].toStdString(), HasSubstr("Experiment 2: TOF Product"));
}

TEST_F(WorkstationWindow, OpensAGzippedRunAsTheSameRun) {
  const std::filesystem::path packed = folder() / "example.mzML.gz";
  std::ofstream(packed, std::ios::binary) << lumeris::testing::gzipped(readFile(exampleFile()));
  ASSERT_EQ(open(exampleFile()), "");
  // A copy, not a reference: the second open replaces the chromatogram these points come from.
  const std::vector<::host::XYEntry> plain = host::Workstation::instance().activeGraphWindow()->paneData(1)->points();
  ASSERT_EQ(open(packed), "");
  EXPECT_EQ(m_window->currentFile(), packed);
  const auto& points = host::Workstation::instance().activeGraphWindow()->paneData(1)->points();
  ASSERT_EQ(points.size(), plain.size());
  // Compared exactly, without a tolerance. Both runs hold the same bytes once unpacked, so a
  // difference in the last bit would already mean that they were read differently.
  for (std::size_t i = 0; i < points.size(); ++i) {
    EXPECT_EQ(points[i].x, plain[i].x);
    EXPECT_EQ(points[i].y, plain[i].y);
  }
  EXPECT_EQ(m_window->tree()->topLevelItem(0)->text(0), "example.mzML.gz");
  // Opening shows just the chromatogram. This goes on to read a single scan, which has to work
  // from the packed file as well.
  EXPECT_TRUE(m_window->showSpectrumAt(2.0));
}

TEST_F(WorkstationWindow, MouseMakesCursorsAndRegionsThatScriptsSeeThroughTheHostObjects) {
  ASSERT_EQ(open(exampleFile()), "");
  PlotPane* pane = m_window->chromatogramPane();
  auto graph = host::Workstation::instance().activeGraphWindow();

  // A drag selects a region; the host's selection is the dragged range.
  const QPoint from = at(pane, 1.1), to = at(pane, 1.4);
  drag(pane, to, from);  // right to left
  ASSERT_EQ(graph->selections().size(), 1u);
  const host::Selection made = graph->selections()[0];
  // The drag began at the later time, yet the start is the earlier one, so the ends are put in
  // order. The tight tolerance compares with the time of the pixel itself; the 0.01 below allows
  // for 1.1 minutes not falling exactly on a whole pixel.
  EXPECT_NEAR(made.startMinutes, pane->pixelToX(from.x()), 1e-12);
  EXPECT_NEAR(made.endMinutes, pane->pixelToX(to.x()), 1e-12);
  EXPECT_NEAR(made.startMinutes, 1.1, 0.01);
  EXPECT_NEAR(made.endMinutes, 1.4, 0.01);

  // Shift-drag adds a region, a plain drag replaces them all, a click is a cursor position.
  drag(pane, at(pane, 2.5), at(pane, 2.8), Qt::ShiftModifier);
  EXPECT_EQ(graph->selections().size(), 2u);
  json seen = runTestScriptFromMenu();
  ASSERT_EQ(seen["pane"], "chromatogram");
  ASSERT_EQ(seen["selections"].size(), 2u);
  // Compared exactly: the script must receive the host's own number, and the trip through JSON
  // must not round it. The selections also keep the order in which they were made, the first drag
  // at index 0.
  EXPECT_EQ(seen["selections"][0]["start"].get<double>(), made.startMinutes);
  EXPECT_EQ(seen["selections"][1]["end"].get<double>(), graph->selections()[1].endMinutes);
  EXPECT_EQ(seen["file"], exampleFile().string());
  QImage shot = m_window->grab().toImage();
  EXPECT_TRUE(shot.save(QString::fromStdString(screenshotPath("workstation-selections.png").string())));

  click(pane, at(pane, 3.0));
  // A plain click replaces the two regions made above with one selection of zero length. Start
  // equal to end is how a cursor position is told from a region, both here and in what the script
  // reads.
  ASSERT_EQ(graph->selections().size(), 1u);
  EXPECT_EQ(graph->selections()[0].startMinutes, graph->selections()[0].endMinutes);
  click(pane, at(pane, 3.5), Qt::ShiftModifier);
  EXPECT_EQ(graph->selections().size(), 2u);
  seen = runTestScriptFromMenu();
  ASSERT_EQ(seen["selections"].size(), 2u);
  EXPECT_EQ(seen["selections"][1]["start"], seen["selections"][1]["end"]);

  // A key clears them.
  pane->setFocus();
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // sendEvent delivers before it returns, so the event can live on the stack and the result can be
  // checked on the next line. A posted event would need the heap and a turn of the event loop.
  QApplication::sendEvent(pane, &escape);
  EXPECT_TRUE(graph->selections().empty());
  EXPECT_EQ(runTestScriptFromMenu()["selections"].size(), 0u);
}

// Follows one spectrum pane through its life: opened by a double-click, made active, left and
// re-entered by clicks, then switched to another experiment from the tree. The active pane decides
// what a script is given, so the script is run after the changes to confirm it.
TEST_F(WorkstationWindow, DoubleClickOpensTheSpectrumPaneAndTheLastClickedPaneIsActive) {
  ASSERT_EQ(open(exampleFile()), "");
  PlotPane* chromatogram = m_window->chromatogramPane();
  // The experiment is chosen in the tree: the first product scan of each cycle.
  QTreeWidgetItem* firstProducts = nullptr;
  for (QTreeWidgetItemIterator it(m_window->tree()); *it; ++it)
    if ((*it)->text(0).startsWith("Experiment 2: TOF Product")) firstProducts = *it;
  ASSERT_NE(firstProducts, nullptr);
  Q_EMIT m_window->tree()->itemClicked(firstProducts, 0);
  // The tree counts experiments from 1 and the code from 0, so "Experiment 2" is 1 here and
  // "Experiment 3" further down is 2.
  EXPECT_EQ(m_window->chosenExperiment(), 1);
  // Made before the double-click so that there is a region to lose. The double-click at 2.65 falls
  // inside 2.5 to 2.8, and the script must still report one selection afterwards.
  drag(chromatogram, at(chromatogram, 2.5), at(chromatogram, 2.8));
  const QPoint where = at(chromatogram, 2.65);
  sendMouse(chromatogram, QEvent::MouseButtonDblClick, where, Qt::LeftButton, Qt::LeftButton);
  auto graph = host::Workstation::instance().activeGraphWindow();
  ASSERT_EQ(graph->paneCount(), 2);
  EXPECT_EQ(graph->activePaneIndex(), 2);
  EXPECT_TRUE(m_window->spectrumPane()->isVisible());

  json seen = runTestScriptFromMenu();
  ASSERT_EQ(seen["pane"], "spectrum");
  EXPECT_EQ(seen["experiment"], 1);
  EXPECT_THAT(seen["title"].get<std::string>(), HasSubstr("+TOF Product ("));  // the precursor m/z
  // Scan times are in seconds and the window's in minutes, hence the division: a scan at 159 s is
  // 2.65 min. The tolerance is there because the nearest scan is shown, not one at exactly the
  // time clicked.
  EXPECT_NEAR(seen["startTime"].get<double>() / 60, 2.65, 0.05);
  EXPECT_EQ(seen["selections"].size(), 1u);  // the window's selections stay

  // The status bar follows the pointer in the spectrum pane: m/z and intensity.
  PlotPane* spectrum = m_window->spectrumPane();
  // A move with no button held, as when the pointer merely hovers; the status bar must follow
  // without a drag.
  sendMouse(spectrum, QEvent::MouseMove, QPoint(spectrum->width() / 2, 40), Qt::NoButton, Qt::NoButton);
  EXPECT_THAT(m_window->cursorText().toStdString(), ::testing::MatchesRegex("m/z [0-9.]+   intensity [-0-9.e+]+"));
  sendMouse(chromatogram, QEvent::MouseMove, at(chromatogram, 2.0), Qt::NoButton, Qt::NoButton);
  EXPECT_THAT(m_window->cursorText().toStdString(), ::testing::MatchesRegex("2\\.00[0-9] min   intensity [0-9.e+]+"));

  QImage shot = m_window->grab().toImage();
  EXPECT_EQ(shot.size(), m_window->size());
  EXPECT_TRUE(shot.save(QString::fromStdString(screenshotPath("workstation-spectrum.png").string())));

  click(chromatogram, QPoint(chromatogram->width() - 20, 10));
  EXPECT_EQ(graph->activePaneIndex(), 1);
  EXPECT_EQ(runTestScriptFromMenu()["pane"], "chromatogram");
  click(spectrum, QPoint(spectrum->width() / 2, spectrum->height() / 2));
  EXPECT_EQ(graph->activePaneIndex(), 2);

  // Another experiment chosen in the tree: the spectrum shown follows it, near the same time.
  const double shownAt = graph->paneData(2)->startTime() / 60;
  for (QTreeWidgetItemIterator it(m_window->tree()); *it; ++it)
    if ((*it)->text(0).startsWith("Experiment 3: TOF Product")) Q_EMIT m_window->tree()->itemClicked(*it, 0);
  graph = host::Workstation::instance().activeGraphWindow();
  ASSERT_EQ(graph->paneCount(), 2);
  EXPECT_EQ(graph->paneData(2)->experiment(), 2);
  EXPECT_NEAR(graph->paneData(2)->startTime() / 60, shownAt, 0.05);
}

// Takes one spectrum through centroiding and export, then tries both on the chromatogram. Neither
// operation is told which pane to use, so the clicks and showSpectrumAt calls in between are what
// select their target.
TEST_F(WorkstationWindow, CentroidAndExportWorkOnTheActivePane) {
  ASSERT_EQ(open(exampleFile()), "");
  ASSERT_TRUE(m_window->showSpectrumAt(1.2));  // a profile survey scan
  auto graph = host::Workstation::instance().activeGraphWindow();
  // Stored as a number because centroiding changes this same pane: the later reads go through the
  // same graph pointer and see the centroided points.
  const std::size_t profilePoints = graph->paneData(2)->points().size();
  ASSERT_FALSE(graph->paneData(2)->centroided());
  ASSERT_TRUE(m_window->centroidActiveSpectrum());
  EXPECT_TRUE(graph->paneData(2)->centroided());
  EXPECT_LT(graph->paneData(2)->points().size(), profilePoints);
  const json seen = runTestScriptFromMenu();
  EXPECT_EQ(seen["centroided"], true);
  EXPECT_EQ(seen["points"].get<std::size_t>(), graph->paneData(2)->points().size());

  const std::filesystem::path text = folder() / "spectrum.txt";
  ASSERT_TRUE(m_window->exportActivePane(QString::fromStdString(text.string())));
  std::istringstream lines(readFile(text));
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "m/z\tIntensity");
  std::size_t count = 0;
  while (std::getline(lines, line)) {
    // The lines must come in the order of the points, since the line number is used as the index.
    // The check on count after the loop catches an export that stops early.
    const auto& p = graph->paneData(2)->points()[count++];
    const auto tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    // The bound is relative and fits 10 significant digits: 523.7745123456 is written as
    // 523.7745123, which is 4.6e-8 off, while 5.2e-7 is allowed.
    EXPECT_NEAR(std::stod(line.substr(0, tab)), p.x, 1e-9 * p.x);
    // The absolute value keeps the bound from turning negative for an intensity below zero. An
    // intensity of exactly zero gets a bound of zero and must be read back as zero.
    EXPECT_NEAR(std::stod(line.substr(tab + 1)), p.y, 1e-9 * std::abs(p.y));
  }
  EXPECT_EQ(count, graph->paneData(2)->points().size());

  // The chromatogram cannot be centroided: the host's message, and the window carries on.
  click(m_window->chromatogramPane(), QPoint(20, 20));
  {
    MessageBoxWatcher box;
    EXPECT_FALSE(m_window->centroidActiveSpectrum());
    EXPECT_EQ(box.count(), 1);
    EXPECT_EQ(box.text().toStdString(),
              "The active pane shows a chromatogram, not a spectrum; it cannot be centroided.");
  }
  ASSERT_TRUE(m_window->exportActivePane(QString::fromStdString(text.string())));
  // 21 characters is the whole header: 10 for "Time (min)", the tab, 9 for "Intensity" and the
  // line feed. The spectrum was exported to this same path before, so this also shows that an
  // export replaces the old content and does not append to it.
  EXPECT_EQ(readFile(text).substr(0, 21), "Time (min)\tIntensity\n");
  // Targets that cannot be written: a message each, and what was there stays.
  const std::filesystem::path folderTarget = folder() / "a-folder";
  // The folder is given content so that the last check can tell an untouched folder from one that
  // was removed and made again.
  std::filesystem::create_directories(folderTarget / "inside");
  // Two different ways to fail: the first target's parent does not exist, the second is itself a
  // folder. The message must name the path and then go on to a reason after the colon.
  for (const std::filesystem::path& target : {folder() / "no-such-dir" / "x.txt", folderTarget}) {
    SCOPED_TRACE(target.string());
    MessageBoxWatcher box;
    EXPECT_FALSE(m_window->exportActivePane(QString::fromStdString(target.string())));
    EXPECT_EQ(box.count(), 1);
    EXPECT_THAT(box.text().toStdString(), HasSubstr("Cannot write " + target.string() + ": "));
  }
  EXPECT_TRUE(std::filesystem::is_directory(folderTarget / "inside"));
}

TEST_F(WorkstationWindow, FailuresShowAMessageBoxAndTheWindowCarriesOn) {
  ASSERT_EQ(open(smallFile()), "");
  const std::filesystem::path broken = folder() / "broken.mzML";
  // Ends in the middle of a tag, so the parser meets the end of the file inside an element. The
  // stream is a temporary, closed at the end of this statement, so the text is on disk before the
  // file is opened.
  std::ofstream(broken) << "<?xml version=\"1.0\"?><mzML><run><spectrumList count=\"1\"><spectrum";
  struct Case {
    const char* name;
    std::function<void(MainWindow&)> action;
    const char* title;
    const char* text;
  };
  // Covers both asynchronous failures (opens) and synchronous ones (scripts). The broken file
  // appears twice because a first failure must not change how a second attempt on the same path is
  // reported.
  const Case cases[] = {
      {"a missing file", [this](MainWindow&) { EXPECT_NE(open(folder() / "nope.mzML"), ""); }, "Cannot Open File",
       "nope.mzML"},
      {"a malformed file", [this, &broken](MainWindow&) { EXPECT_NE(open(broken), ""); }, "Cannot Open File",
       "broken.mzML"},
      {"the same file again", [this, &broken](MainWindow&) { EXPECT_NE(open(broken), ""); }, "Cannot Open File",
       "broken.mzML"},
      {"a script that fails", [](MainWindow& w) {
         ::setenv("LUMERIS_TEST_SCRIPT_FAIL", "The script gave up.", 1);
         EXPECT_FALSE(w.runScript("LumerisTest.ProcessClass"));
         ::unsetenv("LUMERIS_TEST_SCRIPT_FAIL");
       }, "Script Failed", "LumerisTest.ProcessClass.ProcessActive failed: The script gave up."},
      {"a ProgID nobody registered", [](MainWindow& w) { EXPECT_FALSE(w.runScript("Nobody.ProcessClass")); },
       "Script Failed", "no processing script is registered under the ProgID \"Nobody.ProcessClass\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // Created before the action so that it also sees a box shown during the call. Its scope ends
      // before the script runs below, so each case counts its own boxes.
      MessageBoxWatcher box;
      c.action(*m_window);
      // An open may show its box after the action has returned, so the events get up to two
      // seconds. The result is not tested here because the count on the next line fails if no box
      // came.
      waitUntil([&] { return box.count() > 0; }, 2000);
      EXPECT_EQ(box.count(), 1);
      EXPECT_EQ(box.title().toStdString(), c.title);
      EXPECT_THAT(box.text().toStdString(), HasSubstr(c.text));
    }
    // The file shown before is still shown and usable.
    EXPECT_EQ(m_window->currentFile(), smallFile());
    auto graph = host::Workstation::instance().activeGraphWindow();
    ASSERT_TRUE(graph);
    EXPECT_EQ(graph->paneData(1)->points().size(), 3u);
    // Runs the script normally after each failure, which shows that a script can still be created
    // and still sees the earlier file. The failing case removes its environment variable first, or
    // this run would fail as well.
    EXPECT_EQ(runTestScriptFromMenu()["file"], smallFile().string());
  }
}

// Uses tree items to change what the host shows and reads the result through the script. Samples
// count from 1 and periods from 0: "Period 2" arrives as period 1, while "Sample 2" arrives as
// sample 2.
TEST_F(WorkstationWindow, TheTreeChoosesSampleAndPeriod) {
  ASSERT_EQ(open(smallFile()), "");
  auto find = [&](const QString& prefix) -> QTreeWidgetItem* {
    for (QTreeWidgetItemIterator it(m_window->tree()); *it; ++it)
      if ((*it)->text(0).startsWith(prefix)) return *it;
    return nullptr;
  };
  QTreeWidgetItem* secondPeriod = nullptr;
  // Needs the whole text to match, unlike find above, and keeps the last match. The title checked
  // below confirms that the item belongs to Digest A.
  for (QTreeWidgetItemIterator it(m_window->tree()); *it; ++it)
    if ((*it)->text(0) == "Period 2 (2 cycles)") secondPeriod = *it;
  ASSERT_NE(secondPeriod, nullptr);
  Q_EMIT m_window->tree()->itemClicked(secondPeriod, 0);
  json seen = runTestScriptFromMenu();
  EXPECT_EQ(seen["period"], 1);
  EXPECT_EQ(seen["points"], 2);
  EXPECT_EQ(seen["title"], "TIC of Digest A, period 2");

  QTreeWidgetItem* sampleB = find("Sample 2: Digest B");
  ASSERT_NE(sampleB, nullptr);
  Q_EMIT m_window->tree()->itemClicked(sampleB, 0);
  seen = runTestScriptFromMenu();
  EXPECT_EQ(seen["sample"], 2);
  // Choosing a sample starts again at its first period, though the second period of the other
  // sample was shown before. The title names a period just for the later one.
  EXPECT_EQ(seen["period"], 0);
  EXPECT_EQ(seen["title"], "TIC of Digest B");
}

TEST_F(WorkstationWindow, WheelKeysAndRightDragZoomAndPanAndSelectionsFollowTheView) {
  ASSERT_EQ(open(exampleFile()), "");
  PlotPane* pane = m_window->chromatogramPane();
  const auto [fullStart, fullEnd] = pane->viewRange();
  const double fullSpan = fullEnd - fullStart;

  // The wheel zooms about the pointer: the time under it stays under it.
  const QPoint pointer = at(pane, 2.0);
  // The time of the whole pixel, not the 2.0 asked for, and read before the wheel event because
  // zooming changes what pixelToX returns.
  const double under = pane->pixelToX(pointer.x());
  // Qt reports 120 units for one wheel notch, so 240 is two notches. The expected factor of 0.64
  // is 0.8 times 0.8: each notch leaves four fifths of the span.
  QWheelEvent wheel(QPointF(pointer), QPointF(pane->mapToGlobal(pointer)), QPoint(), QPoint(0, 240), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(pane, &wheel);
  auto [start, end] = pane->viewRange();
  EXPECT_NEAR(end - start, fullSpan * 0.64, 1e-9 * fullSpan);
  EXPECT_NEAR(pane->pixelToX(pointer.x()), under, 1e-9 * fullSpan);

  // A region dragged in the zoomed view is the time under the pointer, not the unzoomed one.
  drag(pane, at(pane, 1.9), at(pane, 2.1));
  auto graph = host::Workstation::instance().activeGraphWindow();
  ASSERT_EQ(graph->selections().size(), 1u);
  EXPECT_NEAR(graph->selections()[0].startMinutes, 1.9, 0.01);
  EXPECT_NEAR(graph->selections()[0].endMinutes, 2.1, 0.01);

  // A right drag pans by the distance dragged; the selections stay.
  const double span = end - start;
  const QPoint from(pane->width() / 2, pane->height() / 2), to = from + QPoint(100, 0);
  // Worked out before the drag, while the old mapping holds. The trace follows the pointer, so
  // dragging right shows earlier times: with 100 pixels worth 0.2 min, a view starting at 1.9 then
  // starts at 1.7.
  const double shift = pane->pixelToX(to.x()) - pane->pixelToX(from.x());
  sendMouse(pane, QEvent::MouseButtonPress, from, Qt::RightButton, Qt::RightButton);
  // In a move event the button argument is empty and the held button appears in the button state.
  // The release is the reverse: it names the button, and the state no longer contains it.
  sendMouse(pane, QEvent::MouseMove, to, Qt::NoButton, Qt::RightButton);
  sendMouse(pane, QEvent::MouseButtonRelease, to, Qt::RightButton, Qt::NoButton);
  EXPECT_NEAR(pane->viewRange().first, start - shift, 1e-9 * fullSpan);
  EXPECT_NEAR(pane->viewRange().second - pane->viewRange().first, span, 1e-9 * fullSpan);
  EXPECT_EQ(graph->selections().size(), 1u);

  // Keys: + halves the span, - doubles it, Right pans a tenth, Home shows the whole trace.
  auto key = [&](int code) {
    QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier);
    QApplication::sendEvent(pane, &event);
  };
  // The pan has moved the view, so the reference range is read again before the keys are tried.
  std::tie(start, end) = pane->viewRange();
  key(Qt::Key_Plus);
  EXPECT_NEAR(pane->viewRange().second - pane->viewRange().first, (end - start) / 2, 1e-9 * fullSpan);
  key(Qt::Key_Minus);
  EXPECT_NEAR(pane->viewRange().second - pane->viewRange().first, end - start, 1e-9 * fullSpan);
  key(Qt::Key_Right);
  // Plus and Minus have cancelled out, so the pan starts from the range read above: a view of 1.6
  // to 2.6 moves on by 0.1 and starts at 1.7.
  EXPECT_NEAR(pane->viewRange().first, start + (end - start) / 10, 1e-9 * fullSpan);
  key(Qt::Key_Home);
  // Exact equality, because Home must restore the original range itself and not one reached by
  // undoing the zooms, which would carry rounding errors.
  EXPECT_EQ(pane->viewRange(), std::make_pair(fullStart, fullEnd));

  // On a spectrum a left drag zooms to the range dragged and adds no selection.
  ASSERT_TRUE(m_window->showSpectrumAt(1.2));
  PlotPane* spectrum = m_window->spectrumPane();
  // Read before the drag, since the zoom changes the mapping. The drag runs from pixel 400 to 200,
  // so the range must be put in order here too.
  const double a = spectrum->pixelToX(200), b = spectrum->pixelToX(400);
  drag(spectrum, QPoint(400, 60), QPoint(200, 60));
  EXPECT_NEAR(spectrum->viewRange().first, a, 1e-9 * b);
  EXPECT_NEAR(spectrum->viewRange().second, b, 1e-9 * b);
  // The one selection is the region dragged on the chromatogram earlier; neither showing the
  // spectrum nor zooming in it may add to or clear it.
  EXPECT_EQ(graph->selections().size(), 1u);
}

TEST_F(WorkstationWindow, RecentFilesAndDroppedFilesOpen) {
  namespace reg = quorvex::registry;
  // The list is stored in the registry and outlives a window, so entries from earlier tests must
  // go first. The window from SetUp was built before this, hence the new one on the next line.
  reg::deleteKeyTree(reg::Hive::CurrentUser, reg::appSettingsKeyPath("Lumeris Workstation", "Recent Files"));
  m_window = std::make_unique<MainWindow>();
  m_window->show();
  QMenu* recent = m_window->findChild<QMenu*>("recentFiles");
  ASSERT_NE(recent, nullptr);
  EXPECT_FALSE(recent->isEnabled());

  ASSERT_EQ(open(exampleFile()), "");
  ASSERT_EQ(open(smallFile()), "");
  ASSERT_EQ(open(exampleFile()), "");  // already listed: moves to the top, listed once
  QStringList entries;
  for (QAction* action : recent->actions()) entries << action->text();
  // The newest file comes first. Opening example, small, example leaves two entries and not three.
  // The ampersand makes the digit the entry's keyboard shortcut.
  EXPECT_EQ(entries, QStringList({"&1 " + QString::fromStdString(exampleFile().string()),
                                  "&2 " + QString::fromStdString(smallFile().string())}));

  // A new window (the next session) lists them too; choosing one opens it.
  m_window = std::make_unique<MainWindow>();
  m_window->show();
  recent = m_window->findChild<QMenu*>("recentFiles");
  ASSERT_EQ(recent->actions().size(), 2);
  QString error = "not finished";
  // Set on the new window, because the handler given to the old one went away with it. It stays in
  // place for the drop further down, so error is reset there by hand.
  m_window->setOpenedHandler([&error](const QString& e) { error = e; });
  recent->actions()[1]->trigger();
  ASSERT_TRUE(waitUntil([&] { return !m_window->isOpening(); }));
  EXPECT_EQ(error, "");
  EXPECT_EQ(m_window->currentFile(), smallFile());

  // A file dropped on the window opens; a drop of something that is no local file is refused.
  QMimeData remote;
  remote.setUrls({QUrl("https://example.org/run.mzML")});
  // The event does not own the mime data, so the object must outlive the event.
  QDragEnterEvent refused(QPoint(100, 100), Qt::CopyAction, &remote, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(m_window.get(), &refused);
  EXPECT_FALSE(refused.isAccepted());

  QMimeData dropped;
  dropped.setUrls({QUrl::fromLocalFile(QString::fromStdString(exampleFile().string()))});
  QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(m_window.get(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  error = "not finished";
  QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(m_window.get(), &drop);
  // A drop takes the same asynchronous route as openFile, so the file is still being read when the
  // event returns.
  EXPECT_TRUE(m_window->isOpening());
  ASSERT_TRUE(waitUntil([&] { return !m_window->isOpening(); }));
  EXPECT_EQ(error, "");
  EXPECT_EQ(m_window->currentFile(), exampleFile());
  // The handler refers to a local of this test, and the window lives on until TearDown.
  m_window->setOpenedHandler({});
}

TEST_F(WorkstationWindow, WhileAFileIsReadTheProgressShowsAndTheWindowAnswers) {
  ASSERT_EQ(open(smallFile()), "");
  QProgressBar* progress = m_window->findChild<QProgressBar*>("openProgress");
  ASSERT_NE(progress, nullptr);
  EXPECT_FALSE(progress->isVisible());

  // Events run while the worker reads: a timer fires and the chromatogram shown before stays
  // usable until the new file is there.
  int ticks = 0;
  int ticksWhileOpening = 0;
  bool progressShown = false;
  QTimer timer;
  timer.setInterval(1);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    ++ticks;
    // Counts just the ticks that fall within the open. A tick before or after it would say nothing
    // about whether the event loop kept running while the worker read.
    if (m_window->isOpening()) {
      ++ticksWhileOpening;
      progressShown = progressShown || progress->isVisible();
    }
  });
  timer.start();
  // Calls openFile directly because open() would wait to the end, and the checks below need the
  // time in between. The argument is evaluated first, so generating the file on first use is not
  // part of the open being watched.
  m_window->openFile(QString::fromStdString(largeFile().string()));
  EXPECT_TRUE(progress->isVisible());
  EXPECT_EQ(m_window->currentFile(), smallFile());
  auto graph = host::Workstation::instance().activeGraphWindow();
  PlotPane* pane = m_window->chromatogramPane();
  // Uses the old chromatogram while the new file is read: its pane and host state must still
  // accept a selection.
  drag(pane, at(pane, 0.01), at(pane, 0.02));
  EXPECT_EQ(graph->selections().size(), 1u);
  ASSERT_TRUE(waitUntil([&] { return !m_window->isOpening(); }, 60000));
  EXPECT_GT(ticksWhileOpening, 0);
  EXPECT_TRUE(progressShown);
  EXPECT_FALSE(progress->isVisible());
  EXPECT_EQ(m_window->currentFile(), largeFile());
}

TEST_F(WorkstationWindow, AFileReadWhileAScriptRunsIsShownOnlyOnceTheScriptHasReturned) {
  ASSERT_EQ(open(smallFile()), "");
  // The script lets events run, as a dialog does during a long export; here they run until the
  // worker has handed over the file opened meanwhile.
  auto events = std::make_shared<quorvex::ui::HeadlessToolkit>();
  // Called when the script lets pending events run, so this loop is nested inside the script. It
  // waits until the file has been read and held back, which makes the timing certain instead of
  // leaving it to the worker's speed.
  events->setPendingEventsHook([this] { EXPECT_TRUE(waitUntil([this] { return m_window->hasOpenWaiting(); })); });
  const auto previous = quorvex::ui::setCurrentToolkit(events);
  QString error = "not finished";
  m_window->setOpenedHandler([&error](const QString& e) { error = e; });
  m_window->openFile(QString::fromStdString(exampleFile().string()));
  const json seen = runTestScriptFromMenu({{"LUMERIS_TEST_SCRIPT_EVENTS", "1"}});
  // Restored as soon as the script is done: the hook holds this fixture's pointer and must not be
  // called after the test.
  quorvex::ui::setCurrentToolkit(previous);
  EXPECT_EQ(seen["file"], smallFile().string());
  // The second record is taken after the events ran, when the new file was already waiting. File
  // and point count must equal those from before, so the script works on one unchanged run from
  // start to end.
  EXPECT_EQ(seen["afterEvents"]["file"], smallFile().string());
  EXPECT_EQ(seen["afterEvents"]["points"], seen["points"]);
  // Once the script has returned the file is shown.
  EXPECT_FALSE(m_window->isOpening());
  EXPECT_EQ(error, "");
  EXPECT_EQ(m_window->currentFile(), exampleFile());
  EXPECT_EQ(runTestScriptFromMenu()["file"], exampleFile().string());
  m_window->setOpenedHandler({});
}

TEST_F(WorkstationWindow, AProgIdTypedByHandRunsThatScript) {
  ASSERT_EQ(open(smallFile()), "");
  const std::filesystem::path seen = folder() / "seen-by-hand.json";
  std::filesystem::remove(seen);
  ::setenv("LUMERIS_TEST_SCRIPT_OUTPUT", seen.c_str(), 1);
  QMenu* menu = m_window->scriptsMenu();
  Q_EMIT menu->aboutToShow();
  QAction* byHand = nullptr;
  for (QAction* action : menu->actions())
    if (action->text() == "Run by &ProgID...") byHand = action;
  ASSERT_NE(byHand, nullptr);
  // Typed with the blanks a hand leaves around it.
  QString asked;
  // Queued before the trigger because the trigger blocks in the dialog's own event loop. The timer
  // fires inside that loop, finds the dialog as the active modal widget, fills it in and accepts
  // it.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    asked = dialog->labelText();
    dialog->setTextValue("  LumerisTest.ProcessClass ");
    dialog->accept();
  });
  byHand->trigger();
  EXPECT_EQ(asked, "ProgID of the script:");
  ASSERT_TRUE(std::filesystem::exists(seen));
  // The script ran although the text had blanks on both sides, so they are removed before the
  // ProgID is looked up.
  EXPECT_EQ(json::parse(readFile(seen))["file"], smallFile().string());

  // One nobody registered is said in a message box.
  MessageBoxWatcher box;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->setTextValue("Nobody.ProcessClass");
    dialog->accept();
  });
  byHand->trigger();
  EXPECT_TRUE(waitUntil([&] { return box.count() > 0; }, 2000));
  EXPECT_THAT(box.text().toStdString(), HasSubstr("\"Nobody.ProcessClass\""));
}

// Sets up three candidates: a module in the scripts folder with a registered class, a file there
// that is no module, and a registered class that lives elsewhere and is no script. The first is
// offered, the second is listed but disabled, and the third is left out.
TEST(WorkstationScripts, TheMenuListsRegisteredScriptsAndTheScriptsFolder) {
  namespace reg = quorvex::registry;
  const std::filesystem::path scripts = folder() / "ProcScripts";
  std::filesystem::create_directories(scripts);
  const std::filesystem::path copy = scripts / "LumerisTestScript.so";
  std::filesystem::copy_file(TEST_SCRIPT_MODULE, copy, std::filesystem::copy_options::overwrite_existing);
  std::ofstream(scripts / "Unregistered.so") << "not a module";
  reg::setString(reg::Hive::LocalMachine, "Software\\Telvan\\Lumeris\\Install", "API Proc Script", scripts.string());
  // A class of another module that is no processing script is not offered.
  reg::setString(reg::Hive::ClassesRoot, "CLSID\\{00000000-0000-0000-0000-00000000ABCD}\\InprocServer32", "",
                 "/elsewhere/Other.so");
  reg::setString(reg::Hive::ClassesRoot, "CLSID\\{00000000-0000-0000-0000-00000000ABCD}\\ProgID", "", "Other.Helper");
  void* module = dlopen(copy.c_str(), RTLD_NOW);
  ASSERT_NE(module, nullptr) << dlerror();
  // The copy in the scripts folder registers itself, as an installer would have it do. The module
  // has to stay loaded while this function pointer is used.
  auto registerServer = reinterpret_cast<com::DllRegisterServerFn>(dlsym(module, "DllRegisterServer"));
  ASSERT_EQ(registerServer(), com::S_OK);

  const std::vector<host::ProcessingScript> found = host::findProcessingScripts();
  // Two entries, not three: the class under "Other.Helper" is filtered out. The file without a
  // class is still reported, with an empty ProgID, which is how the menu knows to disable it.
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].progId, "LumerisTest.ProcessClass");
  EXPECT_TRUE(found[0].inScriptsFolder);
  EXPECT_EQ(found[1].progId, "");
  EXPECT_EQ(found[1].module.filename(), "Unregistered.so");

  MainWindow window;
  Q_EMIT window.scriptsMenu()->aboutToShow();
  QStringList texts;
  for (QAction* action : window.scriptsMenu()->actions())
    if (!action->isSeparator()) texts << action->text() + (action->isEnabled() ? "" : " [disabled]");
  EXPECT_EQ(texts, QStringList({"LumerisTest.ProcessClass", "Unregistered.so (no class registered) [disabled]",
                                "Run by &ProgID..."}));
  dlclose(module);
  // The registry is shared with the other tests in this process, so the folder setting and the
  // made-up class are removed to keep them out of later searches.
  reg::deleteValue(reg::Hive::LocalMachine, "Software\\Telvan\\Lumeris\\Install", "API Proc Script");
  reg::deleteKeyTree(reg::Hive::ClassesRoot, "CLSID\\{00000000-0000-0000-0000-00000000ABCD}");
  // The class stays registered from the copy, which the other tests can still load.
}

TEST(WorkstationCommandLine, ParsesItsOptionsAndNamesWhatIsWrong) {
  const CommandLine line = parseCommandLine(
      {"run.mzML", "--select", "1.5-2.5", "--select=3", "--spectrum", "2", "--experiment", "1", "--screenshot", "o.png"});
  EXPECT_EQ(line.file, "run.mzML");
  // Both ways to give a value are accepted, "--select X" and "--select=X", and may be repeated,
  // with the order kept. A single time becomes a range with equal ends: "3" gives 3 to 3, the
  // host's form of a cursor position.
  EXPECT_EQ(line.selections, (std::vector<host::Selection>{{1.5, 2.5}, {3, 3}}));
  EXPECT_EQ(line.spectrumMinutes, 2.0);
  EXPECT_EQ(line.experiment, 1);
  EXPECT_EQ(line.screenshot, "o.png");
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"a.mzML", "--select", "x"}, "--select needs START-END in minutes (or one time for a cursor position), not \"x\""},
      {{"a.mzML", "--spectrum", "1-2"}, "--spectrum needs a time in minutes, not \"1-2\""},
      {{"a.mzML", "--sample", "0"}, "--sample needs a whole number from 1, not \"0\""},
      {{"a.mzML", "b.mzML"}, "unexpected argument \"b.mzML\" (one FILE at most)"},
      {{"--screenshot", "o.png"}, "--select, --spectrum and --screenshot need a FILE"},
      {{"a.mzML", "--colour"}, "unknown option \"--colour\""},
      {{"a.mzML", "--select"}, "--select needs a value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      parseCommandLine(c.args);
      // Reached just when no exception was thrown. Without this line a command line wrongly
      // accepted would pass unnoticed.
      ADD_FAILURE() << "accepted";
    } catch (const CommandLineError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(WorkstationProgram, ScreenshotModeRendersTheStateAndExits) {
  const std::filesystem::path png = screenshotPath("workstation-command-line.png");
  // Removes an image from an earlier run, which could otherwise be loaded below although this run
  // wrote none.
  std::filesystem::remove(png);
  const auto run = runLumeris({exampleFile().string(), "--select", "1.1-1.4", "--select", "2.5-2.8", "--experiment",
                               "1", "--spectrum", "2.65", "--screenshot", png.string()},
                              {{"QT_QPA_PLATFORM", "offscreen"}});
  ASSERT_EQ(run.status, 0) << run.err;
  QImage image(QString::fromStdString(png.string()));
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), QSize(1100, 720));
  // The selected regions are drawn in their colour somewhere in the chromatogram.
  bool regionColour = false;
  // Scans one row of pixels and stops at the first hit. The limits describe a pale orange: (255,
  // 220, 180) passes, while the white background (255, 255, 255) fails on green. Ranges are used
  // because the trace and blending may shift the exact shade.
  for (int x = 0; x < image.width() && !regionColour; ++x) {
    const QColor c = image.pixelColor(x, 200);
    regionColour = c.red() > 240 && c.green() > 200 && c.green() < 240 && c.blue() < 220;
  }
  EXPECT_TRUE(regionColour);

  const auto missing = runLumeris({(folder() / "nope.mzML").string(), "--screenshot", png.string()},
                                  {{"QT_QPA_PLATFORM", "offscreen"}});
  // Status 1 means the command line was understood but the run failed; status 2, checked at the
  // end, means the command line itself was wrong. Scripts that call the program can tell the two
  // apart.
  EXPECT_EQ(missing.status, 1);
  EXPECT_THAT(missing.err, HasSubstr("nope.mzML"));
  const auto noDisplay =
      runLumeris({exampleFile().string()}, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}});
  EXPECT_EQ(noDisplay.status, 1);
  EXPECT_THAT(noDisplay.err, HasSubstr("lumeris-workstation: there is no display to show the window on"));
  const auto bad = runLumeris({exampleFile().string(), "--select", "soon"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_THAT(bad.err, HasSubstr("--select needs START-END"));
}

}  // namespace
}  // namespace lumeris::workstation
