#pragma once
// The macro module's class table: every creatable automation class, with what its registration
// writes and how its class factory is made. The module's exports and its registration read only
// this table, so a new class is one entry in MacroClasses.cpp.
#include <span>

#include "platform/automation/Object.h"
#include "platform/automation/Registrar.h"

namespace macro {

struct MacroClass {
  com::ClassRegistration registration;  // single ProgID "QuorvexForTelvan.<class>"
  // A new class factory with one reference, counted by the module while it lives.
  com::ComPtr<com::IClassFactory> (*createFactory)();
};

std::span<const MacroClass> macroClasses();

// The entry for a class identifier; null when the module has no such class.
const MacroClass* findMacroClass(const com::CLSID& clsid);

}  // namespace macro
