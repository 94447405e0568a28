/*
 * Builds one ordered list of the persistent settings and judges whether a text is acceptable for
 * any of them. The names, defaults and conversions of the processing values come from
 * ProcessingParameters and are joined by name with the meanings and checks held here; the other
 * settings are appended after them. The list is made on first use and then shared unchanged. The
 * checks get the texts through the caller's textOf, so the same rules work on stored values and on
 * edits not yet stored. checkSettingChanges selects the affected entries and passes each to
 * checkSettingText, which branches on the kind of check, while firstUnreadableSetting ignores
 * those kinds and only tries the conversion.
 */
#include "macro/settings/SettingsCatalog.h"

#include <map>

#include "macro/settings/MNumberUtils.h"
#include "macro/settings/MacroError.h"
#include "macro/settings/NumberText.h"
#include "macro/settings/RegistryFuncs.h"
#include "platform/system/AsciiCase.h"

namespace macro {
namespace {

// The part of a catalogue entry that ProcessingParameters does not supply. dependsOn names the
// setting that decides the unit of this one, and an empty string means that the check stands
// alone.
struct Description {
  const char* meaning;
  SettingCheck check;
  const char* dependsOn = "";
};

// What each processing value means and how the options dialog checks it (by value name).
const std::map<std::string, Description>& processingDescriptions() {
  // The keys are matched exactly, including case, against the names from
  // ProcessingParameters::storedValues. A key that matches none of them has no effect, because the
  // catalogue is driven by that list and not by this table.
  static const std::map<std::string, Description> table = {
      {"strDefaultChargeState1", {"1 = try charge 1+ when none was determined", SettingCheck::Flag}},
      {"strDefaultChargeState2", {"1 = try charge 2+ when none was determined", SettingCheck::Flag}},
      {"strDefaultChargeState3", {"1 = try charge 3+ when none was determined", SettingCheck::Flag}},
      {"strDefaultChargeState4", {"1 = try charge 4+ when none was determined", SettingCheck::Flag}},
      {"strDefaultChargeState5", {"1 = try charge 5+ when none was determined", SettingCheck::Flag}},
      {"strDiscardHighChargeStates", {"1 = Discard ions with charge of 5+ or higher", SettingCheck::Flag}},
      {"DDESurveyHtPerc", {"percent of peak height at which the survey centroid is taken (5 to 95)",
                           SettingCheck::Bounded}},
      {"DDESurveyMergeDist", {"survey merge distance: amu (0.01 to 10), or ppm (10 to 10000) when DDEMergeDistInPPM is 1",
                              SettingCheck::Bounded, "DDEMergeDistInPPM"}},
      {"DDEMergeDistInPPM", {"1 = the survey merge distance is in ppm, 0 = amu", SettingCheck::Flag}},
      {"DDEAutoDetermineCharge", {"1 = Try to determine charge state from survey scan", SettingCheck::Flag}},
      {"MSMSCentroidEnable", {"1 = Centroid all MS/MS data", SettingCheck::Flag}},
      {"MSMSSmoothCentroid", {"1 = Smooth before centroiding", SettingCheck::Flag}},
      {"MSMSCentroidHtPerc", {"percent of peak height at which MS/MS centroids are taken (5 to 95)",
                              SettingCheck::Bounded}},
      {"MSMSCentroidMergeDist",
       {"MS/MS merge distance: amu (0.01 to 10), or ppm (10 to 10000) when MSMSMergeDistInPPM is 1",
        SettingCheck::Bounded, "MSMSMergeDistInPPM"}},
      {"MSMSMergeDistInPPM", {"1 = the MS/MS merge distance is in ppm, 0 = amu", SettingCheck::Flag}},
      {"MSMSThreshold", {"peaks below it are removed: percent of the largest intensity (0 to 95), or an absolute "
                         "intensity (0 to 1e15) when MSMSThresholdInPercent is 0",
                         SettingCheck::Bounded, "MSMSThresholdInPercent"}},
      {"MSMSThresholdInPercent", {"1 = the threshold is a % of maximum, 0 = absolute", SettingCheck::Flag}},
      {"MSMSDeisotope", {"de-isotope MS/MS spectra (True or False)", SettingCheck::Converted}},
      {"MSMSReportPeakArea", {"True = peak area, False = peak height as intensity", SettingCheck::Converted}},
      {"MSMSAveNeedXPeaks", {"spectra with fewer peaks are rejected (1 to 100)", SettingCheck::Bounded}},
      {"MSMSAvePrecursorTol", {"spectra whose precursors lie within it count as the same precursor (0 to 10)",
                               SettingCheck::Bounded}},
      {"MSMSAveMaxCycBetween", {"most cycles between spectra of one group (0 to 1000)", SettingCheck::Bounded}},
      {"MSMSAveMinCyclesPerGroup", {"fewest cycles a group must have (1 to 100)", SettingCheck::Bounded}},
      {"StoreQUITMasses", {"True = write the raw-ion block", SettingCheck::Converted}},
      {"MinQUITMass", {"raw-ion minimum m/z", SettingCheck::Converted}},
      {"MaxQUITMass", {"raw-ion maximum m/z", SettingCheck::Converted}},
      {"UseFileChargeStates", {"True = the precursor charges the data file records are used where it records "
                               "them, False = they are ignored", SettingCheck::Converted}},
  };
  return table;
}

std::vector<SettingInfo> buildCatalogue() {
  std::vector<SettingInfo> list;
  // Keeps the order of storedValues, which firstUnreadableSetting depends on to report the first
  // failure in reading order. Settings that ProcessingParameters does not read go after this loop.
  for (const ProcessingParameters::StoredValue& v : ProcessingParameters::storedValues()) {
    const auto& table = processingDescriptions();
    const auto it = table.find(v.name);
    // A value without an entry here is checked as ProcessingParameters reads it.
    const Description d = it != table.end() ? it->second : Description{"", SettingCheck::Converted};
    list.push_back({v.name, v.defaultText, d.meaning, d.check, v.conversion, d.dependsOn});
  }
  // From here on the entries have no conversion, so firstUnreadableSetting passes over them.
  list.push_back({"QuorvexURLOption",
                  "",
                  "search server: 0 Quorvex on this computer, 1 Local Quorvex (QuorvexURL), 2 Brevant public web "
                  "site, 3 Protein Prospector (ProteinProspectorURL); empty = 0 if Quorvex is on this computer, else 2",
                  SettingCheck::ServerOption,
                  std::nullopt,
                  ""});
  // Naming the option as dependsOn has two effects: changing only the option rechecks this
  // address, and checkSettingText then refuses an empty address if the option needs it.
  list.push_back({"QuorvexURL", "", "intranet Quorvex address (needed with QuorvexURLOption 1)", SettingCheck::Text,
                  std::nullopt, "QuorvexURLOption"});
  list.push_back({"ProteinProspectorURL", "", "Protein Prospector form address (needed with QuorvexURLOption 3)",
                  SettingCheck::Text, std::nullopt, "QuorvexURLOption"});
  list.push_back({"Debug", "0", "0 = debug log off unless Shift and Ctrl are held; anything else = on",
                  SettingCheck::Text, std::nullopt, ""});
  list.push_back({"FileLocationOption", "0",
                  "query file location: 0 temporary folder, 1 fixed file (FileLocationFile), 2 folder with a random "
                  "name (FileLocationFolder), 3 prompt",
                  SettingCheck::FileOption, std::nullopt, ""});
  list.push_back({"FileLocationFile", "", "fixed query file path", SettingCheck::Text, std::nullopt, ""});
  list.push_back({"FileLocationFolder", "", "query file folder", SettingCheck::Text, std::nullopt, ""});
  return list;
}

// Only the exact text "1" turns a unit on; "0", an empty text or "True" all select the other unit.
bool flagOn(const std::string& text) { return text == "1"; }

// Accepts a number from 0 to highest only in the spelling that integerText produces. "02" is
// refused even if it converts to 2, because "2" differs from it. An empty text is refused for the
// same reason, so a caller that allows one must test for it first.
std::optional<std::string> checkChoice(const std::string& text, std::int16_t highest) {
  std::int16_t value = 0;
  if (MNumberUtils::IsIntegerInRange(text, 0, highest, value) && text == integerText(value)) return std::nullopt;
  return "This setting must be one of 0 to " + integerText(highest) + ".";
}

// Finds the range for a Bounded setting by its name. For merge distances and the threshold the
// range follows the current text of the unit setting, so the same text can pass or fail: a merge
// distance of 50 lies within 10 to 10000 ppm but outside 0.01 to 10 amu. A new Bounded setting
// needs a branch here; without one the result is nullopt and checkSettingText accepts any text for
// it.
std::optional<NumberBounds> boundsOf(const SettingInfo& s, const SettingTextOf& textOf) {
  // Reads the unit through textOf, so a unit that is being changed together with its number
  // already counts with its new text. A name that is not in the catalogue counts as off.
  auto unitOn = [&](const char* name) {
    const SettingInfo* unit = findUserSetting(name);
    return unit && flagOn(textOf(*unit));
  };
  const std::string& n = s.name;
  if (n == "DDESurveyHtPerc" || n == "MSMSCentroidHtPerc") return OptionsRules::kHeightPercent;
  if (n == "DDESurveyMergeDist" || n == "MSMSCentroidMergeDist") return OptionsRules::mergeDistance(unitOn(s.dependsOn.c_str()));
  if (n == "MSMSThreshold") return OptionsRules::threshold(unitOn("MSMSThresholdInPercent"));
  if (n == "MSMSAveNeedXPeaks") return OptionsRules::kNeedXPeaks;
  if (n == "MSMSAvePrecursorTol") return OptionsRules::kPrecursorTolerance;
  if (n == "MSMSAveMaxCycBetween") return OptionsRules::kMaxCyclesBetween;
  if (n == "MSMSAveMinCyclesPerGroup") return OptionsRules::kMinCyclesPerGroup;
  return std::nullopt;
}

}  // namespace

// The two ranges meet only at 10, so nearly every distance has to be changed along with its unit.
NumberBounds OptionsRules::mergeDistance(bool inPpm) { return inPpm ? NumberBounds{10, 10000, false} : NumberBounds{0.01, 10, false}; }

NumberBounds OptionsRules::threshold(bool inPercent) { return inPercent ? NumberBounds{0, 95, false} : NumberBounds{0, 1e15, false}; }

// Whole-number bounds are narrowed to 16 bits before the comparison, so both must lie within
// -32768 to 32767; the whole ranges in OptionsRules, 1 to 100, do. The converted value is dropped,
// as callers need only the verdict and the message, which quotes the same bounds that were tested.
std::optional<std::string> checkNumberText(const std::string& text, const NumberBounds& bounds) {
  if (bounds.whole) {
    const auto min = static_cast<std::int16_t>(bounds.min), max = static_cast<std::int16_t>(bounds.max);
    std::int16_t value = 0;
    if (MNumberUtils::IsIntegerInRange(text, min, max, value)) return std::nullopt;
    return MNumberUtils::integerRangeMessage(min, max);
  }
  double value = 0;
  if (MNumberUtils::IsNumberInRange(text, bounds.min, bounds.max, value)) return std::nullopt;
  return MNumberUtils::numberRangeMessage(bounds.min, bounds.max);
}

// The list is built on the first call, and the references and pointers handed out stay valid
// because it is never changed afterwards. buildCatalogue must not call this function or
// findUserSetting, since that would re-enter the initialisation of the static.
const std::vector<SettingInfo>& userSettings() {
  static const std::vector<SettingInfo> list = buildCatalogue();
  return list;
}

// Returns a pointer into the shared list, which the caller must not delete.
const SettingInfo* findUserSetting(std::string_view name) {
  for (const SettingInfo& s : userSettings())
    if (quorvex::system::equalsIgnoringAsciiCase(s.name, name)) return &s;
  return nullptr;
}

// Judges one text by the setting's kind of check. The text is passed separately, and textOf is
// asked only about other settings, such as a unit or the server option.
std::optional<std::string> checkSettingText(const SettingInfo& setting, const std::string& text,
                                            const SettingTextOf& textOf) {
  switch (setting.check) {
    case SettingCheck::Flag:
      if (text == "0" || text == "1") return std::nullopt;
      return "This setting must be 0 or 1.";
    case SettingCheck::Bounded:
      if (auto bounds = boundsOf(setting, textOf)) return checkNumberText(text, *bounds);
      return std::nullopt;
    case SettingCheck::Converted:
      try {
        // The converted value is not used; what matters is whether the conversion throws. An entry
        // without a conversion accepts any text.
        if (setting.conversion) ProcessingParameters::convertText(*setting.conversion, text);
        return std::nullopt;
      } catch (const MacroError&) {
        // Reached only after a conversion threw, so a conversion is set here. It selects the
        // wording: the same failure reads as "a whole number between -32768 and 32767" for an
        // Integer and as "a number" for a Double.
        switch (setting.conversion.value_or(ProcessingParameters::Conversion::Double)) {
          case ProcessingParameters::Conversion::Boolean: return "This setting must be True, False or a number.";
          case ProcessingParameters::Conversion::Integer:
            return "This setting must be a whole number between -32768 and 32767.";
          case ProcessingParameters::Conversion::Double: return "This setting must be a number.";
        }
      }
      return std::nullopt;
    case SettingCheck::ServerOption:
      // Has to come before checkChoice, which refuses an empty text.
      if (text.empty()) return std::nullopt;  // the default: decided by what is installed
      return checkChoice(text, 3);
    case SettingCheck::FileOption:
      // Unlike the server option, an empty text is refused here; the default for this setting is
      // "0".
      return checkChoice(text, 3);
    case SettingCheck::Text:
      // Only the two server addresses can fail, and only when empty and chosen. With option "1" an
      // empty QuorvexURL is refused while an empty ProteinProspectorURL passes; with "3" it is the
      // other way round. The content of a non-empty address is not examined.
      if (setting.dependsOn == "QuorvexURLOption" && text.empty()) {
        const SettingInfo* option = findUserSetting("QuorvexURLOption");
        const std::string chosen = option ? textOf(*option) : "";
        if (setting.name == "QuorvexURL" && chosen == "1") return std::string(OptionsRules::kNeedIntranetSite);
        if (setting.name == "ProteinProspectorURL" && chosen == "3")
          return std::string(OptionsRules::kNeedProteinProspectorSite);
      }
      return std::nullopt;
  }
  return std::nullopt;
}

// textOf must already return the new texts for the names in changed, because the texts are taken
// only from there. Names that match no catalogue entry are ignored.
std::optional<SettingProblem> checkSettingChanges(const std::vector<std::string>& changed, const SettingTextOf& textOf) {
  auto isChanged = [&](const std::string& name) {
    for (const std::string& c : changed)
      if (quorvex::system::equalsIgnoringAsciiCase(c, name)) return true;
    return false;
  };
  for (const SettingInfo& s : userSettings()) {
    // A dependent setting is checked even if its own text stays the same. If only
    // MSMSMergeDistInPPM changes from 0 to 1, a MSMSCentroidMergeDist of 0.5 is checked against 10
    // to 10000 and reported under its own name. The dependency is followed for one step, which is
    // enough while no setting named in a dependsOn has one itself.
    if (!isChanged(s.name) && (s.dependsOn.empty() || !isChanged(s.dependsOn))) continue;
    const std::string text = textOf(s);
    if (auto message = checkSettingText(s, text, textOf)) return SettingProblem{s.name, text, *message};
  }
  return std::nullopt;
}

// Tests only whether the texts convert, not whether they are in range: a height percentage of 200
// passes here although checkSettingText refuses it.
std::optional<SettingProblem> firstUnreadableSetting(const SettingTextOf& textOf) {
  for (const SettingInfo& s : userSettings()) {
    if (!s.conversion) continue;
    const std::string text = textOf(s);
    try {
      ProcessingParameters::convertText(*s.conversion, text);
    } catch (const MacroError& e) {
      return SettingProblem{s.name, text, e.description()};
    }
  }
  return std::nullopt;
}

// Has the signature of SettingTextOf, so it can be passed directly as textOf to check the settings
// as they are stored now.
std::string storedOrDefaultText(const SettingInfo& setting) {
  return RegistryFuncs::ReadUserSetting(kUserSettingsKey, setting.name, setting.defaultText);
}

}  // namespace macro
