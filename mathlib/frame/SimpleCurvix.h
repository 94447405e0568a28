#pragma once
// Sums over the y values of a host XY data object (ISimpleCurvix). Answers
// no ISupportErrorInfo, although its failures set the thread's error object.
#include "mathlib/frame/CurvixInterfaces.h"
#include "platform/automation/Object.h"

namespace curvix {

class SimpleCurvix : public com::DispatchObject<SimpleCurvix, ISimpleCurvix> {
 public:
  SimpleCurvix();
  HRESULT GetYStatistics(IUnknown* xyData, double* sumY, double* sumY2, double* sumAbsY) override;
};

}  // namespace curvix
