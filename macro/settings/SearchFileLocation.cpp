/*
 * Lets the user choose where the search file goes, and later turns the stored choice into a path.
 * The dialog loads the option, file and folder from the user's settings, and OK validates them
 * before writing them back. chooseSearchFile needs no open dialog: it reads the same settings
 * afresh and prompts when they lead to no usable place. The option numbers 0 to 3 tie both halves
 * together, as button index, stored text and switch case.
 */
#include "macro/settings/SearchFileLocation.h"

#include "macro/settings/Common.h"
#include "macro/settings/CommonWin32API.h"
#include "macro/settings/MacroError.h"
#include "macro/settings/NumberText.h"
#include "macro/settings/RegistryFuncs.h"
#include "platform/registry/Registry.h"
#include "platform/ui/Toolkit.h"

namespace macro {
namespace {

using quorvex::ui::ControlKind;
using quorvex::ui::Geometry;

constexpr const char* kOptionValue = "FileLocationOption";
constexpr const char* kFileValue = "FileLocationFile";
constexpr const char* kFolderValue = "FileLocationFolder";
constexpr const char* kApplication = "QuorvexScript";
constexpr const char* kSection = "SearchFileOptions";
constexpr const char* kLastFileKey = "LastSearchFile";
// Name shared by the four option buttons; the index tells them apart.
constexpr const char* kOptionArray = "SearchFileLocation";

// The stored option; a text that is no whole number counts as "any other value" (the prompt).
int storedOption() {
  try {
    // With nothing stored the option is 0, the Temp folder.
    return parseInteger(RegistryFuncs::ReadUserSetting(kUserSettingsKey, kOptionValue, "0"));
  } catch (const MacroError&) {
    // Matches no button and no switch case, so the dialog opens with nothing preselected and
    // chooseSearchFile prompts.
    return -1;
  }
}

}  // namespace

SearchFileLocation::SearchFileLocation()
    : m_form("SearchFileLocation", "Search File Location"),
      m_searchFile(m_form.addControl(ControlKind::TextBox, "SearchFile", "", nullptr, -1, {32, 100, 330, 24})),
      m_setFile(m_form.addControl(ControlKind::CommandButton, "SetFile", "Set...", nullptr, -1, {372, 100, 76, 26})),
      m_searchDirectory(
          m_form.addControl(ControlKind::TextBox, "SearchDirectory", "", nullptr, -1, {32, 162, 330, 24})),
      m_setDirectory(
          m_form.addControl(ControlKind::CommandButton, "SetDirectory", "Set...", nullptr, -1, {372, 162, 76, 26})) {
  m_form.setSize(460, 270);
  m_form.addControl(ControlKind::Label, "Label1",
                    "The script will create a file containing the data for the Quorvex search. Specify the location "
                    "for this file:",
                    nullptr, -1, {12, 10, 436, 40});
  const char* captions[] = {"In the Windows 'Temp' folder with a random filename.", "Always to the following file:",
                            "To the following directory with a random filename:", "Prompt me each time for the location."};
  const int tops[] = {52, 76, 138, 196};
  // The index i becomes the stored option number, so reordering the captions would change the
  // meaning of settings already saved. Each click refreshes which boxes can be edited.
  for (int i = 0; i < 4; ++i)
    m_form.addControl(ControlKind::OptionButton, kOptionArray, captions[i], nullptr, i, {12, tops[i], 436, 22})
        .setClickHandler([this] { UpdateEnabling(); });
  auto& ok = m_form.addControl(ControlKind::CommandButton, "OK", "OK", nullptr, -1, {276, 230, 82, 28});
  auto& cancel = m_form.addControl(ControlKind::CommandButton, "Cancel", "Cancel", nullptr, -1, {366, 230, 82, 28});
  m_form.setDefaultButton(&ok);
  m_form.setCancelButton(&cancel);
  ok.setClickHandler([this] { OK_Click(); });
  // Closes without writing, so the stored settings stay as they were.
  cancel.setClickHandler([this] { m_form.unload(); });
  m_setFile.setClickHandler([this] { SetFile_Click(); });
  m_setDirectory.setClickHandler([this] { SetDirectory_Click(); });
  m_form.setLoadHandler([this] { Form_Load(); });
}

void SearchFileLocation::show() { m_form.showModal(); }

void SearchFileLocation::Form_Load() {
  const int option = storedOption();
  // The stored number may match no button, for instance -1 or 7; the null check then leaves all of
  // them unselected.
  if (quorvex::ui::Control* button = m_form.findControl(kOptionArray, option)) button->setValue(1);
  // Called directly so that the boxes are right even if no button was found and switched on.
  UpdateEnabling();
  m_searchFile.setText(RegistryFuncs::ReadUserSetting(kUserSettingsKey, kFileValue, ""));
  m_searchDirectory.setText(RegistryFuncs::ReadUserSetting(kUserSettingsKey, kFolderValue, ""));
}

// Option 1 opens the file box and option 2 the folder box, each with its "Set..." button.
// ValidateLocation relies on this state to decide what to check.
void SearchFileLocation::UpdateEnabling() {
  const bool fixedFile = m_form.control(kOptionArray, 1).value() != 0;
  const bool folder = m_form.control(kOptionArray, 2).value() != 0;
  m_searchFile.setEnabled(fixedFile);
  m_setFile.setEnabled(fixedFile);
  m_searchDirectory.setEnabled(folder);
  m_setDirectory.setEnabled(folder);
}

int SearchFileLocation::SelectedOption() const {
  for (const quorvex::ui::Control* button : m_form.controlArray(kOptionArray))
    if (button->value() != 0) return button->index();
  // With no button selected the result is 0, the same as for the Temp folder.
  return 0;
}

void SearchFileLocation::ValidateLocation() {
  // Puts the cursor in the offending box with its text selected, so typing replaces it, then
  // throws. The throw also ends the validation, so at most one problem is reported at a time.
  auto refuse = [](quorvex::ui::Control& box, const char* message) {
    box.setFocus();
    box.textBox().select(0, 1000);
    throw MacroError(kErrorMacro, message);
  };
  // Only the box of the selected option is enabled, so a stale path in the other one does not
  // block OK. The file itself need not exist, just its directory.
  if (m_searchFile.enabled() && !GetDirectoryForm::DoesDirectoryExist(Common::DirectoryOf(m_searchFile.text())))
    refuse(m_searchFile, "The directory for the specified file does not exist.");
  if (m_searchDirectory.enabled() && !GetDirectoryForm::DoesDirectoryExist(m_searchDirectory.text()))
    refuse(m_searchDirectory, "The specified directory does not exist.");
}

void SearchFileLocation::SetFile_Click() {
  try {
    const std::string chosen = Common::ShowSaveDialog(m_commonDialog1, kFilter, m_searchFile.text(), kPromptTitle);
    // An empty result means that no file was chosen, and the text already in the box is kept.
    if (!chosen.empty()) m_searchFile.setText(chosen);
  } catch (const std::exception& e) {
    quorvex::ui::currentToolkit().showMessage(e.what(), "Error");
  }
}

void SearchFileLocation::SetDirectory_Click() {
  const std::string chosen = m_getDirectoryForm.GetDirectory(m_searchDirectory.text(), &m_form);
  if (!chosen.empty()) m_searchDirectory.setText(chosen);
}

void SearchFileLocation::OK_Click() {
  try {
    // Must come before the writes: when it throws, nothing is stored and the form stays open for a
    // correction.
    ValidateLocation();
    RegistryFuncs::WriteUserSetting(kUserSettingsKey, kOptionValue, integerText(SelectedOption()));
    // File and folder are both saved whichever option is selected, so switching back later finds
    // the earlier path again.
    RegistryFuncs::WriteUserSetting(kUserSettingsKey, kFileValue, m_searchFile.text());
    RegistryFuncs::WriteUserSetting(kUserSettingsKey, kFolderValue, m_searchDirectory.text());
    m_form.unload();
  } catch (const std::exception& e) {
    quorvex::ui::currentToolkit().showMessage(e.what(), "Error");
  }
}

std::string SearchFileLocation::prompt(quorvex::ui::CommonDialog& dialog) {
  // The last prompted file is kept apart from the dialog's own settings, so prompting does not
  // alter the fixed file.
  const std::string last = quorvex::registry::getAppSetting(kApplication, kSection, kLastFileKey).value_or("");
  const std::string path = Common::ShowSaveDialog(dialog, kFilter, last, kPromptTitle);
  // Remembered only if a file was chosen; an empty result leaves the previous one as the next
  // suggestion.
  if (!path.empty()) quorvex::registry::saveAppSetting(kApplication, kSection, kLastFileKey, path);
  return path;
}

// Second member of the result: true for the two cases that generate a random file name, false for
// a fixed or prompted file.
SearchFileChoice SearchFileLocation::chooseSearchFile(quorvex::ui::CommonDialog& theSaveDialog) {
  switch (storedOption()) {
    case 0:
      return {CommonWin32API::CreateTempFile(kPrefix), true};
    case 1: {
      const std::string file = RegistryFuncs::ReadUserSetting(kUserSettingsKey, kFileValue, "");
      // The directory may have vanished since the dialog checked it. In that case the break leads
      // to the prompt below instead of returning an unusable path.
      if (GetDirectoryForm::DoesDirectoryExist(Common::DirectoryOf(file))) return {file, false};
      break;
    }
    case 2: {
      const std::string folder = RegistryFuncs::ReadUserSetting(kUserSettingsKey, kFolderValue, "");
      // The folder is checked before a file is created in it; a missing one leads to the prompt as
      // well.
      if (GetDirectoryForm::DoesDirectoryExist(folder)) return {CommonWin32API::CreateTempFileIn(kPrefix, folder), true};
      break;
    }
    default:
      break;
  }
  // Reached by option 3, by unknown or unreadable options, and by options 1 and 2 when their
  // directory is gone. The path is empty if the user chooses nothing.
  return {prompt(theSaveDialog), false};
}

std::string SearchFileLocation::GetSearchFile(quorvex::ui::CommonDialog& theSaveDialog) {
  // Drops the flag, for callers that need just the path; a file may still be created or the user
  // prompted on the way.
  return chooseSearchFile(theSaveDialog).path;
}

}  // namespace macro
