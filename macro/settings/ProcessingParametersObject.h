#pragma once
// The automation class ProcessingParameters ("QuorvexForTelvan.ProcessingParameters"): the
// settings object of ProcessingParameters.h behind a dual interface. Arguments are passed by
// reference; Integer is 16-bit, Boolean the automation Boolean.
#include <cstdint>

#include "macro/settings/ProcessingParameters.h"
#include "platform/automation/Object.h"

namespace macro {

struct IProcessingParameters : com::IDispatch {
  using Base = com::IDispatch;
  static constexpr com::IID kIID = com::guidOf("{2EB85F6E-9B7D-4680-8B0D-1F445780D217}");
  virtual com::HRESULT SetInfoFromRegistry() = 0;
  virtual com::HRESULT getDDESurveyHtPerc(double* result) = 0;
  virtual com::HRESULT getDDESurveyMergeDist(double* result) = 0;
  virtual com::HRESULT getMSMSCentroidEnable(std::int16_t* result) = 0;
  virtual com::HRESULT getMSMSCentroidHtPerc(double* result) = 0;
  virtual com::HRESULT getMSMSCentroidMergeDist(double* result) = 0;
  virtual com::HRESULT getMSMSThresholdPerc(double* result) = 0;
  virtual com::HRESULT getMSMSAveNeedXPeaks(std::int16_t* result) = 0;
  virtual com::HRESULT getMSMSAveMinPrecursor(double* result) = 0;
  virtual com::HRESULT getMSMSAveMaxPrecursor(double* result) = 0;
  virtual com::HRESULT getMSMSAvePrecursorTol(double* result) = 0;
  virtual com::HRESULT getMSMSAveMaxCycBetween(std::int16_t* result) = 0;
  virtual com::HRESULT getMSMSAveMinCyclesPerGp(std::int16_t* result) = 0;
  virtual com::HRESULT getDefaultChargeStates(std::int16_t* charge, std::int16_t* result) = 0;
  virtual com::HRESULT setDDESurveyHtPerc(double* value) = 0;
  virtual com::HRESULT setDDESurveyMergeDist(double* value) = 0;
  virtual com::HRESULT setMSMSCentroidEnable(std::int16_t* value) = 0;
  virtual com::HRESULT setMSMSCentroidHtPerc(double* value) = 0;
  virtual com::HRESULT setMSMSCentroidMergeDist(double* value) = 0;
  virtual com::HRESULT setMSMSThresholdPerc(double* value) = 0;
  virtual com::HRESULT setMSMSAveNeedXPeaks(std::int16_t* value) = 0;
  virtual com::HRESULT setMSMSAveMinPrecursor(double* value) = 0;
  virtual com::HRESULT setMSMSAveMaxPrecursor(double* value) = 0;
  virtual com::HRESULT setMSMSAvePrecursorTol(double* value) = 0;
  virtual com::HRESULT setMSMSAveMaxCycBetween(std::int16_t* value) = 0;
  virtual com::HRESULT setMSMSAveMinCyclesPerGp(std::int16_t* value) = 0;
  virtual com::HRESULT setDefaultChargeStates(std::int16_t* charge, std::int16_t* state) = 0;
  virtual com::HRESULT getDDEAutoDetermineCharge(std::int16_t* result) = 0;
  virtual com::HRESULT setDDEAutoDetermineCharge(std::int16_t* value) = 0;
  virtual com::HRESULT SetToFactoryDefault() = 0;
  virtual com::HRESULT DebugDump() = 0;
  virtual com::HRESULT getDiscardHighCharges(std::int16_t* result) = 0;
  virtual com::HRESULT getDDEMergeDistInPPM(com::VARIANT_BOOL* result) = 0;
  virtual com::HRESULT getMSMSSmoothCentroid(com::VARIANT_BOOL* result) = 0;
  virtual com::HRESULT getMSMSMergeDistInPPM(com::VARIANT_BOOL* result) = 0;
  virtual com::HRESULT getMSMSThresholdInPercent(com::VARIANT_BOOL* result) = 0;
  virtual com::HRESULT getMSMSDeisotope(com::VARIANT_BOOL* result) = 0;
  virtual com::HRESULT getMSMSReportPeakArea(com::VARIANT_BOOL* result) = 0;
  virtual com::HRESULT getStoreQUITMasses(com::VARIANT_BOOL* result) = 0;
  virtual com::HRESULT getMinQUITMass(double* result) = 0;
  virtual com::HRESULT getMaxQUITMass(double* result) = 0;
  virtual com::HRESULT setDiscardHighCharges(std::int16_t* value, com::VARIANT* result) = 0;
  virtual com::HRESULT setDDEMergeDistInPPM(com::VARIANT_BOOL* value) = 0;
  virtual com::HRESULT setMSMSSmoothCentroid(com::VARIANT_BOOL* value) = 0;
  virtual com::HRESULT setMSMSMergeDistInPPM(com::VARIANT_BOOL* value) = 0;
  virtual com::HRESULT setMSMSThresholdInPercent(com::VARIANT_BOOL* value) = 0;
  virtual com::HRESULT setMSMSDeisotope(com::VARIANT_BOOL* value) = 0;
  virtual com::HRESULT setMSMSReportPeakArea(com::VARIANT_BOOL* value) = 0;
  virtual com::HRESULT setStoreQUITMasses(com::VARIANT_BOOL* value) = 0;
  virtual com::HRESULT setMinQUITMass(double* value) = 0;
  virtual com::HRESULT setMaxQUITMass(double* value) = 0;
  // Ours, after the described members (ProcessingParameters.h).
  virtual com::HRESULT getUseFileChargeStates(com::VARIANT_BOOL* result) = 0;
  virtual com::HRESULT setUseFileChargeStates(com::VARIANT_BOOL* value) = 0;
  static const com::InterfaceInfo& describe();
};

inline constexpr com::CLSID kProcessingParametersClsid = com::guidOf("{F44F89ED-86B5-4302-BE73-F4269BBA8F0B}");
inline constexpr const char* kProcessingParametersProgId = "QuorvexForTelvan.ProcessingParameters";

class ProcessingParametersObject
    : public com::DispatchObject<ProcessingParametersObject, IProcessingParameters, com::SupportsErrorInfo> {
 public:
  ProcessingParametersObject();

  // The settings themselves, for callers inside the macro.
  ProcessingParameters& parameters() { return m_params; }

  com::HRESULT SetInfoFromRegistry() override;
  com::HRESULT getDDESurveyHtPerc(double* result) override;
  com::HRESULT getDDESurveyMergeDist(double* result) override;
  com::HRESULT getMSMSCentroidEnable(std::int16_t* result) override;
  com::HRESULT getMSMSCentroidHtPerc(double* result) override;
  com::HRESULT getMSMSCentroidMergeDist(double* result) override;
  com::HRESULT getMSMSThresholdPerc(double* result) override;
  com::HRESULT getMSMSAveNeedXPeaks(std::int16_t* result) override;
  com::HRESULT getMSMSAveMinPrecursor(double* result) override;
  com::HRESULT getMSMSAveMaxPrecursor(double* result) override;
  com::HRESULT getMSMSAvePrecursorTol(double* result) override;
  com::HRESULT getMSMSAveMaxCycBetween(std::int16_t* result) override;
  com::HRESULT getMSMSAveMinCyclesPerGp(std::int16_t* result) override;
  com::HRESULT getDefaultChargeStates(std::int16_t* charge, std::int16_t* result) override;
  com::HRESULT setDDESurveyHtPerc(double* value) override;
  com::HRESULT setDDESurveyMergeDist(double* value) override;
  com::HRESULT setMSMSCentroidEnable(std::int16_t* value) override;
  com::HRESULT setMSMSCentroidHtPerc(double* value) override;
  com::HRESULT setMSMSCentroidMergeDist(double* value) override;
  com::HRESULT setMSMSThresholdPerc(double* value) override;
  com::HRESULT setMSMSAveNeedXPeaks(std::int16_t* value) override;
  com::HRESULT setMSMSAveMinPrecursor(double* value) override;
  com::HRESULT setMSMSAveMaxPrecursor(double* value) override;
  com::HRESULT setMSMSAvePrecursorTol(double* value) override;
  com::HRESULT setMSMSAveMaxCycBetween(std::int16_t* value) override;
  com::HRESULT setMSMSAveMinCyclesPerGp(std::int16_t* value) override;
  com::HRESULT setDefaultChargeStates(std::int16_t* charge, std::int16_t* state) override;
  com::HRESULT getDDEAutoDetermineCharge(std::int16_t* result) override;
  com::HRESULT setDDEAutoDetermineCharge(std::int16_t* value) override;
  com::HRESULT SetToFactoryDefault() override;
  com::HRESULT DebugDump() override;
  com::HRESULT getDiscardHighCharges(std::int16_t* result) override;
  com::HRESULT getDDEMergeDistInPPM(com::VARIANT_BOOL* result) override;
  com::HRESULT getMSMSSmoothCentroid(com::VARIANT_BOOL* result) override;
  com::HRESULT getMSMSMergeDistInPPM(com::VARIANT_BOOL* result) override;
  com::HRESULT getMSMSThresholdInPercent(com::VARIANT_BOOL* result) override;
  com::HRESULT getMSMSDeisotope(com::VARIANT_BOOL* result) override;
  com::HRESULT getMSMSReportPeakArea(com::VARIANT_BOOL* result) override;
  com::HRESULT getStoreQUITMasses(com::VARIANT_BOOL* result) override;
  com::HRESULT getMinQUITMass(double* result) override;
  com::HRESULT getMaxQUITMass(double* result) override;
  com::HRESULT setDiscardHighCharges(std::int16_t* value, com::VARIANT* result) override;
  com::HRESULT setDDEMergeDistInPPM(com::VARIANT_BOOL* value) override;
  com::HRESULT setMSMSSmoothCentroid(com::VARIANT_BOOL* value) override;
  com::HRESULT setMSMSMergeDistInPPM(com::VARIANT_BOOL* value) override;
  com::HRESULT setMSMSThresholdInPercent(com::VARIANT_BOOL* value) override;
  com::HRESULT setMSMSDeisotope(com::VARIANT_BOOL* value) override;
  com::HRESULT setMSMSReportPeakArea(com::VARIANT_BOOL* value) override;
  com::HRESULT setStoreQUITMasses(com::VARIANT_BOOL* value) override;
  com::HRESULT setMinQUITMass(double* value) override;
  com::HRESULT setMaxQUITMass(double* value) override;
  com::HRESULT getUseFileChargeStates(com::VARIANT_BOOL* result) override;
  com::HRESULT setUseFileChargeStates(com::VARIANT_BOOL* value) override;

 private:
  template <class Body>
  com::HRESULT frame(Body&& body);

  ProcessingParameters m_params;
};

}  // namespace macro
