#pragma once
// The installer's three windows, apart from its logic: the wait window, the research-software
// notice and the message box. The program gives the driver the toolkit's windows; tests give it
// a script of their own.
#include <string>

namespace setup {

class InstallerWindows {
 public:
  virtual ~InstallerWindows() = default;

  // WaitForm: caption "Installer", one label "Installation in progress...". Shown without
  // blocking and painted before the work starts; closing a window that is not shown does
  // nothing.
  virtual void showWaitForm() = 0;
  virtual void closeWaitForm() = 0;

  // The notice dialog of RDWarningForm, shown modally with programName as its caption. True when
  // the user pressed "Accept"; false for "Decline" or a closed window.
  virtual bool showWarningDialog(const std::string& programName) = 0;

  // A modal message box with an OK button.
  virtual void showMessageBox(const std::string& text, const std::string& title) = 0;
};

// The texts of the windows, in one place for every toolkit.
inline constexpr const char* kWaitCaption = "Installer";
inline constexpr const char* kWaitText = "Installation in progress...";
inline constexpr const char* kNoticeHeading = "Research Software Notice";
inline constexpr const char* kNoticeText =
    "Please be aware that this program or script is research grade software and is not an officially supported "
    "product of Halvern / Telvan.  The user accepts that Halvern / Telvan is not liable for any problems resulting "
    "from the use of this software.";
inline constexpr const char* kAcceptCaption = "Accept";
inline constexpr const char* kDeclineCaption = "Decline";

}  // namespace setup
