#pragma once
// The library's count of living objects and class-object locks, apart from the server that
// creates the classes, so that each class can raise it without depending on all the others.
#include "platform/automation/Object.h"

namespace curvix {

// Every object of the library raises it while it lives; so does each
// LockServer(TRUE) on a class object.
com::ModuleCounter& moduleCounter();

}  // namespace curvix
