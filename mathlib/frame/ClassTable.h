#pragma once
// The classes of the library in the order of the class table: registration,
// unregistration and class lookup walk them in this order.
#include <cstddef>
#include <span>
#include <string>

#include "platform/automation/Activation.h"
#include "platform/automation/Object.h"
#include "platform/automation/Registrar.h"

namespace curvix {

inline constexpr std::size_t kCurvixClassCount = 7;

struct CurvixClass {
  const char* className;     // e.g. "GeneralCurvix"
  com::CLSID clsid;
  const char* interfaceName;  // e.g. "IGeneralCurvix"
  com::IID iid;
  // The name the class is registered under: ProgIDs and description are
  // built from it, never from className.
  const char* registryName;
  int registryScript;  // the resource id the class's registry script had
  bool answersSupportErrorInfo;
  const com::InterfaceInfo& (*describe)();
  // A new class object (standard class factory) holding one reference.
  com::IClassFactory* (*makeClassObject)(com::ModuleCounter* module);

  std::string progId() const;                    // "Curvix." + registryName + ".1"
  std::string versionIndependentProgId() const;  // "Curvix." + registryName
  std::string description() const;              // registryName + " Class"
  com::ClassRegistration registration() const;
};

std::span<const CurvixClass> curvixClasses();
// Null when the CLSID is not one of the library's.
const CurvixClass* findCurvixClass(const com::CLSID& clsid);

}  // namespace curvix
