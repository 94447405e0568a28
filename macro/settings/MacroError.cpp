/*
 * Builds the macro's numbered exceptions and turns a caught exception back into text. The small
 * factories and fileError return a MacroError for the caller to throw, while retiredOperation
 * throws by itself.
 */
#include "macro/settings/MacroError.h"

#include "platform/automation/ErrorInfo.h"

#include <cerrno>

namespace macro {

MacroError overflowError() { return MacroError(kErrorOverflow, "Overflow"); }
MacroError subscriptOutOfRangeError() { return MacroError(kErrorSubscriptOutOfRange, "Subscript out of range"); }
MacroError typeMismatchError() { return MacroError(kErrorTypeMismatch, "Type mismatch"); }

MacroError fileError(int errnoValue, std::string_view path) {
  // An errno that the switch does not name keeps these starting values, so EIO gives number 75 and
  // "Path/File access error: <path>".
  std::int32_t number = kErrorPathFileAccess;
  const char* text = "Path/File access error";
  switch (errnoValue) {
    case EACCES:
    case EPERM:
    case EROFS:
      number = kErrorPermissionDenied;
      text = "Permission denied";
      break;
    case ENOENT:
    case ENOTDIR:
      number = kErrorPathNotFound;
      text = "Path not found";
      break;
    case ENOSPC:
    case EDQUOT:
      number = kErrorDiskFull;
      text = "Disk full";
      break;
    default:
      break;
  }
  return MacroError(number, std::string(text) + ": " + std::string(path));
}

void retiredOperation(std::string_view name) {
  throw MacroError(kErrorMacro, std::string(name) + " is no longer supported.");
}

std::string describeError(const std::exception& error) {
  // The pointer form of dynamic_cast yields null on a mismatch instead of throwing, so what() is
  // reached when neither type fits.
  if (const auto* macroError = dynamic_cast<const MacroError*>(&error)) return macroError->description();
  if (const auto* comError = dynamic_cast<const com::ComError*>(&error)) return comError->description();
  return error.what();
}

}  // namespace macro
