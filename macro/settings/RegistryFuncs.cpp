/*
 * Reads and writes text settings so that callers never have to handle a store failure. Reads,
 * single or through a UserSettings snapshot, all pass through textOrDefault and so agree on what
 * counts as missing. Writes turn failures into message boxes.
 */
#include "macro/settings/RegistryFuncs.h"

#include "platform/registry/Registry.h"
#include "platform/ui/Toolkit.h"

namespace macro::RegistryFuncs {
namespace {

namespace reg = quorvex::registry;

// Missing, empty and non-string values read as the default.
std::string textOrDefault(const std::optional<reg::Value>& value, const std::string& defaultValue) {
  if (!value || value->type != reg::ValueType::String || value->text.empty()) return defaultValue;
  return value->text;
}

std::string readSetting(reg::Hive hive, const std::string& key, const std::string& valueName,
                        const std::string& defaultValue) {
  try {
    return textOrDefault(reg::queryValue(hive, key, valueName), defaultValue);
  } catch (const std::exception&) {
    // A store that cannot be read is a store without the value.
    return defaultValue;
  }
}

}  // namespace

std::string ReadUserSetting(const std::string& key, const std::string& valueName, const std::string& defaultValue) {
  return readSetting(reg::Hive::CurrentUser, key, valueName, defaultValue);
}

std::string ReadMachineSetting(const std::string& key, const std::string& valueName, const std::string& defaultValue) {
  return readSetting(reg::Hive::LocalMachine, key, valueName, defaultValue);
}

// Takes a snapshot: values written later are not seen by this object. If the read fails, the list
// stays empty and every read() gives its default.
UserSettings::UserSettings(const std::string& key) {
  try {
    m_values = reg::valuesOf(reg::Hive::CurrentUser, key);
  } catch (const std::exception&) {
    // A store that cannot be read is a store without the values.
  }
}

std::string UserSettings::read(const std::string& valueName, const std::string& defaultValue) const {
  // The first entry whose name matches decides, even when its value is empty or not a string; the
  // search does not go on.
  for (const reg::NamedValue& v : m_values)
    if (reg::sameName(v.name, valueName)) return textOrDefault(v.value, defaultValue);
  return defaultValue;
}

void WriteUserSetting(const std::string& key, const std::string& valueName, const std::string& value) {
  auto& toolkit = quorvex::ui::currentToolkit();
  try {
    reg::createKey(reg::Hive::CurrentUser, key);
  } catch (const std::exception&) {
    toolkit.showMessage("Failed to create key - error = " + std::to_string(kErrorCannotWriteKey), kSettingsErrorTitle);
    // Without this return, a key that could not be created would bring up a second message from
    // the write below.
    return;
  }
  try {
    reg::setString(reg::Hive::CurrentUser, key, valueName, value);
  } catch (const std::exception&) {
    toolkit.showMessage("Failed to set key", kSettingsErrorTitle);
  }
}

}  // namespace macro::RegistryFuncs
