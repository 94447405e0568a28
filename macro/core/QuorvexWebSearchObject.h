/*
 * Declares the automation side of the web search: an interface on top of IDispatch, the
 * identifiers it is created by, and the class that implements it. A caller creates the class by
 * its ProgID or CLSID and reaches the methods by name or through the interface. Results come back
 * through the last pointer, while the HRESULT reports success or failure.
 */
#pragma once
// The automation class QuorvexWebSearch ("QuorvexForTelvan.QuorvexWebSearch") over
// QuorvexWebSearch.h. Arguments are passed by reference; Long is 32-bit, Boolean the automation
// Boolean.
#include <cstdint>

#include "platform/automation/Object.h"

namespace macro {

// The order of the virtual methods is the order of the table compiled callers index into. Moving,
// inserting or changing one breaks those callers unless the interface gets a new IID.
struct IQuorvexWebSearch : com::IDispatch {
  using Base = com::IDispatch;
  // Used both in the interface's description and in each call to macroFrame.
  static constexpr com::IID kIID = com::guidOf("{3933FE81-5015-4324-A390-F096E3A2BB40}");
  virtual com::HRESULT IsQuorvexOnThisComputer(com::VARIANT_BOOL* result) = 0;
  virtual com::HRESULT GetWebSearchLocation(std::int32_t* result) = 0;
  virtual com::HRESULT IsQuorvexLocation(std::int32_t* location, com::VARIANT_BOOL* result) = 0;
  virtual com::HRESULT IsQuorvexServerSelected(com::VARIANT_BOOL* result) = 0;
  virtual com::HRESULT GetSearchURL(com::VARIANT_BOOL* isMSMSSearch, com::BSTR* result) = 0;
  virtual com::HRESULT BuildSearchURL(std::int32_t* location, com::BSTR* intranetAddress, com::BSTR* prospectorAddress,
                                      com::VARIANT_BOOL* isMSMSSearch, com::BSTR* result) = 0;
  // The address is truly in and out: the caller's string is freed and replaced by the normalised
  // one.
  virtual com::HRESULT NormaliseQuorvexURL(com::BSTR* address, com::VARIANT_BOOL* isMSMSSearch, com::BSTR* result) = 0;
  virtual com::HRESULT GetQuorvexOptionsURL(std::int32_t* location, com::BSTR* intranetAddress, com::BSTR* result) = 0;
  virtual com::HRESULT OpenExplorerWindow(com::BSTR* title, com::BSTR* queryFile, com::VARIANT_BOOL* isMSMSSearch) = 0;
  static const com::InterfaceInfo& describe();
};

// Names the class to create; kIID above names the interface to ask it for. The two are not
// interchangeable.
inline constexpr com::CLSID kQuorvexWebSearchClsid = com::guidOf("{D0D3AA05-89AF-463A-B82D-4F90C96B5E16}");
// The name scripts create the object by, also passed to macroFrame with every call.
inline constexpr const char* kQuorvexWebSearchProgId = "QuorvexForTelvan.QuorvexWebSearch";

class QuorvexWebSearchObject
    : public com::DispatchObject<QuorvexWebSearchObject, IQuorvexWebSearch, com::SupportsErrorInfo> {
 public:
  QuorvexWebSearchObject();

  com::HRESULT IsQuorvexOnThisComputer(com::VARIANT_BOOL* result) override;
  com::HRESULT GetWebSearchLocation(std::int32_t* result) override;
  com::HRESULT IsQuorvexLocation(std::int32_t* location, com::VARIANT_BOOL* result) override;
  com::HRESULT IsQuorvexServerSelected(com::VARIANT_BOOL* result) override;
  com::HRESULT GetSearchURL(com::VARIANT_BOOL* isMSMSSearch, com::BSTR* result) override;
  com::HRESULT BuildSearchURL(std::int32_t* location, com::BSTR* intranetAddress, com::BSTR* prospectorAddress,
                              com::VARIANT_BOOL* isMSMSSearch, com::BSTR* result) override;
  com::HRESULT NormaliseQuorvexURL(com::BSTR* address, com::VARIANT_BOOL* isMSMSSearch, com::BSTR* result) override;
  com::HRESULT GetQuorvexOptionsURL(std::int32_t* location, com::BSTR* intranetAddress, com::BSTR* result) override;
  com::HRESULT OpenExplorerWindow(com::BSTR* title, com::BSTR* queryFile, com::VARIANT_BOOL* isMSMSSearch) override;

 private:
  // Declared without its body, which is in the .cpp file; a use from another source file would
  // compile but not link.
  template <class Body>
  com::HRESULT frame(Body&& body);
};

}  // namespace macro
