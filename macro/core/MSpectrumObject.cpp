/*
 * Exposes one spectrum record to automation clients. Each call runs its body inside frame, which
 * hands it to macroFrame together with the ProgID and interface ID, so a failure such as a wrong
 * object comes back as an HRESULT. Calls that use their arguments check the pointers first, then
 * ask the object arguments for the interfaces they need, and then pass plain values to m_record.
 * The interface description gives the names and parameter directions of the same methods.
 */
#include "macro/core/MSpectrumObject.h"

#include "macro/core/HostCalls.h"
#include "macro/settings/AutomationFrame.h"
#include "macro/settings/MacroModule.h"

namespace macro {

const com::InterfaceInfo& IMSpectrum::describe() {
  using namespace com;
  // Built on the first call and kept, so the returned reference stays valid. The entries stand in
  // the order in which IMSpectrum declares the methods, and each list holds one direction per
  // parameter: five for AddSpectrum, seven for AddSummedSpectrum2.
  static const InterfaceInfo info =
      InterfaceBuilder<IMSpectrum>("IMSpectrum", kIID, "IMSpectrum Interface")
          .method<&IMSpectrum::SetInfo2>("SetInfo2", {InOut, InOut, InOut, InOut})
          .method<&IMSpectrum::GetParentMZ>("GetParentMZ", {RetVal})
          .method<&IMSpectrum::GetChargeState>("GetChargeState", {RetVal})
          .method<&IMSpectrum::UpdateChargeState>("UpdateChargeState", {InOut})
          .method<&IMSpectrum::GetLastCycle>("GetLastCycle", {RetVal})
          .method<&IMSpectrum::AddSpectrum>("AddSpectrum", {InOut, InOut, InOut, InOut, InOut})
          .method<&IMSpectrum::AddSummedSpectrum2>("AddSummedSpectrum2", {InOut, InOut, InOut, InOut, InOut, InOut, InOut})
          .method<&IMSpectrum::getQuorvexDataForOneMSMSDataSet>("getQuorvexDataForOneMSMSDataSet", {RetVal})
          .method<&IMSpectrum::SetInfo>("SetInfo", {InOut, InOut, InOut, InOut})
          .method<&IMSpectrum::SetSampleName>("SetSampleName", {InOut})
          .method<&IMSpectrum::AddSummedSpectrum>("AddSummedSpectrum", {InOut, InOut, InOut, InOut, InOut, InOut})
          .build();
  return info;
}

MSpectrumObject::MSpectrumObject() : DispatchObject(&macroModule()) {}

// The definition can stay out of the header because only the methods below instantiate it.
template <class Body>
com::HRESULT MSpectrumObject::frame(Body&& body) {
  return macroFrame(kMSpectrumProgId, IMSpectrum::kIID, std::forward<Body>(body));
}

com::HRESULT MSpectrumObject::SetInfo2(double* parentMZ, std::int16_t* chargeState, com::IUnknown** params,
                                       com::IUnknown** tuviInfo) {
  return frame([&] {
    requirePointers(parentMZ, chargeState, params, tuviInfo);
    // Both objects are resolved before the record is touched, so a wrong object in either place
    // leaves the record as it was.
    auto settings = hostcall::require<IProcessingParameters>(*params);
    auto info = hostcall::require<ITuviFileInfo>(*tuviInfo);
    m_record.SetInfo2(*parentMZ, *chargeState, ParametersView(std::move(settings)), info.get());
  });
}

com::HRESULT MSpectrumObject::GetParentMZ(double* result) {
  return frame([&] {
    requirePointers(result);
    *result = m_record.GetParentMZ();
  });
}

com::HRESULT MSpectrumObject::GetChargeState(std::int16_t* result) {
  return frame([&] {
    requirePointers(result);
    *result = m_record.GetChargeState();
  });
}

com::HRESULT MSpectrumObject::UpdateChargeState(std::int16_t* newCharge) {
  return frame([&] {
    requirePointers(newCharge);
    // Succeeds only while the charge is 0. With a charge of 2 already set, a call with 3 ends in
    // error 1 and the 2 stays.
    m_record.UpdateChargeState(*newCharge);
  });
}

com::HRESULT MSpectrumObject::GetLastCycle(std::int32_t* result) {
  return frame([&] {
    requirePointers(result);
    *result = m_record.GetLastCycle();
  });
}

com::HRESULT MSpectrumObject::AddSpectrum(com::IUnknown** theSpectrum, std::int32_t* cycleNumber, double* theTime,
                                          std::int32_t* periodNum, std::int16_t* experimentNum) {
  return frame([&] {
    requirePointers(theSpectrum, cycleNumber, theTime, periodNum, experimentNum);
    // The interface is obtained while the arguments are evaluated, so an object of the wrong kind
    // adds neither a scan nor a cycle.
    m_record.AddSpectrum(hostcall::require<host::HostSpectrum>(*theSpectrum), *cycleNumber, *theTime, *periodNum,
                         *experimentNum);
  });
}

com::HRESULT MSpectrumObject::AddSummedSpectrum2(com::IUnknown** theSpectrum, std::int32_t* firstCycleNumber,
                                                 std::int32_t* lastCycleNumber, double* startTime, double* endTime,
                                                 std::int16_t* periodNum, std::int16_t* experimentNum) {
  return frame([&] {
    requirePointers(theSpectrum, firstCycleNumber, lastCycleNumber, startTime, endTime, periodNum, experimentNum);
    m_record.AddSummedSpectrum2(hostcall::require<host::HostSpectrum>(*theSpectrum), *firstCycleNumber,
                                *lastCycleNumber, *startTime, *endTime, *periodNum, *experimentNum);
  });
}

com::HRESULT MSpectrumObject::getQuorvexDataForOneMSMSDataSet(com::BSTR* result) {
  return frame([&] {
    // An empty text is a normal result, for instance for a group with too few cycles or peaks, and
    // the call still succeeds. The caller owns the returned string.
    requirePointers(result);
    *result = com::bstrFromUtf8(m_record.getQuorvexDataForOneMSMSDataSet());
  });
}

// No argument is looked at here or in the two methods below, so even a null object ends in the
// retired error and not in a type mismatch. The record is not involved and keeps its contents.
com::HRESULT MSpectrumObject::SetInfo(double*, std::int16_t*, com::IUnknown**, com::BSTR*) {
  return frame([] { MSpectrum::SetInfo(); });
}

com::HRESULT MSpectrumObject::SetSampleName(com::BSTR*) {
  return frame([] { MSpectrum::SetSampleName(); });
}

com::HRESULT MSpectrumObject::AddSummedSpectrum(com::IUnknown**, std::int32_t*, std::int32_t*, double*, double*,
                                                std::int16_t*) {
  return frame([] { MSpectrum::AddSummedSpectrum(); });
}

}  // namespace macro
