/*
 * Implements the calls of ITestCalc with small, predictable work, so that a test can tell whether
 * arguments and results crossed the dispatch layer intact. Results travel through the pointers and
 * the HRESULT tells success from failure. The label is the one value the class itself keeps
 * between calls.
 */
#pragma once
// The test module's class, also linked into the tests to exercise dispatch
// without loading a module.
#include <algorithm>
#include <string>

#include "platform/automation/Object.h"
#include "platform/automation/testmodule/TestInterface.h"

namespace testmodule {

using namespace com;

class TestCalc : public DispatchObject<TestCalc, ITestCalc, SupportsErrorInfo> {
 public:
  explicit TestCalc(ModuleCounter* module = nullptr) : DispatchObject(module) {}
  HRESULT Add(double a, double b, double* sum) override {
    if (!sum) return E_POINTER;
    *sum = a + b;
    return S_OK;
  }
  HRESULT Concat(BSTR a, BSTR b, BSTR* joined) override {
    if (!joined) return E_POINTER;
    *joined = bstrFromUtf8(utf8FromBstr(a) + utf8FromBstr(b));
    return S_OK;
  }
  // Works in the caller's buffer and by byte length, so embedded zeros are kept: 01 00 02 becomes
  // 02 00 01.
  HRESULT ReverseBytes(BSTR data) override {
    char* bytes = reinterpret_cast<char*>(data);
    std::reverse(bytes, bytes + SysStringByteLen(data));
    return S_OK;
  }
  HRESULT Increment(std::int32_t* counter) override {
    ++*counter;
    return S_OK;
  }
  HRESULT Fail(BSTR message) override {
    // The return code carries no text; message and source reach the caller through the thread's
    // error.
    setThreadError(utf8FromBstr(message), "Automation.TestCalc.1");
    return DISP_E_EXCEPTION;
  }
  HRESULT CountTrue(SAFEARRAY* flags, std::int32_t* count) override {
    if (!flags || !count) return E_POINTER;
    *count = 0;
    // Adds 1 per set flag because VARIANT_TRUE is -1: summing three directly would give -3.
    for (std::uint32_t i = 0; i < flags->count; ++i) *count += SafeArrayData<VARIANT_BOOL>(flags)[i] ? 1 : 0;
    return S_OK;
  }
  HRESULT put_Label(BSTR label) override {
    m_label = utf8FromBstr(label);
    return S_OK;
  }
  HRESULT Label(BSTR* label) override {
    *label = bstrFromUtf8(m_label);
    return S_OK;
  }
  // Each argument leaves its own mark on the sum: -5, true and 1.5 give -5 + 1000 + 15 = 1010. The
  // cast drops the fraction.
  HRESULT Narrow(std::int16_t small, VARIANT_BOOL flag, float single, std::int32_t* echoed) override {
    *echoed = small + (flag ? 1000 : 0) + static_cast<std::int32_t>(single * 10);
    return S_OK;
  }

  HRESULT Maybe(VARIANT* answer) override {
    answer->vt = VT_BOOL;
    answer->boolVal = VARIANT_TRUE;
    return S_OK;
  }

 private:
  std::string m_label;
};

}  // namespace testmodule
