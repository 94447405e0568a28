#pragma once
// The installer's windows on the platform's form model: the research-software notice
// (RDWarningForm), the wait window (WaitForm) and the message boxes, shown through the current
// toolkit (Qt windows, or headless under a step script).
#include <memory>
#include <string>

#include "platform/ui/Form.h"
#include "setup/InstallerWindows.h"

namespace setup {

// The notice's form: caption programName; labels Heading ("Research Software Notice", drawn
// bold) and NoticeText; buttons Accept ("Accept") and Abort ("Decline", also Escape). Accept
// sets *accepted and closes; Abort or the close box leave it false and close.
std::unique_ptr<quorvex::ui::Form> makeWarningForm(const std::string& programName, bool* accepted);

// The wait window's form: caption "Installer", label MessageLabel "Installation in progress...".
std::unique_ptr<quorvex::ui::Form> makeWaitForm();

class ToolkitWindows : public InstallerWindows {
 public:
  void showWaitForm() override;
  void closeWaitForm() override;
  bool showWarningDialog(const std::string& programName) override;
  void showMessageBox(const std::string& text, const std::string& title) override;

 private:
  std::unique_ptr<quorvex::ui::Form> m_waitForm;
};

}  // namespace setup
