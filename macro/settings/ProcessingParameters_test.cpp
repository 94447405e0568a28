/*
 * Checks the processing settings twice over: directly on ProcessingParameters, then through the
 * automation object that scripts call. A test usually plants raw texts in a scoped registry, lets
 * the constructor or SetInfoFromRegistry read them, and looks at the result through the getters.
 * Planting has to come before the read that should see it. changeEverything and expectDefaults
 * work as a pair: values are first moved off their defaults, so a value read anew can be told from
 * one left alone.
 */
#include "macro/settings/ProcessingParameters.h"

#include <gtest/gtest.h>


#include "macro/settings/MLogger.h"
#include "macro/settings/MacroError.h"
#include "macro/settings/ProcessingParametersObject.h"
#include "macro/settings/RegistryFuncs.h"
#include "macro/settings/TestSupport.h"
#include "platform/registry/Registry.h"

namespace macro {
namespace {

namespace reg = quorvex::registry;

// Writes straight to the registry rather than through WriteUserSetting, so texts that no setter
// would produce, such as "abc" for a number, can be planted too.
void store(const char* name, const char* value) { reg::setString(reg::Hive::CurrentUser, kUserSettingsKey, name, value); }

// The members are built before the constructor body runs and destroyed after the destructor body,
// so both logger resets happen while the temporary directory, registry and toolkit exist. Moving
// the resets into a member declared ahead of m_dir would break that.
class ProcessingParametersTest : public ::testing::Test {
 protected:
  // The logger gets a library path inside the temporary directory. The dump test relies on this
  // when it reads QuorvexMacro.debug from the same directory.
  ProcessingParametersTest() { MLogger::resetForTesting(m_dir.path() / "QuorvexMacro.so"); }
  ~ProcessingParametersTest() override { MLogger::resetForTesting(); }

  testing::ScopedTempDir m_dir;
  testing::ScopedRegistry m_registry;
  // Records message boxes instead of showing them, which lets a test assert that none appeared.
  testing::ScopedHeadlessToolkit m_toolkit;
};

// The full set of defaults, shared by the tests for an empty store, a failed creation and a
// factory reset. A changed default has to be changed here and, if the dump prints it, in the
// expected dump lines as well.
void expectDefaults(const ProcessingParameters& p) {
  EXPECT_EQ(p.getDefaultChargeStates(1), 1);
  EXPECT_EQ(p.getDefaultChargeStates(2), 1);
  EXPECT_EQ(p.getDefaultChargeStates(3), 1);
  EXPECT_EQ(p.getDefaultChargeStates(4), 0);
  EXPECT_EQ(p.getDefaultChargeStates(5), 0);
  EXPECT_EQ(p.getDiscardHighCharges(), 1);
  EXPECT_EQ(p.getDDESurveyHtPerc(), 50);
  // Exact comparison is intended: it holds only if the default is the double nearest to 0.1. A
  // value that had passed through a float would differ and fail.
  EXPECT_EQ(p.getDDESurveyMergeDist(), 0.1);
  EXPECT_FALSE(p.getDDEMergeDistInPPM());
  EXPECT_EQ(p.getDDEAutoDetermineCharge(), 1);
  EXPECT_EQ(p.getMSMSCentroidEnable(), 1);
  EXPECT_FALSE(p.getMSMSSmoothCentroid());
  EXPECT_EQ(p.getMSMSCentroidHtPerc(), 50);
  EXPECT_EQ(p.getMSMSCentroidMergeDist(), 0.1);
  EXPECT_FALSE(p.getMSMSMergeDistInPPM());
  EXPECT_EQ(p.getMSMSThresholdPerc(), 0.0);
  EXPECT_TRUE(p.getMSMSThresholdInPercent());
  EXPECT_TRUE(p.getMSMSDeisotope());
  EXPECT_TRUE(p.getMSMSReportPeakArea());
  EXPECT_EQ(p.getMSMSAveNeedXPeaks(), 10);
  EXPECT_EQ(p.getMSMSAveMinPrecursor(), 50);
  EXPECT_EQ(p.getMSMSAveMaxPrecursor(), 10000);
  EXPECT_EQ(p.getMSMSAvePrecursorTol(), 1.0);
  EXPECT_EQ(p.getMSMSAveMaxCycBetween(), 10);
  EXPECT_EQ(p.getMSMSAveMinCyclesPerGp(), 1);
  EXPECT_FALSE(p.getStoreQUITMasses());
  EXPECT_EQ(p.getMinQUITMass(), 112);
  EXPECT_EQ(p.getMaxQUITMass(), 120);
  EXPECT_FALSE(p.getUseFileChargeStates());
}

// Moves every value away from its default.
void changeEverything(ProcessingParameters& p) {
  // Charges 1 to 5 get 8 to 12, so none can be mistaken for a default of 0 or 1. The sum is an
  // int, hence the cast back to 16 bits.
  for (std::int16_t c = 1; c <= 5; ++c) p.setDefaultChargeStates(c, static_cast<std::int16_t>(7 + c));
  p.setDiscardHighCharges(0);
  // From here the numeric settings get different values, 1 to 11, apart from the on/off ones. A
  // getter that returned its neighbour's value would therefore show up in the tests that look for
  // previous contents.
  p.setDDESurveyHtPerc(1);
  p.setDDESurveyMergeDist(2);
  p.setDDEMergeDistInPPM(true);
  p.setDDEAutoDetermineCharge(0);
  p.setMSMSCentroidEnable(0);
  p.setMSMSSmoothCentroid(true);
  p.setMSMSCentroidHtPerc(3);
  p.setMSMSCentroidMergeDist(4);
  p.setMSMSMergeDistInPPM(true);
  p.setMSMSThresholdPerc(5);
  p.setMSMSThresholdInPercent(false);
  p.setMSMSDeisotope(false);
  p.setMSMSReportPeakArea(false);
  p.setMSMSAveNeedXPeaks(6);
  // The precursor minimum and maximum are not set in this function, because their setters leave 50
  // and 10000 in place.
  p.setMSMSAvePrecursorTol(7);
  p.setMSMSAveMaxCycBetween(8);
  p.setMSMSAveMinCyclesPerGp(9);
  p.setStoreQUITMasses(true);
  p.setMinQUITMass(10);
  p.setMaxQUITMass(11);
  p.setUseFileChargeStates(true);
}

// Runs f and demands a MacroError with exactly this number and text, line breaks included. Another
// exception type is not caught here and fails the test by escaping.
void expectError(const std::function<void()>& f, int number, const std::string& description) {
  try {
    f();
    ADD_FAILURE() << "no error";
  } catch (const MacroError& e) {
    EXPECT_EQ(e.number(), number);
    EXPECT_EQ(e.description(), description);
  }
}

TEST_F(ProcessingParametersTest, EmptyStoreGivesTheDefaults) {
  ProcessingParameters p;
  expectDefaults(p);
  EXPECT_TRUE(reg::valuesOf(reg::Hive::CurrentUser, kUserSettingsKey).empty());  // reading writes nothing
}

// Each row plants one text and checks the one getter it should reach. The rows also pin the stored
// names, which can differ from the getters: "MSMSThreshold" feeds getMSMSThresholdPerc, and
// "MSMSAveMinCyclesPerGroup" feeds getMSMSAveMinCyclesPerGp.
TEST_F(ProcessingParametersTest, StoredTextsAreConverted) {
  struct Case {
    const char* name;
    const char* value;
    std::function<void(const ProcessingParameters&)> check;
  };
  // Booleans are accepted as words or as numbers: "True", "2", "-1" and "1" read as true, "False"
  // and "0" as false. Blanks around a number are ignored, so " 20 " gives 20.
  const Case cases[] = {
      {"DDEMergeDistInPPM", "True", [](auto& p) { EXPECT_TRUE(p.getDDEMergeDistInPPM()); }},
      {"MSMSSmoothCentroid", "2", [](auto& p) { EXPECT_TRUE(p.getMSMSSmoothCentroid()); }},
      {"MSMSDeisotope", "0", [](auto& p) { EXPECT_FALSE(p.getMSMSDeisotope()); }},
      {"MSMSReportPeakArea", "False", [](auto& p) { EXPECT_FALSE(p.getMSMSReportPeakArea()); }},
      {"StoreQUITMasses", "-1", [](auto& p) { EXPECT_TRUE(p.getStoreQUITMasses()); }},
      {"MSMSThreshold", "2.5", [](auto& p) { EXPECT_EQ(p.getMSMSThresholdPerc(), 2.5); }},
      {"MSMSAveNeedXPeaks", "25", [](auto& p) { EXPECT_EQ(p.getMSMSAveNeedXPeaks(), 25); }},
      {"MSMSAveMinCyclesPerGroup", "3", [](auto& p) { EXPECT_EQ(p.getMSMSAveMinCyclesPerGp(), 3); }},
      {"strDefaultChargeState4", "1", [](auto& p) { EXPECT_EQ(p.getDefaultChargeStates(4), 1); }},
      {"DDESurveyMergeDist", " 20 ", [](auto& p) { EXPECT_EQ(p.getDDESurveyMergeDist(), 20); }},
      {"MinQUITMass", "113.5", [](auto& p) { EXPECT_EQ(p.getMinQUITMass(), 113.5); }},
      {"UseFileChargeStates", "1", [](auto& p) { EXPECT_TRUE(p.getUseFileChargeStates()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the previous row's value, so a row cannot pass or fail because of what an earlier one
    // left behind.
    reg::deleteAllValues(reg::Hive::CurrentUser, kUserSettingsKey);
    store(c.name, c.value);
    // Created inside the loop, after the store, because construction is what reads the registry
    // here.
    ProcessingParameters p;
    c.check(p);
  }
}

TEST_F(ProcessingParametersTest, GermanLocaleReadsPointTextsTheSame) {
  store("MSMSCentroidMergeDist", "0.25");
  // German writes a decimal comma. A conversion that followed the locale would stop at the point
  // in "0.25" and give 0, so the settings must be parsed independently of it.
  testing::ScopedGermanLocale german;
  ProcessingParameters p;
  EXPECT_EQ(p.getMSMSCentroidMergeDist(), 0.25);
}

// Pins the reading order and the fact that each value is assigned as soon as it is read. A failure
// therefore leaves a mix: new values up to the failing one, old values from there on. Reordering
// the reads changes which settings survive.
TEST_F(ProcessingParametersTest, UnreadableValueStopsTheReadingAndKeepsWhatCameBefore) {
  ProcessingParameters p;
  // Makes the previous contents differ from both the defaults and the stored texts, so each getter
  // below can show only one of the three origins.
  changeEverything(p);
  store("DDESurveyHtPerc", "70");       // read before the failing value
  store("MSMSReportPeakArea", "True");  // the last value before it
  store("MSMSAveNeedXPeaks", "abc");
  store("MSMSAvePrecursorTol", "2.5");  // read after: never reached
  store("MaxQUITMass", "200");
  expectError([&] { p.SetInfoFromRegistry(); }, 1,
              "Could not read options from registry.\r\n\r\n(Originating error message: Type mismatch)");
  // Before the failing value: every value read anew (stored or default).
  EXPECT_EQ(p.getDefaultChargeStates(1), 1);
  EXPECT_EQ(p.getDefaultChargeStates(5), 0);
  // The stored 70, neither the default 50 nor the earlier 1.
  EXPECT_EQ(p.getDDESurveyHtPerc(), 70);
  // Nothing is stored for this one, so the read replaced the earlier 5 with the default 0.
  EXPECT_EQ(p.getMSMSThresholdPerc(), 0.0);
  EXPECT_TRUE(p.getMSMSDeisotope());
  EXPECT_TRUE(p.getMSMSReportPeakArea());
  // The failing value and everything after it: the previous contents.
  EXPECT_EQ(p.getMSMSAveNeedXPeaks(), 6);
  // Still the 7 from changeEverything although "2.5" is in the store, which shows that reading
  // stopped at the value before it.
  EXPECT_EQ(p.getMSMSAvePrecursorTol(), 7);
  EXPECT_EQ(p.getMSMSAveMaxCycBetween(), 8);
  EXPECT_EQ(p.getMSMSAveMinCyclesPerGp(), 9);
  EXPECT_TRUE(p.getStoreQUITMasses());
  EXPECT_EQ(p.getMinQUITMass(), 10);
  EXPECT_EQ(p.getMaxQUITMass(), 11);
}

// Reading this setting last means that a bad text in it costs no other setting its new value. A
// setting read after it would lose that protection.
TEST_F(ProcessingParametersTest, FileChargeSettingIsReadLastSoItsBadValueLeavesTheOthersRead) {
  ProcessingParameters p;
  changeEverything(p);
  store("MaxQUITMass", "200");
  store("UseFileChargeStates", "maybe");
  expectError([&] { p.SetInfoFromRegistry(); }, 1,
              "Could not read options from registry.\r\n\r\n(Originating error message: Type mismatch)");
  EXPECT_EQ(p.getMaxQUITMass(), 200);
  // Not stored, so it went from 6 back to its default 10: the read had passed this point before it
  // failed.
  EXPECT_EQ(p.getMSMSAveNeedXPeaks(), 10);
  // The default is false, so true can only be what changeEverything set. The failed read did not
  // fall back to the default.
  EXPECT_TRUE(p.getUseFileChargeStates());  // its previous contents
}

TEST_F(ProcessingParametersTest, IntegerBeyondSixteenBitsIsAnOverflow) {
  // Integers are held in 16 bits, at most 32767. 40000 is a readable number but does not fit, so
  // the message says Overflow instead of Type mismatch.
  store("MSMSAveMaxCycBetween", "40000");
  // Creation meets the same bad text without throwing; only the explicit call below reports it.
  ProcessingParameters p;
  expectError([&] { p.SetInfoFromRegistry(); }, 1,
              "Could not read options from registry.\r\n\r\n(Originating error message: Overflow)");
}

// Unlike SetInfoFromRegistry, creation keeps no partial result. The valid 70 is read before "abc"
// fails, yet the object ends with 50 like an untouched one, and no message box appears.
TEST_F(ProcessingParametersTest, CreationFallsBackToAllDefaultsSilently) {
  store("DDESurveyHtPerc", "70");
  store("MSMSAveNeedXPeaks", "abc");
  ProcessingParameters p;
  expectDefaults(p);
  EXPECT_TRUE(m_toolkit->messages().empty());
}

TEST_F(ProcessingParametersTest, FactoryDefaultRestoresEverythingAndWritesNothing) {
  ProcessingParameters p;
  changeEverything(p);
  // Resets the object in memory only. The registry check below would catch a version that also
  // saved the defaults.
  p.SetToFactoryDefault();
  expectDefaults(p);
  EXPECT_TRUE(reg::valuesOf(reg::Hive::CurrentUser, kUserSettingsKey).empty());
}

TEST_F(ProcessingParametersTest, SettersChangeOnlyTheObjectAndThePrecursorRangeIsFixed) {
  ProcessingParameters p;
  // Both precursor setters accept a value and have no effect, so callers get no error and the
  // range stays 50 to 10000.
  p.setMSMSAveMinPrecursor(300);
  p.setMSMSAveMaxPrecursor(400);
  EXPECT_EQ(p.getMSMSAveMinPrecursor(), 50);
  EXPECT_EQ(p.getMSMSAveMaxPrecursor(), 10000);
  p.setMSMSAveNeedXPeaks(3);
  EXPECT_EQ(p.getMSMSAveNeedXPeaks(), 3);
  // A new object reads the registry, so 10 here proves that the 3 set above was never written
  // there.
  EXPECT_EQ(ProcessingParameters().getMSMSAveNeedXPeaks(), 10);
}

TEST_F(ProcessingParametersTest, ChargeOutsideOneToFiveIsASubscriptError) {
  ProcessingParameters p;
  // 0 and 6 lie just outside the valid range 1 to 5, and -1 covers negative input. Getter and
  // setter must refuse them alike, with error 9.
  for (std::int16_t charge : {0, 6, -1}) {
    SCOPED_TRACE(charge);
    expectError([&] { p.getDefaultChargeStates(charge); }, 9, "Subscript out of range");
    expectError([&] { p.setDefaultChargeStates(charge, 1); }, 9, "Subscript out of range");
  }
  // The upper limit itself is valid, which guards against a range check that is off by one.
  p.setDefaultChargeStates(5, 1);
  EXPECT_EQ(p.getDefaultChargeStates(5), 1);
}

TEST_F(ProcessingParametersTest, DebugDumpWritesTheDocumentedLines) {
  store("Debug", "1");
  ProcessingParameters p;
  // 0.125 is exact in binary, so the dump can print it without any rounding.
  p.setMSMSCentroidMergeDist(0.125);
  p.setMSMSSmoothCentroid(true);
  p.setDefaultChargeStates(4, 1);
  p.DebugDump();
  const std::string log = testing::readFileBytes(m_dir.path() / "QuorvexMacro.debug");
  // The lines must match in text, order and number. Whole values print without decimals (1.0 as
  // "1") and booleans as True or False. Several settings have no line at all, among them the
  // precursor range, so adding one to the dump means adding it here.
  const std::string expected[] = {
      "ProcessingParameters - dump",
      "\tm_defaultChargeStates(1) = 1",
      "\tm_defaultChargeStates(2) = 1",
      "\tm_defaultChargeStates(3) = 1",
      "\tm_defaultChargeStates(4) = 1",
      "\tm_defaultChargeStates(5) = 0",
      "\tm_DDESurveyHtPerc = 50",
      "\tm_DDESurveyMergeDist = 0.1",
      "\tm_DDEMergeDistInPPM = False",
      "\tm_MSMSCentroidEnable = 1",
      "\tm_MSMSSmoothCentroid = True",
      "\tm_MSMSCentroidHtPerc = 50",
      "\tm_MSMSCentroidMergeDist = 0.125",
      "\tm_MSMSMergeDistInPPM = False",
      "\tm_MSMSThreshold = 0",
      "\tm_MSMSThresholdInPercent = True",
      "\tm_MSMSDeisotope = True",
      "\tm_MSMSAveNeedXPeaks = 10",
      "\tm_MSMSReportPeakArea = True",
      "\tm_MSMSAvePrecursorTol = 1",
      "\tm_MSMSAveMaxCycBetween = 10",
      "\tm_MSMSAveMinCyclesPerGp = 1",
  };
  const std::vector<std::string> lines = testing::logTexts(log);
  EXPECT_EQ(lines, std::vector<std::string>(std::begin(expected), std::end(expected)));
}

// ---- The automation class ----

com::Variant call(IProcessingParameters* object, const char* name, std::vector<com::VARIANT> args = {},
                  com::HRESULT expected = com::S_OK, com::EXCEPINFO* info = nullptr) {
  com::Variant result;
  com::EXCEPINFO local;
  // The error details go to the caller's info if one is given, otherwise to the local one, so
  // calls that expect success need not supply any.
  const com::HRESULT hr = com::invokeByName(object, name, com::DISPATCH_METHOD, args, &result, info ? info : &local);
  EXPECT_EQ(hr, expected) << name;
  // Frees the local details only. A caller that passed its own info still has to read its strings
  // and then clear it.
  com::clearExcepInfo(&local);
  return result;
}

TEST_F(ProcessingParametersTest, InterfaceListsEveryOperationInSlotOrder) {
  // Position is part of the interface: the dispatch id is the place in this list, counted from 1.
  // Inserting a name in the middle would renumber every later one, so new operations go at the
  // end.
  const std::vector<std::string> expected = {
      "SetInfoFromRegistry",
      "getDDESurveyHtPerc", "getDDESurveyMergeDist", "getMSMSCentroidEnable", "getMSMSCentroidHtPerc",
      "getMSMSCentroidMergeDist", "getMSMSThresholdPerc", "getMSMSAveNeedXPeaks", "getMSMSAveMinPrecursor",
      "getMSMSAveMaxPrecursor", "getMSMSAvePrecursorTol", "getMSMSAveMaxCycBetween", "getMSMSAveMinCyclesPerGp",
      "getDefaultChargeStates",
      "setDDESurveyHtPerc", "setDDESurveyMergeDist", "setMSMSCentroidEnable", "setMSMSCentroidHtPerc",
      "setMSMSCentroidMergeDist", "setMSMSThresholdPerc", "setMSMSAveNeedXPeaks", "setMSMSAveMinPrecursor",
      "setMSMSAveMaxPrecursor", "setMSMSAvePrecursorTol", "setMSMSAveMaxCycBetween", "setMSMSAveMinCyclesPerGp",
      "setDefaultChargeStates",
      "getDDEAutoDetermineCharge", "setDDEAutoDetermineCharge", "SetToFactoryDefault", "DebugDump",
      "getDiscardHighCharges", "getDDEMergeDistInPPM", "getMSMSSmoothCentroid", "getMSMSMergeDistInPPM",
      "getMSMSThresholdInPercent", "getMSMSDeisotope", "getMSMSReportPeakArea", "getStoreQUITMasses",
      "getMinQUITMass", "getMaxQUITMass",
      "setDiscardHighCharges", "setDDEMergeDistInPPM", "setMSMSSmoothCentroid", "setMSMSMergeDistInPPM",
      "setMSMSThresholdInPercent", "setMSMSDeisotope", "setMSMSReportPeakArea", "setStoreQUITMasses",
      "setMinQUITMass", "setMaxQUITMass",
      // Ours, after the described ones.
      "getUseFileChargeStates", "setUseFileChargeStates"};
  const com::InterfaceInfo& info = IProcessingParameters::describe();
  std::vector<std::string> names;
  for (const auto& m : info.members) {
    names.push_back(m.name);
    SCOPED_TRACE(m.name);
    // The name has already been added, so the size is this member's one-based position: 1 for
    // SetInfoFromRegistry, 2 for getDDESurveyHtPerc.
    EXPECT_EQ(m.dispid, static_cast<com::DISPID>(names.size()));
    // Arguments by reference, results as return values.
    for (const auto& param : m.params) {
      EXPECT_TRUE(param.byPointer);
      EXPECT_TRUE(param.dir == com::InOut || param.dir == com::RetVal);
    }
    // rfind with position 0 can match only at the start, so this tests for the prefix "get" and
    // ignores the text elsewhere in a name.
    const bool getter = m.name.rfind("get", 0) == 0;
    if (getter) {
      // Stops the test before back() is called on an empty vector, which would be undefined.
      ASSERT_FALSE(m.params.empty());
      EXPECT_EQ(m.params.back().dir, com::RetVal);
    }
  }
  EXPECT_EQ(names, expected);
  // A getter without arguments has just its return value, which is therefore params[0].
  EXPECT_EQ(info.find("getMSMSAveNeedXPeaks")->params[0].vt, com::VT_I2);
  EXPECT_EQ(info.find("getMSMSThresholdInPercent")->params[0].vt, com::VT_BOOL);
  EXPECT_EQ(info.find("getMinQUITMass")->params[0].vt, com::VT_R8);
  // For this setter params[0] is the argument and params[1] the return value, a Variant that comes
  // back empty.
  EXPECT_EQ(info.find("setDiscardHighCharges")->params[1].vt, com::VT_VARIANT);
  EXPECT_EQ(info.find("SetInfoFromRegistry")->help,
            "Reads the values from the registry, or sets defaults if nothing in the registry. Also called at object "
            "creation time");
}

TEST_F(ProcessingParametersTest, AutomationCallsReachTheSettings) {
  auto object = ProcessingParametersObject::create();
  com::Variant need = call(object.get(), "getMSMSAveNeedXPeaks");
  EXPECT_EQ(need.vt, com::VT_I2);
  EXPECT_EQ(need.iVal, 10);

  std::int16_t value = 25;
  com::VARIANT byRef;
  // Passes the number the way a script passes a variable, as a pointer to it. The later calls pass
  // plain values, and both forms must be accepted.
  byRef.vt = com::VT_I2 | com::VT_BYREF;
  byRef.piVal = &value;
  call(object.get(), "setMSMSAveNeedXPeaks", {byRef});
  EXPECT_EQ(object->parameters().getMSMSAveNeedXPeaks(), 25);

  call(object.get(), "setMSMSMergeDistInPPM", {com::Variant::boolean(true)});
  com::Variant ppm = call(object.get(), "getMSMSMergeDistInPPM");
  EXPECT_EQ(ppm.vt, com::VT_BOOL);
  // VARIANT_TRUE is -1, not 1, so a getter that put a C++ true straight into the result would fail
  // here.
  EXPECT_EQ(ppm.boolVal, com::VARIANT_TRUE);

  call(object.get(), "setDefaultChargeStates", {com::Variant::i2(4), com::Variant::i2(1)});
  com::Variant four = call(object.get(), "getDefaultChargeStates", {com::Variant::i2(4)});
  EXPECT_EQ(four.iVal, 1);

  com::Variant empty = call(object.get(), "setDiscardHighCharges", {com::Variant::i2(0)});
  EXPECT_EQ(empty.vt, com::VT_EMPTY);
  EXPECT_EQ(object->parameters().getDiscardHighCharges(), 0);

  // The call succeeds with S_OK even though the value is ignored, as on the settings object
  // itself.
  call(object.get(), "setMSMSAveMinPrecursor", {com::Variant::r8(300)});
  EXPECT_EQ(call(object.get(), "getMSMSAveMinPrecursor").dblVal, 50);

  // Brings the 25 set through the by-reference call back to 10.
  call(object.get(), "SetToFactoryDefault");
  EXPECT_EQ(call(object.get(), "getMSMSAveNeedXPeaks").iVal, 10);
}

TEST_F(ProcessingParametersTest, AutomationErrorsCarryTheScriptRuntimeNumbers) {
  auto object = ProcessingParametersObject::create();
  com::EXCEPINFO info;
  call(object.get(), "getDefaultChargeStates", {com::Variant::i2(6)}, com::DISP_E_EXCEPTION, &info);
  // The script error number sits in the low 16 bits: 0x800A0000 plus 9. The registry failure below
  // has number 1 and gives 0x800A0001 in the same way.
  EXPECT_EQ(static_cast<std::uint32_t>(info.scode), 0x800A0009u);
  EXPECT_EQ(com::utf8FromBstr(info.bstrDescription), "Subscript out of range");
  EXPECT_EQ(com::utf8FromBstr(info.bstrSource), "QuorvexForTelvan.ProcessingParameters");
  // The strings must be freed before info is used again, since the next failing call fills in new
  // ones.
  com::clearExcepInfo(&info);

  // Stored after the object was created, so creation had nothing to trip over and the explicit
  // call is the one that fails.
  store("MSMSAveNeedXPeaks", "abc");
  call(object.get(), "SetInfoFromRegistry", {}, com::DISP_E_EXCEPTION, &info);
  EXPECT_EQ(static_cast<std::uint32_t>(info.scode), 0x800A0001u);
  EXPECT_EQ(com::utf8FromBstr(info.bstrDescription),
            "Could not read options from registry.\r\n\r\n(Originating error message: Type mismatch)");
  com::clearExcepInfo(&info);

  // Through the vtable: the HRESULT itself, and the class answers ISupportErrorInfo.
  std::int16_t charge = 0, state = 0;
  // A direct call returns the script error as its own HRESULT, whereas the call by name returns
  // DISP_E_EXCEPTION and puts that code in the details. Charge 0 is below the valid range.
  EXPECT_EQ(static_cast<std::uint32_t>(object->getDefaultChargeStates(&charge, &state)), 0x800A0009u);
  auto support = com::ComPtr<IProcessingParameters>(object.get()).as<com::ISupportErrorInfo>();
  ASSERT_TRUE(support);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IProcessingParameters::kIID), com::S_OK);
  // A missing result pointer is refused with an error code instead of being written through.
  EXPECT_EQ(object->getMSMSAveNeedXPeaks(nullptr), com::E_POINTER);
}

}  // namespace
}  // namespace macro
