#pragma once
// File-dialog and path helpers of the dialogs. Paths use "/" where the desktop used "\".
#include <string>

#include "platform/ui/CommonDialog.h"

namespace macro::Common {

// The flags of the two dialogs: open = the file must exist, read-only box hidden (4100); save =
// the folder must exist, replacing a file asks first (2050).
inline constexpr std::int32_t kOpenDialogFlags = 4100;
inline constexpr std::int32_t kSaveDialogFlags = 2050;

// The path up to and including its last "/"; "" when it has none.
std::string DirectoryOf(const std::string& path);

// ShowFileDialog for saving.
std::string ShowSaveDialog(quorvex::ui::CommonDialog& dialog, const std::string& filter, const std::string& fileName,
                           const std::string& title);

// Sets the dialog's file name, filter, title and flags, makes Cancel raise its error, shows the
// open or the save dialog and returns the path chosen; "" when the user cancelled (error 32755).
// Any other failure is raised again as MacroError 1 with its own description.
std::string ShowFileDialog(quorvex::ui::CommonDialog& dialog, bool open, const std::string& filter,
                           const std::string& fileName, const std::string& title);

}  // namespace macro::Common
