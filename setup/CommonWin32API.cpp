/*
 * Gives the installer plain results over the platform's file services: a filesystem_error from the
 * read-only calls becomes false, and the copy and the system folder are passed straight through.
 */
#include "setup/CommonWin32API.h"

#include <filesystem>

#include "platform/registry/Registry.h"
#include "platform/system/ReplacementFile.h"
#include "platform/system/System.h"

namespace setup::CommonWin32API {

bool IsReadOnly(const std::string& path) {
  try {
    return quorvex::system::isReadOnly(path);
  } catch (const std::filesystem::filesystem_error&) {
    // To the caller an unreadable attribute looks like a writable file, so CopyInstallItem goes on
    // to its copy.
    return false;
  }
}

bool SetReadOnly(const std::string& path, bool readOnly) {
  try {
    quorvex::system::setReadOnly(path, readOnly);
    return true;
  } catch (const std::filesystem::filesystem_error&) {
    return false;
  }
}

bool CopyFileTo(const std::string& source, const std::string& destination) {
  return quorvex::system::copyFileOverwriting(source, destination);
}

std::string GetSystemDir() { return quorvex::registry::systemFolder().string() + "/"; }

}  // namespace setup::CommonWin32API
