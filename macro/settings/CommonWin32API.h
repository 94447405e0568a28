#pragma once
// Window helpers over the user-interface toolkit, and unique temporary files.
#include <cstdint>
#include <string>

#include "platform/ui/Toolkit.h"

namespace macro::CommonWin32API {

// Whether the key (a virtual key code: Shift 16, Ctrl 17) is held down at this moment.
bool IsKeyDown(std::int32_t virtualKey);

// Asks the window system to make the window the foreground window; a refusal is ignored.
void BringWindowToFront(const quorvex::ui::WindowHandle& window);

// A new, empty, uniquely named file in the user's temporary folder: prefix + unique part +
// ".tmp", created exclusively and readable by the user only. Returns its full path; the caller
// owns the file. Throws MacroError (a file error) when it cannot be created.
std::string CreateTempFile(const std::string& prefix);

// The same in the given folder.
std::string CreateTempFileIn(const std::string& prefix, const std::string& folder);

}  // namespace macro::CommonWin32API
