/*
 * Joins the host's workstation state to the Qt widgets. A file is read on a worker thread and its
 * result comes back to opened() on the GUI thread, which shares it with the host, shows its first
 * chromatogram and fills the tree. Clicks, menus and scripts then act on the host's active graph
 * window, and refreshPanes brings the widgets back in line with it. m_file, m_sample, m_period and
 * m_experiment say what the next spectrum is taken from; m_generation and m_scriptDepth decide
 * whether and when a finished read may change the window.
 */
#include "lumeris/workstation/MainWindow.h"

#include <charconv>
#include <cmath>
#include <fstream>

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QtConcurrent/QtConcurrentRun>

#include "lumeris/data/FileInfoReport.h"
#include "lumeris/data/ScanSum.h"
#include "lumeris/host/DataFileCache.h"
#include "lumeris/host/ProcessingScripts.h"
#include "lumeris/host/Workstation.h"
#include "lumeris/workstation/PlotPane.h"
#include "platform/registry/Registry.h"
#include "platform/system/ReplacementFile.h"

namespace lumeris::workstation {

namespace {

// Recent files, in the per-user application settings.
constexpr const char* kSettingsApp = "Lumeris Workstation";
constexpr const char* kRecentSection = "Recent Files";
// The entries are stored under File1 to File8, newest first.
constexpr int kRecentCount = 8;

// Which roles an item carries tells its level in the tree: the root has none, samples and periods
// have the first two, and experiments have all three. treeItemClicked relies on this, so a role
// must not be set on a level that lacks it here.
enum ItemRole { kSampleRole = Qt::UserRole, kPeriodRole, kExperimentRole };

// Ten significant digits, with trailing zeros dropped: 1234.56789012 becomes 1234.56789. to_chars
// ignores the locale, so the decimal sign is a point on every system.
std::string number(double value) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 10);
  return ec == std::errc() ? std::string(buffer, end) : std::string("nan");
}

QString fileNameOf(const std::filesystem::path& path) { return QString::fromStdString(path.filename().string()); }

}  // namespace

std::string panePointsText(const host::PaneDataObject& data) {
  std::string text = data.kind() == host::PaneKind::Chromatogram ? "Time (min)\tIntensity\n" : "m/z\tIntensity\n";
  for (const ::host::XYEntry& p : data.points()) text += number(p.x) + "\t" + number(p.y) + "\n";
  return text;
}

// What the worker hands back: the file read and indexed, not yet shared,
// with its summary for the tree; or why it could not be read.
struct MainWindow::OpenResult {
  // prepared and info are of use only while error is empty; after a failure prepared.file has been
  // reset.
  host::PreparedDataFile prepared;
  nlohmann::json info;
  std::string error;
};

// The widgets have to exist before the calls at the end, which write to m_cursor, fill the menus
// and repaint the chromatogram. Ownership goes to Qt: each widget made here ends up with a parent,
// which deletes it.
MainWindow::MainWindow() {
  setWindowTitle("Lumeris Workstation");
  setAcceptDrops(true);
  resize(1100, 720);

  m_tree = new QTreeWidget;
  m_tree->setHeaderLabel("Run");
  m_tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  m_tree->header()->setStretchLastSection(false);
  m_tree->setMinimumWidth(230);
  connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) { treeItemClicked(item); });

  // Both panes report through the same callbacks. The numbers 1 and 2 given to them below are the
  // host's pane numbers, counted from 1, and come back in activated and pointerMoved.
  PlotPane::Callbacks callbacks;
  callbacks.activated = [this](int index) { paneActivated(index); };
  callbacks.selectionsChanged = [this] { showSelectionSummary(); };
  callbacks.spectrumRequested = [this](double minutes) { showSpectrumAt(minutes); };
  callbacks.pointerMoved = [this](int pane, double x, std::optional<double> y) { pointerMoved(pane, x, y); };
  m_chromatogram = new PlotPane(1, callbacks);
  m_spectrum = new PlotPane(2, callbacks);
  // Hidden until showSpectrumAt has a spectrum to put in it.
  m_spectrum->hide();
  m_panes = new QSplitter(Qt::Vertical);
  m_panes->addWidget(m_chromatogram);
  m_panes->addWidget(m_spectrum);

  auto* split = new QSplitter(Qt::Horizontal);
  split->addWidget(m_tree);
  split->addWidget(m_panes);
  split->setStretchFactor(1, 1);
  split->setSizes({340, 760});
  setCentralWidget(split);

  m_cursor = new QLabel;
  m_cursor->setMinimumWidth(320);
  m_progressText = new QLabel;
  m_progress = new QProgressBar;
  m_progress->setRange(0, 0);  // the reader reports no fraction: a busy bar
  m_progress->setMaximumWidth(160);
  m_progress->setObjectName("openProgress");
  m_progress->hide();
  m_progressText->hide();
  statusBar()->addWidget(m_cursor, 1);
  statusBar()->addPermanentWidget(m_progressText);
  statusBar()->addPermanentWidget(m_progress);

  QMenu* file = menuBar()->addMenu("&File");
  file->addAction("&Open...", QKeySequence::Open, this, [this] { chooseAndOpen(); });
  m_recentMenu = file->addMenu("Recent &Files");
  m_recentMenu->setObjectName("recentFiles");
  file->addAction("&Export Pane Points...", this, [this] { chooseAndExport(); });
  file->addSeparator();
  file->addAction("&Quit", QKeySequence::Quit, this, [this] { close(); });

  QMenu* view = menuBar()->addMenu("&View");
  view->addAction("Show &Whole Trace", QKeySequence(Qt::Key_Home), this, [this] {
    m_chromatogram->resetView();
    m_spectrum->resetView();
  });
  view->addAction("&Clear Selections", this, [this] {
    if (auto window = host::Workstation::instance().activeGraphWindow()) window->setSelections({});
    showSelectionSummary();
    refreshPanes();
  });
  // The most recent selection gives the time, and a region counts by its start: after 2.1-2.4 the
  // spectrum is the one nearest to 2.1.
  view->addAction("Spectrum at &Cursor", QKeySequence(Qt::CTRL | Qt::Key_Return), this, [this] {
    auto window = host::Workstation::instance().activeGraphWindow();
    if (window && !window->selections().empty()) showSpectrumAt(window->selections().back().startMinutes);
  });

  QMenu* spectrum = menuBar()->addMenu("&Spectrum");
  spectrum->addAction("&Centroid", this, [this] { centroidActiveSpectrum(); });

  m_scriptsMenu = menuBar()->addMenu("S&cripts");
  // Rebuilt each time the menu opens, so a script registered while the program runs turns up
  // without a restart.
  connect(m_scriptsMenu, &QMenu::aboutToShow, this, [this] { rebuildScriptsMenu(); });
  rebuildScriptsMenu();
  rebuildRecentMenu();
  showSelectionSummary();
}

MainWindow::~MainWindow() = default;

// The text is kept in m_lastError in either mode, so that a caller can pass it on. In batch mode
// no box is shown, as a modal box would wait for a user. Otherwise the call returns once the box
// is closed, and other events are handled in the meantime.
void MainWindow::fail(const QString& title, const QString& text) {
  m_lastError = text;
  if (m_batch) return;
  QMessageBox::critical(this, title, text);
}

void MainWindow::setProgress(bool busy, const QString& text) {
  m_progress->setVisible(busy);
  m_progressText->setVisible(busy);
  m_progressText->setText(text);
}

// Returns at once; the outcome arrives later in opened(). Several reads may run at the same time,
// and each carries the generation number it was started with, so that the latest request wins
// whichever finishes first.
void MainWindow::openFile(const QString& path) {
  const unsigned generation = ++m_generation;
  // Counts the reads still running. It goes down for each one that ends, also for a result that
  // opened() then drops.
  ++m_opening;
  setProgress(true, "Reading " + QFileInfo(path).fileName() + "...");
  auto* watcher = new QFutureWatcher<std::shared_ptr<OpenResult>>(this);
  // The window is the context object, so this runs on the GUI thread, where widgets may be
  // touched. generation is captured by value, while m_generation may have moved on by then.
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
    std::shared_ptr<OpenResult> result = watcher->result();
    watcher->deleteLater();
    --m_opening;
    opened(std::move(result), generation);
  });
  // The worker owns the reader until the result is handed over: nothing
  // else can reach it, so it may index and warm it without locks.
  const std::filesystem::path file = path.toStdString();
  // Runs on a pool thread and captures the path alone, not the window. Exceptions are turned into
  // text here, so that watcher->result() gives a result object for a failed read too.
  watcher->setFuture(QtConcurrent::run([file] {
    auto result = std::make_shared<OpenResult>();
    try {
      result->prepared = host::prepareDataFile(file);
      const DataFile& run = *result->prepared.file;
      result->info = lumerisInfo(run);
      // opened() starts with sample 1, period 0, so the chromatograms of that period are loaded
      // here, off the GUI thread; the returned values are not needed.
      if (run.sampleCount() > 0 && run.periodCount(1) > 0)
        for (int e = 0; e < run.experimentCount(1, 0); ++e) loadChromatogram(run, 1, 0, e);
    } catch (const std::exception& e) {
      result->error = e.what();
      result->prepared.file.reset();
    }
    return result;
  }));
}

// Takes over a finished read, in a fixed order: drop it if a newer open has begun, park it while a
// script runs, then share it with the host and show it. If file A is opened (generation 1) and
// then B (generation 2), A's result is dropped whenever it comes, and the busy bar stays on for B.
// m_opened gets the error text, empty on success, and is not called for a dropped result.
void MainWindow::opened(std::shared_ptr<OpenResult> result, unsigned generation) {
  if (generation != m_generation) return;  // superseded by a later open
  // Events can be handled while a script runs. Changing the file then would swap the active window
  // under the script, so the result waits and runScript passes it back here once the outermost
  // script has ended.
  if (m_scriptDepth > 0) {
    m_waitingOpen = std::move(result);
    m_waitingGeneration = generation;
    return;
  }
  setProgress(false);
  QString error = QString::fromStdString(result->error);
  bool told = false;  // the failure has had its message box already
  if (error.isEmpty()) {
    // Copied first, because the next statement moves prepared away.
    const std::filesystem::path key = result->prepared.key;
    host::adoptPreparedDataFile(std::move(result->prepared));
    if (result->info["samples"].empty()) {
      error = QString::fromStdString(key.string()) + ": the file holds no samples";
    } else {
      // showChromatogram reads m_file, so the new path has to be in place before the call; the old
      // one is put back if the call fails, and the tree and title still show the earlier file.
      const std::filesystem::path previous = m_file;
      m_file = key;
      m_experiment = 0;
      if (showChromatogram(1, 0)) {
        fillTree(result);
        rememberRecent(QString::fromStdString(key.string()));
        setWindowTitle(fileNameOf(key) + " - Lumeris Workstation");
      } else {
        m_file = previous;
        error = m_lastError;
        told = true;
      }
    }
  }
  if (!error.isEmpty() && !told) fail("Cannot Open File", error);
  if (m_opened) m_opened(error);
}

// Builds the levels file, sample, period and experiment from the summary made by the worker.
// Samples are shown by their own index, whereas periods and experiments count from 0 and are shown
// from 1: period index 0 reads "Period 1". The item data keeps the raw indices, which are what the
// host calls take.
void MainWindow::fillTree(const std::shared_ptr<OpenResult>& result) {
  m_tree->clear();
  auto* root = new QTreeWidgetItem(m_tree, {fileNameOf(m_file)});
  root->setToolTip(0, QString::fromStdString(m_file.string()));
  for (const auto& sample : result->info["samples"]) {
    const int s = sample["index"].get<int>();
    QString text = QString("Sample %1: %2").arg(s).arg(QString::fromStdString(sample["name"].get<std::string>()));
    if (sample["dataDependent"].get<bool>()) text += " (data-dependent)";
    auto* sampleItem = new QTreeWidgetItem(root, {text});
    sampleItem->setData(0, kSampleRole, s);
    // A click on the sample itself shows its first period.
    sampleItem->setData(0, kPeriodRole, 0);
    for (const auto& period : sample["periods"]) {
      const int p = period["index"].get<int>();
      auto* periodItem = new QTreeWidgetItem(
          sampleItem, {QString("Period %1 (%2 cycles)").arg(p + 1).arg(period["cycles"].get<long long>())});
      periodItem->setData(0, kSampleRole, s);
      periodItem->setData(0, kPeriodRole, p);
      for (const auto& experiment : period["experiments"]) {
        const int e = experiment["index"].get<int>();
        QString what = QString("Experiment %1: %2").arg(e + 1).arg(
            QString::fromStdString(experiment["scanTypeText"].get<std::string>()));
        const double fixedMass = experiment["fixedMass"].get<double>();
        if (fixedMass >= 31) what += QString(" %1").arg(fixedMass, 0, 'f', 2);
        what += QString(" (%1 scans)").arg(experiment["scans"].get<long long>());
        auto* item = new QTreeWidgetItem(periodItem, {what});
        item->setData(0, kSampleRole, s);
        item->setData(0, kPeriodRole, p);
        item->setData(0, kExperimentRole, e);
      }
    }
  }
  // Depth 0 is the file, so opening down to depth 2 (the periods) brings the experiments into
  // view.
  m_tree->expandToDepth(2);
}

// The root item carries no sample and is ignored.
void MainWindow::treeItemClicked(QTreeWidgetItem* item) {
  if (!item || !item->data(0, kSampleRole).isValid()) return;
  const int sample = item->data(0, kSampleRole).toInt();
  const int period = item->data(0, kPeriodRole).toInt();
  // The chromatogram is left alone when sample and period stay the same, which keeps its zoom and
  // an open spectrum. If it does change, this has to come before chooseExperiment, because
  // showChromatogram sets the experiment back to 0.
  if (sample != m_sample || period != m_period) {
    if (!showChromatogram(sample, period)) return;
  }
  if (item->data(0, kExperimentRole).isValid()) chooseExperiment(item->data(0, kExperimentRole).toInt());
}

// The host call goes first and may throw; the members are changed after it has succeeded, so a
// failure leaves sample and period as they were. On success the spectrum pane is hidden and the
// experiment starts again at 0, since both belonged to the previous chromatogram.
bool MainWindow::showChromatogram(int sample, int period) {
  try {
    host::Workstation::instance().showTotalIonChromatogram(m_file, sample, {}, period);
  } catch (const std::exception& e) {
    fail("Cannot Show Chromatogram", QString::fromStdString(e.what()));
    return false;
  }
  m_sample = sample;
  m_period = period;
  m_experiment = 0;
  m_spectrum->hide();
  m_chromatogram->resetView();
  showSelectionSummary();
  refreshPanes();
  return true;
}

// The choice can come from outside the tree, so the matching item is looked up and made current.
// setCurrentItem does not emit itemClicked, so this does not lead back into treeItemClicked.
void MainWindow::chooseExperiment(int experiment) {
  m_experiment = experiment;
  for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
    const QTreeWidgetItem* item = *it;
    if (item->data(0, kExperimentRole).isValid() && item->data(0, kSampleRole).toInt() == m_sample &&
        item->data(0, kPeriodRole).toInt() == m_period && item->data(0, kExperimentRole).toInt() == experiment)
      m_tree->setCurrentItem(*it);
  }
  auto window = host::Workstation::instance().activeGraphWindow();
  // A spectrum already shown follows the experiment chosen, at its time.
  if (window && window->paneCount() >= 2 && m_spectrum->isVisible())
    showSpectrumAt(window->paneData(2)->startTime() / 60.0);
}

// The time goes with the file, sample, period and experiment chosen last. Returns false when no
// file is open, without a message, and also when the host throws, after fail() has reported it.
bool MainWindow::showSpectrumAt(double minutes) {
  if (m_file.empty()) return false;
  try {
    host::Workstation::instance().showSpectrumPane(m_file, m_sample, m_period, m_experiment, minutes);
  } catch (const std::exception& e) {
    fail("Cannot Show Spectrum", QString::fromStdString(e.what()));
    return false;
  }
  m_spectrum->show();
  // A splitter can hold the pane at zero height, which would leave it shown but invisible. Qt
  // shares out the real height by the ratio of the sizes, so {1, 1} means half each.
  if (m_panes->sizes().value(1) == 0) m_panes->setSizes({1, 1});
  m_spectrum->resetView();
  refreshPanes();
  return true;
}

// Failures arrive as an HRESULT rather than an exception, so the code is tested and turned into
// text for fail().
bool MainWindow::centroidActiveSpectrum() {
  // Through the host's own object, as a script does it.
  auto commands = host::SpectrumCommandsObject::create();
  if (const com::HRESULT hr = commands->CentroidActiveSpectrum(); com::FAILED(hr)) {
    fail("Centroid", QString::fromStdString(host::describeAutomationFailure(hr)));
    return false;
  }
  refreshPanes();
  return true;
}

bool MainWindow::exportActivePane(const QString& path) {
  auto window = host::Workstation::instance().activeGraphWindow();
  if (!window) {
    fail("Export Pane Points", "There is no pane to export.");
    return false;
  }
  // A file already there stays as it was unless the whole new text could be written.
  try {
    quorvex::system::ReplacementFile file(path.toStdString());
    std::ofstream out(file.path(), std::ios::binary | std::ios::trunc);
    out << panePointsText(*window->activePaneData());
    // Closed before the test, because buffered text is written out at this point and a full disk
    // may show up no earlier. The test also catches a file that could not be opened. commit() is
    // reached only when all of this went well.
    out.close();
    if (!out) throw std::runtime_error("the points could not be written");
    file.commit();
  } catch (const std::exception& e) {
    fail("Export Pane Points", "Cannot write " + path + ": " + QString::fromStdString(e.what()));
    return false;
  }
  return true;
}

// Runs one script to its end on the calling thread. Returns true when it threw nothing.
bool MainWindow::runScript(const QString& progId) {
  QString failure;
  // A depth and not a flag, since a script can be started while another is running; a parked open
  // must wait for the outermost one. Exceptions are caught before the decrement, so the count
  // comes back down after a failure too.
  ++m_scriptDepth;
  try {
    host::runProcessingScript(progId.toStdString());
  } catch (const std::exception& e) {
    failure = QString::fromStdString(e.what());
  }
  --m_scriptDepth;
  // Done after a failure as well: the script may have changed the panes before it threw.
  refreshPanes();
  if (!failure.isEmpty()) fail("Script Failed", failure);
  // Moved out of the member first, so that it cannot be handed over twice. opened() compares the
  // generation again, which drops the parked result if a newer open has begun since.
  if (m_scriptDepth == 0 && m_waitingOpen) {
    std::shared_ptr<OpenResult> waiting = std::move(m_waitingOpen);
    m_waitingOpen.reset();
    opened(std::move(waiting), m_waitingGeneration);
  }
  return failure.isEmpty();
}

// To be called after whatever may have changed the host's window. It hides the spectrum pane when
// the host no longer has a second pane, but does not bring it back; showSpectrumAt does that.
void MainWindow::refreshPanes() {
  auto window = host::Workstation::instance().activeGraphWindow();
  if (!window || window->paneCount() < 2) m_spectrum->hide();
  showSelectionSummary();
  m_chromatogram->update();
  m_spectrum->update();
}

void MainWindow::paneActivated(int index) {
  auto window = host::Workstation::instance().activeGraphWindow();
  // A widget can be clicked before the host has a pane with its number, for example while no file
  // is open.
  if (!window || index > window->paneCount()) return;
  window->setActivePane(index);
  refreshPanes();
}

QString MainWindow::cursorText() const { return m_cursor->text(); }

// A NaN x means there is no position to report, and the selection summary takes the line back.
// Pane 1 shows minutes with 3 decimals, the other m/z with 4.
void MainWindow::pointerMoved(int pane, double x, std::optional<double> intensity) {
  if (std::isnan(x)) {
    showSelectionSummary();
    return;
  }
  QString text = pane == 1 ? QString("%1 min").arg(x, 0, 'f', 3) : QString("m/z %1").arg(x, 0, 'f', 4);
  if (intensity) text += QString("   intensity %1").arg(*intensity, 0, 'g', 6);
  m_cursor->setText(text);
}

// Shares the status label with pointerMoved, so whichever ran last is what the user reads. A
// selection whose start equals its end is a cursor: 5 to 5 reads "cursor 5.000", 2.1 to 2.4 reads
// "2.100-2.400". The repaint at the end lets the chromatogram follow a changed selection.
void MainWindow::showSelectionSummary() {
  auto window = host::Workstation::instance().activeGraphWindow();
  if (!window) {
    m_cursor->setText("Open a data file: File > Open, or drop it here.");
    return;
  }
  QStringList parts;
  for (const host::Selection& s : window->selections())
    parts << (s.startMinutes == s.endMinutes ? QString("cursor %1").arg(s.startMinutes, 0, 'f', 3)
                                             : QString("%1-%2").arg(s.startMinutes, 0, 'f', 3).arg(s.endMinutes, 0, 'f', 3));
  m_cursor->setText(parts.isEmpty() ? QString("No selection (click = cursor, drag = region, Shift adds)")
                                    : "Selected (min): " + parts.join(", "));
  m_chromatogram->update();
}

// Whatever goes wrong while the scripts are looked up ends as a disabled entry, so the menu always
// opens and "Run by ProgID" stays within reach.
void MainWindow::rebuildScriptsMenu() {
  m_scriptsMenu->clear();
  try {
    const std::vector<host::ProcessingScript> scripts = host::findProcessingScripts();
    for (const host::ProcessingScript& script : scripts) {
      if (script.progId.empty()) {
        // Without a ProgID there is nothing to run it by; the entry is listed, but disabled.
        QAction* action = m_scriptsMenu->addAction(fileNameOf(script.module) + " (no class registered)");
        action->setEnabled(false);
        continue;
      }
      const QString progId = QString::fromStdString(script.progId);
      // progId is captured by value, because the list it comes from is gone by the time the entry
      // is clicked.
      QAction* action = m_scriptsMenu->addAction(progId, this, [this, progId] { runScript(progId); });
      action->setToolTip(QString::fromStdString(script.module.string()));
      action->setObjectName(progId);
    }
    if (scripts.empty()) m_scriptsMenu->addAction("(no processing scripts registered)")->setEnabled(false);
  } catch (const std::exception& e) {
    m_scriptsMenu->addAction(QString("(cannot read the registry: %1)").arg(e.what()))->setEnabled(false);
  }
  m_scriptsMenu->addSeparator();
  m_scriptsMenu->addAction("Run by &ProgID...", this, [this] { askProgIdAndRun(); });
}

void MainWindow::askProgIdAndRun() {
  bool ok = false;
  const QString progId =
      QInputDialog::getText(this, "Run Processing Script", "ProgID of the script:", QLineEdit::Normal, "", &ok).trimmed();
  // Cancel leaves ok false, and a name of nothing but spaces is empty after trimming; neither runs
  // anything.
  if (ok && !progId.isEmpty()) runScript(progId);
}

void MainWindow::rebuildRecentMenu() {
  m_recentMenu->clear();
  namespace reg = quorvex::registry;
  try {
    for (int i = 1; i <= kRecentCount; ++i) {
      const auto path = reg::getAppSetting(kSettingsApp, kRecentSection, "File" + std::to_string(i));
      // A missing or empty slot is skipped, and the entries after it keep their own numbers.
      if (!path || path->empty()) continue;
      const QString file = QString::fromStdString(*path);
      m_recentMenu->addAction(QString("&%1 %2").arg(i).arg(file), this, [this, file] { openFile(file); });
    }
  } catch (const std::exception&) {
    // Recent files are a convenience: a registry that cannot be read leaves the list empty.
  }
  // An empty menu is greyed out instead of opening with nothing in it.
  m_recentMenu->setEnabled(!m_recentMenu->isEmpty());
}

// Puts the path first and moves the others down. With A, B, C stored, opening C writes C, A, B;
// with eight other files stored, the oldest drops out.
void MainWindow::rememberRecent(const QString& path) {
  namespace reg = quorvex::registry;
  try {
    std::vector<std::string> files{path.toStdString()};
    // All old entries are read before the first one is written, as the writes go to the same
    // slots.
    for (int i = 1; i <= kRecentCount; ++i) {
      const auto old = reg::getAppSetting(kSettingsApp, kRecentSection, "File" + std::to_string(i));
      if (old && !old->empty() && *old != files.front() && static_cast<int>(files.size()) < kRecentCount)
        files.push_back(*old);
    }
    for (std::size_t i = 0; i < files.size(); ++i)
      reg::saveAppSetting(kSettingsApp, kRecentSection, "File" + std::to_string(i + 1), files[i]);
  } catch (const std::exception&) {
    // Not remembering a file never stops it from being shown.
  }
  rebuildRecentMenu();
}

void MainWindow::chooseAndOpen() {
  const QString path = QFileDialog::getOpenFileName(this, "Open Data File", QString(),
                                                    "Data files (*.mzML *.mzml *.mzML.gz *.mzml.gz *.tuvi);;All files (*)");
  // The dialog returns an empty string when it is cancelled.
  if (!path.isEmpty()) openFile(path);
}

void MainWindow::chooseAndExport() {
  const QString path =
      QFileDialog::getSaveFileName(this, "Export Pane Points", QString(), "Text files (*.txt);;All files (*)");
  if (!path.isEmpty()) exportActivePane(path);
}

// Qt delivers the drop only if the drag was accepted here. One local file among the URLs is
// enough; a drag of web links alone is refused.
void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls())
    for (const QUrl& url : event->mimeData()->urls())
      if (url.isLocalFile()) {
        event->acceptProposedAction();
        return;
      }
}

// Opens the first local file and ignores the rest, since the window shows one file at a time.
void MainWindow::dropEvent(QDropEvent* event) {
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) {
      openFile(url.toLocalFile());
      event->acceptProposedAction();
      return;
    }
}

}  // namespace lumeris::workstation
