#pragma once
// Module state of the Curvix server: the count of living objects and
// class-object locks, the lazily created class objects, and the server's
// registration. The module's four exports call straight into these.
#include <filesystem>
#include <string>

#include "mathlib/frame/ModuleCounter.h"
#include "platform/automation/Object.h"
#include "platform/automation/Registrar.h"

namespace curvix {

// DllGetClassObject: E_POINTER for a null out pointer; otherwise *object is
// set to null first, the class is looked up by CLSID in the class table
// (CLASS_E_CLASSNOTAVAILABLE when absent), its class object is created on
// first use and queried for iid.
com::HRESULT getClassObject(const com::CLSID& clsid, const com::IID& iid, void** object) noexcept;

// DllCanUnloadNow: S_OK when no object or lock remains, else S_FALSE.
com::HRESULT canUnloadNow() noexcept;

// The registry writes registration uses; tests replace them to see the
// order of the calls and a failure half-way.
struct Registrar {
  com::HRESULT (*registerClass)(const com::ClassRegistration&, const std::filesystem::path& modulePath);
  com::HRESULT (*unregisterClass)(const com::ClassRegistration&);
  com::HRESULT (*registerTypeLib)(const com::TypeLibRegistration&, const std::filesystem::path& file,
                                  const std::filesystem::path& helpDir);
  com::HRESULT (*unregisterTypeLib)(const com::TypeLibRegistration&);
};
Registrar systemRegistrar();

// DllRegisterServer: registers each class in table order, stopping at the
// first failure and returning its HRESULT; then the type library, with the
// module as its file and the module's folder as help directory.
com::HRESULT registerServer(const std::filesystem::path& modulePath, const Registrar& registrar = systemRegistrar()) noexcept;

// DllUnregisterServer: removes every class's keys and the type library's;
// always S_OK.
com::HRESULT unregisterServer(const Registrar& registrar = systemRegistrar()) noexcept;

// The path up to and including its last "/" (or "\" or ":"); "" when it has none.
std::string helpDirectoryOf(const std::string& modulePath);

}  // namespace curvix
