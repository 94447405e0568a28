#pragma once
// For the workstation window's tests, offscreen: one QApplication for the
// test program (register QtEnvironment as a global test environment), a
// guard that fails a test leaving a modal window nobody answers, simulated
// mouse input, and the bundled example.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTimer>

#include "lumeris/cli/CliTestSupport.h"
#include "lumeris/example/ExampleGenerator.h"
#include "lumeris/host/HostClasses.h"
#include "lumeris/host/Workstation.h"
#include "lumeris/workstation/PlotPane.h"

namespace lumeris::workstation::testing {

using cli::testing::folder;

// One QApplication for the whole test program, on the offscreen platform.
class QtEnvironment : public ::testing::Environment {
 public:
  // patience: how long a modal window may stay up unchanged before the
  // test fails (between one and two times it).
  explicit QtEnvironment(int patienceMilliseconds = 500) : m_patience(patienceMilliseconds) {}

  void SetUp() override {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::filesystem::path runtime = folder() / "xdg-runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    static int argc = 1;
    static char name[] = "lumeris_workstation_tests";
    static char* argv[] = {name, nullptr};
    m_app = std::make_unique<QApplication>(argc, argv);
    host::registerHostClasses();
    // Nothing may wait for a person: a modal window that stays up too long
    // fails the test running and is closed.
    m_guard = std::make_unique<QTimer>();
    m_guard->setInterval(m_patience);
    QObject::connect(m_guard.get(), &QTimer::timeout, m_guard.get(), [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal && modal == m_lastModal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ADD_FAILURE() << "a modal window nobody answered: " << modal->windowTitle().toStdString()
                      << (box ? ": " + box->text().toStdString() : std::string());
        modal->close();
        modal = nullptr;
      }
      m_lastModal = modal;
    });
    m_guard->start();
  }
  void TearDown() override {
    host::Workstation::instance().closeGraphWindow();
    m_guard.reset();
    m_app.reset();
  }

 private:
  int m_patience;
  std::unique_ptr<QApplication> m_app;
  std::unique_ptr<QTimer> m_guard;
  QWidget* m_lastModal = nullptr;
};

// Lets events run until the condition holds; false after the time limit.
inline bool waitUntil(const std::function<bool()>& condition, int milliseconds = 20000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Answers every modal message box that appears while it lives (the call
// that shows one is made after this is created), recording the last title
// and text and how many there were.
class MessageBoxWatcher {
 public:
  MessageBoxWatcher() {
    m_timer.setInterval(10);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        m_text = box->text();
        m_title = box->windowTitle();
        ++m_count;
        box->done(QMessageBox::Ok);
      }
    });
    m_timer.start();
  }
  QString text() const { return m_text; }
  QString title() const { return m_title; }
  int count() const { return m_count; }

 private:
  QTimer m_timer;
  QString m_text, m_title;
  int m_count = 0;
};

inline void sendMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, held, modifiers);
  QApplication::sendEvent(widget, &event);
}

// Press, move in steps, release: as a hand drags.
inline void drag(QWidget* widget, QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  sendMouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, modifiers);
  for (int step = 1; step <= 4; ++step)
    sendMouse(widget, QEvent::MouseMove, from + (to - from) * step / 4, Qt::NoButton, Qt::LeftButton, modifiers);
  sendMouse(widget, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, modifiers);
}

inline void click(QWidget* widget, QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  sendMouse(widget, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, modifiers);
  sendMouse(widget, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, modifiers);
}

// The pixel column of a time in the pane (rounded as a mouse position is).
inline QPoint at(const PlotPane* pane, double x) {
  return QPoint(static_cast<int>(std::lround(pane->xToPixel(x))), pane->height() / 2);
}

inline const std::filesystem::path& exampleFile() {
  static const std::filesystem::path path = [] {
    const std::filesystem::path p = folder() / "example.mzML";
    makeExample(p);
    return p;
  }();
  return path;
}

inline std::filesystem::path screenshotPath(const std::string& name) {
  const std::filesystem::path dir = std::filesystem::path(QUORVEX_BINARY_DIR) / "test-screenshots";
  std::filesystem::create_directories(dir);
  return dir / name;
}

}  // namespace lumeris::workstation::testing
