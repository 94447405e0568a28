/*
 * Runs a package installation from start to end: Main lists the Install folder into m_installList,
 * lets the lines of Files.install change those items, then copies, registers and records them one
 * by one. The order matters, since list lines are matched against items that already exist. Errors
 * that end the run travel as exceptions up to Main, which turns them into a SetupOutcome and a
 * closing message. A file that cannot be copied or registered goes into m_failedList instead, so
 * the files after it are still handled.
 */
#include "setup/InstallDriver.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <system_error>

#include "macro/settings/MFileUtils.h"
#include "macro/settings/MLogger.h"
#include "macro/settings/MacroError.h"
#include "platform/system/AsciiCase.h"
#include "platform/system/System.h"
#include "setup/CRegistry.h"
#include "setup/CommonWin32API.h"
#include "setup/RDWarningForm.h"
#include "setup/TextFileReader.h"

namespace setup {

namespace fs = std::filesystem;

namespace {

// The trailing separator lets WriteCompanionEntry append the name directly: "Curvix" gives the key
// "Software\Telvan\Lumeris\Companion Software\Curvix".
constexpr const char* kCompanionKey = "Software\\Telvan\\Lumeris\\Companion Software\\";
// The run's end when the user declines the notice: no message is shown for it.
constexpr const char* kCancel = "Cancel";

// Main catches what is thrown here and shows the message, except for the text kCancel, which it
// recognises by comparison.
[[noreturn]] void fail(const std::string& message) { throw macro::MacroError(macro::kErrorMacro, message); }

// Parts can be a vector or a plain array such as kLocationKeywords, as the range-for takes both;
// no parts give an empty text.
template <class Parts>
std::string joined(const Parts& parts, const std::string& separator) {
  std::string text;
  bool first = true;
  for (const auto& part : parts) {
    if (!first) text += separator;
    text += part;
    first = false;
  }
  return text;
}

// The index of a keyword is the code that locationCode returns and GetInstallPath switches on, so
// this order has to match the constants kSystem32 to kPreferences: "Data" stands at index 6, which
// must be kData. A further keyword also needs the loop bound 8 in locationCode raised.
constexpr const char* kLocationKeywords[] = {"System32", "LumerisBin", "LumerisHelp", "ProcScripts",
                                             "AcqScripts", "AcqMethods", "Data", "Preferences"};

std::optional<std::int32_t> locationCode(const std::string& keyword) {
  for (std::int32_t code = 0; code < 8; ++code)
    if (quorvex::system::equalsIgnoringAsciiCase(keyword, kLocationKeywords[code])) return code;
  return std::nullopt;
}

std::optional<std::int32_t> replaceCode(const std::string& keyword) {
  if (quorvex::system::equalsIgnoringAsciiCase(keyword, "Always")) return kReplaceAlways;
  if (quorvex::system::equalsIgnoringAsciiCase(keyword, "Newer")) return kReplaceNewer;
  if (quorvex::system::equalsIgnoringAsciiCase(keyword, "Never")) return kReplaceNever;
  // An empty keyword ends here too, and ApplyInstallLine then leaves the item's policy alone.
  return std::nullopt;
}

// Compared exactly, unlike the keywords: "rdwarningname" is taken as a file name. Two of the
// spellings begin with an apostrophe, so callers have to ask this before isComment.
bool isNoticeSpelling(const std::string& first) {
  return first == "RDWarningName" || first == "'RDWarningName" || first == "' RDWarningName";
}

// Reads columns[0] without a check, so a line must come with at least one column.
bool isComment(const std::vector<std::string>& columns) { return columns[0].empty() || columns[0][0] == '\''; }

// The length of the UTF-8 sequence at `at`, 0 when none starts there (a stray continuation byte,
// an overlong form, a surrogate, beyond U+10FFFF, or cut short).
std::size_t utf8SequenceAt(const std::string& text, std::size_t at) {
  // A position past the end reads as 0, which lies outside 0x80 to 0xBF, so a sequence cut short
  // by the end of the text fails the range checks below without a length test of its own.
  const auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
  const unsigned lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3, low = lead == 0xE0 ? 0xA0 : 0x80, high = lead == 0xED ? 0x9F : 0xBF;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4, low = lead == 0xF0 ? 0x90 : 0x80, high = lead == 0xF4 ? 0x8F : 0xBF;
  else return 0;
  // The second byte has its own bounds because it decides the special cases. After 0xED the upper
  // bound is 0x9F, so ED A0 80 (the surrogate U+D800) is refused; after 0xF4 it is 0x8F, which
  // stops at U+10FFFF; after 0xE0 the lower bound 0xA0 shuts out overlong forms.
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  return length;
}

bool isUtf8(const std::string& text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = utf8SequenceAt(text, at);
    // A length of 0 has to stop the loop, because the position would no longer advance.
    if (length == 0) return false;
    at += length;
  }
  return true;
}

// A line as a message can show it: TABs and other control characters, and bytes that are no
// UTF-8, written as escapes; cut after 200 bytes.
std::string visible(const std::string& text) {
  // Counts bytes of the input, not of the result: escapes can make the shown text longer, and a
  // multi-byte character that starts at byte 199 is still written whole.
  constexpr std::size_t kShown = 200;
  std::string shown;
  for (std::size_t at = 0; at < text.size() && at < kShown;) {
    const auto c = static_cast<unsigned char>(text[at]);
    const std::size_t length = utf8SequenceAt(text, at);
    if (c == '\t') {
      shown += "\\t";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c < 0x20 || c == 0x7F || length == 0) {
      static const char* const kHex = "0123456789ABCDEF";
      // One hex digit for each half of the byte: 0xE9 gives 14 and 9, shown as \xE9.
      shown += std::string("\\x") + kHex[c >> 4] + kHex[c & 15];
    } else {
      shown.append(text, at, length);
      // Steps over the whole sequence; the ++at below serves the single bytes that were escaped.
      at += length;
      continue;
    }
    ++at;
  }
  return text.size() > kShown ? shown + "..." : shown;
}

std::string quotedColumn(const std::vector<std::string>& columns, std::size_t index) {
  return "column " + std::to_string(index + 1) + " (\"" + visible(columns[index]) + "\")";
}

// Why the line of "Files.install" is not understood, or "" when it is. Every line is checked for
// what cannot be in a line (a control character, a lone CR from a file with CR line ends); the
// columns of notice and install lines must also be UTF-8 and each keyword one of its column's.
// An empty keyword column leaves its value as it was, as a missing one does.
std::string lineProblem(const std::vector<std::string>& columns) {
  // This check runs before the comment test. A file with CR line ends arrives as one long line,
  // and if it began with a comment it would otherwise pass as that comment and its instructions
  // would be lost without a word.
  for (const std::string& column : columns)
    for (const char c : column) {
      if (c == '\r') return "it holds a CR that ends no line (lines end with CR LF or LF)";
      // The cast is needed where char is signed: the bytes of a UTF-8 letter are negative there
      // and would count as below 0x20.
      if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F)
        return "it holds the control character " + visible(std::string(1, c));
    }
  // Asked first because "'RDWarningName" would also pass as a comment and skip the column checks.
  const bool notice = isNoticeSpelling(columns[0]);
  if (!notice && isComment(columns)) return "";
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (!isUtf8(columns[i])) return quotedColumn(columns, i) + " is not UTF-8 text";
  const std::size_t most = notice ? 2 : 5;
  if (columns.size() > most)
    return "it has " + std::to_string(columns.size()) + " columns, " +
           (notice ? "a notice line at most 2: RDWarningName and the program name"
                   : "a line at most 5: file, folder, replace policy, register, companion name");
  // Column 2 of a notice is a free program name and must not reach the folder check.
  if (notice) return "";
  // Apart from letter case a keyword has to match exactly: " LumerisBin" with a leading blank is
  // refused here, as "Yes " is in column 4.
  if (columns.size() > 1 && !columns[1].empty() && !locationCode(columns[1])) {
    return quotedColumn(columns, 1) + " is not a folder: " + joined(kLocationKeywords, ", ");
  }
  if (columns.size() > 2 && !columns[2].empty() && !replaceCode(columns[2]))
    return quotedColumn(columns, 2) + " is not a replace policy: Always, Newer, Never";
  if (columns.size() > 3 && !columns[3].empty() && !quorvex::system::equalsIgnoringAsciiCase(columns[3], "Yes") && !quorvex::system::equalsIgnoringAsciiCase(columns[3], "No"))
    return quotedColumn(columns, 3) + " is not Yes or No";
  return "";
}

// The system's registration tool: in the system folder, as on the desktop, or else on PATH.
std::string registrationTool() {
  const std::string inSystem = CommonWin32API::GetSystemDir() + "regsvr32";
  // The bare name is not looked up here; if PATH has no such program either, that shows when
  // RegisterInstallItem runs the command.
  return ::access(inSystem.c_str(), X_OK) == 0 ? inSystem : "regsvr32";
}

}  // namespace

InstallDriver::InstallDriver(fs::path programPath, InstallerWindows& windows)
    : m_programPath(std::move(programPath)), m_windows(windows) {}

fs::path InstallDriver::installFolder() const { return m_programPath.parent_path() / "Install"; }

const CLumerisDirectories& InstallDriver::directories() {
  // Deferred so that a package whose items go to System32 alone needs no Lumeris values at all.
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
    // Raised after the loop over the items, so the files that did install stay in place and are
    // not undone.
    if (!m_failedList.empty()) fail("The following files failed to install: \r\n\r\n" + joined(m_failedList, ", "));
  } catch (const macro::MacroError& e) {
    failure = e.description();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  // A second try block, so that the wait window is closed whichever way the first one ended. An
  // error in here is logged and gives kFailed, even when the files were installed.
  try {
    m_windows.closeWaitForm();
    if (failure.empty()) {
      m_windows.showMessageBox("Installation successful!", "Install");
      return SetupOutcome::kInstalled;
    }
    // A declined notice arrives as a MacroError like other failures; its text alone tells it
    // apart.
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
  std::vector<std::string> links;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    // The link test comes first because is_regular_file follows links: a link to a regular file
    // would otherwise be listed as a file. Subfolders match neither test and are passed over.
    std::error_code kindError;
    if (it->is_symlink(kindError))
      links.push_back(it->path().filename().string());
    else if (it->is_regular_file(kindError))
      files.push_back(it->path());
  }
  // A link would install (and register) whatever it points to, which is no part of the package.
  if (!links.empty()) {
    std::sort(links.begin(), links.end());
    fail(std::string("The 'Install' directory holds ") + (links.size() == 1 ? "a symbolic link" : "symbolic links") +
         ", which setup does not install: " + joined(links, ", ") + ".\r\n\r\nPut the files themselves in the package.");
  }
  // The listing order of this file system is arbitrary; by name the install order (and so the
  // failed list) is the same on every run.
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    const std::string name = file.filename().string();
    // Leaves out files with this extension in any letter case, so "Notes.INSTALL" is skipped as
    // well as the list itself.
    if (quorvex::system::equalsIgnoringAsciiCase(macro::MFileUtils::GetFileExtension(name), "install")) continue;
    InstallItem item;
    item.SetOrigFilePath((folder / name).string());
    m_installList.push_back(std::move(item));
  }
  // Tested after the filter, so a folder that holds just Files.install ends here too.
  if (m_installList.empty()) fail("The 'Install' directory holds no files to install.");
}

void InstallDriver::ReadInstallFile() {
  const std::string listFile = (installFolder() / "Files.install").string();
  // The list is optional; without it the items keep the values they were created with.
  if (!macro::MFileUtils::FileExists(listFile)) return;
  TextFileReader reader;
  reader.SetFile(listFile);
  std::vector<std::vector<std::string>> lines;
  while (reader.MoreLines()) lines.push_back(reader.ReadNextLine());
  // The whole list is understood before the notice is shown or anything applied: a list that
  // went wrong (another editor's line ends, a damaged file, a typing slip) installs nothing
  // where the package meant it to go.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string problem = lineProblem(lines[i]);
    if (!problem.empty())
      fail("Files.install, line " + std::to_string(i + 1) + ", is not understood: " + problem + ".\r\n\r\nLine " +
           std::to_string(i + 1) + ": " + visible(joined(lines[i], "\t")));
  }
  std::optional<std::size_t> firstInstallLine;
  bool namesAFile = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The notice appears during this pass, wherever its line stands. Copying starts later, in
    // InstallAllItems, so declining leaves nothing installed.
    if (HandleNoticeLine(lines[i])) continue;
    if (isComment(lines[i])) continue;
    if (!firstInstallLine) firstInstallLine = i;
    // One match is enough, after which the || skips further lookups. A line for an absent file is
    // tolerated as long as some other line names a present one.
    namesAFile = namesAFile || FindInstallItem(lines[i][0]);
    ApplyInstallLine(lines[i]);
  }
  // A list made up of comments and notice lines has no firstInstallLine and is accepted.
  if (firstInstallLine && !namesAFile)
    fail("Files.install names none of the files in the 'Install' directory.\r\n\r\nLine " +
         std::to_string(*firstInstallLine + 1) + ": " + visible(joined(lines[*firstInstallLine], "\t")));
}

bool InstallDriver::HandleNoticeLine(const std::vector<std::string>& columns) {
  if (!isNoticeSpelling(columns.at(0))) return false;
  // Still reported as a notice line, so that ReadInstallFile does not treat "RDWarningName" as a
  // file name.
  if (columns.size() < 2 || columns[1].empty()) return true;
  // Starts as declined: the run goes on only if ShowWarning sets this to true.
  bool accepted = false;
  RDWarningForm::ShowWarning(m_windows, columns[1], accepted);
  if (!accepted) fail(kCancel);
  return true;
}

// Changes just the columns the line has, so several lines for one file add up and a later value
// replaces an earlier one.
void InstallDriver::ApplyInstallLine(const std::vector<std::string>& columns) {
  InstallItem* item = FindInstallItem(columns.at(0));
  if (!item) return;
  if (columns.size() > 1)
    if (auto code = locationCode(columns[1])) item->SetInstallLocation(*code);
  if (columns.size() > 2)
    if (auto code = replaceCode(columns[2])) item->SetReplace(*code);
  if (columns.size() > 3) {
    if (quorvex::system::equalsIgnoringAsciiCase(columns[3], "Yes")) item->SetRegister(true);
    if (quorvex::system::equalsIgnoringAsciiCase(columns[3], "No")) item->SetRegister(false);
  }
  // Unlike the keyword columns, an empty fifth column is applied and clears a name set by an
  // earlier line.
  if (columns.size() > 4) item->SetCompanionName(columns[4]);
}

InstallItem* InstallDriver::FindInstallItem(const std::string& name) {
  // The pointer leads into m_installList and is valid until that vector changes, which in a run is
  // over once BuildInstallList returns. Where two names differ only in letter case, the first in
  // sorted order is found.
  for (InstallItem& item : m_installList)
    if (quorvex::system::equalsIgnoringAsciiCase(macro::MFileUtils::GetFileNamePart(item.GetOrigFilePath()), name)) return &item;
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

// An exception from here, such as for an empty folder value, ends the whole run rather than adding
// the item to m_failedList.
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
  // Stays true when the destination does not exist, so the policy, even Never, matters for
  // existing files alone.
  bool copy = true;
  if (macro::MFileUtils::FileExists(destination)) {
    if (item.GetReplace() == kReplaceNewer) {
      const auto installed = quorvex::system::modificationTimeSeconds(destination);
      const auto offered = quorvex::system::modificationTimeSeconds(source);
      // Equal times give 0 and are not copied, while 1699999999 against an offered 1700000000
      // gives -1 and is. If either time cannot be read, the installed file is kept.
      copy = installed && offered && *installed - *offered < 0;
    } else if (item.GetReplace() == kReplaceNever) {
      copy = false;
    }
    if (CommonWin32API::IsReadOnly(destination)) {
      if (!copy) return true;
      // The result can be ignored, because CopyFileTo refuses a destination that is still
      // read-only and the failure is reported there. A file that is not replaced has returned
      // before this and keeps its attribute.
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
  // A non-zero exit status and a program that cannot be started both end in the log lines below;
  // the text in outcome tells them apart.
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
  // The false selects the local-machine root. A registry error here is thrown on to Main and ends
  // the run.
  registry.Init(false, kCompanionKey + name);
  registry.SetRegistryString("File", GetInstallPath(item));
  registry.SetRegistryString("Name", name);
}

}  // namespace setup
