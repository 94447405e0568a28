#pragma once
// The processing settings as the spectrum record and the export engines read them: through the
// settings object's automation interface, whoever implements it, one call per value read (the
// object is shared with the caller, not copied, so the values are those it holds at each read).
// A failing getter passes its error on unchanged; reading from a view without an object is the
// script runtime's error 91 "Object variable or With block variable not set".
#include <cstdint>

#include "macro/settings/ProcessingParametersObject.h"

namespace macro {

inline constexpr std::int32_t kErrorObjectNotSet = 91;

class ParametersView {
 public:
  ParametersView() = default;
  explicit ParametersView(com::ComPtr<IProcessingParameters> params) : m_params(std::move(params)) {}

  IProcessingParameters* get() const { return m_params.get(); }
  explicit operator bool() const { return static_cast<bool>(m_params); }

  double getDDESurveyHtPerc() const { return read(&IProcessingParameters::getDDESurveyHtPerc); }
  double getDDESurveyMergeDist() const { return read(&IProcessingParameters::getDDESurveyMergeDist); }
  bool getDDEMergeDistInPPM() const { return flag(&IProcessingParameters::getDDEMergeDistInPPM); }
  std::int16_t getDDEAutoDetermineCharge() const { return read(&IProcessingParameters::getDDEAutoDetermineCharge); }
  std::int16_t getMSMSCentroidEnable() const { return read(&IProcessingParameters::getMSMSCentroidEnable); }
  bool getMSMSSmoothCentroid() const { return flag(&IProcessingParameters::getMSMSSmoothCentroid); }
  double getMSMSCentroidHtPerc() const { return read(&IProcessingParameters::getMSMSCentroidHtPerc); }
  double getMSMSCentroidMergeDist() const { return read(&IProcessingParameters::getMSMSCentroidMergeDist); }
  bool getMSMSMergeDistInPPM() const { return flag(&IProcessingParameters::getMSMSMergeDistInPPM); }
  double getMSMSThresholdPerc() const { return read(&IProcessingParameters::getMSMSThresholdPerc); }
  bool getMSMSThresholdInPercent() const { return flag(&IProcessingParameters::getMSMSThresholdInPercent); }
  std::int16_t getMSMSAveNeedXPeaks() const { return read(&IProcessingParameters::getMSMSAveNeedXPeaks); }
  double getMSMSAvePrecursorTol() const { return read(&IProcessingParameters::getMSMSAvePrecursorTol); }
  std::int16_t getMSMSAveMaxCycBetween() const { return read(&IProcessingParameters::getMSMSAveMaxCycBetween); }
  std::int16_t getMSMSAveMinCyclesPerGp() const { return read(&IProcessingParameters::getMSMSAveMinCyclesPerGp); }
  std::int16_t getDefaultChargeStates(std::int16_t charge) const;
  std::int16_t getDiscardHighCharges() const { return read(&IProcessingParameters::getDiscardHighCharges); }
  bool getStoreQUITMasses() const { return flag(&IProcessingParameters::getStoreQUITMasses); }
  double getMinQUITMass() const { return read(&IProcessingParameters::getMinQUITMass); }
  double getMaxQUITMass() const { return read(&IProcessingParameters::getMaxQUITMass); }
  bool getUseFileChargeStates() const { return flag(&IProcessingParameters::getUseFileChargeStates); }
  void DebugDump() const;

 private:
  IProcessingParameters* object() const;
  template <class T>
  T read(com::HRESULT (IProcessingParameters::*getter)(T*)) const {
    IProcessingParameters* p = object();
    T value{};
    if (const com::HRESULT hr = (p->*getter)(&value); com::FAILED(hr)) com::check(hr, p, IProcessingParameters::kIID);
    return value;
  }
  bool flag(com::HRESULT (IProcessingParameters::*getter)(com::VARIANT_BOOL*)) const {
    return read(getter) != com::VARIANT_FALSE;
  }

  com::ComPtr<IProcessingParameters> m_params;
};

}  // namespace macro
