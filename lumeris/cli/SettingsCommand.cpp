// `lumeris settings`: the macro's settings from the shell. Lists every value of the macro's user
// key with its stored text, default and meaning; stores values after the options dialog's own
// checks (macro/settings/SettingsCatalog.h); removes every stored value to go back to the
// defaults. A stored text the macro cannot use is named with its value. Presets store a few
// values chosen together for a kind of instrument.
#include <algorithm>
#include <map>

#include "lumeris/cli/CommandSupport.h"
#include "lumeris/cli/LumerisCommand.h"
#include "macro/settings/NumberText.h"
#include "macro/settings/RegistryFuncs.h"
#include "macro/settings/SettingsCatalog.h"
#include "platform/registry/Registry.h"

namespace lumeris::cli {
namespace {

namespace reg = quorvex::registry;

std::optional<std::string> storedText(const macro::SettingInfo& s) {
  return reg::queryString(reg::Hive::CurrentUser, macro::kUserSettingsKey, s.name);
}

// The text the macro works with: the stored one, or the default when none is stored (or empty).
std::string effectiveText(const macro::SettingInfo& s) {
  const auto stored = storedText(s);
  return stored && !stored->empty() ? *stored : s.defaultText;
}

int listSettings(std::ostream& out, std::ostream& err) {
  bool unreadable = false;
  for (const macro::SettingInfo& s : macro::userSettings()) {
    const auto stored = storedText(s);
    out << s.name << ": " << (stored ? "stored " + cli::quoted(*stored) : std::string("not stored")) << ", default "
        << cli::quoted(s.defaultText) << "\n    " << s.meaning << "\n";
    if (!stored || stored->empty()) continue;
    if (auto message = macro::checkSettingText(s, *stored, effectiveText)) out << "    not valid: " << *message << "\n";
  }
  if (auto problem = macro::firstUnreadableSetting(effectiveText)) {
    unreadable = true;
    err << "lumeris: the setting " << problem->name << " holds " << cli::quoted(problem->text) << " (" << problem->message
        << "): the macro cannot read its options until it is corrected (lumeris settings set " << problem->name
        << " VALUE) or reset (lumeris settings reset)\n";
  }
  return unreadable ? kFailed : kSucceeded;
}

// A name that is not a setting is bad usage; what helps is the list of names, not the whole usage.
int unknownSetting(const std::string& name, std::ostream& err) {
  err << "lumeris: unknown setting " << cli::quoted(name) << "; the settings are:\n";
  for (const macro::SettingInfo& s : macro::userSettings()) err << "  " << s.name << "\n";
  return kBadUsage;
}

int setSettings(const std::vector<std::string>& pairs, std::ostream& out, std::ostream& err) {
  if (pairs.empty() || pairs.size() % 2 != 0) throw UsageError("settings set needs NAME VALUE pairs");
  std::map<std::string, std::string> proposed;  // catalogue name -> text
  std::vector<std::string> changed;
  for (std::size_t i = 0; i < pairs.size(); i += 2) {
    const macro::SettingInfo* s = macro::findUserSetting(pairs[i]);
    if (!s) return unknownSetting(pairs[i], err);
    proposed[s->name] = pairs[i + 1];
    changed.push_back(s->name);
  }
  const macro::SettingTextOf textOf = [&](const macro::SettingInfo& s) {
    const auto it = proposed.find(s.name);
    return it != proposed.end() ? it->second : effectiveText(s);
  };
  if (auto problem = macro::checkSettingChanges(changed, textOf)) {
    const bool asked = proposed.count(problem->name) > 0;
    throw CommandFailure(problem->name + " " + cli::quoted(problem->text) + (asked ? "" : " (stored)") + ": " +
                         problem->message + " Nothing was stored.");
  }
  // Checked together, stored one by one; every value has passed, so a store failure midway leaves
  // only valid values.
  for (const std::string& name : changed) {
    reg::setString(reg::Hive::CurrentUser, macro::kUserSettingsKey, name, proposed[name]);
    out << name << " = " << cli::quoted(proposed[name]) << "\n";
  }
  return kSucceeded;
}

int resetSettings(std::ostream& out) {
  int removed = 0;
  for (const macro::SettingInfo& s : macro::userSettings())
    if (reg::deleteValue(reg::Hive::CurrentUser, macro::kUserSettingsKey, s.name)) ++removed;
  out << removed << (removed == 1 ? " stored value" : " stored values")
      << " removed; every setting has its default now\n";
  return kSucceeded;
}

struct Preset {
  const char* name;
  const char* use;
  std::vector<std::pair<const char*, const char*>> values;  // stored as they are; empty: reset
};

// The values of high-resolution were chosen by searching real runs of precise precursor m/z
// (bench/ids/compare-ids): a tight tolerance keeps scans of neighbouring ions apart, and the file's
// charges beat the survey scan's.
const std::vector<Preset>& presets() {
  static const std::vector<Preset> list = {
      {"default", "every setting at its default (the same as reset); for precursor m/z of nominal precision", {}},
      {"high-resolution", "precursor m/z measured to a few ppm (Orbitrap, TOF survey scans)",
       {{"MSMSAvePrecursorTol", "0.01"}, {"MSMSAveMaxCycBetween", "0"}, {"UseFileChargeStates", "1"}}},
  };
  return list;
}

std::string presetNames() {
  std::string names;
  for (const Preset& p : presets()) names += (names.empty() ? "" : ", ") + std::string(p.name);
  return names;
}

int listPresets(std::ostream& out) {
  for (const Preset& p : presets()) {
    out << p.name << ": " << p.use << "\n";
    if (p.values.empty()) out << "    removes every stored value\n";
    for (const auto& [name, value] : p.values) out << "    " << name << " = " << cli::quoted(value) << "\n";
  }
  return kSucceeded;
}

int applyPreset(const std::string& name, std::ostream& out, std::ostream& err) {
  const auto it = std::find_if(presets().begin(), presets().end(), [&](const Preset& p) { return name == p.name; });
  if (it == presets().end()) throw UsageError("unknown preset " + cli::quoted(name) + "; the presets: " + presetNames());
  if (it->values.empty()) return resetSettings(out);
  std::vector<std::string> pairs;
  for (const auto& [setting, value] : it->values) {
    pairs.emplace_back(setting);
    pairs.emplace_back(value);
  }
  return setSettings(pairs, out, err);
}

}  // namespace

int settingsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::vector<std::string> rest(args.begin() + 1, args.end());
  if (!rest.empty() && rest.front() == "--") rest.erase(rest.begin());
  if (rest.empty()) return listSettings(out, err);
  if (rest.front() == "set") return setSettings(std::vector<std::string>(rest.begin() + 1, rest.end()), out, err);
  if (rest.front() == "reset") {
    if (rest.size() > 1) throw UsageError("unexpected argument " + cli::quoted(rest[1]));
    return resetSettings(out);
  }
  if (rest.front() == "preset") {
    if (rest.size() > 2) throw UsageError("unexpected argument " + cli::quoted(rest[2]));
    return rest.size() == 1 ? listPresets(out) : applyPreset(rest[1], out, err);
  }
  throw UsageError("settings takes set NAME VALUE, reset or preset [NAME], not " + cli::quoted(rest.front()));
}

}  // namespace lumeris::cli
