#pragma once
// The research-software notice. A user who has accepted it for a program name is not asked
// again: the marker "True" is kept per user in the application settings of "Telvan", section
// "RDWarning", one value per program name.
#include <string>

#include "setup/InstallerWindows.h"

namespace setup::RDWarningForm {

// accepted = whether the user accepted (true at once, without a dialog, when the marker says
// so). Accepting saves the marker; declining leaves none.
void ShowWarning(InstallerWindows& windows, const std::string& programName, bool& accepted);

}  // namespace setup::RDWarningForm
