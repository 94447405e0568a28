#pragma once
// The installer's windows on a desktop: the notice and the message boxes are the Qt toolkit's
// windows of the form model (so a step script drives them as it drives the headless ones); the
// wait window is a window of its own that stays on the screen, without blocking, while the
// files are copied (the form model only shows forms modally).
#include <memory>
#include <string>

#include "setup/SetupForms.h"

class QWidget;

namespace quorvex::ui {
class QtToolkit;
}

namespace setup {

class QtSetupWindows : public ToolkitWindows {
 public:
  // Draws the notice's heading bold whenever the toolkit shows it.
  explicit QtSetupWindows(quorvex::ui::QtToolkit& toolkit);
  ~QtSetupWindows() override;

  void showWaitForm() override;
  void closeWaitForm() override;

  // The wait window while it is shown, else null.
  QWidget* waitWindow() const { return m_wait.get(); }

 private:
  std::unique_ptr<QWidget> m_wait;
};

}  // namespace setup
