/*
 * Reads the layout of a mass spectrometry data file through host COM objects and works out whether
 * a sample was acquired data-dependently. setFileNameAndIndex does this work and caches the
 * results in members, which the later queries rely on. One cached flag, m_haveFileCharges, gates
 * both GetParentMZAndCharge overloads, so setFileNameAndIndex has to run first with
 * m_useFileChargeStates already on. Those overloads take the charge from the host and the parent
 * m/z from the text of the spectrum title. Failed host calls go through com::check, and the scan
 * type helpers work on plain integer codes.
 */
#include "macro/core/TuviFileInfo.h"

#include <algorithm>

#include "macro/core/HostCalls.h"
#include "macro/core/ParametersView.h"
#include "macro/settings/MLogger.h"
#include "macro/settings/MacroError.h"
#include "macro/settings/NumberText.h"
#include "platform/automation/Bstr.h"

namespace macro {
namespace {

// Indexed by scan type code.
constexpr const char* kScanTypeTexts[] = {
    "Q1 scan",    "Q1 MI",           "Q3 scan",     "Q3 MI",
    "MRM",        "Precursor",       "Product",     "Neutral Loss",
    "TOF MS",     "TOF Product",     "TOF Precursor", "Enhanced Product",
    "High-Resolution MS", "MS/MS/MS", "Time Delay Frag.", "Enhanced MS",
    "Multiply Charged",
};

std::int32_t scanTypeOf(host::HostExperiment* experiment) {
  std::int32_t scanType = 0;
  com::check(experiment->GetScanType(&scanType), experiment, host::HostExperiment::kIID);
  return scanType;
}

com::ComPtr<host::HostExperiment> experimentOf(const com::ComPtr<host::HostDataFile>& file, std::int32_t sample,
                                               std::int32_t period, std::int32_t experiment) {
  com::ComPtr<host::HostExperiment> result;
  com::check(file->GetExperiment(sample, period, experiment, result.put()), file);
  // A call can succeed and still hand back no object; throwing here lets callers dereference the
  // result without a null test.
  if (!result) throw com::ComError(com::E_POINTER, "The host gave no experiment object.");
  return result;
}

// The number between positions from and to (0-based, inclusive), or nothing.
bool numberBetween(std::string_view title, std::size_t from, std::size_t to, double& value) {
  try {
    // Both ends are inclusive, hence the + 1: from 1 to 5 takes five characters. If parseDouble
    // throws a MacroError, value keeps what it held before.
    value = parseDouble(title.substr(from, to - from + 1));
    return true;
  } catch (const MacroError&) {
    return false;
  }
}

}  // namespace

com::ComPtr<host::HostDataFile> TuviFileInfo::openDataFile(const std::string& path, std::int32_t sampleIndex) {
  return hostcall::openDataFile(path, sampleIndex);
}

// Stores the selection, then queries the host for the sample's counts and scan types. The per-file
// results are reset along the way, so the same object can be pointed at another file.
void TuviFileInfo::setFileNameAndIndex(const std::string& strFileName, std::int32_t sampleIndex,
                                       std::int32_t currentPeriod, std::int32_t currentExperiment,
                                       std::int32_t currentCycle) {
  using MLogger::WriteLog;
  WriteLog("TuviFileInfo.setFileNameAndIndex - start");
  WriteLog("\tstrFileName = " + strFileName);
  WriteLog("\tsampleIndex = " + integerText(sampleIndex));
  WriteLog("\tcurrentPeriod = " + integerText(currentPeriod));
  WriteLog("\tcurrentExperiment = " + integerText(currentExperiment));
  WriteLog("\tcurrentCycle = " + integerText(currentCycle));

  m_fileName = strFileName;
  m_sampleIndex = sampleIndex;
  m_currentPeriod = currentPeriod;
  m_currentExperiment = currentExperiment;
  m_currentCycle = currentCycle;

  const auto file = openDataFile(strFileName, sampleIndex);
  com::Bstr sampleName;
  com::check(file->GetSampleName(sampleIndex, sampleName.put()), file);
  m_sampleName = sampleName.utf8();
  com::check(file->GetNumberOfPeriods(sampleIndex, &m_numPeriods), file);
  // Period 0 is the one whose cycles are counted, and anyProductScanCharged uses this count as its
  // loop bound, so it must be read before the search below.
  com::check(file->GetNumberOfCycles(sampleIndex, 0, &m_numCyclesFirstPeriod), file);
  std::int32_t samples = 0;
  com::check(file->GetNumberOfSamples(&samples), file);
  m_numSamples = toInteger(samples);

  // Ends up as the largest experiment count over all periods: periods with 2, 5 and 3 experiments
  // give 5, and a sample with no periods gives 0.
  m_maxExperiments = 0;
  for (std::int32_t p = 0; p < m_numPeriods; ++p) {
    std::int32_t experiments = 0;
    com::check(file->GetNumberOfExperiments(sampleIndex, p, &experiments), file);
    m_maxExperiments = std::max(m_maxExperiments, experiments);
  }

  m_scanType = scanTypeOf(experimentOf(file, sampleIndex, currentPeriod, currentExperiment).get());

  m_isDDE = false;
  // -1 marks "none", because 0 is a real scan type code (Q1 scan). These defaults must be set
  // before the early return below.
  m_DDESurveyScanType = -1;
  m_DDEProductScanType = -1;
  m_haveFileCharges = false;
  // Only single-period samples can be data-dependent.
  if (m_numPeriods != 1) return;
  std::int32_t experiments = 0;
  com::check(file->GetNumberOfExperiments(sampleIndex, 0, &experiments), file);
  for (std::int32_t i = 0; i < experiments; ++i) {
    const auto experiment = experimentOf(file, sampleIndex, 0, i);
    const std::int32_t scanType = scanTypeOf(experiment.get());
    double fixedMass = 0;
    com::check(experiment->GetFixedMass(&fixedMass), experiment);
    // The first experiment that passes this test settles the result; the loop returns after
    // handling it, and if none passes the defaults above stand.
    if (!isThisScanDDEProduct(scanType, fixedMass)) continue;
    m_isDDE = true;
    m_DDEProductScanType = toInteger(scanType);
    // Experiment 0 is taken as the survey scan, whatever its type.
    m_DDESurveyScanType = toInteger(scanTypeOf(experimentOf(file, sampleIndex, 0, 0).get()));
    // The search can start at i because earlier experiments have already failed the product test.
    // With m_useFileChargeStates off, m_haveFileCharges stays false and GetParentMZAndCharge
    // throws.
    if (m_useFileChargeStates) m_haveFileCharges = anyProductScanCharged(file.get(), sampleIndex, i, experiments);
    return;
  }
}

// Goes through the product experiments of period 0 cycle by cycle and stops at the first positive
// charge, so one charged scan is enough for the whole sample.
bool TuviFileInfo::anyProductScanCharged(host::HostDataFile* file, std::int32_t sampleIndex,
                                         std::int32_t firstProduct, std::int32_t experiments) const {
  for (std::int32_t x = firstProduct; x < experiments; ++x) {
    const auto experiment = experimentOf(file, sampleIndex, 0, x);
    double fixedMass = 0;
    com::check(experiment->GetFixedMass(&fixedMass), experiment);
    if (!isThisScanDDEProduct(scanTypeOf(experiment.get()), fixedMass)) continue;
    for (std::int32_t cycle = 0; cycle < m_numCyclesFirstPeriod; ++cycle) {
      std::int32_t charge = 0;
      com::check(file->GetPrecursorCharge(sampleIndex, 0, x, cycle, &charge), file);
      if (charge > 0) return true;
    }
  }
  return false;
}

std::string TuviFileInfo::getNumberOfSamples() const { return integerText(m_numSamples); }

// Opens the file again and asks the host on each call, since acquisition can end after the other
// values were cached.
bool TuviFileInfo::isDataBeingAcquired() const {
  const auto file = openDataFile(m_fileName, m_sampleIndex);
  com::VARIANT_BOOL acquiring = com::VARIANT_FALSE;
  com::check(file->IsAcquiring(&acquiring), file);
  // A COM true is -1, not 1, so the test is against VARIANT_FALSE.
  return acquiring != com::VARIANT_FALSE;
}

std::string TuviFileInfo::scanTypeText(std::int32_t scanType) {
  // The table has 17 entries, so 0 to 16 are valid: 16 gives "Multiply Charged", while -1 and 17
  // give the fallback text.
  if (scanType < 0 || scanType >= static_cast<std::int32_t>(std::size(kScanTypeTexts))) return "UNKNOWN SCAN TYPE";
  return kScanTypeTexts[scanType];
}

// The codes are the same ones that index kScanTypeTexts, so the two must stay in step. Precursor
// (5), Neutral Loss (7) and MRM (4) count as false.
bool TuviFileInfo::isThisScanMSMS(std::int32_t scanType) {
  switch (scanType) {
    case 6:   // Product
    case 9:   // TOF Product
    case 11:  // Enhanced Product
    case 13:  // MS/MS/MS
    case 14:  // Time Delay Frag.
      return true;
    default:
      return false;
  }
}

bool TuviFileInfo::isThisScanMSCubed(std::int32_t scanType) { return scanType == 13; }

bool TuviFileInfo::isThisScanDDEProduct(std::int32_t scanType, double fixedMass) {
  // The comparison is strict: a fixed mass equal to the limit is not data-dependent.
  return isThisScanMSMS(scanType) && fixedMass < kDataDependentFixedMassLimit;
}

void TuviFileInfo::requireFileCharges() const {
  if (!m_haveFileCharges) throw MacroError(kErrorMacro, "Could not obtain charge state in GetParentMZAndCharge.");
}

// Loads the product spectrum to get its title, then passes that to the overload taking a title.
// The file path comes from theWF itself, not from m_fileName.
void TuviFileInfo::GetParentMZAndCharge(host::HostDataFile* theWF, std::int16_t theSampleIndex,
                                        std::int16_t thePeriod, std::int16_t theExpt, std::int32_t theCycle,
                                        double& parentMZ, std::int16_t& chargeState) const {
  requireFileCharges();
  if (!theWF) throw MacroError(kErrorObjectNotSet, "Object variable or With block variable not set");
  double time = 0;
  // Load selects by time rather than by cycle, so the cycle is first converted; passing the same
  // time as start and end limits the range to that one point.
  com::check(theWF->GetCycleTime(theSampleIndex, thePeriod, theExpt, theCycle, &time), theWF);
  com::Bstr path;
  com::check(theWF->GetFileName(path.put()), theWF);
  const auto product = hostcall::newFileSpectrum(path.utf8());
  com::check(product->Load(theSampleIndex, thePeriod, theExpt, time, time), product);
  GetParentMZAndCharge(theWF, theSampleIndex, thePeriod, theExpt, theCycle, hostcall::titleOf(product.get()),
                       parentMZ, chargeState);
}

// For callers that already have the title, which spares loading the spectrum. parentMZ becomes 0
// when the title holds no readable number.
void TuviFileInfo::GetParentMZAndCharge(host::HostDataFile* theWF, std::int16_t theSampleIndex,
                                        std::int16_t thePeriod, std::int16_t theExpt, std::int32_t theCycle,
                                        std::string_view productTitle, double& parentMZ,
                                        std::int16_t& chargeState) const {
  requireFileCharges();
  if (!theWF) throw MacroError(kErrorObjectNotSet, "Object variable or With block variable not set");
  std::int32_t charge = 0;
  com::check(theWF->GetPrecursorCharge(theSampleIndex, thePeriod, theExpt, theCycle, &charge), theWF);
  parentMZ = ParseParentMZFromTitle(productTitle);
  // The query writes positive charges only ("2+"): a negative one counts as none.
  chargeState = charge > 0 ? toInteger(charge) : std::int16_t{0};
}

// Later matches override earlier ones: "(500.2),(300.1)" first gives 500.2, then 300.1, which is
// returned. "(500.2)" gives 500.2, and a title without parentheses gives 0.
double TuviFileInfo::ParseParentMZFromTitle(std::string_view specTitle) {
  double value = 0;
  // The number after the first "(", up to the next ")".
  if (const auto open = specTitle.find('('); open != std::string_view::npos) {
    const std::size_t a = open + 1;
    // Requiring close > a skips an empty "()", where close - 1 would fall before a.
    if (const auto close = specTitle.find(')', a); close != std::string_view::npos && close > a) {
      double number = 0;
      if (numberBetween(specTitle, a, close - 1, number)) value = number;
    }
  }
  // The second number of an MS/MS/MS title: after the first "),(", up to the next ")".
  if (const auto join = specTitle.find("),("); join != std::string_view::npos) {
    // Skips the three characters of "),(" to reach the first digit: in "(500.2),(300.1)" join is 6
    // and c is 9.
    const std::size_t c = join + 3;
    if (const auto close = specTitle.find(')', c); close != std::string_view::npos && close > c) {
      double number = 0;
      // If the second number can't be parsed, the first one stays as the result.
      if (numberBetween(specTitle, c, close - 1, number)) value = number;
    }
  }
  return value;
}

}  // namespace macro
