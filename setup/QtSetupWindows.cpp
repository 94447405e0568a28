#include "setup/QtSetupWindows.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/ui/qt/QtToolkit.h"

namespace setup {

namespace {

QString qs(const char* text) { return QString::fromUtf8(text); }

void emboldenHeading(QWidget& window, const std::string& name) {
  if (name != "RDWarningForm") return;
  if (auto* heading = window.findChild<QLabel*>("Heading")) {
    QFont font = heading->font();
    font.setBold(true);
    heading->setFont(font);
  }
}

}  // namespace

QtSetupWindows::QtSetupWindows(quorvex::ui::QtToolkit& toolkit) { toolkit.setShownHook(emboldenHeading); }

QtSetupWindows::~QtSetupWindows() = default;

void QtSetupWindows::showWaitForm() {
  auto window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
  window->setObjectName("WaitForm");
  window->setWindowTitle(qs(kWaitCaption));
  auto* layout = new QVBoxLayout(window.get());
  auto* label = new QLabel(qs(kWaitText), window.get());
  label->setObjectName("MessageLabel");
  label->setAlignment(Qt::AlignCenter);
  layout->addWidget(label);
  window->resize(300, 90);
  window->show();
  m_wait = std::move(window);
  // Painted before the work starts, which lets no events run until the notice or the message.
  QApplication::processEvents();
}

void QtSetupWindows::closeWaitForm() {
  if (!m_wait) return;
  m_wait->close();
  m_wait.reset();
  QApplication::processEvents();
}

}  // namespace setup
