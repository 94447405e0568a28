/*
 * Carries late-bound calls from IDispatch to C++ members described by an InterfaceInfo table. A
 * caller first turns a name into a DISPID, then dispatchInvoke picks the member by DISPID and
 * flags, puts the arguments in declared order and runs the member's invoker. The invoker uses the
 * helpers in detail to convert inputs, store outputs and turn exceptions into HRESULTs. Error
 * details travel through the thread's error object, which dispatchInvoke copies into the
 * EXCEPINFO. invokeByName is the client side of the same path.
 */
#include "platform/automation/Dispatch.h"

#include <cctype>
#include <limits>

#include "platform/automation/ErrorInfo.h"
#include "platform/system/AsciiCase.h"

namespace com {

// Resetting the fields after freeing them lets the structure be cleared again or refilled.
void clearExcepInfo(EXCEPINFO* info) {
  if (!info) return;
  SysFreeString(info->bstrSource);
  SysFreeString(info->bstrDescription);
  SysFreeString(info->bstrHelpFile);
  *info = EXCEPINFO{};
}

std::size_t MemberInfo::argumentCount() const {
  std::size_t n = 0;
  for (const ParamInfo& p : params)
    if (p.dir != RetVal) ++n;
  return n;
}


const MemberInfo* InterfaceInfo::find(DISPID id) const {
  for (const MemberInfo& m : members)
    if (m.dispid == id) return &m;
  return nullptr;
}

namespace {
// Clients often cannot tell a property read from a call without arguments, so getters and methods
// accept each other's flag.
std::uint16_t acceptedFlags(MemberKind kind) {
  switch (kind) {
    case MemberKind::PropertyPut:
      return DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF;
    case MemberKind::PropertyGet:
      return DISPATCH_PROPERTYGET | DISPATCH_METHOD;
    case MemberKind::Method:
      return DISPATCH_METHOD | DISPATCH_PROPERTYGET;
  }
  return 0;
}
}  // namespace

// A get and a put can share a DISPID, so the flags decide between them. With DISPATCH_METHOD the
// getter wins wherever it stands in the table, and the put is returned only if no other member
// fits.
const MemberInfo* InterfaceInfo::find(DISPID id, std::uint16_t flags) const {
  const MemberInfo* loose = nullptr;
  for (const MemberInfo& m : members) {
    if (m.dispid != id) continue;
    if (flags & acceptedFlags(m.kind)) return &m;
    // A put-only property may also be reached as a method call.
    if (m.kind == MemberKind::PropertyPut && (flags & DISPATCH_METHOD) && !loose) loose = &m;
  }
  return loose;
}

const MemberInfo* InterfaceInfo::find(std::string_view wanted) const {
  for (const MemberInfo& m : members)
    if (quorvex::system::equalsIgnoringAsciiCase(m.name, wanted)) return &m;
  return nullptr;
}

namespace detail {

// Follows nested references, stopping at a null one, which is then returned as it is.
VARIANT* derefVariant(VARIANT* v) {
  while (v && v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal) v = v->pvarVal;
  return v;
}

HRESULT coerceArgument(VARIANT* caller, VARTYPE vt, VARIANT& into) {
  VARIANT* v = derefVariant(caller);
  if (!v) return DISP_E_PARAMNOTFOUND;
  // Automation clients pass VT_ERROR for an omitted argument, so it is reported as missing instead
  // of being converted.
  if (v->vt == VT_ERROR) return DISP_E_PARAMNOTFOUND;
  return VariantChangeType(&into, v, vt);
}

// Takes ownership of value on every path: it is either moved to the caller or cleared.
HRESULT storeOut(VARIANT* caller, VARIANT& value) {
  VARIANT* v = caller;
  if (v && v->vt == (VT_BYREF | VT_VARIANT)) {
    VariantClear(v->pvarVal);
    *v->pvarVal = value;
    // The content now belongs to the caller; marking the source empty keeps it from being released
    // twice.
    value.vt = VT_EMPTY;
    return S_OK;
  }
  if (!v || !(v->vt & VT_BYREF)) {
    // Passed by value (or not at all): the caller does not see the result.
    VariantClear(&value);
    return S_OK;
  }
  VARTYPE target = v->vt & ~VT_BYREF;
  VARIANT converted;
  // The caller's reference fixes the type to store. A double result for a VT_I4 reference, for
  // instance, is converted first, and a failed conversion leaves the caller's variable untouched.
  if (target != value.vt) {
    HRESULT hr = VariantChangeType(&converted, &value, target);
    VariantClear(&value);
    if (FAILED(hr)) return hr;
  } else {
    converted = value;
    value.vt = VT_EMPTY;
  }
  // Replace what the reference pointed at, releasing the old value.
  VARIANT old;
  // The type tells VariantClear how to release the old content. Plain numbers own nothing, so they
  // are overwritten without being saved.
  old.vt = target;
  if (target & VT_ARRAY) {
    old.parray = *v->pparray;
    *v->pparray = converted.parray;
  } else {
    switch (target) {
      case VT_I2: *v->piVal = converted.iVal; break;
      case VT_I4: *v->plVal = converted.lVal; break;
      case VT_R4: *v->pfltVal = converted.fltVal; break;
      case VT_R8: *v->pdblVal = converted.dblVal; break;
      case VT_BOOL: *v->pboolVal = converted.boolVal; break;
      case VT_BSTR:
        old.bstrVal = *v->pbstrVal;
        *v->pbstrVal = converted.bstrVal;
        break;
      case VT_UNKNOWN:
      case VT_DISPATCH:
        old.punkVal = *v->ppunkVal;
        *v->ppunkVal = converted.punkVal;
        break;
      default:
        VariantClear(&converted);
        return DISP_E_TYPEMISMATCH;
    }
  }
  if (target == VT_BSTR || target == VT_UNKNOWN || target == VT_DISPATCH || (target & VT_ARRAY))
    VariantClear(&old);
  return S_OK;
}

HRESULT translateException() {
  try {
    // Rethrows the exception being handled, so this may only be called from within a catch block.
    throw;
  } catch (const ComError& e) {
    SetErrorInfo(0, e.errorInfo());
    return e.hr();
  } catch (const std::exception& e) {
    setThreadError(e.what(), "");
    return E_FAIL;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

}  // namespace detail

HRESULT dispatchGetIDsOfNames(const InterfaceInfo& info, const OLECHAR** names, std::uint32_t count, DISPID* ids) {
  if (!names || !ids) return E_POINTER;
  if (count == 0) return S_OK;
  HRESULT hr = S_OK;
  // Only the first name is a member; any further ones would be parameter names. Their entries
  // become DISPID_UNKNOWN, but the member's own id is still filled in.
  const MemberInfo* member = names[0] ? info.find(utf8FromUtf16(names[0])) : nullptr;
  ids[0] = member ? member->dispid : DISPID_UNKNOWN;
  if (!member) hr = DISP_E_UNKNOWNNAME;
  // Named parameters are not offered.
  for (std::uint32_t i = 1; i < count; ++i) {
    ids[i] = DISPID_UNKNOWN;
    hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

HRESULT dispatchInvoke(const InterfaceInfo& info, void* self, DISPID dispid, std::uint16_t flags, DISPPARAMS* params,
                       VARIANT* result, EXCEPINFO* excepInfo, std::uint32_t* argErr) {
  const MemberInfo* member = info.find(dispid, flags);
  if (!member) return DISP_E_MEMBERNOTFOUND;
  DISPPARAMS none;
  if (!params) params = &none;
  // The one named argument allowed is the marker for the new value in a property put.
  for (std::uint32_t i = 0; i < params->cNamedArgs; ++i)
    if (!params->rgdispidNamedArgs || params->rgdispidNamedArgs[i] != DISPID_PROPERTYPUT) return DISP_E_PARAMNOTFOUND;
  // The count must match exactly, as there are no optional arguments. The return value is not
  // counted.
  if (params->cArgs != member->argumentCount()) return DISP_E_BADPARAMCOUNT;
  if (params->cArgs && !params->rgvarg) return E_POINTER;

  std::vector<VARIANT*> args(params->cArgs);
  // Callers pass arguments last to first. With three of them, args[0] points at rgvarg[2].
  for (std::uint32_t i = 0; i < params->cArgs; ++i) args[i] = &params->rgvarg[params->cArgs - 1 - i];
  // The result must already be an initialised VARIANT, since its old content is released here.
  if (result) VariantClear(result);

  constexpr std::uint32_t kNoBadArg = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t badArg = kNoBadArg;
  HRESULT hr = member->invoke(*member, self, args.data(), result, &badArg);
  if (SUCCEEDED(hr)) return hr;
  if (badArg != kNoBadArg) {
    // Turns the position back into the caller's reversed order: with three arguments, a bad first
    // one is reported as 2.
    if (argErr) *argErr = params->cArgs - 1 - badArg;
    return hr;
  }
  // The member itself failed: its HRESULT and error object go into the
  // exception information, as a dual interface's dispatch does.
  ComPtr<IErrorInfo> error;
  // Reading the error object also takes it off the thread, which is why it is set again at the
  // end.
  GetErrorInfo(0, error.put());
  if (excepInfo) {
    clearExcepInfo(excepInfo);
    excepInfo->scode = hr;
    if (error) {
      error->GetSource(&excepInfo->bstrSource);
      error->GetDescription(&excepInfo->bstrDescription);
      error->GetHelpFile(&excepInfo->bstrHelpFile);
      error->GetHelpContext(&excepInfo->dwHelpContext);
    }
    // A member that failed without giving a text still gets the general message for its HRESULT.
    if (!excepInfo->bstrDescription) excepInfo->bstrDescription = bstrFromUtf8(messageForHResult(hr));
  }
  // Leave the error object in place for clients that ask for it.
  SetErrorInfo(0, error.get());
  return DISP_E_EXCEPTION;
}

HRESULT invokeByName(IDispatch* object, std::string_view name, std::uint16_t flags, std::vector<VARIANT>& args,
                     VARIANT* result, EXCEPINFO* excepInfo) {
  if (!object) return E_POINTER;
  std::u16string wide = utf16FromUtf8(name);
  const OLECHAR* names[] = {wide.c_str()};
  DISPID id = DISPID_UNKNOWN;
  if (HRESULT hr = object->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &id); FAILED(hr)) return hr;
  // The variants are copied as plain structures, so strings and references still point at the
  // caller's data.
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPPARAMS params;
  params.rgvarg = reversed.empty() ? nullptr : reversed.data();
  params.cArgs = static_cast<std::uint32_t>(reversed.size());
  // A property put has to name its value argument with this id, which dispatchInvoke checks for.
  DISPID putId = DISPID_PROPERTYPUT;
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    params.rgdispidNamedArgs = &putId;
    params.cNamedArgs = 1;
  }
  std::uint32_t argErr = 0;
  HRESULT hr = object->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, excepInfo, &argErr);
  // By-value arguments are never changed by the callee, so the caller's
  // copies stay valid; copy back in case a string was changed in place.
  for (std::size_t i = 0; i < args.size(); ++i) args[i] = reversed[args.size() - 1 - i];
  return hr;
}

}  // namespace com
