#pragma once
// The one exception type of the macro's own failures: an error number and a description, as the
// script runtime numbers its errors. The macro raises its own failures as number 1 with the
// message as description; the conversion errors of the runtime keep their standard numbers.
// At an automation boundary, number n becomes the HRESULT 0x800A0000 + n (the script runtime's
// facility), so callers in any language see the same number.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace macro {

inline constexpr std::int32_t kErrorMacro = 1;              // the macro's own failures
inline constexpr std::int32_t kErrorOverflow = 6;           // "Overflow"
inline constexpr std::int32_t kErrorSubscriptOutOfRange = 9;  // "Subscript out of range"
inline constexpr std::int32_t kErrorTypeMismatch = 13;      // "Type mismatch"
inline constexpr std::int32_t kErrorDiskFull = 61;          // "Disk full"
inline constexpr std::int32_t kErrorPermissionDenied = 70;  // "Permission denied"
inline constexpr std::int32_t kErrorPathFileAccess = 75;    // "Path/File access error"
inline constexpr std::int32_t kErrorPathNotFound = 76;      // "Path not found"

class MacroError : public std::runtime_error {
 public:
  MacroError(std::int32_t number, std::string description)
      : std::runtime_error(description), m_number(number), m_description(std::move(description)) {}

  std::int32_t number() const { return m_number; }
  const std::string& description() const { return m_description; }

 private:
  std::int32_t m_number;
  std::string m_description;
};

// The script runtime's standard errors, with their standard descriptions.
MacroError overflowError();
MacroError subscriptOutOfRangeError();
MacroError typeMismatchError();

// A file that cannot be created, read or written: the runtime's file error for the system error
// code (permission, missing folder, full disk, anything else), described as that error followed
// by the path, e.g. "Permission denied: /data/query.qgf".
MacroError fileError(int errnoValue, std::string_view path);

// The text a dialog shows for a failure: a MacroError's description, a host or library error's
// description (its error object's, else the system's text for its code), or what() otherwise.
std::string describeError(const std::exception& error);

// An operation kept in an interface for old callers: always fails with error 1 and
// "<name> is no longer supported.".
[[noreturn]] void retiredOperation(std::string_view name);

}  // namespace macro
