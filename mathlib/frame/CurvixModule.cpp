// The four exports of Curvix.so, the library's in-process server module.
// Everything else lives in quorvex_mathframe; nothing but these is exported.
#include <filesystem>

#include "mathlib/frame/CurvixServer.h"
#include "platform/system/System.h"

using com::HRESULT;

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(const com::CLSID& clsid,
                                                                            const com::IID& iid, void** object) {
  return curvix::getClassObject(clsid, iid, object);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() { return curvix::canUnloadNow(); }

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
  std::filesystem::path modulePath;
  try {
    modulePath = quorvex::system::modulePathOf(reinterpret_cast<const void*>(&DllRegisterServer));
  } catch (...) {
    return com::SELFREG_E_CLASS;
  }
  return curvix::registerServer(modulePath);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() { return curvix::unregisterServer(); }
