/*
 * Declares an interface that can be called directly through its virtual methods or by name through
 * a description built at run time. The description ties each name to a member pointer and gives
 * the direction of its parameters. A change to a signature therefore has to be made in the
 * description and in the implementing class too.
 */
#pragma once
// A small dual interface implemented by the test module.
#include "platform/automation/Dispatch.h"

struct ITestCalc : com::IDispatch {
  using Base = com::IDispatch;
  static constexpr com::IID kIID = com::guidOf("{5A1D0C3E-7B2F-4E8A-9C61-0D3B2A4F5E71}");
  // The order of these declarations sets the vtable slots; callers built against an older order
  // would reach the wrong method.
  virtual com::HRESULT Add(double a, double b, double* sum) = 0;
  virtual com::HRESULT Concat(com::BSTR a, com::BSTR b, com::BSTR* joined) = 0;
  virtual com::HRESULT ReverseBytes(com::BSTR data) = 0;
  virtual com::HRESULT Increment(std::int32_t* counter) = 0;
  virtual com::HRESULT Fail(com::BSTR message) = 0;
  virtual com::HRESULT CountTrue(com::SAFEARRAY* flags, std::int32_t* count) = 0;
  virtual com::HRESULT put_Label(com::BSTR label) = 0;
  virtual com::HRESULT Label(com::BSTR* label) = 0;
  // Takes types smaller than the usual long and double, so a by-name call has to convert each
  // argument to its exact width.
  virtual com::HRESULT Narrow(std::int16_t small, com::VARIANT_BOOL flag, float single, std::int32_t* echoed) = 0;
  virtual com::HRESULT Maybe(com::VARIANT* answer) = 0;

  static const com::InterfaceInfo& describe() {
    using namespace com;
    // Directions follow the parameters in order: Add has two inputs and a pointer for the return
    // value. Label is bound twice, as the method GetLabel and as the readable side of the property
    // Label.
    static const InterfaceInfo info = InterfaceBuilder<ITestCalc>("ITestCalc", kIID, "ITestCalc Interface")
                                          .method<&ITestCalc::Add>("Add", {In, In, RetVal})
                                          .method<&ITestCalc::Concat>("Concat", {In, In, RetVal})
                                          .method<&ITestCalc::ReverseBytes>("ReverseBytes", {In})
                                          .method<&ITestCalc::Increment>("Increment", {InOut})
                                          .method<&ITestCalc::Fail>("Fail", {In})
                                          .method<&ITestCalc::CountTrue>("CountTrue", {In, Out})
                                          .propertyPut<&ITestCalc::put_Label>("Label")
                                          .method<&ITestCalc::Label>("GetLabel", {RetVal})
                                          .propertyGet<&ITestCalc::Label>("Label")
                                          .method<&ITestCalc::Narrow>("Narrow", {In, In, In, Out})
                                          .method<&ITestCalc::Maybe>("Maybe", {RetVal})
                                          .build();
    return info;
  }
};

// Identifies the class to create, whereas kIID identifies the interface asked of the object.
inline constexpr com::CLSID kTestCalcClsid = com::guidOf("{0E6C2B71-3D8A-4F95-B1E4-7A2C5D9F8B03}");
