/*
 * Passes key and window requests to the current toolkit and creates temporary files through the
 * system layer. Both temporary-file functions end in CreateTempFileIn, which turns a system error
 * into a MacroError.
 */
#include "macro/settings/CommonWin32API.h"

#include <system_error>

#include "macro/settings/MacroError.h"
#include "platform/system/System.h"

namespace macro::CommonWin32API {

bool IsKeyDown(std::int32_t virtualKey) { return quorvex::ui::currentToolkit().isKeyDown(virtualKey); }

void BringWindowToFront(const quorvex::ui::WindowHandle& window) {
  quorvex::ui::currentToolkit().bringWindowToFront(window);
}

std::string CreateTempFile(const std::string& prefix) {
  return CreateTempFileIn(prefix, quorvex::system::userTempFolder().string());
}

std::string CreateTempFileIn(const std::string& prefix, const std::string& folder) {
  try {
    return quorvex::system::createTempFileIn(folder, prefix).string();
  } catch (const std::system_error& e) {
    // No file name exists after a failure, so the message shows a pattern instead: folder "/tmp"
    // and prefix "ab" give "/tmp/ab*.tmp".
    throw fileError(e.code().value(), (std::filesystem::path(folder) / (prefix + "*.tmp")).string());
  }
}

}  // namespace macro::CommonWin32API
