#pragma once
// VARIANT for the types that the dual interfaces of this system use,
// plus one-dimensional safe arrays (Boolean selections of cycles).
#include <cstdint>
#include <string>

#include "platform/automation/Bstr.h"
#include "platform/automation/Types.h"

namespace com {

struct IUnknown;
struct IDispatch;

enum VarEnum : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_TYPEMASK = 0x0FFF,
};

// A one-dimensional array with a lower bound, as automation passes arrays.
struct SAFEARRAY {
  VARTYPE vt = VT_EMPTY;       // element type: VT_BOOL, VT_I4, VT_R8 or VT_BSTR
  std::int32_t lowerBound = 0;
  std::uint32_t count = 0;
  void* data = nullptr;        // count elements of the element type
};

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, std::int32_t lowerBound, std::uint32_t count);
void SafeArrayDestroy(SAFEARRAY* array);
SAFEARRAY* SafeArrayCopy(const SAFEARRAY* array);
// Upper bound = lowerBound + count - 1, so an empty array starting at 0 has -1.
inline std::int32_t SafeArrayUBound(const SAFEARRAY* a) { return a->lowerBound + static_cast<std::int32_t>(a->count) - 1; }
template <class T>
T* SafeArrayData(SAFEARRAY* a) {
  return static_cast<T*>(a->data);
}

struct VARIANT {
  VARTYPE vt = VT_EMPTY;
  std::uint16_t reserved1 = 0, reserved2 = 0, reserved3 = 0;
  union {
    std::int16_t iVal;
    std::int32_t lVal;
    float fltVal;
    double dblVal;
    VARIANT_BOOL boolVal;
    HRESULT scode;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    SAFEARRAY* parray;
    std::int16_t* piVal;
    std::int32_t* plVal;
    float* pfltVal;
    double* pdblVal;
    VARIANT_BOOL* pboolVal;
    BSTR* pbstrVal;
    IUnknown** ppunkVal;
    IDispatch** ppdispVal;
    SAFEARRAY** pparray;
    VARIANT* pvarVal;
    void* byref;
  };
  VARIANT() : dblVal(0) {}
};

void VariantInit(VARIANT* v);
HRESULT VariantClear(VARIANT* v);
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);
// Converts to a plain (non-reference) value of type vt. Numbers convert
// among each other and from text in the C locale; out-of-range values give
// DISP_E_OVERFLOW, unconvertible ones DISP_E_TYPEMISMATCH.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, VARTYPE vt);

// Owning wrapper with convenient constructors.
class Variant : public VARIANT {
 public:
  Variant() = default;
  Variant(const Variant& other) : VARIANT() { VariantCopy(this, &other); }
  Variant& operator=(const Variant& other) {
    if (this != &other) VariantCopy(this, &other);
    return *this;
  }
  ~Variant() { VariantClear(this); }

  static Variant i2(std::int16_t v);
  static Variant i4(std::int32_t v);
  static Variant r4(float v);
  static Variant r8(double v);
  static Variant boolean(bool v);
  static Variant text(std::string_view utf8);
  static Variant unknown(IUnknown* p);  // takes a reference
};

}  // namespace com
