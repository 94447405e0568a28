/*
 * Puts one TuviFileInfo within reach of automation clients: each interface method runs its work
 * inside a shared error frame, checks the pointers it was given, and converts between automation
 * types and plain C++ ones. The table built by describe() lists the same methods for calls by
 * name. Answers about a file come from the single m_info that setFileNameAndIndex fills, so a
 * client calls that method first; until then the getters return the field defaults. The version
 * text, the title parser and the tests on a given scan type code work without a file. Errors
 * thrown in a method body leave as failed HRESULTs with error information.
 */
#include "macro/core/TuviFileInfoObject.h"

#include "macro/core/HostCalls.h"
#include "macro/settings/AutomationFrame.h"
#include "macro/settings/MacroModule.h"

namespace macro {
namespace {

// A result string handed to the caller, who frees it.
com::BSTR resultText(const std::string& utf8) { return com::bstrFromUtf8(utf8); }

}  // namespace

// The entries follow the order of the virtual methods in ITuviFileInfo, and a test compares the
// names in sequence, so a new method goes at the same place in both lists. InOut marks a
// by-reference argument of the caller, RetVal the last pointer, which becomes the result of the
// call: isThisScanDDEProduct takes two InOut pointers and answers through the third.
const com::InterfaceInfo& ITuviFileInfo::describe() {
  using namespace com;
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid; C++ initialises such a static once even when first calls overlap.
  static const InterfaceInfo info =
      InterfaceBuilder<ITuviFileInfo>("ITuviFileInfo", kIID, "ITuviFileInfo Interface")
          .propertyGet<&ITuviFileInfo::get_DllVersion>("DllVersion")
          .method<&ITuviFileInfo::setFileNameAndIndex>("setFileNameAndIndex", {InOut, InOut, InOut, InOut, InOut})
          .method<&ITuviFileInfo::getScanTypeText>("getScanTypeText", {RetVal}, "Returns the scan type as a text string")
          .method<&ITuviFileInfo::GetFilename>("GetFilename", {RetVal}, "The full path name of the file")
          .method<&ITuviFileInfo::getSampleIndex>("getSampleIndex", {RetVal})
          .method<&ITuviFileInfo::getNumberOfSamples>("getNumberOfSamples", {RetVal})
          .method<&ITuviFileInfo::getSampleName>("getSampleName", {RetVal})
          .method<&ITuviFileInfo::getNumPeriods>("getNumPeriods", {RetVal})
          .method<&ITuviFileInfo::getScanType>("getScanType", {RetVal})
          .method<&ITuviFileInfo::getMaxExperiments>("getMaxExperiments", {RetVal})
          .method<&ITuviFileInfo::getNumCyclesInFirstPeriod>("getNumCyclesInFirstPeriod", {RetVal})
          .method<&ITuviFileInfo::isDDE>("isDDE", {RetVal})
          .method<&ITuviFileInfo::getCurrentPeriod>("getCurrentPeriod", {RetVal})
          .method<&ITuviFileInfo::getCurrentExperiment>("getCurrentExperiment", {RetVal})
          .method<&ITuviFileInfo::getCurrentCycle>("getCurrentCycle", {RetVal})
          .method<&ITuviFileInfo::isMSMS>("isMSMS", {RetVal})
          .method<&ITuviFileInfo::isThisScanMSMS>("isThisScanMSMS", {InOut, RetVal})
          .method<&ITuviFileInfo::isDataBeingAcquired>("isDataBeingAcquired", {RetVal})
          .method<&ITuviFileInfo::isTOFSurveyDDE>("isTOFSurveyDDE", {RetVal})
          .method<&ITuviFileInfo::haveEngineDDEChargeState>("haveEngineDDEChargeState", {RetVal})
          .method<&ITuviFileInfo::isMSMSButNotDDE>("isMSMSButNotDDE", {RetVal},
                                                   "Returns TRUE if there is MSMS data in the file.")
          .method<&ITuviFileInfo::isThisScanMSCubed>("isThisScanMSCubed", {InOut, RetVal})
          .method<&ITuviFileInfo::isThisScanDDEProduct>("isThisScanDDEProduct", {InOut, InOut, RetVal})
          .method<&ITuviFileInfo::GetParentMZAndCharge>("GetParentMZAndCharge",
                                                        {InOut, InOut, InOut, InOut, InOut, InOut, InOut})
          .method<&ITuviFileInfo::ParseParentMZFromTitle>("ParseParentMZFromTitle", {InOut, RetVal})
          .build();
  return info;
}

TuviFileInfoObject::TuviFileInfoObject() : DispatchObject(&macroModule()) {}

// Gives macroFrame the same ProgID and interface ID for each method, so the macro's own errors
// name this class as their source. A MacroError with number 1 arrives at the client as 0x800A0001,
// while a host error keeps its own code and source.
template <class Body>
com::HRESULT TuviFileInfoObject::frame(Body&& body) {
  return macroFrame(kTuviFileInfoProgId, ITuviFileInfo::kIID, std::forward<Body>(body));
}

com::HRESULT TuviFileInfoObject::get_DllVersion(com::BSTR* result) {
  return frame([&] {
    // The result of the check is not used, so it can stop the method only by throwing; that is why
    // it stands inside the frame, and ahead of the first dereference.
    requirePointers(result);
    *result = resultText(TuviFileInfo::kDllVersion);
  });
}

// The five arguments are pointers because the interface passes by reference, but they are only
// read: nothing is written back to the client's variables. The path changes from UTF-16 to the
// UTF-8 text that TuviFileInfo stores.
com::HRESULT TuviFileInfoObject::setFileNameAndIndex(com::BSTR* strFileName, std::int32_t* sampleIndex,
                                                     std::int32_t* currentPeriod, std::int32_t* currentExperiment,
                                                     std::int32_t* currentCycle) {
  return frame([&] {
    requirePointers(strFileName, sampleIndex, currentPeriod, currentExperiment, currentCycle);
    m_info.setFileNameAndIndex(com::utf8FromBstr(*strFileName), *sampleIndex, *currentPeriod, *currentExperiment,
                               *currentCycle);
  });
}

com::HRESULT TuviFileInfoObject::getScanTypeText(com::BSTR* result) {
  return frame([&] {
    requirePointers(result);
    *result = resultText(m_info.getScanTypeText());
  });
}

com::HRESULT TuviFileInfoObject::GetFilename(com::BSTR* result) {
  return frame([&] {
    requirePointers(result);
    *result = resultText(m_info.GetFilename());
  });
}

// Hands back the index given to setFileNameAndIndex, which counts from 1; a 0 here means that no
// file has been set yet.
com::HRESULT TuviFileInfoObject::getSampleIndex(std::int32_t* result) {
  return frame([&] {
    requirePointers(result);
    *result = m_info.getSampleIndex();
  });
}

// The count leaves as text, "2" for a file of two samples, unlike the other counts, which are
// 32-bit numbers.
com::HRESULT TuviFileInfoObject::getNumberOfSamples(com::BSTR* result) {
  return frame([&] {
    requirePointers(result);
    *result = resultText(m_info.getNumberOfSamples());
  });
}

com::HRESULT TuviFileInfoObject::getSampleName(com::BSTR* result) {
  return frame([&] {
    requirePointers(result);
    *result = resultText(m_info.getSampleName());
  });
}

com::HRESULT TuviFileInfoObject::getNumPeriods(std::int32_t* result) {
  return frame([&] {
    requirePointers(result);
    *result = m_info.getNumPeriods();
  });
}

com::HRESULT TuviFileInfoObject::getScanType(std::int32_t* result) {
  return frame([&] {
    requirePointers(result);
    *result = m_info.getScanType();
  });
}

com::HRESULT TuviFileInfoObject::getMaxExperiments(std::int32_t* result) {
  return frame([&] {
    requirePointers(result);
    *result = m_info.getMaxExperiments();
  });
}

com::HRESULT TuviFileInfoObject::getNumCyclesInFirstPeriod(std::int32_t* result) {
  return frame([&] {
    requirePointers(result);
    *result = m_info.getNumCyclesInFirstPeriod();
  });
}

// The conversion matters because automation's True is -1, all bits set. A C++ true stored directly
// would be 1, which a client comparing with True finds unequal.
com::HRESULT TuviFileInfoObject::isDDE(com::VARIANT_BOOL* result) {
  return frame([&] {
    requirePointers(result);
    *result = com::toVariantBool(m_info.isDDE());
  });
}

// Period, experiment and cycle are the user's position as it was passed in, not something read
// from the file.
com::HRESULT TuviFileInfoObject::getCurrentPeriod(std::int32_t* result) {
  return frame([&] {
    requirePointers(result);
    *result = m_info.getCurrentPeriod();
  });
}

com::HRESULT TuviFileInfoObject::getCurrentExperiment(std::int32_t* result) {
  return frame([&] {
    requirePointers(result);
    *result = m_info.getCurrentExperiment();
  });
}

com::HRESULT TuviFileInfoObject::getCurrentCycle(std::int32_t* result) {
  return frame([&] {
    requirePointers(result);
    *result = m_info.getCurrentCycle();
  });
}

// In a data-dependent sample this is True even while the user looks at the survey scan: with type
// 8 of interest it answers True and isMSMSButNotDDE False.
com::HRESULT TuviFileInfoObject::isMSMS(com::VARIANT_BOOL* result) {
  return frame([&] {
    requirePointers(result);
    *result = com::toVariantBool(m_info.isMSMS());
  });
}

// Judges the code the client passes, not the stored scan type. The 16-bit value widens without
// loss; 9 gives True, 12 gives False.
com::HRESULT TuviFileInfoObject::isThisScanMSMS(std::int16_t* scanType, com::VARIANT_BOOL* result) {
  return frame([&] {
    requirePointers(scanType, result);
    *result = com::toVariantBool(TuviFileInfo::isThisScanMSMS(*scanType));
  });
}

// Goes back to the file instead of a stored field, so it can fail once the file is gone even
// though setFileNameAndIndex succeeded.
com::HRESULT TuviFileInfoObject::isDataBeingAcquired(com::VARIANT_BOOL* result) {
  return frame([&] {
    requirePointers(result);
    *result = com::toVariantBool(m_info.isDataBeingAcquired());
  });
}

com::HRESULT TuviFileInfoObject::isTOFSurveyDDE(com::VARIANT* result) {
  return frame([&] {
    requirePointers(result);
    // Releases what the caller's Variant held, such as a string, before its type tag is
    // overwritten; without this the old content would leak. VariantClear reads the tag to decide
    // what to free, so the caller must pass an initialised Variant.
    com::VariantClear(result);
    result->vt = com::VT_BOOL;
    result->boolVal = com::toVariantBool(m_info.isTOFSurveyDDE());
  });
}

// The interface has no method to turn file charges on, so a client sees True only after code
// inside the macro has done so through info() before the file was set.
com::HRESULT TuviFileInfoObject::haveEngineDDEChargeState(com::VARIANT_BOOL* result) {
  return frame([&] {
    requirePointers(result);
    *result = com::toVariantBool(m_info.haveEngineDDEChargeState());
  });
}

// Depends on the scan type of interest alone, so for a data-dependent sample viewed at its product
// experiment both this and isDDE are True.
com::HRESULT TuviFileInfoObject::isMSMSButNotDDE(com::VARIANT_BOOL* result) {
  return frame([&] {
    requirePointers(result);
    *result = com::toVariantBool(m_info.isMSMSButNotDDE());
  });
}

com::HRESULT TuviFileInfoObject::isThisScanMSCubed(std::int16_t* scanType, com::VARIANT_BOOL* result) {
  return frame([&] {
    requirePointers(scanType, result);
    *result = com::toVariantBool(TuviFileInfo::isThisScanMSCubed(*scanType));
  });
}

// Both conditions must hold: code 9 with mass 30.99 gives True, code 9 with 31.0 gives False, and
// code 8 gives False at any mass.
com::HRESULT TuviFileInfoObject::isThisScanDDEProduct(std::int16_t* scanType, double* fixedMass,
                                                      com::VARIANT_BOOL* result) {
  return frame([&] {
    requirePointers(scanType, fixedMass, result);
    *result = com::toVariantBool(TuviFileInfo::isThisScanDDEProduct(*scanType, *fixedMass));
  });
}

com::HRESULT TuviFileInfoObject::GetParentMZAndCharge(com::IUnknown** theWF, std::int16_t* theSampleIndex,
                                                      std::int16_t* thePeriod, std::int16_t* theExpt,
                                                      std::int32_t* theCycle, double* parentMZ,
                                                      std::int16_t* chargeState) {
  return frame([&] {
    // Without file charges the call fails whatever its arguments, as it always has.
    m_info.requireFileCharges();
    requirePointers(theWF, theSampleIndex, thePeriod, theExpt, theCycle, parentMZ, chargeState);
    // The client passes a plain IUnknown, from which the host's file interface is obtained; the
    // local holder keeps it until the call below has finished.
    const auto file = hostcall::require<host::HostDataFile>(*theWF);
    // The last two arguments bind by reference to the client's own variables, so the m/z and the
    // charge land there directly.
    m_info.GetParentMZAndCharge(file.get(), *theSampleIndex, *thePeriod, *theExpt, *theCycle, *parentMZ,
                                *chargeState);
  });
}

// A title without a usable number is no error: the call succeeds with 0.
com::HRESULT TuviFileInfoObject::ParseParentMZFromTitle(com::BSTR* specTitle, double* result) {
  return frame([&] {
    requirePointers(specTitle, result);
    *result = TuviFileInfo::ParseParentMZFromTitle(com::utf8FromBstr(*specTitle));
  });
}

}  // namespace macro
