#include "setup/RDWarningForm.h"

#include <algorithm>
#include <cctype>

#include "platform/registry/Registry.h"
#include "platform/system/AsciiCase.h"

namespace setup::RDWarningForm {

namespace {

constexpr const char* kApplication = "Telvan";
constexpr const char* kSection = "RDWarning";

// The marker is read as a Boolean text: "True" in any case; anything else, or none, is false.
bool markerSays(const std::string& programName) {
  const auto value = quorvex::registry::getAppSetting(kApplication, kSection, programName);
  if (!value) return false;
  return quorvex::system::equalsIgnoringAsciiCase(*value, "true");
}

}  // namespace

void ShowWarning(InstallerWindows& windows, const std::string& programName, bool& accepted) {
  if (markerSays(programName)) {
    accepted = true;
    return;
  }
  accepted = windows.showWarningDialog(programName);
  if (accepted) quorvex::registry::saveAppSetting(kApplication, kSection, programName, "True");
}

}  // namespace setup::RDWarningForm
