/*
 * Puts the peak export behind a COM dispatch interface. Each method runs its body inside one
 * common frame, which turns exceptions into an HRESULT with error information. Methods with
 * arguments first check the pointers, then convert strings and objects to their C++ forms, and
 * only then call the exporter held by the object. A separate table describes the methods so that
 * they can also be called by name.
 */
#include "macro/core/MExportMSToQuorvexObject.h"

#include "macro/core/HostCalls.h"
#include "macro/settings/AutomationFrame.h"
#include "macro/settings/MacroModule.h"

namespace macro {
namespace {

// An object without the settings interface fails here, while the arguments are being prepared, so
// the exporter has not yet opened or written anything.
ParametersView settingsOf(com::IUnknown* params) {
  return ParametersView(hostcall::require<IProcessingParameters>(params));
}

}  // namespace

const com::InterfaceInfo& IMExportMSToQuorvex::describe() {
  using namespace com;
  // Built once, on the first call, and shared afterwards. The entries stand in the order of the
  // interface's virtual methods, with one direction for each C++ parameter; a change to a
  // signature must be made here too. RetVal marks the pointer that a call by name delivers as its
  // return value.
  static const InterfaceInfo info =
      InterfaceBuilder<IMExportMSToQuorvex>("IMExportMSToQuorvex", kIID, "IMExportMSToQuorvex Interface")
          .method<&IMExportMSToQuorvex::SetMSMS>("SetMSMS", {})
          .method<&IMExportMSToQuorvex::DoExportFile>("DoExportFile", {InOut, InOut, InOut})
          .method<&IMExportMSToQuorvex::DoExportExperiment>("DoExportExperiment", {InOut, InOut, InOut, InOut, InOut})
          .method<&IMExportMSToQuorvex::DoExportSpectrum>("DoExportSpectrum", {InOut, InOut})
          .method<&IMExportMSToQuorvex::GetQueryStringHelper>("GetQueryStringHelper", {RetVal})
          .method<&IMExportMSToQuorvex::GetResultString>("GetResultString", {RetVal})
          .method<&IMExportMSToQuorvex::GetResultFilename>("GetResultFilename", {RetVal})
          .build();
  return info;
}

MExportMSToQuorvexObject::MExportMSToQuorvexObject() : DispatchObject(&macroModule()) {}

// The template body can stay in this source file because the methods that use it are all defined
// here.
template <class Body>
com::HRESULT MExportMSToQuorvexObject::frame(Body&& body) {
  return macroFrame(kMExportMSToQuorvexProgId, IMExportMSToQuorvex::kIID, std::forward<Body>(body));
}

com::HRESULT MExportMSToQuorvexObject::SetMSMS() {
  return frame([&] { m_exporter.SetMSMS(); });
}

com::HRESULT MExportMSToQuorvexObject::DoExportFile(com::BSTR* filePath, std::int32_t* sampleIndex,
                                                    com::IUnknown** params) {
  return frame([&] {
    // Covers the addresses that are dereferenced on the next line; the object behind params is
    // checked by settingsOf.
    requirePointers(filePath, sampleIndex, params);
    m_exporter.DoExportFile(com::utf8FromBstr(*filePath), *sampleIndex, settingsOf(*params));
  });
}

com::HRESULT MExportMSToQuorvexObject::DoExportExperiment(com::BSTR* filePath, std::int32_t* sampleIndex,
                                                          std::int16_t* periodNum, std::int16_t* exptNum,
                                                          com::IUnknown** params) {
  return frame([&] {
    requirePointers(filePath, sampleIndex, periodNum, exptNum, params);
    m_exporter.DoExportExperiment(com::utf8FromBstr(*filePath), *sampleIndex, *periodNum, *exptNum,
                                  settingsOf(*params));
  });
}

com::HRESULT MExportMSToQuorvexObject::DoExportSpectrum(com::IUnknown** theSpectrum, com::IUnknown** params) {
  return frame([&] {
    requirePointers(theSpectrum, params);
    // The local holds the queried interface for the whole export, since the exporter receives only
    // a raw pointer.
    auto spectrum = hostcall::require<host::HostSpectrum>(*theSpectrum);
    m_exporter.DoExportSpectrum(spectrum.get(), settingsOf(*params));
  });
}

com::HRESULT MExportMSToQuorvexObject::GetQueryStringHelper(IQuorvexStringHelper** result) {
  return frame([&] {
    requirePointers(result);
    QuorvexStringHelperObject& helper = m_exporter.GetQueryStringHelper();
    // The caller gets a reference of its own and must release it. The buffer can therefore outlive
    // this object, and text added through it shows up in later results.
    helper.AddRef();
    *result = &helper;
  });
}

com::HRESULT MExportMSToQuorvexObject::GetResultString(com::BSTR* result) {
  return frame([&] {
    // The string assigned below is a new BSTR that the caller must free; if the getter throws,
    // *result is not assigned.
    requirePointers(result);
    *result = com::bstrFromUtf8(m_exporter.GetResultString());
  });
}

com::HRESULT MExportMSToQuorvexObject::GetResultFilename(com::BSTR* result) {
  return frame([&] {
    requirePointers(result);
    *result = com::bstrFromUtf8(m_exporter.GetResultFilename());
  });
}

}  // namespace macro
