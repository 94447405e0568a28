#pragma once
// The folders of the Lumeris installation, as the installation values under
// HKEY_LOCAL_MACHINE\Software\Telvan\Lumeris\Install record them. Each getter returns a folder
// path ending in "/"; an empty value fails with MacroError number 1: the folder's line, CR LF,
// and "Has Lumeris been installed?".
#include <string>

namespace setup {

inline constexpr const char* kLumerisInstallKey = "Software\\Telvan\\Lumeris\\Install";

class CLumerisDirectories {
 public:
  // Reads the values once (a missing value reads as empty); fails with the CRegistry message
  // when the key cannot be opened.
  CLumerisDirectories();

  std::string GetLumerisBinDir() const;
  std::string GetHelpDir() const;
  std::string GetAPIProcessingScriptsDir() const;
  std::string GetAPIAcquisitionScriptsDir() const;
  std::string GetAPIAcquisitionMethodsDir() const;
  std::string GetAPIDataDir() const;
  std::string GetAPIPreferencesDir() const;

 private:
  std::string m_appLocation;
  std::string m_procScripts;
  std::string m_acqScripts;
  std::string m_acqMethods;
  std::string m_data;
  std::string m_preferences;
};

}  // namespace setup
