/*
 * Lets the user pick a folder through the current toolkit, after settling on a caption and a start
 * folder that exists.
 */
#include "macro/settings/GetDirectoryForm.h"

#include <filesystem>

#include "platform/ui/Toolkit.h"

namespace macro {

bool GetDirectoryForm::DoesDirectoryExist(const std::string& theDirectory) {
  if (theDirectory.empty()) return false;
  std::error_code error;
  return std::filesystem::is_directory(theDirectory, error);
}

std::string GetDirectoryForm::GetDirectory(const std::string& startDir, quorvex::ui::Form* /*theOwner*/) {
  m_accepted = false;
  quorvex::ui::FolderRequest request;
  request.title = m_title.empty() ? kCaption : m_title;
  std::error_code error;
  // If the current folder cannot be read either, current_path reports it in error and yields an
  // empty path, so the request goes out with an empty start folder.
  request.startFolder = DoesDirectoryExist(startDir) ? startDir : std::filesystem::current_path(error).string();
  const std::optional<std::string> chosen = quorvex::ui::currentToolkit().chooseFolder(request);
  if (!chosen) return "";
  m_accepted = true;
  std::string folder = *chosen;
  // The empty test must come first, since back() on an empty string is undefined.
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace macro
