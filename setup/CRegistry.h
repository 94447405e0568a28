#pragma once
// A registry key wrapper with one open key at a time, under the current-user or the
// local-machine root. Failures are raised as MacroError number 1 with the messages the
// installer shows.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/registry/Registry.h"

namespace setup {

class CRegistry {
 public:
  CRegistry() = default;
  CRegistry(const CRegistry&) = delete;
  CRegistry& operator=(const CRegistry&) = delete;

  // Forgets any open key, then opens subKey ("Software\\Telvan\\...") under HKEY_CURRENT_USER
  // (currentUser true) or HKEY_LOCAL_MACHINE, creating it when missing. Fails with
  // "Cannot open registry key '<subKey>'.".
  void Init(bool currentUser, const std::string& subKey);

  // The whole stored text of a string value, however long; defaultVal when the value is missing
  // or not a string, or the store cannot be read.
  std::string GetRegistryString(const std::string& keyName, const std::string& defaultVal) const;
  // The value of a 32-bit number value; defaultVal when missing or not a number.
  std::int32_t GetRegistryLong(const std::string& keyName, std::int32_t defaultVal) const;

  // Fail with "Error in CRegistry: cannot set registry string|long '<keyName>'.".
  void SetRegistryString(const std::string& keyName, const std::string& theValue);
  void SetRegistryLong(const std::string& keyName, std::int32_t theValue);

 private:
  struct OpenKey {
    quorvex::registry::Hive hive;
    std::string path;
  };
  // Every read or write fails with the assertion message until Init has opened a key.
  const OpenKey& openKey() const;

  std::optional<OpenKey> m_regKey;
};

}  // namespace setup
