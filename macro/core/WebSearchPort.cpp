#include "macro/core/WebSearchPort.h"

#include <algorithm>
#include <cctype>

#include "macro/settings/MLogger.h"
#include "macro/settings/MacroError.h"
#include "macro/settings/NumberText.h"
#include "macro/settings/RegistryFuncs.h"
#include "platform/ui/Toolkit.h"

namespace macro::WebSearchPort {
namespace {

// The public site's base address, a setting of the build.
#ifndef QUORVEX_PUBLIC_SITE
#define QUORVEX_PUBLIC_SITE "www.brevant.example"
#endif
constexpr const char* kPublicSite = QUORVEX_PUBLIC_SITE;
constexpr const char* kSearchFormMIS = "/cgi/search_form.pl?SEARCH=MIS";

std::string normalised(std::string address) {
  std::transform(address.begin(), address.end(), address.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const auto first = address.find_first_not_of(' ');
  address = first == std::string::npos ? "" : address.substr(first, address.find_last_not_of(' ') - first + 1);
  if (address.empty()) {
    quorvex::ui::currentToolkit().showMessage("You have not specified a URL. The default URL will be used", "Error");
    address = kPublicSite;
  }
  if (const auto cgi = address.find("/cgi/"); cgi != std::string::npos) address.erase(cgi);
  if (address.rfind("http://", 0) != 0) address = "http://" + address;
  if (!address.empty() && address.back() == '/') address.pop_back();
  return address + kSearchFormMIS;
}

}  // namespace

bool IsQuorvexOnThisComputer() {
  return !RegistryFuncs::ReadMachineSetting(kMachineSettingsKey, "QuorvexURL", "").empty();
}

std::int32_t GetWebSearchLocation() {
  MLogger::WriteLog("QuorvexWebSearch.GetWebSearchLocation - start");
  const std::string stored = RegistryFuncs::ReadUserSetting(kUserSettingsKey, "QuorvexURLOption", "");
  const std::int32_t location = !stored.empty() ? parseInteger(stored) : (IsQuorvexOnThisComputer() ? 0 : 2);
  MLogger::WriteLog("QuorvexWebSearch.GetWebSearchLocation - end. Return value = " + integerText(location));
  return location;
}

bool IsQuorvexLocation(std::int32_t location) { return location != kProteinProspector; }

std::string GetQuorvexOptionsURL(std::int32_t location, const std::string& intranetAddress) {
  MLogger::WriteLog("QuorvexWebSearch.GetQuorvexOptionsURL - start");
  if (location == kProteinProspector) throw MacroError(kErrorMacro, "Cannot get Quorvex options URL.");
  // Any other code takes the (empty) Protein Prospector address, which the normalising replaces.
  const std::string base = location == 0   ? RegistryFuncs::ReadMachineSetting(kMachineSettingsKey, "QuorvexURL", "")
                           : location == 1 ? intranetAddress
                           : location == 2 ? std::string(kPublicSite)
                                           : std::string();
  std::string address = normalised(base);
  address.erase(address.size() - std::string(kSearchFormMIS).size());
  address += "/cgi/form_defaults.pl";
  MLogger::WriteLog("QuorvexWebSearch.GetQuorvexOptionsURL - end. Return value = " + address);
  return address;
}

void OpenExplorerWindow(const std::string& /*title*/, const std::string& /*queryFile*/, bool /*isMSMSSearch*/) {
  MLogger::WriteLog("QuorvexWebSearch.OpenExplorerWindow - start");
  // No browser module is part of this build yet: the browser cannot be created.
  throw MacroError(kErrorMacro, "Could not launch Internet Explorer. Is version 4.0 or greater properly installed?");
}

}  // namespace macro::WebSearchPort
