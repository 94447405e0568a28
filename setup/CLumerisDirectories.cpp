/*
 * Looks up the folders of a Lumeris installation in the registry and hands them out as paths
 * ending in "/". The constructor reads every value once, so later registry changes are not seen by
 * an existing object. A missing value raises no error there; the getter that needs it throws a
 * MacroError, so the other folders stay usable.
 */
#include "setup/CLumerisDirectories.h"

#include "macro/settings/MacroError.h"
#include "setup/CRegistry.h"

namespace setup {

namespace {

// The empty check comes before the suffix is added, since "" with "/bin/" would otherwise pass for
// a path at the root.
std::string folderOrFail(const std::string& value, const std::string& suffix, const std::string& folderName) {
  if (value.empty())
    throw macro::MacroError(macro::kErrorMacro,
                            "Could not locate the " + folderName + " directory.\r\nHas Lumeris been installed?");
  return value + suffix;
}

}  // namespace

CLumerisDirectories::CLumerisDirectories() {
  CRegistry registry;
  registry.Init(false, kLumerisInstallKey);
  // The "" default makes an absent value look like an empty one, which is what folderOrFail tests
  // for.
  m_appLocation = registry.GetRegistryString("AppLocation", "");
  m_procScripts = registry.GetRegistryString("API Proc Script", "");
  m_acqScripts = registry.GetRegistryString("API Acq Script", "");
  // The value name is spelt so by the Lumeris installation.
  m_acqMethods = registry.GetRegistryString("API Acquistion", "");
  m_data = registry.GetRegistryString("API Data", "");
  m_preferences = registry.GetRegistryString("API Preferences", "");
}

std::string CLumerisDirectories::GetLumerisBinDir() const {
  return folderOrFail(m_appLocation, "/bin/", "'Lumeris\\bin'");
}

std::string CLumerisDirectories::GetHelpDir() const {
  return folderOrFail(m_appLocation, "/Help/", "'Lumeris\\Help'");
}

std::string CLumerisDirectories::GetAPIProcessingScriptsDir() const {
  return folderOrFail(m_procScripts, "/", "'Processing Scripts'");
}

std::string CLumerisDirectories::GetAPIAcquisitionScriptsDir() const {
  return folderOrFail(m_acqScripts, "/", "'Acquisition Scripts'");
}

std::string CLumerisDirectories::GetAPIAcquisitionMethodsDir() const {
  return folderOrFail(m_acqMethods, "/", "'Acquisition Methods'");
}

std::string CLumerisDirectories::GetAPIDataDir() const { return folderOrFail(m_data, "/", "Lumeris 'Data'"); }

std::string CLumerisDirectories::GetAPIPreferencesDir() const {
  return folderOrFail(m_preferences, "/", "'Preferences'");
}

}  // namespace setup
