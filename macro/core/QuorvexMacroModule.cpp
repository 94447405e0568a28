// The four exports of QuorvexMacro.so, the in-process automation server the host loads. The
// classes come from the class table (MacroClasses.cpp); no exception leaves an export.
#include "macro/core/MacroClasses.h"
#include "macro/settings/MacroModule.h"
#include "platform/system/System.h"

using namespace com;

// The out pointer is cleared before the lookup, so a caller never sees a stale pointer after a
// failure.
extern "C" HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  try {
    const macro::MacroClass* entry = macro::findMacroClass(clsid);
    if (!entry) return CLASS_E_CLASSNOTAVAILABLE;
    // An interface the factory does not support is reported through the result of QueryInterface.
    return entry->createFactory()->QueryInterface(iid, object);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

extern "C" HRESULT DllCanUnloadNow() { return macro::macroModule().count() == 0 ? S_OK : S_FALSE; }

extern "C" HRESULT DllRegisterServer() {
  try {
    // The address of a function inside this library identifies the library file whose path is
    // registered.
    const auto modulePath = quorvex::system::modulePathOf(reinterpret_cast<const void*>(&DllCanUnloadNow));
    // The first failure ends the loop, and classes registered before it stay registered.
    for (const macro::MacroClass& c : macro::macroClasses())
      if (const HRESULT hr = registerInprocClass(c.registration, modulePath); FAILED(hr)) return hr;
    return S_OK;
  } catch (const std::exception& e) {
    setThreadError(e.what(), "QuorvexMacro");
    return SELFREG_E_CLASS;
  }
}

// Unlike registration, this goes on after a failure, so one bad entry does not keep the others
// registered; the first error is the one returned.
extern "C" HRESULT DllUnregisterServer() {
  HRESULT result = S_OK;
  try {
    for (const macro::MacroClass& c : macro::macroClasses())
      if (const HRESULT hr = unregisterInprocClass(c.registration); FAILED(hr) && SUCCEEDED(result)) result = hr;
  } catch (...) {
    return SELFREG_E_CLASS;
  }
  return result;
}
