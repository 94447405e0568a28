#pragma once
// Registry hives and per-application settings, kept in SQLite stores.
//
// HKEY_CURRENT_USER lives in the user store ($XDG_CONFIG_HOME/lumeris/registry.sqlite, default
// ~/.config/lumeris/registry.sqlite); HKEY_LOCAL_MACHINE and HKEY_CLASSES_ROOT share the machine
// store ($LUMERIS_MACHINE_DIR/machine.sqlite, default /var/lib/lumeris/machine.sqlite). When
// LUMERIS_REGISTRY_DIR is set, both stores live in that folder as user.sqlite and machine.sqlite.
// The environment is read on every call, so a process may move its stores at any time.
//
// Key paths use backslashes ("SOFTWARE\\Telvan\\Lumeris"); "" is the hive root and leading or
// trailing backslashes are ignored. Key and value names are case-insensitive (ASCII folding) and
// keep the case they were created with. Value name "" is the key's default value.
//
// Every change is one transaction, so concurrent writers in several processes never lose each
// other's values and readers never see a half-made change. Queries on a store that does not
// exist yet see an empty hive. Any failure to open, read or change a store throws RegistryError
// naming the store file; a failed change leaves the store as it was.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex::registry {

enum class Hive { CurrentUser, LocalMachine, ClassesRoot };

enum class ValueType { String, Dword };

struct Value {
  ValueType type = ValueType::String;
  std::string text;      // set when type == String
  uint32_t number = 0;   // set when type == Dword
  friend bool operator==(const Value&, const Value&) = default;
};

struct NamedValue {
  std::string name;  // "" is the default value
  Value value;
  friend bool operator==(const NamedValue&, const NamedValue&) = default;
};

class RegistryError : public std::runtime_error {
 public:
  using runtime_error::runtime_error;
};

// HKEY_CLASSES_ROOT, as read, is the user's classes (HKEY_CURRENT_USER\Software\Classes) over the
// machine's, as the desktop merges them: a value of the user's hides the machine's value of that
// name, subkeys and values of both are listed. Changes go to the machine's classes, unless a
// ClassesForUser is alive.
inline constexpr const char* kUserClassesKey = "Software\\Classes";

// While one lives, HKEY_CLASSES_ROOT in this process is the user's classes alone, for reads and
// changes: what registers a module in that time registers it for this user only (the
// registration tools' per-user mode).
class ClassesForUser {
 public:
  ClassesForUser();
  ~ClassesForUser();
  ClassesForUser(const ClassesForUser&) = delete;
  ClassesForUser& operator=(const ClassesForUser&) = delete;

  // Whether one lives in this process now.
  static bool active();
};

bool keyExists(Hive hive, std::string_view keyPath);

// Creates the key and every missing parent; an existing key is left alone.
void createKey(Hive hive, std::string_view keyPath);

// nullopt when the key or the value is absent.
std::optional<Value> queryValue(Hive hive, std::string_view keyPath, std::string_view valueName);

// String values only: nullopt when absent or when the value is a DWORD.
std::optional<std::string> queryString(Hive hive, std::string_view keyPath, std::string_view valueName);

// Both setters create the key (and its parents) when missing and replace any value of that name,
// whatever its type; the value keeps the case of the name it was first stored under.
void setString(Hive hive, std::string_view keyPath, std::string_view valueName, std::string_view text);
void setDword(Hive hive, std::string_view keyPath, std::string_view valueName, uint32_t number);

// Generic setter over Value (same contract as setString/setDword).
void setValue(Hive hive, std::string_view keyPath, std::string_view valueName, const Value& value);

// false when the value (or its key) is absent.
bool deleteValue(Hive hive, std::string_view keyPath, std::string_view valueName);

// Removes every value of the key, the default value included, and keeps the key and its
// subkeys; returns how many were removed (0 when the key is absent).
std::size_t deleteAllValues(Hive hive, std::string_view keyPath);

// Deletes the key, its values and everything below it; false when absent. The hive root is never
// deleted: a path naming the root ("" or only backslashes) throws RegistryError.
bool deleteKeyTree(Hive hive, std::string_view keyPath);

// Immediate subkeys in their stored case, sorted case-insensitively. Empty when the key is absent.
std::vector<std::string> subkeyNames(Hive hive, std::string_view keyPath);

// The key's values: the default value first when set, then the others sorted case-insensitively
// by name. Empty when the key is absent.
std::vector<NamedValue> valuesOf(Hive hive, std::string_view keyPath);

// Whether two key or value names name the same entry (ASCII case folding, as every lookup does).
bool sameName(std::string_view a, std::string_view b);

// Accepts HKCU/HKEY_CURRENT_USER, HKLM/HKEY_LOCAL_MACHINE, HKCR/HKEY_CLASSES_ROOT, any case.
std::optional<Hive> parseHiveName(std::string_view root);

// "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_CLASSES_ROOT".
std::string hiveName(Hive hive);

// The database file that holds the hive, as the environment currently says.
std::filesystem::path storePath(Hive hive);

// Grows with every write this process makes to any store (those of other processes show in the
// store files only), and whenever a ClassesForUser begins or ends (HKEY_CLASSES_ROOT then reads
// elsewhere).
std::uint64_t writesInThisProcess();

// Where the environment places the stores, for callers that ask on every call whether the stores
// may have moved (activation does, for every object it makes): asking again costs a getenv call
// or a few and allocates nothing while the environment stays the same.
class StorePlacement {
 public:
  // Reads the environment; true the first time and whenever storePath may give another path
  // than when it was last read.
  bool changed();

 private:
  static constexpr std::size_t kVariables = 4;
  std::array<std::optional<std::string>, kVariables> m_values;
  bool m_read = false;
};

// This machine's system folder, the stand-in of the desktop's (where the system's registration
// tool lives and where installers put system-wide libraries): "System32" in the folder of the
// machine store, so that it moves with the store. Nothing here creates it.
std::filesystem::path systemFolder();

// Per-application settings, kept in HKEY_CURRENT_USER under
// "Software\\Lumeris\\Application Settings\\<application>\\<section>", value <key>.
std::string appSettingsKeyPath(std::string_view application, std::string_view section);
std::optional<std::string> getAppSetting(std::string_view application, std::string_view section, std::string_view key);
void saveAppSetting(std::string_view application, std::string_view section, std::string_view key, std::string_view value);
bool deleteAppSetting(std::string_view application, std::string_view section, std::string_view key);

}  // namespace quorvex::registry
