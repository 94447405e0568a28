/*
 * Declares the settings interface for automation clients and the class that implements it over a
 * ProcessingParameters member. A call enters through a virtual method, which names the matching
 * accessor as a template argument to get, set, getBoolean, setBoolean or call. That helper runs
 * inside frame, checks its pointer where it has one, and then reads or changes m_params. Each
 * object has its own settings, filled when it is created, so changes made through one object do
 * not show in another that already exists.
 */
#pragma once
// The automation class ProcessingParameters ("QuorvexForTelvan.ProcessingParameters"): the
// settings object of ProcessingParameters.h behind a dual interface. Arguments are passed by
// reference; Integer is 16-bit, Boolean the automation Boolean.
#include <cstdint>
#include <utility>

#include "macro/settings/AutomationFrame.h"
#include "macro/settings/ProcessingParameters.h"
#include "platform/automation/Object.h"

namespace macro {

// The declaration order is the binary layout that early-bound clients rely on. Do not reorder,
// remove or insert members; append new ones after the last, and give each an entry at the same
// position in describe.
struct IProcessingParameters : com::IDispatch {
  using Base = com::IDispatch;
  // Identifies this exact set of methods to clients, and frame also passes it to macroFrame.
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
  // The charge is only read, yet it comes as a pointer like every other argument of the interface.
  virtual com::HRESULT getDefaultChargeStates(std::int16_t* charge, std::int16_t* result) = 0;
  virtual com::HRESULT setDDESurveyHtPerc(double* value) = 0;
  virtual com::HRESULT setDDESurveyMergeDist(double* value) = 0;
  virtual com::HRESULT setMSMSCentroidEnable(std::int16_t* value) = 0;
  virtual com::HRESULT setMSMSCentroidHtPerc(double* value) = 0;
  virtual com::HRESULT setMSMSCentroidMergeDist(double* value) = 0;
  virtual com::HRESULT setMSMSThresholdPerc(double* value) = 0;
  virtual com::HRESULT setMSMSAveNeedXPeaks(std::int16_t* value) = 0;
  // Kept in the interface although the precursor range is fixed: the call goes through, and the
  // value is ignored.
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
  // VARIANT_BOOL is a 16-bit type in which true is -1, not 1, so these members need a conversion
  // that the std::int16_t flags such as getMSMSCentroidEnable do not.
  virtual com::HRESULT getDDEMergeDistInPPM(com::VARIANT_BOOL* result) = 0;
  virtual com::HRESULT getMSMSSmoothCentroid(com::VARIANT_BOOL* result) = 0;
  virtual com::HRESULT getMSMSMergeDistInPPM(com::VARIANT_BOOL* result) = 0;
  virtual com::HRESULT getMSMSThresholdInPercent(com::VARIANT_BOOL* result) = 0;
  virtual com::HRESULT getMSMSDeisotope(com::VARIANT_BOOL* result) = 0;
  virtual com::HRESULT getMSMSReportPeakArea(com::VARIANT_BOOL* result) = 0;
  virtual com::HRESULT getStoreQUITMasses(com::VARIANT_BOOL* result) = 0;
  virtual com::HRESULT getMinQUITMass(double* result) = 0;
  virtual com::HRESULT getMaxQUITMass(double* result) = 0;
  // The one setter here with a second parameter, a VARIANT for the answer.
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
  // Static, since the description belongs to the interface and is the same for every object.
  static const com::InterfaceInfo& describe();
};

// Identifies the class, as distinct from kIID, which identifies the interface it offers.
inline constexpr com::CLSID kProcessingParametersClsid = com::guidOf("{F44F89ED-86B5-4302-BE73-F4269BBA8F0B}");
// Also handed to macroFrame with every call, so a change here reaches both uses.
inline constexpr const char* kProcessingParametersProgId = "QuorvexForTelvan.ProcessingParameters";

// The class names itself as the first template argument, so the base can work with the concrete
// type at compile time.
class ProcessingParametersObject
    : public com::DispatchObject<ProcessingParametersObject, IProcessingParameters, com::SupportsErrorInfo> {
 public:
  ProcessingParametersObject();

  // The settings themselves, for callers inside the macro.
  ProcessingParameters& parameters() { return m_params; }

  // Can fail halfway on an unreadable value: members before it in the read order then hold new
  // contents and the later ones keep their old. Unlike creation, this call does not fall back to
  // the defaults.
  com::HRESULT SetInfoFromRegistry() override { return call<&Params::SetInfoFromRegistry>(); }
  com::HRESULT getDDESurveyHtPerc(double* result) override { return get<&Params::getDDESurveyHtPerc>(result); }
  com::HRESULT getDDESurveyMergeDist(double* result) override { return get<&Params::getDDESurveyMergeDist>(result); }
  // An Integer flag, 1 for on, so it goes through get and not getBoolean; a client sees 1 here but
  // -1 for a true Boolean member.
  com::HRESULT getMSMSCentroidEnable(std::int16_t* result) override {
    return get<&Params::getMSMSCentroidEnable>(result);
  }
  com::HRESULT getMSMSCentroidHtPerc(double* result) override { return get<&Params::getMSMSCentroidHtPerc>(result); }
  com::HRESULT getMSMSCentroidMergeDist(double* result) override {
    return get<&Params::getMSMSCentroidMergeDist>(result);
  }
  // Despite the name, the number is a percentage only while getMSMSThresholdInPercent is true;
  // otherwise it is an absolute intensity. Read the two together.
  com::HRESULT getMSMSThresholdPerc(double* result) override { return get<&Params::getMSMSThresholdPerc>(result); }
  com::HRESULT getMSMSAveNeedXPeaks(std::int16_t* result) override {
    return get<&Params::getMSMSAveNeedXPeaks>(result);
  }
  // Answers the constant 50, whatever was passed to setMSMSAveMinPrecursor.
  com::HRESULT getMSMSAveMinPrecursor(double* result) override { return get<&Params::getMSMSAveMinPrecursor>(result); }
  // Answers the constant 10000 in the same way.
  com::HRESULT getMSMSAveMaxPrecursor(double* result) override { return get<&Params::getMSMSAveMaxPrecursor>(result); }
  com::HRESULT getMSMSAvePrecursorTol(double* result) override { return get<&Params::getMSMSAvePrecursorTol>(result); }
  com::HRESULT getMSMSAveMaxCycBetween(std::int16_t* result) override {
    return get<&Params::getMSMSAveMaxCycBetween>(result);
  }
  com::HRESULT getMSMSAveMinCyclesPerGp(std::int16_t* result) override {
    return get<&Params::getMSMSAveMinCyclesPerGp>(result);
  }
  com::HRESULT getDefaultChargeStates(std::int16_t* charge, std::int16_t* result) override;
  // Setters store the number as given: the ranges in OptionsRules are not applied on this path, so
  // a caller that needs them must run the check itself.
  com::HRESULT setDDESurveyHtPerc(double* value) override { return set<&Params::setDDESurveyHtPerc>(value); }
  com::HRESULT setDDESurveyMergeDist(double* value) override { return set<&Params::setDDESurveyMergeDist>(value); }
  com::HRESULT setMSMSCentroidEnable(std::int16_t* value) override {
    return set<&Params::setMSMSCentroidEnable>(value);
  }
  com::HRESULT setMSMSCentroidHtPerc(double* value) override { return set<&Params::setMSMSCentroidHtPerc>(value); }
  // The unit is a separate flag, and setting one does not rescale the other. A distance of 0.1
  // stored as amu is read as 0.1 ppm once setMSMSMergeDistInPPM turns the flag on, so set both
  // when changing units.
  com::HRESULT setMSMSCentroidMergeDist(double* value) override {
    return set<&Params::setMSMSCentroidMergeDist>(value);
  }
  com::HRESULT setMSMSThresholdPerc(double* value) override { return set<&Params::setMSMSThresholdPerc>(value); }
  com::HRESULT setMSMSAveNeedXPeaks(std::int16_t* value) override { return set<&Params::setMSMSAveNeedXPeaks>(value); }
  // Still fails on a missing pointer check like any setter, even though the value has no effect.
  com::HRESULT setMSMSAveMinPrecursor(double* value) override { return set<&Params::setMSMSAveMinPrecursor>(value); }
  com::HRESULT setMSMSAveMaxPrecursor(double* value) override { return set<&Params::setMSMSAveMaxPrecursor>(value); }
  com::HRESULT setMSMSAvePrecursorTol(double* value) override { return set<&Params::setMSMSAvePrecursorTol>(value); }
  com::HRESULT setMSMSAveMaxCycBetween(std::int16_t* value) override {
    return set<&Params::setMSMSAveMaxCycBetween>(value);
  }
  com::HRESULT setMSMSAveMinCyclesPerGp(std::int16_t* value) override {
    return set<&Params::setMSMSAveMinCyclesPerGp>(value);
  }
  // Defined in the .cpp with its getter, because two pointers have to be checked before the call.
  com::HRESULT setDefaultChargeStates(std::int16_t* charge, std::int16_t* state) override;
  com::HRESULT getDDEAutoDetermineCharge(std::int16_t* result) override {
    return get<&Params::getDDEAutoDetermineCharge>(result);
  }
  com::HRESULT setDDEAutoDetermineCharge(std::int16_t* value) override {
    return set<&Params::setDDEAutoDetermineCharge>(value);
  }
  // Replaces every setting in this object, including those changed through the setters, and leaves
  // the store alone.
  com::HRESULT SetToFactoryDefault() override { return call<&Params::SetToFactoryDefault>(); }
  com::HRESULT DebugDump() override { return call<&Params::DebugDump>(); }
  com::HRESULT getDiscardHighCharges(std::int16_t* result) override {
    return get<&Params::getDiscardHighCharges>(result);
  }
  // Boolean members use getBoolean so that true reaches the client as the automation value.
  com::HRESULT getDDEMergeDistInPPM(com::VARIANT_BOOL* result) override {
    return getBoolean<&Params::getDDEMergeDistInPPM>(result);
  }
  com::HRESULT getMSMSSmoothCentroid(com::VARIANT_BOOL* result) override {
    return getBoolean<&Params::getMSMSSmoothCentroid>(result);
  }
  com::HRESULT getMSMSMergeDistInPPM(com::VARIANT_BOOL* result) override {
    return getBoolean<&Params::getMSMSMergeDistInPPM>(result);
  }
  com::HRESULT getMSMSThresholdInPercent(com::VARIANT_BOOL* result) override {
    return getBoolean<&Params::getMSMSThresholdInPercent>(result);
  }
  com::HRESULT getMSMSDeisotope(com::VARIANT_BOOL* result) override {
    return getBoolean<&Params::getMSMSDeisotope>(result);
  }
  com::HRESULT getMSMSReportPeakArea(com::VARIANT_BOOL* result) override {
    return getBoolean<&Params::getMSMSReportPeakArea>(result);
  }
  com::HRESULT getStoreQUITMasses(com::VARIANT_BOOL* result) override {
    return getBoolean<&Params::getStoreQUITMasses>(result);
  }
  com::HRESULT getMinQUITMass(double* result) override { return get<&Params::getMinQUITMass>(result); }
  com::HRESULT getMaxQUITMass(double* result) override { return get<&Params::getMaxQUITMass>(result); }
  com::HRESULT setDiscardHighCharges(std::int16_t* value, com::VARIANT* result) override;
  // Changes how the survey merge distance is interpreted, not its number.
  com::HRESULT setDDEMergeDistInPPM(com::VARIANT_BOOL* value) override {
    return setBoolean<&Params::setDDEMergeDistInPPM>(value);
  }
  com::HRESULT setMSMSSmoothCentroid(com::VARIANT_BOOL* value) override {
    return setBoolean<&Params::setMSMSSmoothCentroid>(value);
  }
  com::HRESULT setMSMSMergeDistInPPM(com::VARIANT_BOOL* value) override {
    return setBoolean<&Params::setMSMSMergeDistInPPM>(value);
  }
  com::HRESULT setMSMSThresholdInPercent(com::VARIANT_BOOL* value) override {
    return setBoolean<&Params::setMSMSThresholdInPercent>(value);
  }
  com::HRESULT setMSMSDeisotope(com::VARIANT_BOOL* value) override {
    return setBoolean<&Params::setMSMSDeisotope>(value);
  }
  com::HRESULT setMSMSReportPeakArea(com::VARIANT_BOOL* value) override {
    return setBoolean<&Params::setMSMSReportPeakArea>(value);
  }
  com::HRESULT setStoreQUITMasses(com::VARIANT_BOOL* value) override {
    return setBoolean<&Params::setStoreQUITMasses>(value);
  }
  // The two bounds are stored independently, with no comparison between them, so either may be set
  // first.
  com::HRESULT setMinQUITMass(double* value) override { return set<&Params::setMinQUITMass>(value); }
  com::HRESULT setMaxQUITMass(double* value) override { return set<&Params::setMaxQUITMass>(value); }
  com::HRESULT getUseFileChargeStates(com::VARIANT_BOOL* result) override {
    return getBoolean<&Params::getUseFileChargeStates>(result);
  }
  com::HRESULT setUseFileChargeStates(com::VARIANT_BOOL* value) override {
    return setBoolean<&Params::setUseFileChargeStates>(value);
  }

 private:
  using Params = ProcessingParameters;

  // The single way into macroFrame for this class. Work that can throw belongs inside the body
  // passed here, since a C++ exception must not cross a COM method boundary.
  template <class Body>
  com::HRESULT frame(Body&& body) {
    return macroFrame(kProcessingParametersProgId, IProcessingParameters::kIID, std::forward<Body>(body));
  }
  // The members that only pass a value through, each by its accessor of ProcessingParameters;
  // Booleans cross as automation Booleans.
  template <auto Getter, class Result>
  com::HRESULT get(Result* result) {
    // The pointer check precedes the read. Getter is a pointer to member taken from its name
    // alone, so giving an accessor in ProcessingParameters a second overload would make that name
    // ambiguous and stop this from compiling.
    return frame([&] {
      requirePointers(result);
      *result = (m_params.*Getter)();
    });
  }
  template <auto Getter>
  com::HRESULT getBoolean(com::VARIANT_BOOL* result) {
    // A plain assignment from bool would store 1, which a client comparing with the automation
    // True, -1, would not match; toVariantBool supplies the right value.
    return frame([&] {
      requirePointers(result);
      *result = com::toVariantBool((m_params.*Getter)());
    });
  }
  // Value is deduced from the pointer in the interface method, double or std::int16_t, and matches
  // the setter's parameter type.
  template <auto Setter, class Value>
  com::HRESULT set(Value* value) {
    return frame([&] {
      requirePointers(value);
      (m_params.*Setter)(*value);
    });
  }
  template <auto Setter>
  com::HRESULT setBoolean(com::VARIANT_BOOL* value) {
    // Comparing with VARIANT_FALSE makes every nonzero value true: -1 from an automation client
    // and 1 from a C++ caller both set the flag, and only 0 clears it.
    return frame([&] {
      requirePointers(value);
      (m_params.*Setter)(*value != com::VARIANT_FALSE);
    });
  }
  // For members without arguments or result, so there is no pointer to check. It accepts const
  // members such as DebugDump as well as those that change the settings.
  template <auto Member>
  com::HRESULT call() {
    return frame([&] { (m_params.*Member)(); });
  }

  // Held by value, so it lives exactly as long as this object. The reference returned by
  // parameters() must not outlast it, and changes made through that reference are seen by
  // automation clients of the same object.
  ProcessingParameters m_params;
};

}  // namespace macro
