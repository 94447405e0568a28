/*
 * Splits the folder off a path and runs the open and save dialogs. ShowSaveDialog goes through
 * ShowFileDialog, which sets up the caller's dialog, shows it and turns its outcome into a path,
 * an empty string or a MacroError.
 */
#include "macro/settings/Common.h"

#include "macro/settings/MacroError.h"

namespace macro::Common {

std::string DirectoryOf(const std::string& path) {
  // For "/data/run.txt" the last slash is at index 5, so the first 6 characters, "/data/", are
  // returned.
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ShowSaveDialog(quorvex::ui::CommonDialog& dialog, const std::string& filter, const std::string& fileName,
                           const std::string& title) {
  return ShowFileDialog(dialog, false, filter, fileName, title);
}

std::string ShowFileDialog(quorvex::ui::CommonDialog& dialog, bool open, const std::string& filter,
                           const std::string& fileName, const std::string& title) {
  dialog.setFileName(fileName);
  dialog.setFilter(filter);
  dialog.setDialogTitle(title);
  // The DialogCancelled handler below relies on this setting to tell Cancel from a chosen path.
  dialog.setCancelError(true);
  dialog.setFlags(open ? kOpenDialogFlags : kSaveDialogFlags);
  try {
    if (open)
      dialog.showOpen();
    else
      dialog.showSave();
    return dialog.fileName();
  } catch (const quorvex::ui::DialogCancelled&) {
    return "";
  } catch (const MacroError& e) {
    // The number is replaced by kErrorMacro whatever it was before; the description is kept.
    throw MacroError(kErrorMacro, e.description());
  } catch (const std::exception& e) {
    throw MacroError(kErrorMacro, e.what());
  }
}

}  // namespace macro::Common
