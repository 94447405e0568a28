/*
 * Takes the workstation from its arguments to an exit status. runWorkstation settles bad
 * arguments, help and a missing display before any Qt object exists, then opens the requested file
 * and enters the event loop. The opened handler does the rest: it has applyState set up the view,
 * then leaves the window to the user or saves a picture and ends the loop.
 */
#include "lumeris/workstation/Startup.h"

#include <cstdlib>
#include <iostream>

#include <QApplication>
#include <QPixmap>
#include <QTimer>

#include "lumeris/host/HostClasses.h"
#include "lumeris/host/Workstation.h"
#include "lumeris/workstation/CommandLine.h"
#include "lumeris/workstation/MainWindow.h"
#include "lumeris/workstation/PlotPane.h"
#include "platform/ui/Toolkit.h"
#include "platform/ui/qt/QtToolkit.h"

namespace lumeris::workstation {

namespace {

// The state the command line asks for, once the file is shown. Returns the
// error, empty when everything applied.
QString applyState(MainWindow& window, const CommandLine& line) {
  if (line.sample != 1 && !window.showChromatogram(line.sample, 0)) return window.lastError();
  if (auto graph = host::Workstation::instance().activeGraphWindow()) graph->setSelections(line.selections);
  // The experiment is chosen before the spectrum is requested, and is ignored when no spectrum
  // time was given.
  if (line.spectrumMinutes) {
    window.chooseExperiment(line.experiment);
    if (!window.showSpectrumAt(*line.spectrumMinutes)) return window.lastError();
  }
  window.refreshPanes();
  return {};
}

// A variable set to an empty value counts as not set.
bool hasQtPlatform() {
  const char* value = std::getenv("QT_QPA_PLATFORM");
  return value && *value;
}

}  // namespace

int runWorkstation(int argc, char** argv) {
  CommandLine line;
  try {
    line = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const CommandLineError& e) {
    std::cerr << "lumeris-workstation: " << e.what() << "\n" << commandLineUsage();
    return 2;
  }
  if (line.help) {
    std::cout << commandLineUsage();
    return 0;
  }
  // A screenshot needs no display; the window does, and without one Qt would abort.
  if (line.screenshot && !hasQtPlatform()) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (!quorvex::ui::hasDisplay()) {
    std::cerr << "lumeris-workstation: there is no display to show the window on (DISPLAY and WAYLAND_DISPLAY "
                 "are not set); --screenshot OUT.png draws it without one\n";
    return 1;
  }

  QApplication app(argc, argv);
  QApplication::setApplicationName("Lumeris Workstation");
  host::registerHostClasses();

  MainWindow window;
  window.setBatchMode(line.screenshot.has_value());
  // The processing scripts' dialogs are Qt windows over this one.
  auto toolkit = std::make_shared<quorvex::ui::QtToolkit>();
  toolkit->setOwnerWindow(&window);
  quorvex::ui::setCurrentToolkit(toolkit);
  int status = 0;
  window.setOpenedHandler([&](const QString& error) {
    QString failure = error;
    if (failure.isEmpty()) failure = applyState(window, line);
    if (!line.screenshot) {
      // An error from opening the file is not printed here, only one from applyState.
      if (!failure.isEmpty() && failure != error) std::cerr << "lumeris-workstation: " << failure.toStdString() << "\n";
      window.setOpenedHandler({});
      return;
    }
    if (failure.isEmpty()) {
      // Lets pending layout and paint events run before the window is grabbed.
      QApplication::processEvents();
      if (!window.grab().save(QString::fromStdString(*line.screenshot), "PNG"))
        failure = "cannot write " + QString::fromStdString(*line.screenshot);
    }
    if (!failure.isEmpty()) {
      std::cerr << "lumeris-workstation: " << failure.toStdString() << "\n";
      status = 1;
    }
    // QApplication::exit has no effect before exec starts, so the zero timer holds it back until
    // the loop runs, even if openFile calls this handler directly.
    QTimer::singleShot(0, &app, [] { QApplication::exit(); });
  });
  window.show();
  if (line.file) window.openFile(QString::fromStdString(*line.file));
  const int loop = QApplication::exec();
  host::Workstation::instance().closeGraphWindow();
  // The toolkit was given a pointer to the local window, so it is uninstalled before window is
  // destroyed.
  quorvex::ui::setCurrentToolkit(nullptr);
  // After a failed screenshot the loop still ends with 0, so status 1 wins.
  return status != 0 ? status : loop;
}

}  // namespace lumeris::workstation
