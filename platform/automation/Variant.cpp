/*
 * Implements the storage rules and conversions of VARIANT values and one-dimensional safe arrays.
 * The type tag decides who owns the payload: plain strings, arrays and interface pointers belong
 * to the variant, while by-reference values belong to the caller. Clearing and copying follow that
 * rule, and the Variant wrapper relies on them in its destructor and copies. Conversion passes
 * numbers, Booleans and text through a double, builds a separate result, and replaces the
 * destination last.
 */
#include "platform/automation/Variant.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "platform/automation/Dispatch.h"
#include "platform/automation/Unknown.h"

namespace com {

namespace {
// Zero means the type cannot be an array element; SafeArrayCreateVector refuses it on that basis.
std::size_t elementSize(VARTYPE vt) {
  switch (vt) {
    case VT_BOOL:
    case VT_I2:
      return 2;
    case VT_I4:
    case VT_R4:
      return 4;
    case VT_R8:
      return 8;
    case VT_BSTR:
      return sizeof(BSTR);
    default:
      return 0;
  }
}
}  // namespace

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, std::int32_t lowerBound, std::uint32_t count) {
  std::size_t size = elementSize(vt);
  if (size == 0) return nullptr;
  auto* a = new (std::nothrow) SAFEARRAY;
  if (!a) return nullptr;
  a->vt = vt;
  a->lowerBound = lowerBound;
  a->count = count;
  // Zeroed memory makes string elements start as null, so an array can be destroyed before all its
  // strings are set. An empty array has null data, which is why the failure test below also looks
  // at count.
  a->data = count ? std::calloc(count, size) : nullptr;
  if (count && !a->data) {
    delete a;
    return nullptr;
  }
  return a;
}

void SafeArrayDestroy(SAFEARRAY* a) {
  if (!a) return;
  // The elements own their strings, so these go before the block that holds the pointers.
  if (a->vt == VT_BSTR)
    for (std::uint32_t i = 0; i < a->count; ++i) SysFreeString(static_cast<BSTR*>(a->data)[i]);
  std::free(a->data);
  delete a;
}

SAFEARRAY* SafeArrayCopy(const SAFEARRAY* src) {
  if (!src) return nullptr;
  SAFEARRAY* a = SafeArrayCreateVector(src->vt, src->lowerBound, src->count);
  if (!a || !src->count) return a;
  if (src->vt == VT_BSTR) {
    for (std::uint32_t i = 0; i < src->count; ++i) {
      BSTR s = static_cast<BSTR*>(src->data)[i];
      // Copying by byte length keeps embedded zero characters, and a null string stays null
      // instead of becoming an empty one.
      static_cast<BSTR*>(a->data)[i] = s ? SysAllocStringByteLen(reinterpret_cast<const char*>(s), SysStringByteLen(s)) : nullptr;
    }
  } else {
    std::memcpy(a->data, src->data, src->count * elementSize(src->vt));
  }
  return a;
}

// Overwrites without releasing anything, so a variant that owns a payload needs VariantClear
// instead.
void VariantInit(VARIANT* v) {
  v->vt = VT_EMPTY;
  v->dblVal = 0;
}

HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_POINTER;
  // A by-reference variant points at the caller's storage, so only the tag and pointer are reset.
  if (!(v->vt & VT_BYREF)) {
    // Tested before the switch because the flag is part of vt: an array of VT_BOOL has 0x200B,
    // which matches no case there.
    if (v->vt & VT_ARRAY) {
      SafeArrayDestroy(v->parray);
    } else {
      switch (v->vt) {
        case VT_BSTR:
          SysFreeString(v->bstrVal);
          break;
        case VT_UNKNOWN:
        case VT_DISPATCH:
          if (v->punkVal) v->punkVal->Release();
          break;
        default:
          break;
      }
    }
  }
  VariantInit(v);
  return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
  if (!dest || !src) return E_POINTER;
  // Without this test, clearing dest would destroy the source before it is copied.
  if (dest == src) return S_OK;
  VariantClear(dest);
  *static_cast<VARIANT*>(dest) = *src;
  // The member-wise copy above suffices here: both variants now refer to the same caller storage.
  // Owned payloads still need their own copy or reference below.
  if (src->vt & VT_BYREF) return S_OK;
  if (src->vt & VT_ARRAY) {
    dest->parray = SafeArrayCopy(src->parray);
  } else if (src->vt == VT_BSTR && src->bstrVal) {
    dest->bstrVal = SysAllocStringByteLen(reinterpret_cast<const char*>(src->bstrVal), SysStringByteLen(src->bstrVal));
  } else if ((src->vt == VT_UNKNOWN || src->vt == VT_DISPATCH) && src->punkVal) {
    src->punkVal->AddRef();
  }
  return S_OK;
}

namespace {

// The value of a plain or by-reference variant as a double, if numeric.
bool numericValue(const VARIANT& v, double& out) {
  // Splits the tag: VT_BYREF with VT_I4 is 0x4003, giving base 3 and ref true. The mask also drops
  // VT_ARRAY, so callers must deal with arrays first.
  VARTYPE base = v.vt & VT_TYPEMASK;
  bool ref = v.vt & VT_BYREF;
  switch (base) {
    case VT_EMPTY:
      out = 0;
      return !ref;
    case VT_I2:
      out = ref ? *v.piVal : v.iVal;
      return true;
    case VT_I4:
      out = ref ? *v.plVal : v.lVal;
      return true;
    case VT_R4:
      out = ref ? *v.pfltVal : v.fltVal;
      return true;
    case VT_R8:
      out = ref ? *v.pdblVal : v.dblVal;
      return true;
    case VT_BOOL:
      // True counts as -1, matching VARIANT_TRUE, so a Boolean converted to VT_I4 gives -1 and not
      // 1.
      out = (ref ? *v.pboolVal : v.boolVal) ? -1.0 : 0.0;
      return true;
    default:
      return false;
  }
}

// Surrounding blanks and a leading plus are removed because from_chars accepts neither. The whole
// remainder must be a number: " +2.5 " gives 2.5, while "12abc" fails.
bool parseNumber(std::string_view text, double& out) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

std::string formatNumber(double d) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
  (void)ec;
  return std::string(buf, end);
}

// In the default rounding mode 2.5 gives 2 and 3.5 gives 4. The range is checked after rounding,
// so for 16 bits 32767.4 fits but 32767.5 becomes 32768 and overflows. NaN needs its own test
// because it compares false with both limits; infinities fail the range check.
template <class Int>
HRESULT toInteger(double d, Int& out) {
  if (std::isnan(d)) return DISP_E_OVERFLOW;
  // Automation rounds half to even when it narrows a real to an integer.
  double r = std::nearbyint(d);
  if (r < double(std::numeric_limits<Int>::min()) || r > double(std::numeric_limits<Int>::max())) return DISP_E_OVERFLOW;
  out = static_cast<Int>(r);
  return S_OK;
}

}  // namespace

// Failures detected here return before dest is touched, and dest may be the same variant as src
// because the result is complete before dest is cleared.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, VARTYPE vt) {
  if (!dest || !src) return E_POINTER;
  VARIANT result;
  VariantInit(&result);
  VARTYPE srcBase = src->vt & VT_TYPEMASK;
  bool srcRef = src->vt & VT_BYREF;
  if (src->vt & VT_ARRAY) {
    // Arrays keep their element type: a VT_BOOL array requested as a VT_I4 array is a type
    // mismatch.
    if (vt != src->vt && vt != (src->vt & ~VT_BYREF)) return DISP_E_TYPEMISMATCH;
    result.vt = vt;
    result.parray = SafeArrayCopy(srcRef ? *src->pparray : src->parray);
    VariantClear(dest);
    *dest = result;
    return S_OK;
  }
  double number = 0;
  bool isNumber = numericValue(*src, number);
  if (!isNumber && srcBase == VT_BSTR && vt != VT_BSTR) {
    BSTR s = srcRef ? *src->pbstrVal : src->bstrVal;
    std::string text = utf8FromBstr(s);
    // These four spellings count only for a Boolean target. "True" requested as VT_I4 goes to
    // parseNumber and is a mismatch, while "2" requested as VT_BOOL is true.
    if (vt == VT_BOOL && (text == "True" || text == "true" || text == "False" || text == "false")) {
      number = (text[0] == 'T' || text[0] == 't') ? -1 : 0;
    } else if (!parseNumber(text, number)) {
      return DISP_E_TYPEMISMATCH;
    }
    isNumber = true;
  }
  switch (vt) {
    case VT_EMPTY:
      break;
    case VT_I2: {
      if (!isNumber) return DISP_E_TYPEMISMATCH;
      std::int16_t v;
      if (HRESULT hr = toInteger(number, v); FAILED(hr)) return hr;
      result.iVal = v;
      break;
    }
    case VT_I4: {
      if (!isNumber) return DISP_E_TYPEMISMATCH;
      std::int32_t v;
      if (HRESULT hr = toInteger(number, v); FAILED(hr)) return hr;
      result.lVal = v;
      break;
    }
    case VT_R4:
      if (!isNumber) return DISP_E_TYPEMISMATCH;
      // A finite 1e39 overflows, but infinities and NaN pass through because float can represent
      // them.
      if (std::isfinite(number) && std::fabs(number) > std::numeric_limits<float>::max()) return DISP_E_OVERFLOW;
      result.fltVal = static_cast<float>(number);
      break;
    case VT_R8:
      if (!isNumber) return DISP_E_TYPEMISMATCH;
      result.dblVal = number;
      break;
    case VT_BOOL:
      if (!isNumber) return DISP_E_TYPEMISMATCH;
      result.boolVal = toVariantBool(number != 0);
      break;
    case VT_BSTR:
      if (srcBase == VT_BSTR) {
        BSTR s = srcRef ? *src->pbstrVal : src->bstrVal;
        result.bstrVal = s ? SysAllocStringByteLen(reinterpret_cast<const char*>(s), SysStringByteLen(s)) : nullptr;
      } else if (srcBase == VT_BOOL) {
        // Must be tested before isNumber, since a Boolean also counts as numeric and would come
        // out as "-1".
        result.bstrVal = bstrFromUtf8(number != 0 ? "True" : "False");
      } else if (isNumber) {
        result.bstrVal = bstrFromUtf8(formatNumber(number));
      } else if (srcBase == VT_NULL) {
        result.bstrVal = nullptr;
      } else {
        return DISP_E_TYPEMISMATCH;
      }
      break;
    case VT_UNKNOWN:
    case VT_DISPATCH: {
      IUnknown* p = nullptr;
      if (srcBase == VT_UNKNOWN || srcBase == VT_DISPATCH) {
        p = srcRef ? *src->ppunkVal : src->punkVal;
      } else if (srcBase != VT_EMPTY && srcBase != VT_NULL) {
        return DISP_E_TYPEMISMATCH;
      }
      if (p && vt == VT_DISPATCH) {
        IDispatch* d = nullptr;
        // QueryInterface returns a counted pointer, which the result takes over without another
        // AddRef. A null pointer skips this branch and stays null.
        if (FAILED(p->QueryInterface(IDispatch::kIID, reinterpret_cast<void**>(&d)))) return DISP_E_TYPEMISMATCH;
        result.pdispVal = d;
      } else {
        if (p) p->AddRef();
        result.punkVal = p;
      }
      break;
    }
    // Keeps the source's own type, so the tag assignment after the switch must not run.
    case VT_VARIANT:
      return VariantCopy(dest, src);
    default:
      return DISP_E_BADVARTYPE;
  }
  result.vt = vt;
  // The member-wise assignment that follows hands the payload to dest. VARIANT has no destructor,
  // so the local result does not free it again.
  VariantClear(dest);
  *dest = result;
  return S_OK;
}

// Like the factories below, sets the tag together with its matching union member, because the
// destructor chooses what to free from the tag.
Variant Variant::i2(std::int16_t v) {
  Variant r;
  r.vt = VT_I2;
  r.iVal = v;
  return r;
}
Variant Variant::i4(std::int32_t v) {
  Variant r;
  r.vt = VT_I4;
  r.lVal = v;
  return r;
}
Variant Variant::r4(float v) {
  Variant r;
  r.vt = VT_R4;
  r.fltVal = v;
  return r;
}
Variant Variant::r8(double v) {
  Variant r;
  r.vt = VT_R8;
  r.dblVal = v;
  return r;
}
Variant Variant::boolean(bool v) {
  Variant r;
  r.vt = VT_BOOL;
  r.boolVal = toVariantBool(v);
  return r;
}
Variant Variant::text(std::string_view utf8) {
  Variant r;
  r.vt = VT_BSTR;
  r.bstrVal = bstrFromUtf8(utf8);
  return r;
}
Variant Variant::unknown(IUnknown* p) {
  Variant r;
  r.vt = VT_UNKNOWN;
  r.punkVal = p;
  // Balanced by the Release in VariantClear. A null pointer is stored as VT_UNKNOWN, and clearing
  // skips it.
  if (p) p->AddRef();
  return r;
}

}  // namespace com
