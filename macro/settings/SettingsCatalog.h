#pragma once
// Every value the macro keeps under its user key, with its default, its meaning and the checks
// the options dialog applies before it stores a text, in one place: the options dialog, the
// search file location dialog and the `lumeris settings` command all check through here, so the
// rules and their messages exist once.
//
// The processing values (name, default, conversion) come from ProcessingParameters itself; this
// adds the other persistent values of the user key and what each means.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "macro/settings/ProcessingParameters.h"

namespace macro {

// Inclusive bounds of a number box; `whole` for the integer boxes.
struct NumberBounds {
  double min;
  double max;
  bool whole;
};

// The bounds the options dialog checks its boxes against.
namespace OptionsRules {
inline constexpr NumberBounds kHeightPercent{5, 95, false};  // survey and MS/MS height percentage
inline constexpr NumberBounds kNeedXPeaks{1, 100, true};
inline constexpr NumberBounds kPrecursorTolerance{0, 10, false};
inline constexpr NumberBounds kMaxCyclesBetween{0, 1000, false};
inline constexpr NumberBounds kMinCyclesPerGroup{1, 100, true};
// Survey and MS/MS merge distance: 0.01 to 10 amu, 10 to 10000 ppm.
NumberBounds mergeDistance(bool inPpm);
// 0 to 95 when the threshold is a percentage of the maximum, 0 to 1e15 when absolute.
NumberBounds threshold(bool inPercent);

inline constexpr const char* kNeedIntranetSite = "You must specify the local Quorvex intranet site.";
inline constexpr const char* kNeedProteinProspectorSite = "You must specify the Protein Prospector site.";
}  // namespace OptionsRules

// The number check of the dialogs' text boxes (MNumberUtils): nullopt when the text passes, else
// "This field must be a number between <min> and <max>." (or "an integer").
std::optional<std::string> checkNumberText(const std::string& text, const NumberBounds& bounds);

// How a value's text is checked before it is stored.
enum class SettingCheck {
  Flag,          // a check box or a two-entry list: "0" or "1"
  Bounded,       // a number box of the options dialog (bounds from boundsOf)
  Converted,     // no dialog writes it: it must convert as ProcessingParameters reads it
  ServerOption,  // "0" to "3"
  FileOption,    // "0" to "3"
  Text,          // any text
};

struct SettingInfo {
  std::string name;
  std::string defaultText;  // "" for none
  std::string meaning;
  SettingCheck check;
  // Set for the values ProcessingParameters reads.
  std::optional<ProcessingParameters::Conversion> conversion;
  // The other value whose text changes this one's bounds or need ("" for none).
  std::string dependsOn;
};

// The user key's values: those ProcessingParameters reads, in its reading order, then the server,
// debug and query file location values.
const std::vector<SettingInfo>& userSettings();
// The entry of that name (compared without regard to case), or null.
const SettingInfo* findUserSetting(std::string_view name);

// The text each value has as the macro would see it: the stored text, or the default when none.
using SettingTextOf = std::function<std::string(const SettingInfo&)>;

// The options dialog's check of one value's text, given the texts of the others (for the units
// and the server option); nullopt when it passes, else the message.
std::optional<std::string> checkSettingText(const SettingInfo& setting, const std::string& text,
                                            const SettingTextOf& textOf);

struct SettingProblem {
  std::string name;
  std::string text;
  std::string message;
};

// Checks the values as they would stand with `changed` stored: every changed value and every
// value that depends on one, in the catalogue's order. The first failure, or nullopt.
std::optional<SettingProblem> checkSettingChanges(const std::vector<std::string>& changed, const SettingTextOf& textOf);

// The first value, in ProcessingParameters' reading order, whose stored text it cannot convert
// (what makes SetInfoFromRegistry fail with "Could not read options from registry."); the
// message is the conversion's own ("Type mismatch", "Overflow").
std::optional<SettingProblem> firstUnreadableSetting(const SettingTextOf& textOf);

// The text the macro sees for a value of the user key: RegistryFuncs::ReadUserSetting with the
// value's default.
std::string storedOrDefaultText(const SettingInfo& setting);

}  // namespace macro
