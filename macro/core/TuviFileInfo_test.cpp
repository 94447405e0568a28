/*
 * Checks the summary of a data file, first on TuviFileInfo itself and then through the automation
 * object, both by name and through its interface. Test files are described with DataFileBuilder,
 * written to a temporary folder and read back through the host's classes, so the answers travel
 * the whole way from disk. The fixture supplies that folder, the registry store and the logger's
 * location. The checks of scan type codes and titles need no file and run without the fixture.
 * Many tests walk a table of cases, with SCOPED_TRACE naming the one that failed.
 */
#include "macro/core/TuviFileInfo.h"

#include <gtest/gtest.h>

#include "lumeris/data/MemoryDataFile.h"
#include "lumeris/data/ScanTypes.h"
#include "lumeris/data/TuviFile.h"
#include "lumeris/host/HostClasses.h"
#include "macro/core/HostCalls.h"
#include "macro/core/TuviFileInfoObject.h"
#include "macro/settings/MLogger.h"
#include "macro/settings/MacroError.h"
#include "macro/settings/RegistryFuncs.h"
#include "macro/settings/TestSupport.h"
#include "platform/registry/Registry.h"

namespace macro {
namespace {

namespace reg = quorvex::registry;
using lumeris::DataFileBuilder;
using namespace lumeris::scan_type;

// Every test gets the host's classes, an empty store, and a logger that writes beside a module
// file of its own folder when a test turns "Debug" on.
class TuviFileInfoTest : public ::testing::Test {
 protected:
  // Once for the whole suite and ahead of the first test, because files are opened through these
  // classes.
  static void SetUpTestSuite() { lumeris::host::registerHostClasses(); }
  TuviFileInfoTest() { MLogger::resetForTesting(m_dir.path() / "QuorvexMacro.so"); }
  // A destructor body runs before the members are destroyed, so the logger is reset while the
  // folder it was pointed at still exists.
  ~TuviFileInfoTest() override { MLogger::resetForTesting(); }

  // Returns the full path as text, the form setFileNameAndIndex takes. A name used twice in one
  // test means the same path, so in a loop each file takes the place of the one before.
  std::string write(const DataFileBuilder& builder, const char* name) {
    const auto path = m_dir.path() / name;
    lumeris::writeTuviFile(builder.model(), path);
    return path.string();
  }

  // Two periods: never data-dependent, whatever the experiments.
  std::string twoPeriods() {
    // Period 0 has two experiments and two cycles, period 1 three experiments and one cycle. The
    // differing numbers show whether an answer covers all periods or just the first.
    return write(DataFileBuilder()
                     .sample("Digest A")
                     .period().experiment(kTofMs).experiment(kProduct, 0)
                     .cycle(60).scan(0).scan(1)
                     .cycle(66).scan(0)
                     .period().experiment(kTofMs).experiment(kProduct, 0).experiment(kTofProduct, 0)
                     .cycle(120).scan(0),
                 "twoPeriods.tuvi");
  }
  // A TOF survey triggering product scans (fixed mass 0), three cycles; a second sample.
  std::string tofSurveyWithProduct() {
    // The middle cycle has a survey scan but no product scan, as when nothing was triggered; it
    // still counts, giving three cycles. The second sample differs from the first in name, scan
    // type and number of experiments, so left-over values would show.
    return write(DataFileBuilder()
                     .sample("BSA digest")
                     .period().experiment(kTofMs).experiment(kProduct, 0)
                     .cycle(60).scan(0).scan(1)
                     .cycle(62).scan(0)
                     .cycle(64).scan(0).scan(1)
                     .sample("Blank")
                     .period().experiment(kQ1Scan)
                     .cycle(10).scan(0),
                 "tofSurvey.tuvi");
  }
  // The fixed mass is the one thing that varies, so a change in the data-dependent flag can come
  // only from the mass limit.
  std::string surveyWithProductAt(double fixedMass) {
    return write(DataFileBuilder()
                     .sample("S")
                     .period().experiment(kTofMs).experiment(kProduct, fixedMass)
                     .cycle(60).scan(0).scan(1),
                 "fixed.tuvi");
  }

  // Members are destroyed in reverse order, so the folder, declared first, outlives the other two
  // helpers.
  testing::ScopedTempDir m_dir;
  testing::ScopedRegistry m_registry;
  testing::ScopedHeadlessToolkit m_toolkit;
};

// Period 0 alone would pass as data-dependent, with a TOF survey and a product scan at fixed mass
// 0; it is the second period that rules this out.
TEST_F(TuviFileInfoTest, TwoPeriodsAreNeverDataDependent) {
  TuviFileInfo info;
  const std::string file = twoPeriods();
  info.setFileNameAndIndex(file, 1, 0, 1, 0);
  EXPECT_EQ(info.GetFilename(), file);
  EXPECT_EQ(info.getSampleName(), "Digest A");
  EXPECT_EQ(info.getNumPeriods(), 2);
  // The larger of 2 experiments in period 0 and 3 in period 1, whereas the cycle count below is
  // that of period 0 alone.
  EXPECT_EQ(info.getMaxExperiments(), 3);
  EXPECT_EQ(info.getNumCyclesInFirstPeriod(), 2);
  EXPECT_EQ(info.getScanType(), kProduct);
  EXPECT_EQ(info.getScanTypeText(), "Product");
  EXPECT_FALSE(info.isDDE());
  EXPECT_FALSE(info.isTOFSurveyDDE());
  // The mark for "no type" is -1 because 0 is a real scan type code, "Q1 scan".
  EXPECT_EQ(info.getDDESurveyScanType(), -1);
  EXPECT_EQ(info.getDDEProductScanType(), -1);
  EXPECT_TRUE(info.isMSMS());  // the experiment of interest is a product scan
  EXPECT_TRUE(info.isMSMSButNotDDE());

  // The same file seen from period 1, experiment 0: a TOF survey is now of interest, and without
  // the data-dependent flag nothing is left to make it MS/MS.
  info.setFileNameAndIndex(file, 1, 1, 0, 0);
  EXPECT_EQ(info.getScanTypeText(), "TOF MS");
  EXPECT_FALSE(info.isMSMS());
  EXPECT_FALSE(info.isMSMSButNotDDE());
}

// The data-dependent answers describe the sample and must not change with the experiment the user
// looks at; of the answers checked here about scan kinds, only isMSMSButNotDDE does.
TEST_F(TuviFileInfoTest, TofSurveyWithProductAtFixedMassZeroIsDataDependent) {
  const std::string file = tofSurveyWithProduct();
  struct Case {
    const char* name;
    std::int32_t experiment;
    bool msmsButNotDDE;
  };
  for (const Case& c : {Case{"survey of interest", 0, false}, Case{"product of interest", 1, true}}) {
    SCOPED_TRACE(c.name);
    TuviFileInfo info;
    // Cycle 2 is the last of the three, since cycles count from 0, while sample 1 is the first.
    info.setFileNameAndIndex(file, 1, 0, c.experiment, 2);
    EXPECT_TRUE(info.isDDE());
    EXPECT_TRUE(info.isTOFSurveyDDE());
    EXPECT_EQ(info.getDDESurveyScanType(), kTofMs);
    EXPECT_EQ(info.getDDEProductScanType(), kProduct);
    EXPECT_TRUE(info.isMSMS());
    EXPECT_EQ(info.isMSMSButNotDDE(), c.msmsButNotDDE);
    EXPECT_FALSE(info.haveEngineDDEChargeState());
    EXPECT_EQ(info.getNumPeriods(), 1);
    EXPECT_EQ(info.getMaxExperiments(), 2);
    EXPECT_EQ(info.getNumCyclesInFirstPeriod(), 3);
    EXPECT_EQ(info.getNumberOfSamples(), "2");
    EXPECT_EQ(info.getSampleIndex(), 1);
    EXPECT_EQ(info.getCurrentPeriod(), 0);
    EXPECT_EQ(info.getCurrentExperiment(), c.experiment);
    EXPECT_EQ(info.getCurrentCycle(), 2);
  }
}

// The limit itself lies outside: 31.0 counts as a precursor fixed in the method, 30.99 as one
// chosen during acquisition.
TEST_F(TuviFileInfoTest, FixedPrecursorFromMass31IsNotDataDependent) {
  struct Case {
    double fixedMass;
    bool dde;
  };
  for (const Case& c : {Case{31.0, false}, Case{445.23, false}, Case{30.99, true}}) {
    SCOPED_TRACE(c.fixedMass);
    TuviFileInfo info;
    info.setFileNameAndIndex(surveyWithProductAt(c.fixedMass), 1, 0, 0, 0);
    EXPECT_EQ(info.isDDE(), c.dde);
    EXPECT_EQ(info.isTOFSurveyDDE(), c.dde);
    EXPECT_EQ(info.isMSMS(), c.dde);  // the survey is of interest: MS/MS only through the flag
  }
}

// Experiments 2 and 3 both qualify with fixed mass 0, and the earlier one supplies the product
// type. Experiment 1 is a product scan as well, but its mass of 500 is above the limit, so it is
// passed over.
TEST_F(TuviFileInfoTest, FirstDependentExperimentGivesTheProductTypeAndExperimentZeroTheSurvey) {
  const std::string file = write(DataFileBuilder()
                                     .sample("S")
                                     .period()
                                     .experiment(kEnhancedMs)
                                     .experiment(kProduct, 500)  // fixed precursor: not dependent
                                     .experiment(kEnhancedProduct, 0)
                                     .experiment(kTofProduct, 0)
                                     .cycle(1).scan(0),
                                 "enhanced.tuvi");
  // The single cycle holds only a survey scan, yet the sample is data-dependent: the flags follow
  // how the experiments are defined, not which scans were triggered.
  TuviFileInfo info;
  info.setFileNameAndIndex(file, 1, 0, 0, 0);
  EXPECT_TRUE(info.isDDE());
  EXPECT_FALSE(info.isTOFSurveyDDE());  // the survey is not "TOF MS"
  EXPECT_EQ(info.getDDESurveyScanType(), kEnhancedMs);
  EXPECT_EQ(info.getDDEProductScanType(), kEnhancedProduct);
}

// The first call leaves the data-dependent flag set and a survey type of 8. The second sample has
// a lone Q1 experiment, so both must fall back to their defaults instead of keeping the old
// values.
TEST_F(TuviFileInfoTest, SecondSampleAndRepeatedCallsReplaceEverything) {
  const std::string file = tofSurveyWithProduct();
  TuviFileInfo info;
  info.setFileNameAndIndex(file, 1, 0, 1, 0);
  info.setFileNameAndIndex(file, 2, 0, 0, 0);
  EXPECT_EQ(info.getSampleName(), "Blank");
  EXPECT_EQ(info.getSampleIndex(), 2);
  EXPECT_FALSE(info.isDDE());
  EXPECT_EQ(info.getDDESurveyScanType(), -1);
  EXPECT_EQ(info.getScanTypeText(), "Q1 scan");
  EXPECT_EQ(info.getMaxExperiments(), 1);
}

TEST_F(TuviFileInfoTest, LogsTheCallWithItsArguments) {
  // Has to be in place before the call whose log is checked. The store belongs to the test, so the
  // switch does not reach other tests.
  reg::setString(reg::Hive::CurrentUser, kUserSettingsKey, "Debug", "1");
  const std::string file = tofSurveyWithProduct();
  TuviFileInfo info;
  info.setFileNameAndIndex(file, 1, 0, 1, 7);
  // The log lies beside the module path that the fixture gave the logger, with the extension .so
  // replaced by .debug.
  const std::string log = testing::readFileBytes(m_dir.path() / "QuorvexMacro.debug");
  const std::vector<std::string> lines = testing::logTexts(log);
  // The file has only three cycles, yet cycle 7 is accepted and logged: the current cycle is kept
  // as given and not checked against the file.
  EXPECT_EQ(lines, (std::vector<std::string>{"TuviFileInfo.setFileNameAndIndex - start", "\tstrFileName = " + file,
                                             "\tsampleIndex = 1", "\tcurrentPeriod = 0", "\tcurrentExperiment = 1",
                                             "\tcurrentCycle = 7"}));
}

TEST_F(TuviFileInfoTest, HostErrorsPassThroughUnchanged) {
  TuviFileInfo info;
  EXPECT_THROW(info.setFileNameAndIndex((m_dir.path() / "missing.tuvi").string(), 1, 0, 0, 0), com::ComError);
  const std::string file = tofSurveyWithProduct();
  try {
    info.setFileNameAndIndex(file, 1, 0, 5, 0);  // no experiment 5
    FAIL();
  } catch (const com::ComError& e) {
    EXPECT_TRUE(com::FAILED(e.hr()));
    // The mask keeps the upper 16 bits, the severity and facility of the code. The macro's own
    // errors have 0x800A there, as in 0x800A0001 for number 1, so any other value shows that the
    // host's error was not turned into one of them.
    EXPECT_NE(static_cast<std::uint32_t>(e.hr()) & 0xFFFF0000u, 0x800A0000u);
    EXPECT_FALSE(e.description().empty());
  }
}

TEST_F(TuviFileInfoTest, AcquisitionStateIsAskedOfAFileOpenedAnew) {
  const std::string file = tofSurveyWithProduct();
  TuviFileInfo info;
  info.setFileNameAndIndex(file, 1, 0, 0, 0);
  EXPECT_FALSE(info.isDataBeingAcquired());
  // With the file gone a fresh open must fail, which shows that the second question is not
  // answered from a stored value or a file kept open.
  std::filesystem::remove(file);
  EXPECT_THROW(info.isDataBeingAcquired(), com::ComError);
  EXPECT_EQ(info.getSampleName(), "BSA digest");  // the other answers come from the fields
}

TEST(TuviFileInfoScanTypes, TextsAndKinds) {
  // The position in the array is the scan type code, so the order counts: texts[8] is "TOF MS",
  // the same 8 as kScanTypeTofMs.
  const char* texts[] = {"Q1 scan",          "Q1 MI",        "Q3 scan",         "Q3 MI",
                         "MRM",              "Precursor",    "Product",         "Neutral Loss",
                         "TOF MS",           "TOF Product",  "TOF Precursor",   "Enhanced Product",
                         "High-Resolution MS", "MS/MS/MS",   "Time Delay Frag.", "Enhanced MS",
                         "Multiply Charged"};
  for (int code = 0; code <= 16; ++code) EXPECT_EQ(TuviFileInfo::scanTypeText(code), texts[code]) << code;
  EXPECT_EQ(TuviFileInfo::scanTypeText(17), "UNKNOWN SCAN TYPE");
  EXPECT_EQ(TuviFileInfo::scanTypeText(-1), "UNKNOWN SCAN TYPE");
  // Runs past both ends of the known codes 0 to 16, so that unknown codes are also shown to be no
  // MS/MS type.
  for (int code = -1; code <= 20; ++code) {
    SCOPED_TRACE(code);
    const bool msms = code == 6 || code == 9 || code == 11 || code == 13 || code == 14;
    EXPECT_EQ(TuviFileInfo::isThisScanMSMS(code), msms);
    EXPECT_EQ(TuviFileInfo::isThisScanMSCubed(code), code == 13);
    EXPECT_EQ(TuviFileInfo::isThisScanDDEProduct(code, 0), msms);
    // The two masses stand on either side of the limit: just below it the scan type decides, at 31
    // the answer is False even for the MS/MS codes.
    EXPECT_EQ(TuviFileInfo::isThisScanDDEProduct(code, 30.999), msms);
    EXPECT_FALSE(TuviFileInfo::isThisScanDDEProduct(code, 31));
  }
}

TEST(TuviFileInfoTitles, ParentMZFromTitle) {
  struct Case {
    const char* title;
    double mz;
  };
  // Each title tries one rule. "(445.23)(301.1)" lacks the "),(" separator, so the first number
  // stays; "(445.23),(x)" has it, but x is no number, so 445.23 stays too. In "),(301.1)" the
  // first "(" is already the one before 301.1. "(1,5)" is refused as a whole and not read as 1,
  // and "(445.23" has no closing parenthesis, so both give 0.
  const Case cases[] = {
      {"+TOF Product (445.23): 12.3 min", 445.23},
      {"(445.23),(301.1)", 301.1},
      {"s:(445.23),(301.1)", 301.1},
      {"+MS/MS/MS (445.23),(301.1): 5.000 min", 301.1},
      {"(445.23),(x)", 445.23},
      {"(445.23)(301.1)", 445.23},
      {"(abc)", 0},
      {"()", 0},
      {"(),(301.1)", 301.1},
      {"no parenthesis", 0},
      {"", 0},
      {"(445.23", 0},
      {"( 445.23 )", 445.23},
      {"(1,5)", 0},
      {"(12e1)", 120},
      {"),(301.1)", 301.1},
      {"(445.23),()", 445.23},
  };
  // Numbers in titles use a point whatever the user's locale, so the same table must pass under
  // both.
  testing::inBothLocales([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.title);
      // An exact comparison: the parser must produce the very double the compiler makes from the
      // same digits, not just one close to it.
      EXPECT_EQ(TuviFileInfo::ParseParentMZFromTitle(c.title), c.mz);
    }
  });
}

// A data-dependent run whose product scans (experiment 1) record charges 2, none and -1 in
// cycles 0 to 2; experiment 2 has one uncharged scan.
DataFileBuilder chargedRun(bool anyCharge) {
  DataFileBuilder b;
  // Fixed mass 0 on both product experiments is what makes this run data-dependent.
  b.sample("S").period().experiment(kTofMs).experiment(kProduct, 0).experiment(kProduct, 0);
  // The scan of experiment 2 is added ahead of that of experiment 1, and their precursors differ,
  // 610.5 against 445.25, so a lookup by position instead of experiment number would give a wrong
  // m/z. A charge of 0 stands for none, which lets anyCharge remove the charges and leave the rest
  // of the run as it is.
  b.cycle(60).scan(0).scan(2, {{100, 1}}).precursor(610.5).scan(1, {{100, 1}}).precursor(445.25, anyCharge ? 2 : 0);
  b.cycle(62).scan(0).scan(1, {{100, 1}}).precursor(500.125);
  b.cycle(64).scan(0).scan(1, {{100, 1}}).precursor(700.5, anyCharge ? -1 : 0);
  return b;
}

// Three things are needed together: the setting, a data-dependent sample and a recorded charge
// above 0. Each case that expects false takes away one of them and keeps the other two.
TEST_F(TuviFileInfoTest, FileChargesAreReportedOnlyWhenAskedForAndPresent) {
  struct Case {
    const char* name;
    bool use;
    bool anyCharge;
    bool plainFile;
    bool have;
  };
  const Case cases[] = {
      {"not asked for", false, true, false, false},
      {"asked for and recorded", true, true, false, true},
      {"asked for, none recorded", true, false, false, false},
      {"asked for, not data-dependent", true, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataFileBuilder b = chargedRun(c.anyCharge);
    // Swaps in a file with a single product experiment at fixed mass 445.25 and a charge of 2. The
    // charge is there, but the mass is above the limit, so the sample is not data-dependent.
    if (c.plainFile)
      b = DataFileBuilder().sample("P").period().experiment(kProduct, 445.25).cycle(60).scan(0, {{100, 1}}).precursor(
          445.25, 2);
    const std::string file = write(b, "charges.tuvi");
    TuviFileInfo info;
    // Must come before setFileNameAndIndex, which is where recorded charges are looked for;
    // setting it afterwards would not change haveEngineDDEChargeState.
    info.setUseFileChargeStates(c.use);
    info.setFileNameAndIndex(file, 1, 0, 0, 0);
    EXPECT_EQ(info.haveEngineDDEChargeState(), c.have);
    // The setting outlives the call that replaces the file's details.
    EXPECT_EQ(info.getUseFileChargeStates(), c.use);
  }
}

TEST_F(TuviFileInfoTest, ParentMZAndChargeComeFromTheTitleAndTheFile) {
  const std::string file = write(chargedRun(true), "charges.tuvi");
  // The caller supplies the open file for the lookup; info decides from its own earlier reading
  // whether charges may be used at all.
  const auto wf = hostcall::openDataFile(file, 1);
  TuviFileInfo info;
  info.setUseFileChargeStates(true);
  info.setFileNameAndIndex(file, 1, 0, 0, 0);
  struct Case {
    const char* name;
    std::int16_t experiment;
    std::int32_t cycle;
    double mz;
    std::int16_t charge;
  };
  const Case cases[] = {
      {"recorded charge", 1, 0, 445.25, 2},
      {"no charge recorded", 1, 1, 500.125, 0},
      {"a negative charge counts as none", 1, 2, 700.5, 0},
      {"another product experiment", 2, 0, 610.5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Neither start value is an expected answer, so an output that was not written is noticed.
    // This matters most for the charge, where 0 is a proper result.
    double mz = -1;
    std::int16_t charge = -1;
    info.GetParentMZAndCharge(wf.get(), 1, 0, c.experiment, c.cycle, mz, charge);
    EXPECT_EQ(mz, c.mz);
    EXPECT_EQ(charge, c.charge);
  }

  // Without file charges it fails as it always has, and leaves the outputs alone.
  TuviFileInfo plain;
  // The same file with its charge of 2, but the setting was not turned on, so the recorded charge
  // must not be used.
  plain.setFileNameAndIndex(file, 1, 0, 0, 0);
  double mz = 7;
  std::int16_t charge = 7;
  try {
    plain.GetParentMZAndCharge(wf.get(), 1, 0, 1, 0, mz, charge);
    FAIL() << "no error";
  } catch (const MacroError& e) {
    EXPECT_EQ(e.number(), 1);
    EXPECT_EQ(e.description(), "Could not obtain charge state in GetParentMZAndCharge.");
  }
  // Both outputs still hold 7, so the error was raised before anything was assigned.
  EXPECT_EQ(mz, 7);
  EXPECT_EQ(charge, 7);
}

// ---- The automation class ----

com::Variant call(ITuviFileInfo* object, const char* name, std::vector<com::VARIANT> args = {},
                  com::HRESULT expected = com::S_OK, com::EXCEPINFO* info = nullptr,
                  std::uint16_t flags = com::DISPATCH_METHOD) {
  // Reaches the object as a script does, by name through IDispatch, and checks the HRESULT on the
  // way. When the caller passes no EXCEPINFO, a local one takes the error texts and is cleared
  // here; a caller who passes its own has to clear it.
  com::Variant result;
  com::EXCEPINFO local;
  EXPECT_EQ(com::invokeByName(object, name, flags, args, &result, info ? info : &local), expected) << name;
  com::clearExcepInfo(&local);
  return result;
}

TEST_F(TuviFileInfoTest, InterfaceListsEveryOperationInSlotOrder) {
  const std::vector<std::string> expected = {
      "DllVersion", "setFileNameAndIndex", "getScanTypeText", "GetFilename", "getSampleIndex",
      "getNumberOfSamples", "getSampleName", "getNumPeriods", "getScanType", "getMaxExperiments",
      "getNumCyclesInFirstPeriod", "isDDE", "getCurrentPeriod", "getCurrentExperiment", "getCurrentCycle",
      "isMSMS", "isThisScanMSMS", "isDataBeingAcquired", "isTOFSurveyDDE", "haveEngineDDEChargeState",
      "isMSMSButNotDDE", "isThisScanMSCubed", "isThisScanDDEProduct", "GetParentMZAndCharge",
      "ParseParentMZFromTitle"};
  const auto& info = ITuviFileInfo::describe();
  std::vector<std::string> names;
  for (const auto& m : info.members) {
    names.push_back(m.name);
    // Every parameter is either a by-reference argument or the result. A plain input would mean
    // that the description no longer fits the pointer signatures.
    for (const auto& p : m.params) EXPECT_TRUE(p.dir == com::InOut || p.dir == com::RetVal) << m.name;
  }
  // Comparing whole vectors checks the sequence as well as the names, which guards the agreement
  // between the table and the interface.
  EXPECT_EQ(names, expected);
  EXPECT_EQ(info.members[0].kind, com::MemberKind::PropertyGet);
  const auto* set = info.find("setFileNameAndIndex");
  // An ASSERT, not an EXPECT, so that a wrong count ends the test before the parameters are
  // indexed.
  ASSERT_EQ(set->params.size(), 5u);
  EXPECT_EQ(set->params[0].vt, com::VT_BSTR);
  EXPECT_EQ(set->params[1].vt, com::VT_I4);
  // Integer arguments must be described as 16-bit VT_I2 and Long ones as 32-bit VT_I4, because a
  // call by name converts to the described type before passing a pointer.
  EXPECT_EQ(info.find("isThisScanMSMS")->params[0].vt, com::VT_I2);
  EXPECT_EQ(info.find("isTOFSurveyDDE")->params[0].vt, com::VT_VARIANT);
  EXPECT_EQ(info.find("GetParentMZAndCharge")->params.size(), 7u);
  EXPECT_EQ(info.find("getScanTypeText")->help, "Returns the scan type as a text string");
  EXPECT_EQ(info.find("isMSMSButNotDDE")->help, "Returns TRUE if there is MSMS data in the file.");
}

TEST_F(TuviFileInfoTest, AutomationClassAnswersByName) {
  auto object = TuviFileInfoObject::create();
  // The one member that is a property, so it is fetched with the property flag instead of the
  // helper's default method flag.
  com::Variant version = call(object.get(), "DllVersion", {}, com::S_OK, nullptr, com::DISPATCH_PROPERTYGET);
  EXPECT_EQ(com::utf8FromBstr(version.bstrVal), "1.6b19");

  com::Variant file = com::Variant::text(tofSurveyWithProduct());
  // The arguments are plain values although the method takes pointers, so this also covers callers
  // that do not pass by reference.
  call(object.get(), "setFileNameAndIndex",
       {file, com::Variant::i4(1), com::Variant::i4(0), com::Variant::i4(1), com::Variant::i4(2)});
  EXPECT_EQ(com::utf8FromBstr(call(object.get(), "getSampleName").bstrVal), "BSA digest");
  EXPECT_EQ(com::utf8FromBstr(call(object.get(), "getNumberOfSamples").bstrVal), "2");
  EXPECT_EQ(com::utf8FromBstr(call(object.get(), "getScanTypeText").bstrVal), "Product");
  EXPECT_EQ(call(object.get(), "getNumCyclesInFirstPeriod").lVal, 3);
  EXPECT_EQ(call(object.get(), "isDDE").boolVal, com::VARIANT_TRUE);
  EXPECT_EQ(call(object.get(), "isThisScanMSMS", {com::Variant::i2(12)}).boolVal, com::VARIANT_FALSE);
  EXPECT_EQ(call(object.get(), "isThisScanDDEProduct", {com::Variant::i2(9), com::Variant::r8(0)}).boolVal,
            com::VARIANT_TRUE);
  com::Variant title = com::Variant::text("s:(445.23),(301.1)");
  com::Variant mz = call(object.get(), "ParseParentMZFromTitle", {title});
  EXPECT_EQ(mz.vt, com::VT_R8);
  EXPECT_EQ(mz.dblVal, 301.1);

  // The Variant result through the interface itself.
  com::Variant tof;
  // Stops the test on failure, since the Variant's type and value mean something only after a
  // successful call.
  ASSERT_EQ(object->isTOFSurveyDDE(&tof), com::S_OK);
  EXPECT_EQ(tof.vt, com::VT_BOOL);
  EXPECT_EQ(tof.boolVal, com::VARIANT_TRUE);
}

TEST_F(TuviFileInfoTest, AutomationErrorsKeepTheirOrigin) {
  auto object = TuviFileInfoObject::create();
  com::EXCEPINFO info;
  // Left empty on purpose: file charges are off, so the call has to fail with the charge error
  // before it looks for a file in this argument.
  com::Variant wf;
  call(object.get(), "GetParentMZAndCharge",
       {wf, com::Variant::i2(1), com::Variant::i2(0), com::Variant::i2(0), com::Variant::i4(0), com::Variant::r8(0),
        com::Variant::i2(0)},
       com::DISP_E_EXCEPTION, &info);
  // The macro's error number 1 in the low half, on the base 0x800A0000.
  EXPECT_EQ(static_cast<std::uint32_t>(info.scode), 0x800A0001u);
  EXPECT_EQ(com::utf8FromBstr(info.bstrDescription), "Could not obtain charge state in GetParentMZAndCharge.");
  EXPECT_EQ(com::utf8FromBstr(info.bstrSource), "QuorvexForTelvan.TuviFileInfo");
  // Frees the strings of this error, since the structure is filled again by the next failing call
  // and would otherwise lose them.
  com::clearExcepInfo(&info);

  // With file charges in use, the outputs come back through the by-reference arguments.
  const std::string charged = write(chargedRun(true), "charges.tuvi");
  // Goes through info() because the automation interface offers no method for this setting; the
  // calls that follow work on the same state as the object's own methods.
  object->info().setUseFileChargeStates(true);
  object->info().setFileNameAndIndex(charged, 1, 0, 0, 0);
  const auto file = hostcall::openDataFile(charged, 1);
  // Borrowed from file, which keeps its reference until the test ends, so this pointer needs no
  // release of its own.
  com::IUnknown* fileArg = file.get();
  std::int16_t sample = 1, period = 0, experiment = 1, charge = 0;
  std::int32_t cycle = 0;
  double mz = 0;
  EXPECT_EQ(object->GetParentMZAndCharge(&fileArg, &sample, &period, &experiment, &cycle, &mz, &charge), com::S_OK);
  EXPECT_EQ(mz, 445.25);
  EXPECT_EQ(charge, 2);

  // A host failure keeps the host's code and text, not the macro's.
  com::Variant missing = com::Variant::text((m_dir.path() / "missing.tuvi").string());
  call(object.get(), "setFileNameAndIndex",
       {missing, com::Variant::i4(1), com::Variant::i4(0), com::Variant::i4(0), com::Variant::i4(0)},
       com::DISP_E_EXCEPTION, &info);
  EXPECT_NE(static_cast<std::uint32_t>(info.scode) & 0xFFFF0000u, 0x800A0000u);
  EXPECT_NE(com::utf8FromBstr(info.bstrSource), "QuorvexForTelvan.TuviFileInfo");
  // The description names the missing file, which shows that the text for the failed open reached
  // the client along with the code.
  EXPECT_NE(com::utf8FromBstr(info.bstrDescription).find("missing.tuvi"), std::string::npos);
  com::clearExcepInfo(&info);
}

}  // namespace
}  // namespace macro
