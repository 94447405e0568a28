#pragma once
// The folder chooser of the search file location dialog ("Select Directory"). The desktop form
// had a drive list and a folder list; on this platform both are one folder chooser, shown by the
// current toolkit, so the form keeps only its title and its answer.
#include <string>

#include "platform/ui/Form.h"

namespace macro {

class GetDirectoryForm {
 public:
  static constexpr const char* kCaption = "Select Directory";

  // The caption of the next GetDirectory ("" keeps "Select Directory").
  void SetTitle(const std::string& theTitle) { m_title = theTitle; }

  // Shows the chooser starting at startDir (or, when that is no folder, at the current folder)
  // over theOwner (may be null); returns the folder chosen with a trailing "/", or "" on Cancel.
  std::string GetDirectory(const std::string& startDir, quorvex::ui::Form* theOwner);

  // Whether the text, as typed (with or without a trailing "/"), names an existing folder.
  static bool DoesDirectoryExist(const std::string& theDirectory);

 private:
  std::string m_title;
  bool m_accepted = false;
};

}  // namespace macro
