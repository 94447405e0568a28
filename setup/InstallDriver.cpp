#include "setup/InstallDriver.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <system_error>

#include "macro/settings/MFileUtils.h"
#include "macro/settings/MLogger.h"
#include "macro/settings/MacroError.h"
#include "platform/system/System.h"
#include "setup/CRegistry.h"
#include "setup/CommonWin32API.h"
#include "setup/RDWarningForm.h"
#include "setup/TextFileReader.h"

namespace setup {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCompanionKey = "Software\\Telvan\\Lumeris\\Companion Software\\";
// The run's end when the user declines the notice: no message is shown for it.
constexpr const char* kCancel = "Cancel";

std::string folded(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

bool equalsFolded(const std::string& a, const std::string& b) { return folded(a) == folded(b); }

[[noreturn]] void fail(const std::string& message) { throw macro::MacroError(macro::kErrorMacro, message); }

std::optional<std::int32_t> locationCode(const std::string& keyword) {
  static const char* const kKeywords[] = {"System32", "LumerisBin", "LumerisHelp", "ProcScripts",
                                          "AcqScripts", "AcqMethods", "Data", "Preferences"};
  for (std::int32_t code = 0; code < 8; ++code)
    if (equalsFolded(keyword, kKeywords[code])) return code;
  return std::nullopt;
}

std::optional<std::int32_t> replaceCode(const std::string& keyword) {
  if (equalsFolded(keyword, "Always")) return kReplaceAlways;
  if (equalsFolded(keyword, "Newer")) return kReplaceNewer;
  if (equalsFolded(keyword, "Never")) return kReplaceNever;
  return std::nullopt;
}

// The system's registration tool: in the system folder, as on the desktop, or else on PATH.
std::string registrationTool() {
  const std::string inSystem = CommonWin32API::GetSystemDir() + "regsvr32";
  return ::access(inSystem.c_str(), X_OK) == 0 ? inSystem : "regsvr32";
}

}  // namespace

InstallDriver::InstallDriver(fs::path programPath, InstallerWindows& windows)
    : m_programPath(std::move(programPath)), m_windows(windows) {}

fs::path InstallDriver::installFolder() const { return m_programPath.parent_path() / "Install"; }

const CLumerisDirectories& InstallDriver::directories() {
  if (!m_directories) m_directories.emplace();
  return *m_directories;
}

void InstallDriver::LogMessage(const std::string& message) const {
  macro::MLogger::appendLogLine(macro::MLogger::logPathForModule(m_programPath), message);
}

SetupOutcome InstallDriver::Main() {
  // The wait window may fail to show like anything else; the final message still reaches the user.
  std::string failure;
  try {
    m_windows.showWaitForm();
    BuildInstallList();
    ReadInstallFile();
    InstallAllItems();
    if (!m_failedList.empty()) {
      std::string names;
      for (const std::string& name : m_failedList) names += (names.empty() ? "" : ", ") + name;
      fail("The following files failed to install: \r\n\r\n" + names);
    }
  } catch (const macro::MacroError& e) {
    failure = e.description();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  try {
    m_windows.closeWaitForm();
    if (failure.empty()) {
      m_windows.showMessageBox("Installation successful!", "Install");
      return SetupOutcome::kInstalled;
    }
    if (failure == kCancel) return SetupOutcome::kDeclined;
    m_windows.showMessageBox(failure, "Error");
  } catch (const std::exception& e) {
    LogMessage(std::string("Could not show the final message: ") + e.what());
  }
  return SetupOutcome::kFailed;
}

void InstallDriver::BuildInstallList() {
  const fs::path folder = installFolder();
  std::vector<fs::path> files;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error)
    fail(
        "The 'Install' directory does not exist.\r\n\r\n(Note that when extracting a zip archive the original "
        "directory structure, \r\nwith the 'Install' sub-directory, must be preserved).");
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    std::error_code kindError;
    if (it->is_regular_file(kindError)) files.push_back(it->path());
  }
  // The listing order of this file system is arbitrary; by name the install order (and so the
  // failed list) is the same on every run.
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    const std::string name = file.filename().string();
    if (equalsFolded(macro::MFileUtils::GetFileExtension(name), "install")) continue;
    InstallItem item;
    item.SetOrigFilePath((folder / name).string());
    m_installList.push_back(std::move(item));
  }
}

void InstallDriver::ReadInstallFile() {
  const std::string listFile = (installFolder() / "Files.install").string();
  if (!macro::MFileUtils::FileExists(listFile)) return;
  TextFileReader reader;
  reader.SetFile(listFile);
  while (reader.MoreLines()) {
    const std::vector<std::string> columns = reader.ReadNextLine();
    if (HandleNoticeLine(columns)) continue;
    if (columns[0].empty() || columns[0][0] == '\'') continue;
    ApplyInstallLine(columns);
  }
}

bool InstallDriver::HandleNoticeLine(const std::vector<std::string>& columns) {
  const std::string& first = columns.at(0);
  if (first != "RDWarningName" && first != "'RDWarningName" && first != "' RDWarningName") return false;
  if (columns.size() < 2 || columns[1].empty()) return true;
  bool accepted = false;
  RDWarningForm::ShowWarning(m_windows, columns[1], accepted);
  if (!accepted) fail(kCancel);
  return true;
}

void InstallDriver::ApplyInstallLine(const std::vector<std::string>& columns) {
  InstallItem* item = FindInstallItem(columns.at(0));
  if (!item) return;
  if (columns.size() > 1)
    if (auto code = locationCode(columns[1])) item->SetInstallLocation(*code);
  if (columns.size() > 2)
    if (auto code = replaceCode(columns[2])) item->SetReplace(*code);
  if (columns.size() > 3) {
    if (equalsFolded(columns[3], "Yes")) item->SetRegister(true);
    if (equalsFolded(columns[3], "No")) item->SetRegister(false);
  }
  if (columns.size() > 4) item->SetCompanionName(columns[4]);
}

InstallItem* InstallDriver::FindInstallItem(const std::string& name) {
  for (InstallItem& item : m_installList)
    if (equalsFolded(macro::MFileUtils::GetFileNamePart(item.GetOrigFilePath()), name)) return &item;
  return nullptr;
}

void InstallDriver::InstallAllItems() {
  for (const InstallItem& item : m_installList) {
    // A file that could not be copied or registered is reported; Lumeris could not use it, so
    // it is not recorded as companion software either.
    if (CopyInstallItem(item) && RegisterInstallItem(item))
      WriteCompanionEntry(item);
    else
      m_failedList.push_back(macro::MFileUtils::GetFileNamePart(item.GetOrigFilePath()));
  }
}

std::string InstallDriver::GetInstallPath(const InstallItem& item) {
  std::string folder;
  switch (item.GetInstallLocation()) {
    case kSystem32: folder = CommonWin32API::GetSystemDir(); break;
    case kLumerisBin: folder = directories().GetLumerisBinDir(); break;
    case kLumerisHelp: folder = directories().GetHelpDir(); break;
    case kProcScripts: folder = directories().GetAPIProcessingScriptsDir(); break;
    case kAcqScripts: folder = directories().GetAPIAcquisitionScriptsDir(); break;
    case kAcqMethods: folder = directories().GetAPIAcquisitionMethodsDir(); break;
    case kData: folder = directories().GetAPIDataDir(); break;
    case kPreferences: folder = directories().GetAPIPreferencesDir(); break;
    default: fail("Bad location in GetInstallLocation.");
  }
  return folder + macro::MFileUtils::GetFileNamePart(item.GetOrigFilePath());
}

bool InstallDriver::CopyInstallItem(const InstallItem& item) {
  const std::string destination = GetInstallPath(item);
  const std::string& source = item.GetOrigFilePath();
  bool copy = true;
  if (macro::MFileUtils::FileExists(destination)) {
    if (item.GetReplace() == kReplaceNewer) {
      const auto installed = quorvex::system::modificationTimeSeconds(destination);
      const auto offered = quorvex::system::modificationTimeSeconds(source);
      copy = installed && offered && *installed - *offered < 0;
    } else if (item.GetReplace() == kReplaceNever) {
      copy = false;
    }
    if (CommonWin32API::IsReadOnly(destination)) {
      if (!copy) return true;
      CommonWin32API::SetReadOnly(destination, false);
    }
  }
  if (!copy) return true;
  if (!CommonWin32API::CopyFileTo(source, destination)) {
    LogMessage("Could not copy file.");
    LogMessage("\tOriginal path = " + source);
    LogMessage("\tInstall path = " + destination);
    return false;
  }
  return true;
}

std::vector<std::string> InstallDriver::registrationCommand(const std::string& installedPath) {
  if (macro::MFileUtils::GetFileExtension(installedPath) == "exe") return {installedPath, "/regserver"};
  return {registrationTool(), installedPath, "/s"};
}

bool InstallDriver::RegisterInstallItem(const InstallItem& item) {
  if (!item.GetRegister()) return true;
  const std::string destination = GetInstallPath(item);
  const std::vector<std::string> command = registrationCommand(destination);
  std::string outcome;
  try {
    const int status = quorvex::system::runProgram(command);
    if (status == 0) return true;
    outcome = "exit status " + std::to_string(status);
  } catch (const std::system_error& e) {
    outcome = e.what();
  }
  LogMessage("Could not register file.");
  LogMessage("\tInstall path = " + destination);
  LogMessage("\tRegistration = " + command.front() + ": " + outcome);
  return false;
}

void InstallDriver::WriteCompanionEntry(const InstallItem& item) {
  const std::string& name = item.GetCompanionName();
  if (name.empty()) return;
  CRegistry registry;
  registry.Init(false, kCompanionKey + name);
  registry.SetRegistryString("File", GetInstallPath(item));
  registry.SetRegistryString("Name", name);
}

}  // namespace setup
