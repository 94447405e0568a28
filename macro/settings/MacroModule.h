#pragma once
// What every automation class of the macro shares: the count of living objects that the module's
// DllCanUnloadNow answers from, and the ProgID form of its classes.
#include <string>

#include "platform/automation/Object.h"

namespace macro {

// Each class registers under this prefix followed by its class name, with a single ProgID (no
// versioned one).
inline constexpr const char* kProgIdPrefix = "QuorvexForTelvan.";

// One counter per loaded module: the macro's module, or a test program that links the classes.
com::ModuleCounter& macroModule();

}  // namespace macro
