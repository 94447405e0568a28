/*
 * Declares a dispatch interface and the object that implements it by forwarding to a TuviFileInfo
 * of its own. Clients can call by name, helped by the table from describe(), or through the
 * virtual methods directly. Results come back through pointers, and the HRESULT tells only whether
 * the call worked. Code inside the macro reaches the same state through info(), so a change made
 * there shows in what automation clients read next.
 */
#pragma once
// The automation class TuviFileInfo ("QuorvexForTelvan.TuviFileInfo") over TuviFileInfo.h.
// Arguments are passed by reference; Integer is 16-bit, Long 32-bit, Boolean the automation
// Boolean.
#include <cstdint>

#include "macro/core/TuviFileInfo.h"
#include "platform/automation/Object.h"

namespace macro {

// The order of the virtual methods is the binary layout that compiled clients call through.
// Adding, removing or moving one breaks those clients, so under COM's rules a changed list needs a
// new kIID; describe() has to follow the same order.
struct ITuviFileInfo : com::IDispatch {
  using Base = com::IDispatch;
  static constexpr com::IID kIID = com::guidOf("{A30F9A06-C176-409A-ACE2-005EB8BCD6CE}");
  virtual com::HRESULT get_DllVersion(com::BSTR* result) = 0;
  virtual com::HRESULT setFileNameAndIndex(com::BSTR* strFileName, std::int32_t* sampleIndex,
                                           std::int32_t* currentPeriod, std::int32_t* currentExperiment,
                                           std::int32_t* currentCycle) = 0;
  // Methods with a BSTR result overwrite *result without freeing what it held, so the caller
  // passes a variable that owns no string and frees the returned one afterwards.
  virtual com::HRESULT getScanTypeText(com::BSTR* result) = 0;
  virtual com::HRESULT GetFilename(com::BSTR* result) = 0;
  virtual com::HRESULT getSampleIndex(std::int32_t* result) = 0;
  virtual com::HRESULT getNumberOfSamples(com::BSTR* result) = 0;
  virtual com::HRESULT getSampleName(com::BSTR* result) = 0;
  virtual com::HRESULT getNumPeriods(std::int32_t* result) = 0;
  virtual com::HRESULT getScanType(std::int32_t* result) = 0;
  virtual com::HRESULT getMaxExperiments(std::int32_t* result) = 0;
  virtual com::HRESULT getNumCyclesInFirstPeriod(std::int32_t* result) = 0;
  virtual com::HRESULT isDDE(com::VARIANT_BOOL* result) = 0;
  virtual com::HRESULT getCurrentPeriod(std::int32_t* result) = 0;
  virtual com::HRESULT getCurrentExperiment(std::int32_t* result) = 0;
  virtual com::HRESULT getCurrentCycle(std::int32_t* result) = 0;
  virtual com::HRESULT isMSMS(com::VARIANT_BOOL* result) = 0;
  // The code is 16-bit here but 32-bit in getScanType, so a C++ client copies that answer into a
  // 16-bit variable before passing its address.
  virtual com::HRESULT isThisScanMSMS(std::int16_t* scanType, com::VARIANT_BOOL* result) = 0;
  virtual com::HRESULT isDataBeingAcquired(com::VARIANT_BOOL* result) = 0;
  virtual com::HRESULT isTOFSurveyDDE(com::VARIANT* result) = 0;  // a Variant holding a Boolean
  virtual com::HRESULT haveEngineDDEChargeState(com::VARIANT_BOOL* result) = 0;
  virtual com::HRESULT isMSMSButNotDDE(com::VARIANT_BOOL* result) = 0;
  virtual com::HRESULT isThisScanMSCubed(std::int16_t* scanType, com::VARIANT_BOOL* result) = 0;
  virtual com::HRESULT isThisScanDDEProduct(std::int16_t* scanType, double* fixedMass, com::VARIANT_BOOL* result) = 0;
  // The last two parameters are outputs, although the description marks them InOut like the rest.
  // There is no RetVal, so a client calling by name gets the answers only if it passes those two
  // by reference.
  virtual com::HRESULT GetParentMZAndCharge(com::IUnknown** theWF, std::int16_t* theSampleIndex,
                                            std::int16_t* thePeriod, std::int16_t* theExpt, std::int32_t* theCycle,
                                            double* parentMZ, std::int16_t* chargeState) = 0;
  virtual com::HRESULT ParseParentMZFromTitle(com::BSTR* specTitle, double* result) = 0;
  static const com::InterfaceInfo& describe();
};

inline constexpr com::CLSID kTuviFileInfoClsid = com::guidOf("{13636203-C785-4E8C-B316-7BD3A5D1F4AC}");
// Also the source name in the error information of the macro's own failures, so clients that look
// at the source depend on this text.
inline constexpr const char* kTuviFileInfoProgId = "QuorvexForTelvan.TuviFileInfo";

// Holds its TuviFileInfo by value, so each object has its own file and position, and two objects
// do not disturb each other.
class TuviFileInfoObject : public com::DispatchObject<TuviFileInfoObject, ITuviFileInfo, com::SupportsErrorInfo> {
 public:
  TuviFileInfoObject();

  // The file information itself, for callers inside the macro.
  TuviFileInfo& info() { return m_info; }

  com::HRESULT get_DllVersion(com::BSTR* result) override;
  com::HRESULT setFileNameAndIndex(com::BSTR* strFileName, std::int32_t* sampleIndex, std::int32_t* currentPeriod,
                                   std::int32_t* currentExperiment, std::int32_t* currentCycle) override;
  com::HRESULT getScanTypeText(com::BSTR* result) override;
  com::HRESULT GetFilename(com::BSTR* result) override;
  com::HRESULT getSampleIndex(std::int32_t* result) override;
  com::HRESULT getNumberOfSamples(com::BSTR* result) override;
  com::HRESULT getSampleName(com::BSTR* result) override;
  com::HRESULT getNumPeriods(std::int32_t* result) override;
  com::HRESULT getScanType(std::int32_t* result) override;
  com::HRESULT getMaxExperiments(std::int32_t* result) override;
  com::HRESULT getNumCyclesInFirstPeriod(std::int32_t* result) override;
  com::HRESULT isDDE(com::VARIANT_BOOL* result) override;
  com::HRESULT getCurrentPeriod(std::int32_t* result) override;
  com::HRESULT getCurrentExperiment(std::int32_t* result) override;
  com::HRESULT getCurrentCycle(std::int32_t* result) override;
  com::HRESULT isMSMS(com::VARIANT_BOOL* result) override;
  com::HRESULT isThisScanMSMS(std::int16_t* scanType, com::VARIANT_BOOL* result) override;
  com::HRESULT isDataBeingAcquired(com::VARIANT_BOOL* result) override;
  com::HRESULT isTOFSurveyDDE(com::VARIANT* result) override;
  com::HRESULT haveEngineDDEChargeState(com::VARIANT_BOOL* result) override;
  com::HRESULT isMSMSButNotDDE(com::VARIANT_BOOL* result) override;
  com::HRESULT isThisScanMSCubed(std::int16_t* scanType, com::VARIANT_BOOL* result) override;
  com::HRESULT isThisScanDDEProduct(std::int16_t* scanType, double* fixedMass, com::VARIANT_BOOL* result) override;
  com::HRESULT GetParentMZAndCharge(com::IUnknown** theWF, std::int16_t* theSampleIndex, std::int16_t* thePeriod,
                                    std::int16_t* theExpt, std::int32_t* theCycle, double* parentMZ,
                                    std::int16_t* chargeState) override;
  com::HRESULT ParseParentMZFromTitle(com::BSTR* specTitle, double* result) override;

 private:
  // Private and defined in the .cpp, which suffices because the methods that instantiate it are
  // defined there too.
  template <class Body>
  com::HRESULT frame(Body&& body);

  // The reference returned by info() points here, so it is valid only as long as the object lives.
  TuviFileInfo m_info;
};

}  // namespace macro
