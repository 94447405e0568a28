/*
 * Writes the version constant to the caller's pointer inside runMethod, under the class's CLSID,
 * once requirePointer has checked that pointer.
 */
#include "mathlib/frame/CurvixVersionObject.h"

#include "mathlib/frame/MethodFrame.h"
#include "mathlib/frame/ModuleCounter.h"

namespace curvix {

CurvixVersionObject::CurvixVersionObject() : DispatchObject(&moduleCounter()) {}

HRESULT CurvixVersionObject::GetLibraryVersion(double* version) {
  return runMethod(kCurvixVersionObjectClsid, [&] {
    requirePointer(version);
    *version = kLibraryVersion;
  });
}

}  // namespace curvix
