/*
 * Declares a dispatch interface and the class that implements it around a single exporter. Methods
 * report success or failure as an HRESULT and hand results back through their last pointer. State
 * carries over between calls on one object, so SetMSMS must come before the exports it is meant to
 * affect, and the result getters come after them.
 */
#pragma once
// The automation class MExportMSToQuorvex ("QuorvexForTelvan.MExportMSToQuorvex") over
// MExportMSToQuorvex.h. Arguments are passed by reference; Integer is 16-bit, Long 32-bit.
// theSpectrum must be a host spectrum and params a settings object (IProcessingParameters);
// anything else is error 13 "Type mismatch".
#include <cstdint>

#include "macro/core/MExportMSToQuorvex.h"
#include "platform/automation/Object.h"

namespace macro {

// Clients bound to the vtable depend on the order and signatures of these methods, so neither can
// change under the same IID.
struct IMExportMSToQuorvex : com::IDispatch {
  using Base = com::IDispatch;
  static constexpr com::IID kIID = com::guidOf("{17137ED0-5220-4F11-843D-3049B548A7F0}");
  virtual com::HRESULT SetMSMS() = 0;
  virtual com::HRESULT DoExportFile(com::BSTR* filePath, std::int32_t* sampleIndex, com::IUnknown** params) = 0;
  virtual com::HRESULT DoExportExperiment(com::BSTR* filePath, std::int32_t* sampleIndex, std::int16_t* periodNum,
                                          std::int16_t* exptNum, com::IUnknown** params) = 0;
  virtual com::HRESULT DoExportSpectrum(com::IUnknown** theSpectrum, com::IUnknown** params) = 0;
  // The returned helper is the live buffer, not a snapshot, and carries a reference for the
  // caller.
  virtual com::HRESULT GetQueryStringHelper(IQuorvexStringHelper** result) = 0;
  virtual com::HRESULT GetResultString(com::BSTR* result) = 0;
  virtual com::HRESULT GetResultFilename(com::BSTR* result) = 0;
  static const com::InterfaceInfo& describe();
};

inline constexpr com::CLSID kMExportMSToQuorvexClsid = com::guidOf("{1B3A5968-0F60-4580-9B0A-1827F3D5CF2A}");
// Also passed to the error frame, together with the interface's IID.
inline constexpr const char* kMExportMSToQuorvexProgId = "QuorvexForTelvan.MExportMSToQuorvex";

class MExportMSToQuorvexObject
    : public com::DispatchObject<MExportMSToQuorvexObject, IMExportMSToQuorvex, com::SupportsErrorInfo> {
 public:
  MExportMSToQuorvexObject();

  // Direct access for C++ code; calls made this way bypass the frame, so failures arrive as
  // exceptions.
  MExportMSToQuorvex& exporter() { return m_exporter; }

  com::HRESULT SetMSMS() override;
  com::HRESULT DoExportFile(com::BSTR* filePath, std::int32_t* sampleIndex, com::IUnknown** params) override;
  com::HRESULT DoExportExperiment(com::BSTR* filePath, std::int32_t* sampleIndex, std::int16_t* periodNum,
                                  std::int16_t* exptNum, com::IUnknown** params) override;
  com::HRESULT DoExportSpectrum(com::IUnknown** theSpectrum, com::IUnknown** params) override;
  com::HRESULT GetQueryStringHelper(IQuorvexStringHelper** result) override;
  com::HRESULT GetResultString(com::BSTR* result) override;
  com::HRESULT GetResultFilename(com::BSTR* result) override;

 private:
  template <class Body>
  com::HRESULT frame(Body&& body);

  // Held by value, so the mode flag and the buffer reference last as long as the automation
  // object.
  MExportMSToQuorvex m_exporter;
};

}  // namespace macro
