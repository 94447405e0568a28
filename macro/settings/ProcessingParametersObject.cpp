#include "macro/settings/ProcessingParametersObject.h"

#include "macro/settings/AutomationFrame.h"
#include "macro/settings/MacroModule.h"

namespace macro {

const com::InterfaceInfo& IProcessingParameters::describe() {
  using namespace com;
  static const InterfaceInfo info =
      InterfaceBuilder<IProcessingParameters>("IProcessingParameters", kIID, "IProcessingParameters Interface")
          .method<&IProcessingParameters::SetInfoFromRegistry>("SetInfoFromRegistry", {},
              "Reads the values from the registry, or sets defaults if nothing in the registry. Also called at object creation time")
          .method<&IProcessingParameters::getDDESurveyHtPerc>("getDDESurveyHtPerc", {RetVal})
          .method<&IProcessingParameters::getDDESurveyMergeDist>("getDDESurveyMergeDist", {RetVal})
          .method<&IProcessingParameters::getMSMSCentroidEnable>("getMSMSCentroidEnable", {RetVal})
          .method<&IProcessingParameters::getMSMSCentroidHtPerc>("getMSMSCentroidHtPerc", {RetVal})
          .method<&IProcessingParameters::getMSMSCentroidMergeDist>("getMSMSCentroidMergeDist", {RetVal})
          .method<&IProcessingParameters::getMSMSThresholdPerc>("getMSMSThresholdPerc", {RetVal})
          .method<&IProcessingParameters::getMSMSAveNeedXPeaks>("getMSMSAveNeedXPeaks", {RetVal})
          .method<&IProcessingParameters::getMSMSAveMinPrecursor>("getMSMSAveMinPrecursor", {RetVal})
          .method<&IProcessingParameters::getMSMSAveMaxPrecursor>("getMSMSAveMaxPrecursor", {RetVal})
          .method<&IProcessingParameters::getMSMSAvePrecursorTol>("getMSMSAvePrecursorTol", {RetVal})
          .method<&IProcessingParameters::getMSMSAveMaxCycBetween>("getMSMSAveMaxCycBetween", {RetVal})
          .method<&IProcessingParameters::getMSMSAveMinCyclesPerGp>("getMSMSAveMinCyclesPerGp", {RetVal})
          .method<&IProcessingParameters::getDefaultChargeStates>("getDefaultChargeStates", {InOut, RetVal})
          .method<&IProcessingParameters::setDDESurveyHtPerc>("setDDESurveyHtPerc", {InOut})
          .method<&IProcessingParameters::setDDESurveyMergeDist>("setDDESurveyMergeDist", {InOut})
          .method<&IProcessingParameters::setMSMSCentroidEnable>("setMSMSCentroidEnable", {InOut})
          .method<&IProcessingParameters::setMSMSCentroidHtPerc>("setMSMSCentroidHtPerc", {InOut})
          .method<&IProcessingParameters::setMSMSCentroidMergeDist>("setMSMSCentroidMergeDist", {InOut})
          .method<&IProcessingParameters::setMSMSThresholdPerc>("setMSMSThresholdPerc", {InOut})
          .method<&IProcessingParameters::setMSMSAveNeedXPeaks>("setMSMSAveNeedXPeaks", {InOut})
          .method<&IProcessingParameters::setMSMSAveMinPrecursor>("setMSMSAveMinPrecursor", {InOut})
          .method<&IProcessingParameters::setMSMSAveMaxPrecursor>("setMSMSAveMaxPrecursor", {InOut})
          .method<&IProcessingParameters::setMSMSAvePrecursorTol>("setMSMSAvePrecursorTol", {InOut})
          .method<&IProcessingParameters::setMSMSAveMaxCycBetween>("setMSMSAveMaxCycBetween", {InOut})
          .method<&IProcessingParameters::setMSMSAveMinCyclesPerGp>("setMSMSAveMinCyclesPerGp", {InOut})
          .method<&IProcessingParameters::setDefaultChargeStates>("setDefaultChargeStates", {InOut, InOut})
          .method<&IProcessingParameters::getDDEAutoDetermineCharge>("getDDEAutoDetermineCharge", {RetVal})
          .method<&IProcessingParameters::setDDEAutoDetermineCharge>("setDDEAutoDetermineCharge", {InOut})
          .method<&IProcessingParameters::SetToFactoryDefault>("SetToFactoryDefault", {})
          .method<&IProcessingParameters::DebugDump>("DebugDump", {})
          .method<&IProcessingParameters::getDiscardHighCharges>("getDiscardHighCharges", {RetVal})
          .method<&IProcessingParameters::getDDEMergeDistInPPM>("getDDEMergeDistInPPM", {RetVal})
          .method<&IProcessingParameters::getMSMSSmoothCentroid>("getMSMSSmoothCentroid", {RetVal})
          .method<&IProcessingParameters::getMSMSMergeDistInPPM>("getMSMSMergeDistInPPM", {RetVal})
          .method<&IProcessingParameters::getMSMSThresholdInPercent>("getMSMSThresholdInPercent", {RetVal})
          .method<&IProcessingParameters::getMSMSDeisotope>("getMSMSDeisotope", {RetVal})
          .method<&IProcessingParameters::getMSMSReportPeakArea>("getMSMSReportPeakArea", {RetVal})
          .method<&IProcessingParameters::getStoreQUITMasses>("getStoreQUITMasses", {RetVal})
          .method<&IProcessingParameters::getMinQUITMass>("getMinQUITMass", {RetVal})
          .method<&IProcessingParameters::getMaxQUITMass>("getMaxQUITMass", {RetVal})
          .method<&IProcessingParameters::setDiscardHighCharges>("setDiscardHighCharges", {InOut, RetVal})
          .method<&IProcessingParameters::setDDEMergeDistInPPM>("setDDEMergeDistInPPM", {InOut})
          .method<&IProcessingParameters::setMSMSSmoothCentroid>("setMSMSSmoothCentroid", {InOut})
          .method<&IProcessingParameters::setMSMSMergeDistInPPM>("setMSMSMergeDistInPPM", {InOut})
          .method<&IProcessingParameters::setMSMSThresholdInPercent>("setMSMSThresholdInPercent", {InOut})
          .method<&IProcessingParameters::setMSMSDeisotope>("setMSMSDeisotope", {InOut})
          .method<&IProcessingParameters::setMSMSReportPeakArea>("setMSMSReportPeakArea", {InOut})
          .method<&IProcessingParameters::setStoreQUITMasses>("setStoreQUITMasses", {InOut})
          .method<&IProcessingParameters::setMinQUITMass>("setMinQUITMass", {InOut})
          .method<&IProcessingParameters::setMaxQUITMass>("setMaxQUITMass", {InOut})
          .method<&IProcessingParameters::getUseFileChargeStates>("getUseFileChargeStates", {RetVal})
          .method<&IProcessingParameters::setUseFileChargeStates>("setUseFileChargeStates", {InOut})
          .build();
  return info;
}

ProcessingParametersObject::ProcessingParametersObject() : DispatchObject(&macroModule()) {}

template <class Body>
com::HRESULT ProcessingParametersObject::frame(Body&& body) {
  return macroFrame(kProcessingParametersProgId, IProcessingParameters::kIID, std::forward<Body>(body));
}

com::HRESULT ProcessingParametersObject::SetInfoFromRegistry() {
  return frame([&] {
    m_params.SetInfoFromRegistry();
  });
}

com::HRESULT ProcessingParametersObject::getDDESurveyHtPerc(double* result) {
  return frame([&] {
    requirePointers(result);
    *result = m_params.getDDESurveyHtPerc();
  });
}

com::HRESULT ProcessingParametersObject::getDDESurveyMergeDist(double* result) {
  return frame([&] {
    requirePointers(result);
    *result = m_params.getDDESurveyMergeDist();
  });
}

com::HRESULT ProcessingParametersObject::getMSMSCentroidEnable(std::int16_t* result) {
  return frame([&] {
    requirePointers(result);
    *result = m_params.getMSMSCentroidEnable();
  });
}

com::HRESULT ProcessingParametersObject::getMSMSCentroidHtPerc(double* result) {
  return frame([&] {
    requirePointers(result);
    *result = m_params.getMSMSCentroidHtPerc();
  });
}

com::HRESULT ProcessingParametersObject::getMSMSCentroidMergeDist(double* result) {
  return frame([&] {
    requirePointers(result);
    *result = m_params.getMSMSCentroidMergeDist();
  });
}

com::HRESULT ProcessingParametersObject::getMSMSThresholdPerc(double* result) {
  return frame([&] {
    requirePointers(result);
    *result = m_params.getMSMSThresholdPerc();
  });
}

com::HRESULT ProcessingParametersObject::getMSMSAveNeedXPeaks(std::int16_t* result) {
  return frame([&] {
    requirePointers(result);
    *result = m_params.getMSMSAveNeedXPeaks();
  });
}

com::HRESULT ProcessingParametersObject::getMSMSAveMinPrecursor(double* result) {
  return frame([&] {
    requirePointers(result);
    *result = m_params.getMSMSAveMinPrecursor();
  });
}

com::HRESULT ProcessingParametersObject::getMSMSAveMaxPrecursor(double* result) {
  return frame([&] {
    requirePointers(result);
    *result = m_params.getMSMSAveMaxPrecursor();
  });
}

com::HRESULT ProcessingParametersObject::getMSMSAvePrecursorTol(double* result) {
  return frame([&] {
    requirePointers(result);
    *result = m_params.getMSMSAvePrecursorTol();
  });
}

com::HRESULT ProcessingParametersObject::getMSMSAveMaxCycBetween(std::int16_t* result) {
  return frame([&] {
    requirePointers(result);
    *result = m_params.getMSMSAveMaxCycBetween();
  });
}

com::HRESULT ProcessingParametersObject::getMSMSAveMinCyclesPerGp(std::int16_t* result) {
  return frame([&] {
    requirePointers(result);
    *result = m_params.getMSMSAveMinCyclesPerGp();
  });
}

com::HRESULT ProcessingParametersObject::getDefaultChargeStates(std::int16_t* charge, std::int16_t* result) {
  return frame([&] {
    requirePointers(charge, result);
    *result = m_params.getDefaultChargeStates(*charge);
  });
}

com::HRESULT ProcessingParametersObject::setDDESurveyHtPerc(double* value) {
  return frame([&] {
    requirePointers(value);
    m_params.setDDESurveyHtPerc(*value);
  });
}

com::HRESULT ProcessingParametersObject::setDDESurveyMergeDist(double* value) {
  return frame([&] {
    requirePointers(value);
    m_params.setDDESurveyMergeDist(*value);
  });
}

com::HRESULT ProcessingParametersObject::setMSMSCentroidEnable(std::int16_t* value) {
  return frame([&] {
    requirePointers(value);
    m_params.setMSMSCentroidEnable(*value);
  });
}

com::HRESULT ProcessingParametersObject::setMSMSCentroidHtPerc(double* value) {
  return frame([&] {
    requirePointers(value);
    m_params.setMSMSCentroidHtPerc(*value);
  });
}

com::HRESULT ProcessingParametersObject::setMSMSCentroidMergeDist(double* value) {
  return frame([&] {
    requirePointers(value);
    m_params.setMSMSCentroidMergeDist(*value);
  });
}

com::HRESULT ProcessingParametersObject::setMSMSThresholdPerc(double* value) {
  return frame([&] {
    requirePointers(value);
    m_params.setMSMSThresholdPerc(*value);
  });
}

com::HRESULT ProcessingParametersObject::setMSMSAveNeedXPeaks(std::int16_t* value) {
  return frame([&] {
    requirePointers(value);
    m_params.setMSMSAveNeedXPeaks(*value);
  });
}

com::HRESULT ProcessingParametersObject::setMSMSAveMinPrecursor(double* value) {
  return frame([&] {
    requirePointers(value);
    m_params.setMSMSAveMinPrecursor(*value);
  });
}

com::HRESULT ProcessingParametersObject::setMSMSAveMaxPrecursor(double* value) {
  return frame([&] {
    requirePointers(value);
    m_params.setMSMSAveMaxPrecursor(*value);
  });
}

com::HRESULT ProcessingParametersObject::setMSMSAvePrecursorTol(double* value) {
  return frame([&] {
    requirePointers(value);
    m_params.setMSMSAvePrecursorTol(*value);
  });
}

com::HRESULT ProcessingParametersObject::setMSMSAveMaxCycBetween(std::int16_t* value) {
  return frame([&] {
    requirePointers(value);
    m_params.setMSMSAveMaxCycBetween(*value);
  });
}

com::HRESULT ProcessingParametersObject::setMSMSAveMinCyclesPerGp(std::int16_t* value) {
  return frame([&] {
    requirePointers(value);
    m_params.setMSMSAveMinCyclesPerGp(*value);
  });
}

com::HRESULT ProcessingParametersObject::setDefaultChargeStates(std::int16_t* charge, std::int16_t* state) {
  return frame([&] {
    requirePointers(charge, state);
    m_params.setDefaultChargeStates(*charge, *state);
  });
}

com::HRESULT ProcessingParametersObject::getDDEAutoDetermineCharge(std::int16_t* result) {
  return frame([&] {
    requirePointers(result);
    *result = m_params.getDDEAutoDetermineCharge();
  });
}

com::HRESULT ProcessingParametersObject::setDDEAutoDetermineCharge(std::int16_t* value) {
  return frame([&] {
    requirePointers(value);
    m_params.setDDEAutoDetermineCharge(*value);
  });
}

com::HRESULT ProcessingParametersObject::SetToFactoryDefault() {
  return frame([&] {
    m_params.SetToFactoryDefault();
  });
}

com::HRESULT ProcessingParametersObject::DebugDump() {
  return frame([&] {
    m_params.DebugDump();
  });
}

com::HRESULT ProcessingParametersObject::getDiscardHighCharges(std::int16_t* result) {
  return frame([&] {
    requirePointers(result);
    *result = m_params.getDiscardHighCharges();
  });
}

com::HRESULT ProcessingParametersObject::getDDEMergeDistInPPM(com::VARIANT_BOOL* result) {
  return frame([&] {
    requirePointers(result);
    *result = com::toVariantBool(m_params.getDDEMergeDistInPPM());
  });
}

com::HRESULT ProcessingParametersObject::getMSMSSmoothCentroid(com::VARIANT_BOOL* result) {
  return frame([&] {
    requirePointers(result);
    *result = com::toVariantBool(m_params.getMSMSSmoothCentroid());
  });
}

com::HRESULT ProcessingParametersObject::getMSMSMergeDistInPPM(com::VARIANT_BOOL* result) {
  return frame([&] {
    requirePointers(result);
    *result = com::toVariantBool(m_params.getMSMSMergeDistInPPM());
  });
}

com::HRESULT ProcessingParametersObject::getMSMSThresholdInPercent(com::VARIANT_BOOL* result) {
  return frame([&] {
    requirePointers(result);
    *result = com::toVariantBool(m_params.getMSMSThresholdInPercent());
  });
}

com::HRESULT ProcessingParametersObject::getMSMSDeisotope(com::VARIANT_BOOL* result) {
  return frame([&] {
    requirePointers(result);
    *result = com::toVariantBool(m_params.getMSMSDeisotope());
  });
}

com::HRESULT ProcessingParametersObject::getMSMSReportPeakArea(com::VARIANT_BOOL* result) {
  return frame([&] {
    requirePointers(result);
    *result = com::toVariantBool(m_params.getMSMSReportPeakArea());
  });
}

com::HRESULT ProcessingParametersObject::getStoreQUITMasses(com::VARIANT_BOOL* result) {
  return frame([&] {
    requirePointers(result);
    *result = com::toVariantBool(m_params.getStoreQUITMasses());
  });
}

com::HRESULT ProcessingParametersObject::getMinQUITMass(double* result) {
  return frame([&] {
    requirePointers(result);
    *result = m_params.getMinQUITMass();
  });
}

com::HRESULT ProcessingParametersObject::getMaxQUITMass(double* result) {
  return frame([&] {
    requirePointers(result);
    *result = m_params.getMaxQUITMass();
  });
}

com::HRESULT ProcessingParametersObject::setDiscardHighCharges(std::int16_t* value, com::VARIANT* result) {
  return frame([&] {
    requirePointers(value);
    m_params.setDiscardHighCharges(*value);
    if (result) com::VariantClear(result);  // the operation answers an empty variant
  });
}

com::HRESULT ProcessingParametersObject::setDDEMergeDistInPPM(com::VARIANT_BOOL* value) {
  return frame([&] {
    requirePointers(value);
    m_params.setDDEMergeDistInPPM(*value != com::VARIANT_FALSE);
  });
}

com::HRESULT ProcessingParametersObject::setMSMSSmoothCentroid(com::VARIANT_BOOL* value) {
  return frame([&] {
    requirePointers(value);
    m_params.setMSMSSmoothCentroid(*value != com::VARIANT_FALSE);
  });
}

com::HRESULT ProcessingParametersObject::setMSMSMergeDistInPPM(com::VARIANT_BOOL* value) {
  return frame([&] {
    requirePointers(value);
    m_params.setMSMSMergeDistInPPM(*value != com::VARIANT_FALSE);
  });
}

com::HRESULT ProcessingParametersObject::setMSMSThresholdInPercent(com::VARIANT_BOOL* value) {
  return frame([&] {
    requirePointers(value);
    m_params.setMSMSThresholdInPercent(*value != com::VARIANT_FALSE);
  });
}

com::HRESULT ProcessingParametersObject::setMSMSDeisotope(com::VARIANT_BOOL* value) {
  return frame([&] {
    requirePointers(value);
    m_params.setMSMSDeisotope(*value != com::VARIANT_FALSE);
  });
}

com::HRESULT ProcessingParametersObject::setMSMSReportPeakArea(com::VARIANT_BOOL* value) {
  return frame([&] {
    requirePointers(value);
    m_params.setMSMSReportPeakArea(*value != com::VARIANT_FALSE);
  });
}

com::HRESULT ProcessingParametersObject::setStoreQUITMasses(com::VARIANT_BOOL* value) {
  return frame([&] {
    requirePointers(value);
    m_params.setStoreQUITMasses(*value != com::VARIANT_FALSE);
  });
}

com::HRESULT ProcessingParametersObject::setMinQUITMass(double* value) {
  return frame([&] {
    requirePointers(value);
    m_params.setMinQUITMass(*value);
  });
}

com::HRESULT ProcessingParametersObject::setMaxQUITMass(double* value) {
  return frame([&] {
    requirePointers(value);
    m_params.setMaxQUITMass(*value);
  });
}

com::HRESULT ProcessingParametersObject::getUseFileChargeStates(com::VARIANT_BOOL* result) {
  return frame([&] {
    requirePointers(result);
    *result = com::toVariantBool(m_params.getUseFileChargeStates());
  });
}

com::HRESULT ProcessingParametersObject::setUseFileChargeStates(com::VARIANT_BOOL* value) {
  return frame([&] {
    requirePointers(value);
    m_params.setUseFileChargeStates(*value != com::VARIANT_FALSE);
  });
}

}  // namespace macro
