#pragma once
// The macro's spectrum-processing settings: centroiding of survey and MS/MS spectra,
// thresholding, grouping and summing of MS/MS spectra with the same precursor, the default
// precursor charges and the optional raw-ion block.
//
// The values come from the user key (kUserSettingsKey) when the object is created, with built-in
// defaults for missing values. Setters change only this object; the options dialog is what writes
// values back to the store.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace macro {

class ProcessingParameters {
 public:
  // The lowest and highest precursor m/z are fixed, not settings.
  static constexpr double kMinPrecursor = 50.0;
  static constexpr double kMaxPrecursor = 10000.0;

  // Reads the store; when that fails, takes the defaults, without a message.
  ProcessingParameters();

  // Reads every value from the user key, in a fixed order, converting and storing each at once
  // (a missing value yields its default). A value that cannot be converted stops the reading
  // with MacroError 1 "Could not read options from registry." CR LF CR LF "(Originating error
  // message: <conversion error>)"; the values read before it keep their new contents, the rest
  // their previous ones.
  void SetInfoFromRegistry();
  // Stores the default of every value; writes nothing to the store.
  void SetToFactoryDefault();
  // Writes the values to the debug log.
  void DebugDump() const;

  // One value of the user key this class reads: its name, default text and the conversion
  // SetInfoFromRegistry applies to its text.
  enum class Conversion { Integer, Double, Boolean };
  struct StoredValue {
    std::string name;
    std::string defaultText;
    Conversion conversion;
  };
  // Every value SetInfoFromRegistry reads, in the order it reads them.
  static std::vector<StoredValue> storedValues();
  // Converts the text as SetInfoFromRegistry converts a value of that kind; throws its MacroError
  // (type mismatch 13, overflow 6) when the text cannot be read.
  static void convertText(Conversion conversion, const std::string& text);

  // Survey-scan centroiding: percent of peak height, merge distance (amu, or ppm when the flag
  // is set), and whether the charge is determined from the survey scan (1 = yes).
  double getDDESurveyHtPerc() const { return m_DDESurveyHtPerc; }
  double getDDESurveyMergeDist() const { return m_DDESurveyMergeDist; }
  bool getDDEMergeDistInPPM() const { return m_DDEMergeDistInPPM; }
  std::int16_t getDDEAutoDetermineCharge() const { return m_DDEAutoDetermineCharge; }

  // MS/MS centroiding (1 = on), smoothing before it, percent of peak height, merge distance (amu,
  // or ppm when the flag is set).
  std::int16_t getMSMSCentroidEnable() const { return m_MSMSCentroidEnable; }
  bool getMSMSSmoothCentroid() const { return m_MSMSSmoothCentroid; }
  double getMSMSCentroidHtPerc() const { return m_MSMSCentroidHtPerc; }
  double getMSMSCentroidMergeDist() const { return m_MSMSCentroidMergeDist; }
  bool getMSMSMergeDistInPPM() const { return m_MSMSMergeDistInPPM; }

  // Peaks below the threshold are removed: percent of the largest intensity when the flag is set,
  // else an absolute intensity.
  double getMSMSThresholdPerc() const { return m_MSMSThreshold; }
  bool getMSMSThresholdInPercent() const { return m_MSMSThresholdInPercent; }
  bool getMSMSDeisotope() const { return m_MSMSDeisotope; }
  // True: peak area as intensity; False: peak height.
  bool getMSMSReportPeakArea() const { return m_MSMSReportPeakArea; }

  // Grouping: spectra with fewer peaks are rejected; precursors within the tolerance are the same
  // precursor; most cycles between spectra of a group; fewest cycles a group must have.
  std::int16_t getMSMSAveNeedXPeaks() const { return m_MSMSAveNeedXPeaks; }
  double getMSMSAveMinPrecursor() const { return kMinPrecursor; }
  double getMSMSAveMaxPrecursor() const { return kMaxPrecursor; }
  double getMSMSAvePrecursorTol() const { return m_MSMSAvePrecursorTol; }
  std::int16_t getMSMSAveMaxCycBetween() const { return m_MSMSAveMaxCycBetween; }
  std::int16_t getMSMSAveMinCyclesPerGp() const { return m_MSMSAveMinCyclesPerGp; }

  // 1 = try this charge (1 to 5) when none was determined. Throws MacroError 9 "Subscript out of
  // range" for a charge outside 1 to 5.
  std::int16_t getDefaultChargeStates(std::int16_t charge) const;
  // 1 = discard ions with charge of 5+ or higher.
  std::int16_t getDiscardHighCharges() const { return m_discardHighCharges; }

  // The raw-ion block: whether it is written, and its m/z range (inclusive).
  bool getStoreQUITMasses() const { return m_storeQUITMasses; }
  double getMinQUITMass() const { return m_minQUITMass; }
  double getMaxQUITMass() const { return m_maxQUITMass; }

  // A setting of our own, "UseFileChargeStates" (Boolean, default "0", read after the others):
  // take the precursor charge the data file records for each data-dependent product scan, where
  // the file records one, instead of the default charges. A TOF survey scan still places the
  // precursor m/z of every scan (the centroid it measured beats the file's value), but its charge
  // replaces only a charge the file does not record. Off, the export is exactly as without it.
  bool getUseFileChargeStates() const { return m_useFileChargeStates; }
  void setUseFileChargeStates(bool v) { m_useFileChargeStates = v; }

  void setDDESurveyHtPerc(double v) { m_DDESurveyHtPerc = v; }
  void setDDESurveyMergeDist(double v) { m_DDESurveyMergeDist = v; }
  void setDDEMergeDistInPPM(bool v) { m_DDEMergeDistInPPM = v; }
  void setDDEAutoDetermineCharge(std::int16_t v) { m_DDEAutoDetermineCharge = v; }
  void setMSMSCentroidEnable(std::int16_t v) { m_MSMSCentroidEnable = v; }
  void setMSMSSmoothCentroid(bool v) { m_MSMSSmoothCentroid = v; }
  void setMSMSCentroidHtPerc(double v) { m_MSMSCentroidHtPerc = v; }
  void setMSMSCentroidMergeDist(double v) { m_MSMSCentroidMergeDist = v; }
  void setMSMSMergeDistInPPM(bool v) { m_MSMSMergeDistInPPM = v; }
  void setMSMSThresholdPerc(double v) { m_MSMSThreshold = v; }
  void setMSMSThresholdInPercent(bool v) { m_MSMSThresholdInPercent = v; }
  void setMSMSDeisotope(bool v) { m_MSMSDeisotope = v; }
  void setMSMSReportPeakArea(bool v) { m_MSMSReportPeakArea = v; }
  void setMSMSAveNeedXPeaks(std::int16_t v) { m_MSMSAveNeedXPeaks = v; }
  // The precursor range is fixed: these accept a value and ignore it.
  void setMSMSAveMinPrecursor(double) {}
  void setMSMSAveMaxPrecursor(double) {}
  void setMSMSAvePrecursorTol(double v) { m_MSMSAvePrecursorTol = v; }
  void setMSMSAveMaxCycBetween(std::int16_t v) { m_MSMSAveMaxCycBetween = v; }
  void setMSMSAveMinCyclesPerGp(std::int16_t v) { m_MSMSAveMinCyclesPerGp = v; }
  // Throws MacroError 9 for a charge outside 1 to 5.
  void setDefaultChargeStates(std::int16_t charge, std::int16_t state);
  void setDiscardHighCharges(std::int16_t v) { m_discardHighCharges = v; }
  void setStoreQUITMasses(bool v) { m_storeQUITMasses = v; }
  void setMinQUITMass(double v) { m_minQUITMass = v; }
  void setMaxQUITMass(double v) { m_maxQUITMass = v; }

 private:
  // An object that has not read the store (for storedValues).
  explicit ProcessingParameters(int) {}
  // Calls visit(valueName, defaultText, field) for every stored value, in the order the store
  // is read.
  template <class Visit>
  void forEachSetting(Visit&& visit);

  std::array<std::int16_t, 5> m_defaultChargeStates{};  // index 0 is charge 1
  std::int16_t m_discardHighCharges = 0;
  double m_DDESurveyHtPerc = 0;
  double m_DDESurveyMergeDist = 0;
  bool m_DDEMergeDistInPPM = false;
  std::int16_t m_DDEAutoDetermineCharge = 0;
  std::int16_t m_MSMSCentroidEnable = 0;
  bool m_MSMSSmoothCentroid = false;
  double m_MSMSCentroidHtPerc = 0;
  double m_MSMSCentroidMergeDist = 0;
  bool m_MSMSMergeDistInPPM = false;
  double m_MSMSThreshold = 0;
  bool m_MSMSThresholdInPercent = false;
  bool m_MSMSDeisotope = false;
  bool m_MSMSReportPeakArea = false;
  std::int16_t m_MSMSAveNeedXPeaks = 0;
  double m_MSMSAvePrecursorTol = 0;
  std::int16_t m_MSMSAveMaxCycBetween = 0;
  std::int16_t m_MSMSAveMinCyclesPerGp = 0;
  bool m_storeQUITMasses = false;
  double m_minQUITMass = 0;
  double m_maxQUITMass = 0;
  bool m_useFileChargeStates = false;
};

}  // namespace macro
