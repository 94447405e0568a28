// The installer's Qt windows offscreen: the wait window stays up without blocking, the notice is
// a real dialog with its heading in bold that a click answers, and a step script drives the
// notice and the final message as it drives the headless windows.
#include "setup/QtSetupWindows.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include "macro/settings/TestSupport.h"
#include "platform/ui/qt/QtToolkit.h"

namespace setup {
namespace {

namespace ui = quorvex::ui;

class QtSetupWindowsTest : public ::testing::Test {
 protected:
  QtSetupWindowsTest() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("XDG_RUNTIME_DIR", m_dir.path().c_str(), 1);
    m_toolkit = std::make_shared<ui::QtToolkit>();
    m_toolkit->runner().setEcho(nullptr);
    ui::setCurrentToolkit(m_toolkit);
    m_windows = std::make_unique<QtSetupWindows>(*m_toolkit);
  }
  ~QtSetupWindowsTest() override {
    m_windows.reset();
    ui::setCurrentToolkit(nullptr);
  }

  static QWidget* topLevel(const char* name) {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (widget->objectName() == name && widget->isVisible()) return widget;
    return nullptr;
  }

  macro::testing::ScopedTempDir m_dir;
  std::shared_ptr<ui::QtToolkit> m_toolkit;
  std::unique_ptr<QtSetupWindows> m_windows;
};

TEST_F(QtSetupWindowsTest, TheWaitWindowIsShownWithoutBlockingAndClosed) {
  m_windows->showWaitForm();
  QWidget* wait = m_windows->waitWindow();
  ASSERT_NE(wait, nullptr);
  EXPECT_TRUE(wait->isVisible());
  EXPECT_EQ(wait->windowTitle().toStdString(), "Installer");
  auto* label = wait->findChild<QLabel*>("MessageLabel");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text().toStdString(), "Installation in progress...");
  EXPECT_EQ(topLevel("WaitForm"), wait);

  m_windows->closeWaitForm();
  EXPECT_EQ(m_windows->waitWindow(), nullptr);
  EXPECT_EQ(topLevel("WaitForm"), nullptr);
  m_windows->closeWaitForm();  // closing a window that is not shown does nothing
}

TEST_F(QtSetupWindowsTest, ThePersonReadsTheNoticeAndClicksItsButtons) {
  struct Case {
    const char* button;
    bool accepted;
  };
  for (const Case& c : {Case{"Accept", true}, Case{"Abort", false}}) {
    SCOPED_TRACE(c.button);
    bool bold = false;
    std::string caption, heading, accept, decline;
    // What a person does inside the modal dialog once it is up: after the toolkit has announced
    // the window, which it does in the dialog's first round of events.
    const auto person = [&] {
      QWidget* notice = topLevel("RDWarningForm");
      if (!notice) {
        ADD_FAILURE() << "no notice is shown";
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();  // nothing waits
        return;
      }
      caption = notice->windowTitle().toStdString();
      if (auto* label = notice->findChild<QLabel*>("Heading")) {
        heading = label->text().toStdString();
        bold = label->font().bold();
      }
      accept = notice->findChild<QPushButton*>("Accept")->text().toStdString();
      decline = notice->findChild<QPushButton*>("Abort")->text().toStdString();
      notice->findChild<QPushButton*>(c.button)->click();
    };
    QTimer::singleShot(0, [&] { QTimer::singleShot(0, person); });
    EXPECT_EQ(m_windows->showWarningDialog("Quorvex Search"), c.accepted);
    EXPECT_EQ(caption, "Quorvex Search");
    EXPECT_EQ(heading, "Research Software Notice");
    EXPECT_TRUE(bold);
    EXPECT_EQ(accept, "Accept");
    EXPECT_EQ(decline, "Decline");
  }
}

TEST_F(QtSetupWindowsTest, AStepScriptDrivesTheNoticeAndTheMessage) {
  m_toolkit->setSteps("expect caption NoticeText " + std::string(kNoticeText) +
                      "; click Accept; expect msgbox Installation successful!");
  m_windows->showWaitForm();
  EXPECT_TRUE(m_windows->showWarningDialog("Quorvex Search"));
  m_windows->closeWaitForm();
  m_windows->showMessageBox("Installation successful!", "Install");
  EXPECT_TRUE(m_toolkit->runner().unusedSteps().empty());
  EXPECT_FALSE(m_toolkit->runner().failure().has_value());
}

}  // namespace
}  // namespace setup
