/*
 * Reads a host data object, has the core sum its y values and returns the totals through out
 * pointers.
 */
#include "mathlib/frame/SimpleCurvix.h"

#include "mathlib/frame/MethodFrame.h"
#include "mathlib/frame/ModuleCounter.h"
#include "mathlib/frame/XYDataAdapter.h"
#include "mathlib/operations/GeneralOperations.h"

namespace curvix {

SimpleCurvix::SimpleCurvix() : DispatchObject(&moduleCounter()) {}

HRESULT SimpleCurvix::GetYStatistics(IUnknown* xyData, double* sumY, double* sumY2, double* sumAbsY) {
  return runMethod(kSimpleCurvixClsid, [&] {
    const YStatistics stats = getYStatistics(readXYData(xyData));
    // Each target may be null and is then skipped. Nothing is written until reading has succeeded.
    if (sumY) *sumY = stats.sumY;
    if (sumY2) *sumY2 = stats.sumY2;
    if (sumAbsY) *sumAbsY = stats.sumAbsY;
  });
}

}  // namespace curvix
