/*
 * Describes the settings interface to automation and implements the few members that do not fit
 * the header's pass-through templates. describe binds each published name to a virtual method and
 * gives the direction of its parameters. The three members written out take two pointers each, and
 * they follow the same path as the rest: enter frame, check the pointers, then call the settings
 * object held in m_params.
 */
#include "macro/settings/ProcessingParametersObject.h"

#include "macro/settings/MacroModule.h"

namespace macro {

// The entries follow the order of the virtual methods in IProcessingParameters. Keep both lists
// aligned and add new members at the end of each, because clients bound to the vtable call by
// position, and inserting one in the middle would shift every later slot.
const com::InterfaceInfo& IProcessingParameters::describe() {
  using namespace com;
  // Built on the first call and kept for the life of the process, so the returned reference stays
  // valid; C++ makes this initialization run once even when threads race to it. The braces hold
  // one flag per parameter: an argument is InOut because it arrives by reference, and a result is
  // RetVal. For example, getDefaultChargeStates takes the charge as InOut and hands back the state
  // as RetVal, while SetToFactoryDefault has no parameters and an empty list.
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

// By the time this body runs, m_params has been default-constructed, which already reads the
// user's stored values or falls back to the defaults. A new object is therefore ready to use
// without a call to SetInfoFromRegistry.
ProcessingParametersObject::ProcessingParametersObject() : DispatchObject(&macroModule()) {}

// Written out because it has an input as well as a result, which the one-pointer get template
// cannot carry. Charge 2 answers the second slot; charge 6 makes the settings object throw inside
// the frame, before anything is assigned to the result.
com::HRESULT ProcessingParametersObject::getDefaultChargeStates(std::int16_t* charge, std::int16_t* result) {
  return frame([&] {
    // Both pointers are dereferenced in the next statement, so this check has to come first.
    requirePointers(charge, result);
    *result = m_params.getDefaultChargeStates(*charge);
  });
}

// Changes one slot of this object and nothing in the store. With charge 4 and state 1, the fourth
// default charge is switched on until the next SetInfoFromRegistry or SetToFactoryDefault replaces
// it.
com::HRESULT ProcessingParametersObject::setDefaultChargeStates(std::int16_t* charge, std::int16_t* state) {
  return frame([&] {
    // Neither argument is optional: a state without a charge has no slot to go to.
    requirePointers(charge, state);
    m_params.setDefaultChargeStates(*charge, *state);
  });
}

// Unlike the other setters, this one has a result parameter in its signature, so it cannot go
// through set. The description in describe lists the same pair, InOut then RetVal, and the two
// must agree.
com::HRESULT ProcessingParametersObject::setDiscardHighCharges(std::int16_t* value, com::VARIANT* result) {
  return frame([&] {
    // Only the value is required; the result pointer may be null and is tested separately below.
    requirePointers(value);
    m_params.setDiscardHighCharges(*value);
    // VariantClear releases whatever the variant holds before emptying it, so a caller that passes
    // one must have initialized it.
    if (result) com::VariantClear(result);  // the operation answers an empty variant
  });
}

}  // namespace macro
