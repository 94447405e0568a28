/*
 * Holds one hive and path in m_regKey, which Init sets and the getters and setters fetch through
 * openKey(); the registry functions get that pair anew on each access. Read errors turn into the
 * caller's default, while write errors and a failed Init become a MacroError, so Init has to
 * succeed before the first access.
 */
#include "setup/CRegistry.h"

#include "macro/settings/MacroError.h"

namespace setup {

namespace registry = quorvex::registry;

void CRegistry::Init(bool currentUser, const std::string& subKey) {
  // Cleared before the attempt, so that after a failed Init later calls raise the assertion
  // message instead of reaching the previous key.
  m_regKey.reset();
  const registry::Hive hive = currentUser ? registry::Hive::CurrentUser : registry::Hive::LocalMachine;
  try {
    registry::createKey(hive, subKey);
  } catch (const registry::RegistryError&) {
    throw macro::MacroError(macro::kErrorMacro, "Cannot open registry key '" + subKey + "'.");
  }
  m_regKey = OpenKey{hive, subKey};
}

const CRegistry::OpenKey& CRegistry::openKey() const {
  if (!m_regKey) throw macro::MacroError(macro::kErrorMacro, "Assertion failure in CRegistry: m_regKey was not set.");
  return *m_regKey;
}

std::string CRegistry::GetRegistryString(const std::string& keyName, const std::string& defaultVal) const {
  // Called outside the try block, so a missing Init is raised and not answered with defaultVal.
  const OpenKey& key = openKey();
  try {
    const auto text = registry::queryString(key.hive, key.path, keyName);
    // A stored empty string counts as present and is returned as it is.
    return text ? *text : defaultVal;
  } catch (const registry::RegistryError&) {
    return defaultVal;
  }
}

std::int32_t CRegistry::GetRegistryLong(const std::string& keyName, std::int32_t defaultVal) const {
  const OpenKey& key = openKey();
  try {
    const auto value = registry::queryValue(key.hive, key.path, keyName);
    if (!value || value->type != registry::ValueType::Dword) return defaultVal;
    return static_cast<std::int32_t>(value->number);
  } catch (const registry::RegistryError&) {
    return defaultVal;
  }
}

void CRegistry::SetRegistryString(const std::string& keyName, const std::string& theValue) {
  const OpenKey& key = openKey();
  try {
    registry::setString(key.hive, key.path, keyName, theValue);
  } catch (const registry::RegistryError&) {
    throw macro::MacroError(macro::kErrorMacro, "Error in CRegistry: cannot set registry string '" + keyName + "'.");
  }
}

void CRegistry::SetRegistryLong(const std::string& keyName, std::int32_t theValue) {
  const OpenKey& key = openKey();
  try {
    // The sign survives the round trip: -1 is stored as 4294967295 and GetRegistryLong casts it
    // back to -1.
    registry::setDword(key.hive, key.path, keyName, static_cast<std::uint32_t>(theValue));
  } catch (const registry::RegistryError&) {
    throw macro::MacroError(macro::kErrorMacro, "Error in CRegistry: cannot set registry long '" + keyName + "'.");
  }
}

}  // namespace setup
