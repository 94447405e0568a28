/*
 * Declares the automation interface, its class identifiers and the object that implements it. The
 * object owns one string helper, which automation calls and in-process code both work on.
 */
#pragma once
// The automation class QuorvexStringHelper ("QuorvexForTelvan.QuorvexStringHelper") over
// QuorvexStringHelper.h. Strings cross as automation strings and are written as UTF-8.
#include "macro/core/QuorvexStringHelper.h"
#include "platform/automation/Object.h"

namespace macro {

// Strings go in by reference, but the implementation only reads them; results come back through
// the last pointer as return values.
struct IQuorvexStringHelper : com::IDispatch {
  using Base = com::IDispatch;
  static constexpr com::IID kIID = com::guidOf("{46A3EA1C-0D26-489B-BD51-602EDB1269A0}");
  virtual com::HRESULT SetFilename(com::BSTR* filename) = 0;
  virtual com::HRESULT GetFilename(com::BSTR* result) = 0;
  virtual com::HRESULT Append(com::BSTR* s) = 0;
  virtual com::HRESULT AppendLine(com::BSTR* s) = 0;
  virtual com::HRESULT CloseFile() = 0;
  virtual com::HRESULT GetString(com::BSTR* result) = 0;
  static const com::InterfaceInfo& describe();
};

inline constexpr com::CLSID kQuorvexStringHelperClsid = com::guidOf("{0E2DC916-8808-4A84-9FD4-09DA3EBF767D}");
inline constexpr const char* kQuorvexStringHelperProgId = "QuorvexForTelvan.QuorvexStringHelper";

class QuorvexStringHelperObject
    : public com::DispatchObject<QuorvexStringHelperObject, IQuorvexStringHelper, com::SupportsErrorInfo> {
 public:
  QuorvexStringHelperObject();

  // The text file itself, for the export engines inside the macro.
  QuorvexStringHelper& helper() { return m_helper; }

  com::HRESULT SetFilename(com::BSTR* filename) override;
  com::HRESULT GetFilename(com::BSTR* result) override;
  com::HRESULT Append(com::BSTR* s) override;
  com::HRESULT AppendLine(com::BSTR* s) override;
  com::HRESULT CloseFile() override;
  com::HRESULT GetString(com::BSTR* result) override;

 private:
  // Defined in the .cpp file, so it can be used only there.
  template <class Body>
  com::HRESULT frame(Body&& body);

  // Destroyed with the object, which closes a file still open.
  QuorvexStringHelper m_helper;
};

}  // namespace macro
