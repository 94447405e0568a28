// An in-process server used only by the runtime's tests.
#include "platform/automation/Registrar.h"
#include "platform/automation/testmodule/TestCalc.h"
#include "platform/system/System.h"

using namespace com;

namespace {

// Shared by the factory and the objects it makes; DllCanUnloadNow reads it.
ModuleCounter g_module;

// Supplies the module's counter through a default constructor, as the factory is given only a
// type.
class ModuleTestCalc : public testmodule::TestCalc {
 public:
  ModuleTestCalc() : TestCalc(&g_module) {}
};

ClassRegistration registration() {
  return {kTestCalcClsid, "Automation.TestCalc.1", "Automation.TestCalc", "TestCalc Class", "Apartment", std::nullopt};
}

}  // namespace

extern "C" HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (clsid != kTestCalcClsid) return CLASS_E_CLASSNOTAVAILABLE;
  auto factory = ClassFactory<ModuleTestCalc>::create(&g_module);
  // The iid is asked of the factory, not of a TestCalc object.
  return factory->QueryInterface(iid, object);
}

extern "C" HRESULT DllCanUnloadNow() { return g_module.count() == 0 ? S_OK : S_FALSE; }

extern "C" HRESULT DllRegisterServer() {
  // The address of a function in this module finds the module's own file rather than the host
  // program's.
  return registerInprocClass(registration(), quorvex::system::modulePathOf(reinterpret_cast<const void*>(&DllCanUnloadNow)));
}

extern "C" HRESULT DllUnregisterServer() {
  unregisterInprocClass(registration());
  return S_OK;
}
