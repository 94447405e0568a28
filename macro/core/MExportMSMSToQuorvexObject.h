#pragma once
// The automation class MExportMSMSToQuorvex ("QuorvexForTelvan.MExportMSMSToQuorvex") over
// MExportMSMSToQuorvex.h. Arguments are passed by reference; Long is 32-bit.
//
// Object arguments are taken as IUnknown and asked for the interface they must have: params a
// settings object (IProcessingParameters), progress a progress bar (quorvex::ui::
// IProgressBarControl), sampleNameLabel a label (quorvex::ui::ILabelControl); progress and the
// label may be Nothing (null or empty). Anything else is error 13 "Type mismatch". useCycles is a
// one-dimensional array of Booleans with its own lower bound; a missing array is error 9
// "Subscript out of range", an array of another element type error 13.
//
// numSpectraInResult is a Long: a long data-dependent run easily yields more than 32,767 groups.
//
// Two members of our own follow the described ones, for the batch command and scripts that report
// what an export did (ExportSummary in MExportMSMSToQuorvex.h): GetExportSummary returns every
// count as "Name=value" lines (LF), GetExportCount(name) one count as a Long (names compared
// without regard to case; an unknown name is error 1).
#include <cstdint>

#include "macro/core/MExportMSMSToQuorvex.h"
#include "platform/automation/Object.h"

namespace macro {

struct IMExportMSMSToQuorvex : com::IDispatch {
  using Base = com::IDispatch;
  static constexpr com::IID kIID = com::guidOf("{3AB72263-A703-4AEB-B9E4-41CD05685601}");
  virtual com::HRESULT GetQueryStringHelper(IQuorvexStringHelper** result) = 0;
  virtual com::HRESULT DoExport(com::BSTR* filePath, std::int32_t* sampleIndex, com::IUnknown** params,
                                com::IUnknown** progress, std::int32_t* startCycle) = 0;
  virtual com::HRESULT DoExportRange(com::BSTR* filePath, std::int32_t* sampleIndex, com::IUnknown** params,
                                     com::IUnknown** progress, std::int32_t* startCycle, std::int32_t* endCycle,
                                     com::IUnknown** sampleNameLabel) = 0;
  virtual com::HRESULT DoExportSpecificCycles(com::BSTR* filePath, std::int32_t* sampleIndex, com::IUnknown** params,
                                              com::IUnknown** progress, com::IUnknown** sampleNameLabel,
                                              com::SAFEARRAY** useCycles) = 0;
  virtual com::HRESULT DoExportPrivate(com::BSTR* filePath, std::int32_t* sampleIndex, com::IUnknown** params,
                                       com::IUnknown** progress, std::int32_t* startCycle, std::int32_t* endCycle,
                                       com::IUnknown** sampleNameLabel, com::SAFEARRAY** useCycles) = 0;
  virtual com::HRESULT CancelExport() = 0;
  virtual com::HRESULT wasCancelled(com::VARIANT_BOOL* result) = 0;
  virtual com::HRESULT numSpectraInResult(std::int32_t* result) = 0;
  virtual com::HRESULT GetResultString(com::BSTR* result) = 0;
  virtual com::HRESULT GetResultFilename(com::BSTR* result) = 0;
  virtual com::HRESULT GetExportSummary(com::BSTR* result) = 0;
  virtual com::HRESULT GetExportCount(com::BSTR* name, std::int32_t* result) = 0;
  static const com::InterfaceInfo& describe();
};

inline constexpr com::CLSID kMExportMSMSToQuorvexClsid = com::guidOf("{E0F5F745-B253-4A94-9A3B-3B5556F2E3B6}");
inline constexpr const char* kMExportMSMSToQuorvexProgId = "QuorvexForTelvan.MExportMSMSToQuorvex";

// A selection array as the engine takes it.
CycleSelection cycleSelectionOf(const com::SAFEARRAY* array);

class MExportMSMSToQuorvexObject
    : public com::DispatchObject<MExportMSMSToQuorvexObject, IMExportMSMSToQuorvex, com::SupportsErrorInfo> {
 public:
  MExportMSMSToQuorvexObject();

  MExportMSMSToQuorvex& engine() { return m_engine; }

  com::HRESULT GetQueryStringHelper(IQuorvexStringHelper** result) override;
  com::HRESULT DoExport(com::BSTR* filePath, std::int32_t* sampleIndex, com::IUnknown** params,
                        com::IUnknown** progress, std::int32_t* startCycle) override;
  com::HRESULT DoExportRange(com::BSTR* filePath, std::int32_t* sampleIndex, com::IUnknown** params,
                             com::IUnknown** progress, std::int32_t* startCycle, std::int32_t* endCycle,
                             com::IUnknown** sampleNameLabel) override;
  com::HRESULT DoExportSpecificCycles(com::BSTR* filePath, std::int32_t* sampleIndex, com::IUnknown** params,
                                      com::IUnknown** progress, com::IUnknown** sampleNameLabel,
                                      com::SAFEARRAY** useCycles) override;
  com::HRESULT DoExportPrivate(com::BSTR* filePath, std::int32_t* sampleIndex, com::IUnknown** params,
                               com::IUnknown** progress, std::int32_t* startCycle, std::int32_t* endCycle,
                               com::IUnknown** sampleNameLabel, com::SAFEARRAY** useCycles) override;
  com::HRESULT CancelExport() override;
  com::HRESULT wasCancelled(com::VARIANT_BOOL* result) override;
  com::HRESULT numSpectraInResult(std::int32_t* result) override;
  com::HRESULT GetResultString(com::BSTR* result) override;
  com::HRESULT GetResultFilename(com::BSTR* result) override;
  com::HRESULT GetExportSummary(com::BSTR* result) override;
  com::HRESULT GetExportCount(com::BSTR* name, std::int32_t* result) override;

 private:
  template <class Body>
  com::HRESULT frame(Body&& body);

  MExportMSMSToQuorvex m_engine;
};

}  // namespace macro
