#pragma once
// Access to the settings store: the current user's hive and the machine-wide hive. Every value
// the macro keeps is a string.
#include <string>
#include <vector>

#include "platform/registry/Registry.h"

namespace macro {

// The macro's per-user key (HKEY_CURRENT_USER) and the search engine's machine-wide key
// (HKEY_LOCAL_MACHINE, read only).
inline constexpr const char* kUserSettingsKey = "SOFTWARE\\Telvan\\Lumeris\\Scripts\\Quorvex";
inline constexpr const char* kMachineSettingsKey = "SOFTWARE\\Brevant\\Quorvex\\1.00";

// Title of the message boxes that report a failed write.
inline constexpr const char* kSettingsErrorTitle = "Quorvex search submission error";

// Windows' "configuration registry key could not be written" code, reported when the store
// refuses to create a key (the store gives no finer code).
inline constexpr int kErrorCannotWriteKey = 1013;

namespace RegistryFuncs {

// The stored text in full (however long: a fixed-size buffer would silently cut long paths and
// addresses). The default when the key or the value is missing, when the value is not a string,
// when it is empty, or when the store cannot be read. Never throws.
std::string ReadUserSetting(const std::string& key, const std::string& valueName, const std::string& defaultValue);
std::string ReadMachineSetting(const std::string& key, const std::string& valueName, const std::string& defaultValue);

// Every setting of one key of the current user's hive, read at once (one look at the store for
// all of them, where each ReadUserSetting is one): read() gives what ReadUserSetting would have.
class UserSettings {
 public:
  explicit UserSettings(const std::string& key);  // never throws
  std::string read(const std::string& valueName, const std::string& defaultValue) const;

 private:
  std::vector<quorvex::registry::NamedValue> m_values;
};

// Creates the key under the current user's hive when needed and stores the value as a string.
// Failures are shown to the user in a message box titled "Quorvex search submission error"
// ("Failed to create key - error = 1013", "Failed to set key") and go no further. Never throws.
void WriteUserSetting(const std::string& key, const std::string& valueName, const std::string& value);

}  // namespace RegistryFuncs
}  // namespace macro
