#include "macro/settings/RegistryFuncs.h"

#include "platform/registry/Registry.h"
#include "platform/ui/Toolkit.h"

namespace macro::RegistryFuncs {
namespace {

namespace reg = quorvex::registry;

std::string readSetting(reg::Hive hive, const std::string& key, const std::string& valueName,
                        const std::string& defaultValue) {
  try {
    const std::optional<std::string> text = reg::queryString(hive, key, valueName);
    if (!text || text->empty()) return defaultValue;
    return *text;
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

void WriteUserSetting(const std::string& key, const std::string& valueName, const std::string& value) {
  auto& toolkit = quorvex::ui::currentToolkit();
  try {
    reg::createKey(reg::Hive::CurrentUser, key);
  } catch (const std::exception&) {
    toolkit.showMessage("Failed to create key - error = " + std::to_string(kErrorCannotWriteKey), kSettingsErrorTitle);
    return;
  }
  try {
    reg::setString(reg::Hive::CurrentUser, key, valueName, value);
  } catch (const std::exception&) {
    toolkit.showMessage("Failed to set key", kSettingsErrorTitle);
  }
}

}  // namespace macro::RegistryFuncs
