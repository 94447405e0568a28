/*
 * Checks the catalogue of user settings and the functions that judge their texts. The tests take
 * entries from userSettings or findUserSetting and pass a lookup built by textsOf in place of a
 * real store, so that a check can also see the other settings a value depends on. A check answers
 * with nothing when the text is fine and with a message otherwise. The tests go from the list
 * itself to single values, then to sets of changed settings, and end with the plain reading of
 * values, which words its errors differently from the checks.
 */
#include "macro/settings/SettingsCatalog.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "macro/settings/NumberText.h"

namespace macro {
namespace {

// Texts as the store would hold them: the given ones, else the defaults.
SettingTextOf textsOf(std::map<std::string, std::string> stored) {
  // The map is captured by value because the returned function outlives this call and its
  // parameter. A text stored as "" still counts as stored; only a missing name falls back to the
  // default.
  return [stored](const SettingInfo& s) {
    const auto it = stored.find(s.name);
    return it != stored.end() ? it->second : s.defaultText;
  };
}

TEST(SettingsCatalog, ListsEveryValueProcessingParametersReadsThenTheOthers) {
  const auto& list = userSettings();
  const auto read = ProcessingParameters::storedValues();
  // With a shorter list the loop would end before it had compared all of read, and with an equal
  // one the else branch would never run.
  ASSERT_GT(list.size(), read.size());
  std::set<std::string> names;
  for (std::size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(list[i].name);
    if (i < read.size()) {
      // Order counts as well as content: entry i must be the i-th value read. Having a conversion
      // is what sets these entries apart from the ones after them.
      EXPECT_EQ(list[i].name, read[i].name);
      EXPECT_EQ(list[i].defaultText, read[i].defaultText);
      EXPECT_TRUE(list[i].conversion.has_value());
    } else {
      EXPECT_FALSE(list[i].conversion.has_value());
    }
    EXPECT_FALSE(list[i].meaning.empty());
    EXPECT_TRUE(names.insert(list[i].name).second) << "listed twice";
    // The defaults pass their own checks.
    EXPECT_EQ(checkSettingText(list[i], list[i].defaultText, textsOf({})), std::nullopt);
  }
  for (const char* other : {"QuorvexURLOption", "QuorvexURL", "ProteinProspectorURL", "Debug", "FileLocationOption",
                            "FileLocationFile", "FileLocationFolder"})
    EXPECT_TRUE(names.count(other)) << other;
  // Pointers are compared, so both spellings must lead to the same entry: the lookup ignores case.
  // The name on the next line lacks the X and must find nothing.
  EXPECT_EQ(findUserSetting("msmsaveneedxpeaks"), findUserSetting("MSMSAveNeedXPeaks"));
  EXPECT_EQ(findUserSetting("MSMSAveNeedPeaks"), nullptr);
}

TEST(SettingsCatalog, EachValueIsCheckedByTheOptionsDialogsRules) {
  const std::string needNumber = "This field must be a number between ";
  const std::string needInteger = "This field must be an integer between ";
  struct Case {
    std::string name;
    std::string text;
    // Texts of other settings for this case; a setting left out has its default.
    std::map<std::string, std::string> others;
    std::string message;  // "" when the text passes
  };
  // Some limits depend on another setting. A DDESurveyMergeDist of 5 passes with the default unit,
  // where the range is 0.01 to 10, but fails once DDEMergeDistInPPM is 1 and the range becomes 10
  // to 10000. In the same way MSMSThreshold stops at 95 by default and at 1E+15 when
  // MSMSThresholdInPercent is 0. Integer settings accept "5.0", which is whole, and refuse "5.5".
  const Case cases[] = {
      {"strDefaultChargeState1", "1", {}, ""},
      {"strDefaultChargeState3", "0", {}, ""},
      {"strDefaultChargeState4", "0", {}, ""},
      {"strDefaultChargeState2", "2", {}, "This setting must be 0 or 1."},
      {"strDefaultChargeState5", "True", {}, "This setting must be 0 or 1."},
      {"strDiscardHighChargeStates", "yes", {}, "This setting must be 0 or 1."},
      {"DDESurveyHtPerc", "5", {}, ""},
      {"DDESurveyHtPerc", "95", {}, ""},
      {"DDESurveyHtPerc", "4.99", {}, needNumber + "5 and 95."},
      {"DDESurveyHtPerc", "0,5", {}, needNumber + "5 and 95."},
      {"DDESurveyMergeDist", "5", {}, ""},
      {"DDESurveyMergeDist", "5", {{"DDEMergeDistInPPM", "1"}}, needNumber + "10 and 10000."},
      {"DDESurveyMergeDist", "0.001", {}, needNumber + "0.01 and 10."},
      {"DDEMergeDistInPPM", "1", {}, ""},
      {"DDEAutoDetermineCharge", "-1", {}, "This setting must be 0 or 1."},
      {"MSMSCentroidEnable", "0", {}, ""},
      {"UseFileChargeStates", "1", {}, ""},
      {"MSMSSmoothCentroid", "1", {}, ""},
      {"MSMSCentroidHtPerc", "96", {}, needNumber + "5 and 95."},
      {"MSMSCentroidMergeDist", "10000", {{"MSMSMergeDistInPPM", "1"}}, ""},
      {"MSMSCentroidMergeDist", "20", {}, needNumber + "0.01 and 10."},
      {"MSMSMergeDistInPPM", "ppm", {}, "This setting must be 0 or 1."},
      {"MSMSThreshold", "95", {}, ""},
      {"MSMSThreshold", "96", {}, needNumber + "0 and 95."},
      {"MSMSThreshold", "1e6", {{"MSMSThresholdInPercent", "0"}}, ""},
      {"MSMSThreshold", "-1", {{"MSMSThresholdInPercent", "0"}}, needNumber + "0 and 1E+15."},
      {"MSMSThresholdInPercent", "0", {}, ""},
      {"MSMSDeisotope", "True", {}, ""},
      {"MSMSDeisotope", "2", {}, ""},
      {"MSMSReportPeakArea", "maybe", {}, "This setting must be True, False or a number."},
      {"MSMSAveNeedXPeaks", "1", {}, ""},
      {"MSMSAveNeedXPeaks", "5.0", {}, ""},
      {"MSMSAveNeedXPeaks", "5.5", {}, needInteger + "1 and 100."},
      {"MSMSAveNeedXPeaks", "abc", {}, needInteger + "1 and 100."},
      {"MSMSAveNeedXPeaks", "101", {}, needInteger + "1 and 100."},
      {"MSMSAvePrecursorTol", "0", {}, ""},
      {"MSMSAvePrecursorTol", "10.5", {}, needNumber + "0 and 10."},
      {"MSMSAveMaxCycBetween", "1000", {}, ""},
      {"MSMSAveMaxCycBetween", "1001", {}, needNumber + "0 and 1000."},
      {"MSMSAveMinCyclesPerGroup", "0", {}, needInteger + "1 and 100."},
      {"StoreQUITMasses", "1", {}, ""},
      {"MinQUITMass", "112.5", {}, ""},
      {"MaxQUITMass", "high", {}, "This setting must be a number."},
      {"UseFileChargeStates", "1", {}, ""},
      {"UseFileChargeStates", "yes", {}, "This setting must be True, False or a number."},
      {"QuorvexURLOption", "", {}, ""},
      {"QuorvexURLOption", "2", {}, ""},
      {"QuorvexURLOption", "4", {}, "This setting must be one of 0 to 3."},
      {"QuorvexURLOption", "1.0", {}, "This setting must be one of 0 to 3."},
      {"QuorvexURL", "", {{"QuorvexURLOption", "1"}}, "You must specify the local Quorvex intranet site."},
      {"QuorvexURL", "", {{"QuorvexURLOption", "2"}}, ""},
      {"QuorvexURL", "http://quorvex.lab/", {{"QuorvexURLOption", "1"}}, ""},
      {"ProteinProspectorURL", "", {{"QuorvexURLOption", "3"}}, "You must specify the Protein Prospector site."},
      {"Debug", "anything", {}, ""},
      {"FileLocationOption", "3", {}, ""},
      {"FileLocationOption", "x", {}, "This setting must be one of 0 to 3."},
      {"FileLocationFile", "/data/q.qgf", {}, ""},
      {"FileLocationFolder", "", {}, ""},
  };
  std::set<std::string> covered;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " = \"" + c.text + "\"");
    const SettingInfo* s = findUserSetting(c.name);
    // Leaves the test on an unknown name, before s is dereferenced.
    ASSERT_NE(s, nullptr);
    // Stores the catalogue's own spelling, so the exact comparison after the loop works however
    // the case spelled it.
    covered.insert(s->name);
    const auto message = checkSettingText(*s, c.text, textsOf(c.others));
    // No message becomes "", which is how the table writes a passing text.
    EXPECT_EQ(message.value_or(""), c.message);
  }
  // A setting added to the catalogue without a row in the table fails here.
  for (const SettingInfo& s : userSettings()) EXPECT_TRUE(covered.count(s.name)) << s.name << " has no case";
}

// The first argument names the settings being changed; the second gives the texts as they would
// stand after the change.
TEST(SettingsCatalog, ChangingAUnitChecksTheValueItMeasures) {
  // 0.1 amu is fine, 0.1 ppm is not: the unit alone is refused, with the distance's message.
  const auto problem = checkSettingChanges({"DDEMergeDistInPPM"}, textsOf({{"DDEMergeDistInPPM", "1"}}));
  ASSERT_TRUE(problem.has_value());
  EXPECT_EQ(problem->name, "DDESurveyMergeDist");
  EXPECT_EQ(problem->text, "0.1");
  EXPECT_EQ(problem->message, "This field must be a number between 10 and 10000.");
  // With both changed together the distance is judged in its new unit, and 20 lies within 10 to
  // 10000.
  EXPECT_EQ(checkSettingChanges({"DDEMergeDistInPPM", "DDESurveyMergeDist"},
                                textsOf({{"DDEMergeDistInPPM", "1"}, {"DDESurveyMergeDist", "20"}})),
            std::nullopt);
  // An unrelated bad stored value does not stop a change.
  EXPECT_EQ(checkSettingChanges({"MSMSAveNeedXPeaks"}, textsOf({{"MSMSAveNeedXPeaks", "5"}, {"DDESurveyHtPerc", "x"}})),
            std::nullopt);
  // Option 3 needs the Protein Prospector site, which still has its default here, so the problem
  // is reported under the site's name and not under the option that changed.
  const auto server = checkSettingChanges({"QuorvexURLOption"}, textsOf({{"QuorvexURLOption", "3"}}));
  ASSERT_TRUE(server.has_value());
  EXPECT_EQ(server->name, "ProteinProspectorURL");
}

TEST(SettingsCatalog, TheFirstUnreadableValueIsTheOneReadingStopsAt) {
  EXPECT_EQ(firstUnreadableSetting(textsOf({})), std::nullopt);
  // Both values are unreadable, but only the one that is read first is reported.
  const auto problem = firstUnreadableSetting(textsOf({{"MSMSAveNeedXPeaks", "abc"}, {"MaxQUITMass", "x"}}));
  ASSERT_TRUE(problem.has_value());
  EXPECT_EQ(problem->name, "MSMSAveNeedXPeaks");
  EXPECT_EQ(problem->text, "abc");
  EXPECT_EQ(problem->message, "Type mismatch");
  // 40000 is a proper number but lies above 32767, the largest 16-bit integer, so the error is a
  // different one from that for "abc".
  const auto overflow = firstUnreadableSetting(textsOf({{"MSMSAveMaxCycBetween", "40000"}}));
  ASSERT_TRUE(overflow.has_value());
  EXPECT_EQ(overflow->message, "Overflow");
}

}  // namespace
}  // namespace macro
