#pragma once
// The workstation window: a side tree of the open file's samples, periods
// and experiments; the graph window's panes (the total ion chromatogram,
// and below it the spectrum pane once a scan is shown); menus to open
// files, run processing scripts on the active window, centroid the active
// spectrum and export a pane's points; a status bar with the pointer's
// position and a progress display while a file is read.
//
// What the panes show is the host's window state (Workstation.h), so a
// script run from the Scripts menu reads exactly the chromatogram,
// selections and active pane the user sees. Files are read and indexed on a
// worker thread; every host call stays on the user-interface thread.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include <QMainWindow>
#include <QString>

class QLabel;
class QMenu;
class QProgressBar;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

namespace lumeris::host {
class PaneDataObject;
}

namespace lumeris::workstation {

class PlotPane;

class MainWindow : public QMainWindow {
 public:
  MainWindow();
  ~MainWindow() override;

  // Without message boxes: failures go only to the handlers (for the
  // screenshot mode, which must never wait for a person).
  void setBatchMode(bool batch) { m_batch = batch; }

  // Starts reading the file on the worker thread; the window stays usable
  // meanwhile. When it is read its first sample's chromatogram is shown; a
  // file that cannot be read gives a message box and leaves the window as it
  // was. A second open while one runs supersedes it. The handler runs once
  // the open has ended either way (error empty on success).
  void openFile(const QString& path);
  void setOpenedHandler(std::function<void(const QString& error)> handler) { m_opened = std::move(handler); }
  // True from openFile until the file is shown or has failed; a file read
  // while a script runs is shown once the script has returned, so that a
  // script never sees the window change under it.
  bool isOpening() const { return m_opening > 0 || m_waitingOpen != nullptr; }
  // A file has been read and waits for the running script to end.
  bool hasOpenWaiting() const { return m_waitingOpen != nullptr; }
  const std::filesystem::path& currentFile() const { return m_file; }

  // Shows a period's chromatogram (no spectrum pane, no selections).
  bool showChromatogram(int sample, int period);
  // The scan of the chosen experiment nearest to the time, in the spectrum
  // pane, which becomes active. false (after the message) on failure.
  bool showSpectrumAt(double minutes);
  // The experiment whose scans the spectrum pane shows (from 0).
  void chooseExperiment(int experiment);
  int chosenExperiment() const { return m_experiment; }

  // The host's CentroidActiveSpectrum; a failure (a chromatogram active)
  // shows its message.
  bool centroidActiveSpectrum();
  // The active pane's points as text (see panePointsText); false after a
  // message when the file cannot be written or there is no pane.
  bool exportActivePane(const QString& path);
  // Creates the script by ProgID and calls its ProcessActive; a failure
  // shows a message box and the workstation carries on.
  bool runScript(const QString& progId);

  // Redraws the panes from the window state (after a script changed it).
  void refreshPanes();

  PlotPane* chromatogramPane() const { return m_chromatogram; }
  PlotPane* spectrumPane() const { return m_spectrum; }
  QMenu* scriptsMenu() const { return m_scriptsMenu; }
  QTreeWidget* tree() const { return m_tree; }
  QString cursorText() const;
  // Text of the last error shown (message box or batch report).
  const QString& lastError() const { return m_lastError; }

 protected:
  void dragEnterEvent(QDragEnterEvent*) override;
  void dropEvent(QDropEvent*) override;

 private:
  struct OpenResult;
  void opened(std::shared_ptr<OpenResult> result, unsigned generation);
  void fillTree(const std::shared_ptr<OpenResult>& result);
  void treeItemClicked(QTreeWidgetItem* item);
  void paneActivated(int index);
  void pointerMoved(int pane, double x, std::optional<double> intensity);
  void showSelectionSummary();
  void rebuildScriptsMenu();
  void rebuildRecentMenu();
  void rememberRecent(const QString& path);
  void chooseAndOpen();
  void chooseAndExport();
  void askProgIdAndRun();
  void fail(const QString& title, const QString& text);
  void setProgress(bool busy, const QString& text = {});

  QTreeWidget* m_tree = nullptr;
  QSplitter* m_panes = nullptr;
  PlotPane* m_chromatogram = nullptr;
  PlotPane* m_spectrum = nullptr;
  QLabel* m_cursor = nullptr;
  QLabel* m_progressText = nullptr;
  QProgressBar* m_progress = nullptr;
  QMenu* m_recentMenu = nullptr;
  QMenu* m_scriptsMenu = nullptr;

  std::filesystem::path m_file;
  int m_sample = 1;
  int m_period = 0;
  int m_experiment = 0;
  unsigned m_generation = 0;  // of the latest open; older results are dropped
  int m_opening = 0;
  int m_scriptDepth = 0;  // scripts running (a script's dialogs let events run)
  std::shared_ptr<OpenResult> m_waitingOpen;
  unsigned m_waitingGeneration = 0;
  bool m_batch = false;
  QString m_lastError;
  std::function<void(const QString&)> m_opened;
};

// A pane's points as text: a header line ("Time (min)" or "m/z", a tab,
// "Intensity"), then one line per point, x, a tab and y, in the points'
// order, numbers with "." and up to 10 significant digits; LF line ends.
std::string panePointsText(const host::PaneDataObject& data);

}  // namespace lumeris::workstation
