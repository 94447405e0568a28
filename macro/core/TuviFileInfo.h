#pragma once
// The macro's summary of one data file at one sample: names and counts, the scan type of the
// experiment the user is looking at, and whether the sample is a data-dependent acquisition, in
// which a survey scan triggers product-ion (MS/MS) scans. Everything is read through the host's
// data objects once, in setFileNameAndIndex; the getters answer from the stored fields.
//
// Index bases: samples count from 1; periods, experiments and cycles from 0. Host errors pass
// to the caller unchanged (com::ComError).
#include <cstdint>
#include <string>
#include <string_view>

#include "macro/host/HostInterfaces.h"
#include "platform/automation/Unknown.h"

namespace macro {

class TuviFileInfo {
 public:
  // The macro's version text.
  static constexpr const char* kDllVersion = "1.6b19";

  // The scan type code of a "TOF MS" survey scan.
  static constexpr std::int32_t kScanTypeTofMs = 8;
  // A product scan below this fixed mass has no precursor set in the method: it is chosen during
  // acquisition, which is what marks the scan as data-dependent.
  static constexpr double kDataDependentFixedMassLimit = 31.0;

  // Logs the call, stores the arguments, opens the file through a HostFileOpener and reads the
  // sample's name, counts, the scan type of the experiment of interest and the data-dependent
  // flags. Calling it again replaces everything.
  void setFileNameAndIndex(const std::string& strFileName, std::int32_t sampleIndex, std::int32_t currentPeriod,
                           std::int32_t currentExperiment, std::int32_t currentCycle);

  std::string getScanTypeText() const { return scanTypeText(m_scanType); }
  const std::string& GetFilename() const { return m_fileName; }
  std::int32_t getSampleIndex() const { return m_sampleIndex; }
  // The number of samples as decimal text.
  std::string getNumberOfSamples() const;
  const std::string& getSampleName() const { return m_sampleName; }
  // A data-dependent sample has one period.
  std::int32_t getNumPeriods() const { return m_numPeriods; }
  std::int32_t getScanType() const { return m_scanType; }
  std::int32_t getMaxExperiments() const { return m_maxExperiments; }
  std::int32_t getNumCyclesInFirstPeriod() const { return m_numCyclesFirstPeriod; }
  bool isDDE() const { return m_isDDE; }
  std::int32_t getCurrentPeriod() const { return m_currentPeriod; }
  std::int32_t getCurrentExperiment() const { return m_currentExperiment; }
  std::int32_t getCurrentCycle() const { return m_currentCycle; }
  // Data-dependent, or the experiment of interest is an MS/MS scan.
  bool isMSMS() const { return m_isDDE || isThisScanMSMS(m_scanType); }
  // The experiment of interest is an MS/MS scan (whether or not the sample is data-dependent).
  bool isMSMSButNotDDE() const { return isThisScanMSMS(m_scanType); }
  // Opens the file anew and asks the host whether it is still being acquired.
  bool isDataBeingAcquired() const;
  // Data-dependent with a "TOF MS" survey scan.
  bool isTOFSurveyDDE() const { return m_isDDE && m_DDESurveyScanType == kScanTypeTofMs; }
  // Whether the precursor charges the file records are to be used (the setting
  // "UseFileChargeStates"). Ours, not replaced by setFileNameAndIndex: set it before that call,
  // which then looks for a recorded charge. Off (the default), the file information is exactly
  // the described one.
  void setUseFileChargeStates(bool on) { m_useFileChargeStates = on; }
  bool getUseFileChargeStates() const { return m_useFileChargeStates; }
  // True only with file charges in use, for a data-dependent sample some of whose product scans
  // carry a precursor charge (HostDataFile.GetPrecursorCharge above 0); otherwise False, as the
  // described macro always answers.
  bool haveEngineDDEChargeState() const { return m_haveFileCharges; }
  std::int16_t getDDESurveyScanType() const { return m_DDESurveyScanType; }
  std::int16_t getDDEProductScanType() const { return m_DDEProductScanType; }

  // The text of a scan type code ("TOF MS" for 8); "UNKNOWN SCAN TYPE" for unknown codes.
  static std::string scanTypeText(std::int32_t scanType);
  // Codes 6, 9, 11, 13 and 14.
  static bool isThisScanMSMS(std::int32_t scanType);
  // Code 13, the only MS/MS/MS type.
  static bool isThisScanMSCubed(std::int32_t scanType);
  // An MS/MS scan type whose fixed mass lies below 31.
  static bool isThisScanDDEProduct(std::int32_t scanType, double fixedMass);

  // The precursor of one product scan (experiment theExpt of that cycle) as the file records it:
  // parentMZ as the scan's title gives it (ParseParentMZFromTitle, the value used without file
  // charges), chargeState the file's charge (0 when the scan has none, and for a negative one).
  // The scan is loaded through a HostFileSpectrum bound to theWF's file. Unless
  // haveEngineDDEChargeState, fails as the described macro always does: MacroError 1 "Could not
  // obtain charge state in GetParentMZAndCharge.", leaving both outputs unchanged.
  void GetParentMZAndCharge(host::HostDataFile* theWF, std::int16_t theSampleIndex, std::int16_t thePeriod,
                            std::int16_t theExpt, std::int32_t theCycle, double& parentMZ,
                            std::int16_t& chargeState) const;
  // Fails as GetParentMZAndCharge does unless haveEngineDDEChargeState.
  void requireFileCharges() const;
  // The same for a scan the caller has loaded already, given its title.
  void GetParentMZAndCharge(host::HostDataFile* theWF, std::int16_t theSampleIndex, std::int16_t thePeriod,
                            std::int16_t theExpt, std::int32_t theCycle, std::string_view productTitle,
                            double& parentMZ, std::int16_t& chargeState) const;

  // The precursor m/z of a scan title: the number inside the first "(" and the ")" after it,
  // replaced by the number between the first "),(" and the ")" after that when there is one (an
  // MS/MS/MS title holds two). A part that is not a number (surrounding spaces allowed) leaves the
  // value found before; 0 when the title holds no usable number. Never fails.
  static double ParseParentMZFromTitle(std::string_view specTitle);

 private:
  static com::ComPtr<host::HostDataFile> openDataFile(const std::string& path, std::int32_t sampleIndex);
  // Whether a data-dependent product experiment from firstProduct on has a scan with a recorded
  // charge in some cycle of period 0.
  bool anyProductScanCharged(host::HostDataFile* file, std::int32_t sampleIndex, std::int32_t firstProduct,
                             std::int32_t experiments) const;

  std::string m_fileName;
  std::int32_t m_sampleIndex = 0;
  std::int32_t m_currentPeriod = 0;
  std::int32_t m_currentExperiment = 0;
  std::int32_t m_currentCycle = 0;
  std::string m_sampleName;
  std::int16_t m_numSamples = 0;
  std::int32_t m_numPeriods = 0;
  std::int32_t m_numCyclesFirstPeriod = 0;
  std::int32_t m_maxExperiments = 0;
  std::int32_t m_scanType = 0;
  bool m_isDDE = false;
  std::int16_t m_DDESurveyScanType = -1;
  std::int16_t m_DDEProductScanType = -1;
  bool m_useFileChargeStates = false;
  bool m_haveFileCharges = false;
};

}  // namespace macro
