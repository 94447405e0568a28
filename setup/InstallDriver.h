#pragma once
// The installer's run: lists the "Install" folder beside the program, applies the instructions
// of its "Files.install", shows the research-software notice when the list asks for it, copies
// every file into its Lumeris folder by its replace policy, registers automation servers and
// records companion software, and ends with one message box.
//
// "Files.install" (UTF-8, CR LF or LF line ends, TAB-separated columns, keywords in any case):
//   1 file name in the "Install" folder   2 System32 | LumerisBin | LumerisHelp | ProcScripts |
//   AcqScripts | AcqMethods | Data | Preferences   3 Always | Newer | Never   4 Yes | No
//   5 companion-software name.
// Column 1 empty or starting with "'" is a comment; "RDWarningName", "'RDWarningName" or
// "' RDWarningName" with a program name in column 2 shows the notice for that name. An empty
// column leaves its value as it was. A line with any other keyword, more columns, a control
// character or text that is no UTF-8, and a list none of whose lines names a file of the folder,
// end the run with the line before anything is shown or installed; so does a symbolic link in
// the folder, or a folder with nothing to install.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "setup/CLumerisDirectories.h"
#include "setup/InstallItem.h"
#include "setup/InstallerWindows.h"

namespace setup {

// How a run ended; also the program's exit status.
enum class SetupOutcome : int {
  kInstalled = 0,  // "Installation successful!"
  kFailed = 1,     // an error message was shown; files installed before it stay installed
  kDeclined = 3,   // the notice was declined: nothing installed, no message
};

class InstallDriver {
 public:
  // programPath: the setup program's own file; its folder holds "Install" and the log
  // ("setup.debug" for a program named setup).
  InstallDriver(std::filesystem::path programPath, InstallerWindows& windows);

  // The whole run. Failures end it with their message; only what is no failure of the run
  // passes through (a step script that disagrees with the windows, quorvex::ui::ScriptFailure).
  SetupOutcome Main();

  void BuildInstallList();
  void ReadInstallFile();
  // True when the columns are a notice line (the notice has then been shown when it names a
  // program); fails with "Cancel" when the user declines.
  bool HandleNoticeLine(const std::vector<std::string>& columns);
  void ApplyInstallLine(const std::vector<std::string>& columns);
  // The item whose file name equals name, compared case-insensitively; null when none.
  InstallItem* FindInstallItem(const std::string& name);
  void InstallAllItems();
  std::string GetInstallPath(const InstallItem& item);
  // True when the item counts as installed (copied, or left alone by its replace policy).
  bool CopyInstallItem(const InstallItem& item);
  // True when nothing was to be registered or the registration succeeded.
  bool RegisterInstallItem(const InstallItem& item);
  void WriteCompanionEntry(const InstallItem& item);

  const std::vector<InstallItem>& installList() const { return m_installList; }
  const std::vector<std::string>& failedList() const { return m_failedList; }

  // The registration command for an installed file: the program itself with "/regserver" when
  // the extension is exactly "exe", otherwise the system's registration tool with the file and
  // "/s". An argument vector, never a shell command line.
  static std::vector<std::string> registrationCommand(const std::string& installedPath);

  // The log line writer of the installer: appends to the log beside the program; never fails.
  void LogMessage(const std::string& message) const;

 private:
  std::filesystem::path installFolder() const;
  const CLumerisDirectories& directories();

  std::filesystem::path m_programPath;
  InstallerWindows& m_windows;
  std::vector<InstallItem> m_installList;
  std::vector<std::string> m_failedList;
  // Read from the registry at the first item that needs a Lumeris folder.
  std::optional<CLumerisDirectories> m_directories;
};

}  // namespace setup
