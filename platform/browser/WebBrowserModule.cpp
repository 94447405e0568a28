// The four exports of WebBrowser.so, the in-process server of the scriptable browser; no
// exception leaves an export.
#include "platform/browser/WebBrowserObject.h"
#include "platform/system/System.h"

using namespace com;

namespace {
// The counter is built on first use and shared by the factory, which passes it on to the objects
// it creates, and by DllCanUnloadNow, which allows unloading only at zero.
ModuleCounter& browserModule() {
  static ModuleCounter counter;
  return counter;
}
}  // namespace

extern "C" HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (clsid != quorvex::browser::kWebBrowserClsid) return CLASS_E_CLASSNOTAVAILABLE;
  try {
    auto factory = quorvex::browser::WebBrowserFactory::create(&browserModule());
    // The local pointer keeps its own reference during the query, so a refused interface id leaves
    // no factory behind.
    return factory->QueryInterface(iid, object);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

extern "C" HRESULT DllCanUnloadNow() { return browserModule().count() == 0 ? S_OK : S_FALSE; }

extern "C" HRESULT DllRegisterServer() {
  try {
    // The address of a function in this library picks out the library itself, not the program that
    // loaded it, as the module to register.
    const auto modulePath = quorvex::system::modulePathOf(reinterpret_cast<const void*>(&DllCanUnloadNow));
    return registerInprocClass(quorvex::browser::webBrowserRegistration(), modulePath);
  } catch (const std::exception& e) {
    setThreadError(e.what(), "WebBrowser");
    return SELFREG_E_CLASS;
  }
}

extern "C" HRESULT DllUnregisterServer() {
  try {
    return unregisterInprocClass(quorvex::browser::webBrowserRegistration());
  } catch (...) {
    return SELFREG_E_CLASS;
  }
}
