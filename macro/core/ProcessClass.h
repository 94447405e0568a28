#pragma once
// The macro's entry: the host creates "QuorvexForTelvan.ProcessClass" and calls ProcessActive
// when the user runs the script on the active graph window. ProcessActive makes sure the math
// library is installed and at least version 1.11, then shows the search dialog modally. The batch
// and sample methods are there because the host calls them on every processing script; they do
// nothing.
#include <cstdint>

#include "platform/automation/Object.h"

namespace macro {

// The oldest library version the macro works with.
inline constexpr double kMinimumLibraryVersion = 1.11;

struct IProcessClass : com::IDispatch {
  using Base = com::IDispatch;
  static constexpr com::IID kIID = com::guidOf("{6B1E43D0-8A7C-4F5B-9E21-3C4D5A6B7C81}");
  virtual com::HRESULT ProcessActive() = 0;
  virtual com::HRESULT BatchStart() = 0;
  virtual com::HRESULT BatchEnd() = 0;
  virtual com::HRESULT SampleStart(com::BSTR* filename, std::int16_t* sampleIndex) = 0;
  virtual com::HRESULT SampleEnd(com::BSTR* filename, std::int16_t* sampleIndex) = 0;
  static const com::InterfaceInfo& describe();
};

inline constexpr com::CLSID kProcessClassClsid = com::guidOf("{6B1E43D0-8A7C-4F5B-9E21-3C4D5A6B7C80}");
inline constexpr const char* kProcessClassProgId = "QuorvexForTelvan.ProcessClass";

// ProcessActive itself, for callers inside the macro.
void ProcessActive();

class ProcessClassObject : public com::DispatchObject<ProcessClassObject, IProcessClass, com::SupportsErrorInfo> {
 public:
  ProcessClassObject();

  com::HRESULT ProcessActive() override;
  com::HRESULT BatchStart() override { return com::S_OK; }
  com::HRESULT BatchEnd() override { return com::S_OK; }
  com::HRESULT SampleStart(com::BSTR*, std::int16_t*) override { return com::S_OK; }
  com::HRESULT SampleEnd(com::BSTR*, std::int16_t*) override { return com::S_OK; }
};

}  // namespace macro
