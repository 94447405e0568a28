/*
 * Computes centroids, charge states and smoothing for callers that hold only IUnknown pointers, so
 * arguments arrive untyped and outcomes leave as HRESULTs. The centroid methods write to a target
 * object; charge assignment and smoothing change the object they read.
 */
#pragma once
// Centroiding, charge-state assignment, smoothing and the data-event switch
// on host XY data objects (IProcessingCurvix).
#include "mathlib/frame/CurvixInterfaces.h"
#include "platform/automation/Object.h"

namespace curvix {

class ProcessingCurvix : public com::DispatchObject<ProcessingCurvix, IProcessingCurvix, com::SupportsErrorInfo> {
 public:
  ProcessingCurvix();

  // Any non-zero reportIntensityNotArea selects intensity; 7 works like 1.
  HRESULT Centroid(IUnknown* xyData, double heightFraction, double mergeDistance, std::int32_t reportIntensityNotArea,
                   IUnknown* centroidData) override;
  HRESULT AssignChargeStates(IUnknown* centroidData, double massTolerance) override;
  HRESULT Centroid2(IUnknown* xyData, double heightFraction, double mergeDistance, IUnknown* centroidData) override;
  // A null startsAndStopsData is allowed and simply produces no bounds.
  HRESULT Centroid2WithStartsAndStops(IUnknown* xyData, double heightFraction, double mergeDistance,
                                      IUnknown* centroidData, IUnknown* startsAndStopsData) override;
  // Here mergeDistance is in parts per million, so 5000 near x = 100 means 0.5.
  HRESULT Centroid2PPM(IUnknown* xyData, double heightFraction, double mergeDistance, IUnknown* centroidData) override;
  HRESULT Centroid2WithStartsAndStopsPPM(IUnknown* xyData, double heightFraction, double mergeDistance,
                                         IUnknown* centroidData, IUnknown* startsAndStopsData) override;
  HRESULT SavitzkyGolaySmooth(IUnknown* xyData, std::int16_t halfWindow) override;
  HRESULT SetDataEventsStatus(IUnknown* xyData, std::int32_t status) override;
};

}  // namespace curvix
