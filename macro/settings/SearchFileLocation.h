#pragma once
// Where the query file of a search goes: a random name in the temporary folder (0), always one
// fixed file (1), a random name in a chosen folder (2), or a save prompt every time (3). The
// dialog edits the choice (settings "FileLocationOption", "FileLocationFile",
// "FileLocationFolder" under the macro's key); GetSearchFile applies it.
#include <string>

#include "macro/settings/GetDirectoryForm.h"
#include "platform/ui/CommonDialog.h"
#include "platform/ui/Form.h"

namespace macro {

// What GetSearchFile chose: the path, and whether it is a new empty file made for this search
// (options 0 and 2), which the caller removes again when the search writes nothing into it.
struct SearchFileChoice {
  std::string path;
  bool fresh = false;
};

class SearchFileLocation {
 public:
  static constexpr const char* kFilter =
      "Quorvex Generic File (*.qgf)|*.qgf|Quorvex Generic File (*.txt)|*.txt";
  static constexpr const char* kPromptTitle = "Set Search File";
  static constexpr const char* kPrefix = "qvx";

  SearchFileLocation();

  quorvex::ui::Form& form() { return m_form; }
  // Loads the dialog and shows it modally; returns when OK or Cancel closed it.
  void show();

  // The file the next search writes: see the options above. A stored file or folder that no
  // longer exists falls back to the prompt; "" when the user cancelled the prompt. A file chosen
  // at the prompt is remembered as "LastSearchFile" (application "QuorvexScript", section
  // "SearchFileOptions") and offered at the next prompt.
  static std::string GetSearchFile(quorvex::ui::CommonDialog& theSaveDialog);
  static SearchFileChoice chooseSearchFile(quorvex::ui::CommonDialog& theSaveDialog);

 private:
  static std::string prompt(quorvex::ui::CommonDialog& dialog);
  void Form_Load();
  void UpdateEnabling();
  void ValidateLocation();
  int SelectedOption() const;
  void SetFile_Click();
  void SetDirectory_Click();
  void OK_Click();

  quorvex::ui::Form m_form;
  quorvex::ui::Control& m_searchFile;
  quorvex::ui::Control& m_setFile;
  quorvex::ui::Control& m_searchDirectory;
  quorvex::ui::Control& m_setDirectory;
  quorvex::ui::CommonDialog m_commonDialog1;
  GetDirectoryForm m_getDirectoryForm;
};

}  // namespace macro
