/*
 * Fills the settings object from the user's stored values or from built-in defaults. One table,
 * forEachSetting, ties each value name to its default text and its member; reading, resetting and
 * listing all walk that table, so a row added there reaches all three. The C++ type of the member
 * picks the text conversion. DebugDump does not use the table and needs its own line for a new
 * setting.
 */
#include "macro/settings/ProcessingParameters.h"

#include "macro/settings/MLogger.h"
#include "macro/settings/MacroError.h"
#include "macro/settings/NumberText.h"
#include "macro/settings/RegistryFuncs.h"

namespace macro {
namespace {

// Overload resolution on the field's type picks the parser, so changing a member from double to
// std::int16_t also changes which stored texts are accepted. The parser runs before the
// assignment, so a text it rejects leaves the field as it was.
void convertInto(std::int16_t& field, const std::string& text) { field = parseInteger(text); }
void convertInto(double& field, const std::string& text) { field = parseDouble(text); }
void convertInto(bool& field, const std::string& text) { field = parseBoolean(text); }

// These must stay in step with convertInto: same field types, same kind of conversion. Otherwise
// storedValues would report a conversion that reading does not apply.
ProcessingParameters::Conversion conversionOf(const std::int16_t&) { return ProcessingParameters::Conversion::Integer; }
ProcessingParameters::Conversion conversionOf(const double&) { return ProcessingParameters::Conversion::Double; }
ProcessingParameters::Conversion conversionOf(const bool&) { return ProcessingParameters::Conversion::Boolean; }

// Charge 1 maps to index 0 and charge 5 to index 4; 0 and 6 throw. The array's operator[] does no
// checking, so this test is what keeps the index in bounds.
std::size_t chargeSlot(std::int16_t charge) {
  if (charge < 1 || charge > 5) throw subscriptOutOfRangeError();
  return static_cast<std::size_t>(charge - 1);
}

}  // namespace

// Row order is the read order, and it decides which members already hold new values when a bad
// text stops the reading. The names are keys in the user's store and do not always match the
// member names, as with MSMSAveMinCyclesPerGroup and m_MSMSAveMinCyclesPerGp; renaming one would
// leave the user's stored value unread.
template <class Visit>
void ProcessingParameters::forEachSetting(Visit&& visit) {
  static const char* const kChargeNames[] = {"strDefaultChargeState1", "strDefaultChargeState2",
                                             "strDefaultChargeState3", "strDefaultChargeState4",
                                             "strDefaultChargeState5"};
  // Paired by index with the names above: charges 1 to 3 are on by default, 4 and 5 are off.
  static const char* const kChargeDefaults[] = {"1", "1", "1", "0", "0"};
  for (std::size_t i = 0; i < 5; ++i) visit(kChargeNames[i], kChargeDefaults[i], m_defaultChargeStates[i]);
  visit("strDiscardHighChargeStates", "1", m_discardHighCharges);
  visit("DDESurveyHtPerc", "50", m_DDESurveyHtPerc);
  visit("DDESurveyMergeDist", "0.1", m_DDESurveyMergeDist);
  visit("DDEMergeDistInPPM", "0", m_DDEMergeDistInPPM);
  visit("DDEAutoDetermineCharge", "1", m_DDEAutoDetermineCharge);
  visit("MSMSCentroidEnable", "1", m_MSMSCentroidEnable);
  visit("MSMSSmoothCentroid", "0", m_MSMSSmoothCentroid);
  visit("MSMSCentroidHtPerc", "50", m_MSMSCentroidHtPerc);
  visit("MSMSCentroidMergeDist", "0.1", m_MSMSCentroidMergeDist);
  visit("MSMSMergeDistInPPM", "0", m_MSMSMergeDistInPPM);
  visit("MSMSThreshold", "0.0", m_MSMSThreshold);
  visit("MSMSThresholdInPercent", "1", m_MSMSThresholdInPercent);
  visit("MSMSDeisotope", "1", m_MSMSDeisotope);
  visit("MSMSReportPeakArea", "1", m_MSMSReportPeakArea);
  visit("MSMSAveNeedXPeaks", "10", m_MSMSAveNeedXPeaks);
  visit("MSMSAvePrecursorTol", "1.0", m_MSMSAvePrecursorTol);
  visit("MSMSAveMaxCycBetween", "10", m_MSMSAveMaxCycBetween);
  visit("MSMSAveMinCyclesPerGroup", "1", m_MSMSAveMinCyclesPerGp);
  visit("StoreQUITMasses", "0", m_storeQUITMasses);
  visit("MinQUITMass", "112", m_minQUITMass);
  visit("MaxQUITMass", "120", m_maxQUITMass);
  // Ours: last, so that a bad value of it leaves every described setting read.
  visit("UseFileChargeStates", "0", m_useFileChargeStates);
}

ProcessingParameters::ProcessingParameters() {
  try {
    SetInfoFromRegistry();
  } catch (const std::exception&) {
    // A failed read may have filled only the first members, so every one is overwritten here
    // rather than mixing stored values with defaults.
    SetToFactoryDefault();
  }
}

void ProcessingParameters::SetInfoFromRegistry() {
  const RegistryFuncs::UserSettings stored(kUserSettingsKey);
  forEachSetting([&stored](const char* name, const char* defaultText, auto& field) {
    const std::string text = stored.read(name, defaultText);
    // Only the conversion is inside the try. An error raised by the read itself leaves with its
    // own text, while a conversion error is wrapped, and throwing from the visitor ends the walk
    // at that row.
    try {
      convertInto(field, text);
    } catch (const MacroError& e) {
      throw MacroError(kErrorMacro, "Could not read options from registry.\r\n\r\n(Originating error message: " +
                                        e.description() + ")");
    }
  });
}

// Default texts go through the same parsers as stored ones, so each must be readable as its
// member's type. One that is not would throw from here, and also out of the constructor's handler.
void ProcessingParameters::SetToFactoryDefault() {
  forEachSetting([](const char*, const char* defaultText, auto& field) { convertInto(field, defaultText); });
}

void ProcessingParameters::DebugDump() const {
  using MLogger::WriteLog;
  WriteLog("ProcessingParameters - dump");
  // Labels count from 1 so that they show the charge, not the array index.
  for (std::size_t i = 0; i < m_defaultChargeStates.size(); ++i)
    WriteLog("\tm_defaultChargeStates(" + integerText(static_cast<std::int64_t>(i + 1)) +
             ") = " + integerText(m_defaultChargeStates[i]));
  WriteLog("\tm_DDESurveyHtPerc = " + generalNumber(m_DDESurveyHtPerc));
  WriteLog("\tm_DDESurveyMergeDist = " + generalNumber(m_DDESurveyMergeDist));
  WriteLog("\tm_DDEMergeDistInPPM = " + booleanText(m_DDEMergeDistInPPM));
  WriteLog("\tm_MSMSCentroidEnable = " + integerText(m_MSMSCentroidEnable));
  WriteLog("\tm_MSMSSmoothCentroid = " + booleanText(m_MSMSSmoothCentroid));
  WriteLog("\tm_MSMSCentroidHtPerc = " + generalNumber(m_MSMSCentroidHtPerc));
  WriteLog("\tm_MSMSCentroidMergeDist = " + generalNumber(m_MSMSCentroidMergeDist));
  WriteLog("\tm_MSMSMergeDistInPPM = " + booleanText(m_MSMSMergeDistInPPM));
  WriteLog("\tm_MSMSThreshold = " + generalNumber(m_MSMSThreshold));
  WriteLog("\tm_MSMSThresholdInPercent = " + booleanText(m_MSMSThresholdInPercent));
  WriteLog("\tm_MSMSDeisotope = " + booleanText(m_MSMSDeisotope));
  WriteLog("\tm_MSMSAveNeedXPeaks = " + integerText(m_MSMSAveNeedXPeaks));
  WriteLog("\tm_MSMSReportPeakArea = " + booleanText(m_MSMSReportPeakArea));
  WriteLog("\tm_MSMSAvePrecursorTol = " + generalNumber(m_MSMSAvePrecursorTol));
  WriteLog("\tm_MSMSAveMaxCycBetween = " + integerText(m_MSMSAveMaxCycBetween));
  WriteLog("\tm_MSMSAveMinCyclesPerGp = " + integerText(m_MSMSAveMinCyclesPerGp));
}

std::vector<ProcessingParameters::StoredValue> ProcessingParameters::storedValues() {
  std::vector<StoredValue> values;
  // The int constructor skips the store. The object exists only because the walk needs real
  // members for conversionOf to take types from; their values are not used.
  ProcessingParameters unread(0);
  unread.forEachSetting([&](const char* name, const char* defaultText, auto& field) {
    values.push_back({name, defaultText, conversionOf(field)});
  });
  return values;
}

// The result is discarded because the point is whether the parser throws; returning normally means
// the text can be read.
void ProcessingParameters::convertText(Conversion conversion, const std::string& text) {
  switch (conversion) {
    case Conversion::Integer: (void)parseInteger(text); break;
    case Conversion::Double: (void)parseDouble(text); break;
    case Conversion::Boolean: (void)parseBoolean(text); break;
  }
}

std::int16_t ProcessingParameters::getDefaultChargeStates(std::int16_t charge) const {
  return m_defaultChargeStates[chargeSlot(charge)];
}

// The charge is checked but the state is stored as given, without limiting it to 0 or 1.
void ProcessingParameters::setDefaultChargeStates(std::int16_t charge, std::int16_t state) {
  m_defaultChargeStates[chargeSlot(charge)] = state;
}

}  // namespace macro
