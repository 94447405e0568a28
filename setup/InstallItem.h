#pragma once
// One file of the "Install" folder to be installed: where it goes, when an existing copy is
// replaced, whether it is registered as an automation server and under which companion-software
// name it is recorded.
#include <cstdint>
#include <string>

namespace setup {

// Destination folders; the codes are those of the install list's documentation.
enum InstallLocation : std::int32_t {
  kSystem32 = 0,     // the system folder
  kLumerisBin = 1,   // Lumeris application folder + "bin/"
  kLumerisHelp = 2,  // Lumeris application folder + "Help/"
  kProcScripts = 3,  // processing scripts
  kAcqScripts = 4,   // acquisition scripts
  kAcqMethods = 5,   // acquisition methods
  kData = 6,         // Lumeris data
  kPreferences = 7,  // preferences
};

// What to do when the destination file exists.
enum InstallReplace : std::int32_t {
  kReplaceAlways = 0,  // always copy
  kReplaceNewer = 1,   // copy only when the installed file is older by at least one second
  kReplaceNever = 2,   // never overwrite
};

class InstallItem {
 public:
  void SetOrigFilePath(const std::string& thePath) { m_origFilePath = thePath; }
  const std::string& GetOrigFilePath() const { return m_origFilePath; }

  // Any code is stored; an unknown one fails only when the destination folder is asked for.
  void SetInstallLocation(std::int32_t theLocation) { m_installLocation = theLocation; }
  std::int32_t GetInstallLocation() const { return m_installLocation; }

  void SetReplace(std::int32_t theReplace) { m_replace = theReplace; }
  std::int32_t GetReplace() const { return m_replace; }

  void SetRegister(bool doRegister) { m_register = doRegister; }
  bool GetRegister() const { return m_register; }

  void SetCompanionName(const std::string& companionName) { m_companionName = companionName; }
  const std::string& GetCompanionName() const { return m_companionName; }

 private:
  std::string m_origFilePath;
  std::int32_t m_installLocation = kProcScripts;
  std::int32_t m_replace = kReplaceNewer;
  bool m_register = false;
  std::string m_companionName;
};

}  // namespace setup
