/*
 * Defines the interface through which automation clients build and render one group of scans, and
 * the object that implements it. The object owns a single record, and every working method acts on
 * it, so the calls depend on each other: SetInfo2 supplies the precursor, settings and file, the
 * Add methods collect scans, and the text is asked for last. Results travel through the final
 * pointer parameter, while the HRESULT reports success or failure.
 */
#pragma once
// The automation class MSpectrum ("QuorvexForTelvan.MSpectrum") over MSpectrum.h. Arguments are
// passed by reference; Integer is 16-bit, Long 32-bit. Object arguments are taken as IUnknown and
// asked for the interface they must have: a settings object (IProcessingParameters), a file
// information object (ITuviFileInfo), a host spectrum (HostSpectrum); anything else is error 13
// "Type mismatch".
#include <cstdint>

#include "macro/core/MSpectrum.h"
#include "platform/automation/Object.h"

namespace macro {

// Clients bound to the interface call by position, so the order and signatures of these methods
// are a binary contract. Reordering or removing one, even a retired one, would send such clients
// to the wrong method.
struct IMSpectrum : com::IDispatch {
  using Base = com::IDispatch;
  static constexpr com::IID kIID = com::guidOf("{466A03BC-0833-49A6-843D-0EEE26287965}");
  virtual com::HRESULT SetInfo2(double* parentMZ, std::int16_t* chargeState, com::IUnknown** params,
                                com::IUnknown** tuviInfo) = 0;
  virtual com::HRESULT GetParentMZ(double* result) = 0;
  virtual com::HRESULT GetChargeState(std::int16_t* result) = 0;
  virtual com::HRESULT UpdateChargeState(std::int16_t* newCharge) = 0;
  virtual com::HRESULT GetLastCycle(std::int32_t* result) = 0;
  // Cycle, period and experiment count from 0, while the rendered title counts from 1: cycle 7
  // appears as 8. theTime is in seconds and the title shows minutes.
  virtual com::HRESULT AddSpectrum(com::IUnknown** theSpectrum, std::int32_t* cycleNumber, double* theTime,
                                   std::int32_t* periodNum, std::int16_t* experimentNum) = 0;
  // The range includes both ends, so cycles 1 to 3 count as three. periodNum is 16-bit here but
  // 32-bit in AddSpectrum, and a by-reference argument must have the exact width.
  virtual com::HRESULT AddSummedSpectrum2(com::IUnknown** theSpectrum, std::int32_t* firstCycleNumber,
                                          std::int32_t* lastCycleNumber, double* startTime, double* endTime,
                                          std::int16_t* periodNum, std::int16_t* experimentNum) = 0;
  virtual com::HRESULT getQuorvexDataForOneMSMSDataSet(com::BSTR* result) = 0;
  // Retired: each fails with error 1 "<name> is no longer supported.", whatever its arguments.
  virtual com::HRESULT SetInfo(double* parentMZ, std::int16_t* chargeState, com::IUnknown** params,
                               com::BSTR* sampleName) = 0;
  virtual com::HRESULT SetSampleName(com::BSTR* sampleName) = 0;
  virtual com::HRESULT AddSummedSpectrum(com::IUnknown** theSpectrum, std::int32_t* firstCycleNumber,
                                         std::int32_t* lastCycleNumber, double* startTime, double* endTime,
                                         std::int16_t* periodNum) = 0;
  static const com::InterfaceInfo& describe();
};

inline constexpr com::CLSID kMSpectrumClsid = com::guidOf("{276EE3FF-A98F-4C6B-908F-D4C4F2833755}");
// Serves for registration and also as the source name that clients see in error details.
inline constexpr const char* kMSpectrumProgId = "QuorvexForTelvan.MSpectrum";

class MSpectrumObject : public com::DispatchObject<MSpectrumObject, IMSpectrum, com::SupportsErrorInfo> {
 public:
  MSpectrumObject();

  // Gives C++ code the record itself. Calls made this way bypass frame, so errors arrive as
  // exceptions and not as an HRESULT. The reference is good only as long as the object lives.
  MSpectrum& record() { return m_record; }

  com::HRESULT SetInfo2(double* parentMZ, std::int16_t* chargeState, com::IUnknown** params,
                        com::IUnknown** tuviInfo) override;
  com::HRESULT GetParentMZ(double* result) override;
  com::HRESULT GetChargeState(std::int16_t* result) override;
  com::HRESULT UpdateChargeState(std::int16_t* newCharge) override;
  com::HRESULT GetLastCycle(std::int32_t* result) override;
  com::HRESULT AddSpectrum(com::IUnknown** theSpectrum, std::int32_t* cycleNumber, double* theTime,
                           std::int32_t* periodNum, std::int16_t* experimentNum) override;
  com::HRESULT AddSummedSpectrum2(com::IUnknown** theSpectrum, std::int32_t* firstCycleNumber,
                                  std::int32_t* lastCycleNumber, double* startTime, double* endTime,
                                  std::int16_t* periodNum, std::int16_t* experimentNum) override;
  com::HRESULT getQuorvexDataForOneMSMSDataSet(com::BSTR* result) override;
  com::HRESULT SetInfo(double* parentMZ, std::int16_t* chargeState, com::IUnknown** params,
                       com::BSTR* sampleName) override;
  com::HRESULT SetSampleName(com::BSTR* sampleName) override;
  com::HRESULT AddSummedSpectrum(com::IUnknown** theSpectrum, std::int32_t* firstCycleNumber,
                                 std::int32_t* lastCycleNumber, double* startTime, double* endTime,
                                 std::int16_t* periodNum) override;

 private:
  template <class Body>
  com::HRESULT frame(Body&& body);

  // Lives as long as the object; no method of the interface empties it, so a client takes a new
  // object for each group.
  MSpectrum m_record;
};

}  // namespace macro
