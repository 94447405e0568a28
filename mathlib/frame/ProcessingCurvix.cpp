/*
 * Offers centroiding, charge assignment, smoothing and event switching on host data objects as COM
 * methods. Each method runs its body in runMethod, so exceptions become result codes. The
 * processing methods read the points into a local list, compute on that, and write to a host
 * object only after the computation has succeeded. The centroiding methods differ just in the
 * settings and output objects they hand to one shared helper.
 */
#include "mathlib/frame/ProcessingCurvix.h"

#include "mathlib/frame/MethodFrame.h"
#include "mathlib/frame/ModuleCounter.h"
#include "mathlib/frame/XYDataAdapter.h"
#include "mathlib/processing/ChargeStateAssigner.h"
#include "mathlib/processing/PeakCentroider.h"
#include "mathlib/processing/SavitzkyGolay.h"

namespace curvix {

namespace {

constexpr const char* kCentroidedLabel = "Centroided";

// Callers fill this by position, so the order of the fields matters: {0.5, 10, true} sets inPPM
// and leaves the other two flags at their defaults.
struct CentroidCall {
  double heightFraction;
  double mergeDistance;
  bool inPPM = false;
  bool reportIntensityNotArea = false;
  bool useCentroid2 = true;
};

// Every centroiding method: the centroider checks its two numbers before
// any data object is touched; then read, run, write the centroids, and the
// starts and stops when an object for them was given.
void centroid(const CentroidCall& call, IUnknown* xyData, IUnknown* centroidData, IUnknown* startsAndStopsData) {
  CentroidSettings settings{call.heightFraction, call.mergeDistance};
  settings.mergeDistanceInPPM = call.inPPM;
  settings.reportIntensityNotArea = call.reportIntensityNotArea;
  settings.useCentroid2 = call.useCentroid2;
  // Must stay ahead of readXYData: the constructor is what refuses bad numbers before the host
  // object is read.
  const PeakCentroider centroider(settings);
  const XYPointList profile = readXYData(xyData);
  const bool wantStartsAndStops = startsAndStopsData != nullptr;
  PeakCentroider::Result result = centroider.run(profile, wantStartsAndStops);
  // A starts-and-stops argument that is no data object is refused before
  // the centroids are written, so a refused call changes nothing.
  if (wantStartsAndStops) attachXYData(startsAndStopsData);
  writeXYData(centroidData, result.centroids, kCentroidedLabel);
  if (wantStartsAndStops) writeXYData(startsAndStopsData, result.startsAndStops);
}

}  // namespace

ProcessingCurvix::ProcessingCurvix() : DispatchObject(&moduleCounter()) {}

HRESULT ProcessingCurvix::Centroid(IUnknown* xyData, double heightFraction, double mergeDistance,
                                   std::int32_t reportIntensityNotArea, IUnknown* centroidData) {
  return runMethod(kProcessingCurvixClsid, [&] {
    CentroidCall call{heightFraction, mergeDistance};
    call.reportIntensityNotArea = reportIntensityNotArea != 0;
    // The flag is on by default, so this method is the one that has to clear it.
    call.useCentroid2 = false;
    centroid(call, xyData, centroidData, nullptr);
  });
}

// The results go back to the object the centroids were read from, as user values instead of new
// points.
HRESULT ProcessingCurvix::AssignChargeStates(IUnknown* centroidData, double massTolerance) {
  return runMethod(kProcessingCurvixClsid, [&] {
    const ChargeStateAssigner assigner(massTolerance);
    const XYPointList centroids = readXYData(centroidData);
    writeUserValues(centroidData, assigner.assign(centroids));
  });
}

HRESULT ProcessingCurvix::Centroid2(IUnknown* xyData, double heightFraction, double mergeDistance,
                                    IUnknown* centroidData) {
  return runMethod(kProcessingCurvixClsid,
                   [&] { centroid({heightFraction, mergeDistance}, xyData, centroidData, nullptr); });
}

// A null startsAndStopsData is not an error: the call then does the same as Centroid2.
HRESULT ProcessingCurvix::Centroid2WithStartsAndStops(IUnknown* xyData, double heightFraction, double mergeDistance,
                                                      IUnknown* centroidData, IUnknown* startsAndStopsData) {
  return runMethod(kProcessingCurvixClsid,
                   [&] { centroid({heightFraction, mergeDistance}, xyData, centroidData, startsAndStopsData); });
}

// The third value marks the merge distance as ppm.
HRESULT ProcessingCurvix::Centroid2PPM(IUnknown* xyData, double heightFraction, double mergeDistance,
                                       IUnknown* centroidData) {
  return runMethod(kProcessingCurvixClsid,
                   [&] { centroid({heightFraction, mergeDistance, true}, xyData, centroidData, nullptr); });
}

HRESULT ProcessingCurvix::Centroid2WithStartsAndStopsPPM(IUnknown* xyData, double heightFraction,
                                                         double mergeDistance, IUnknown* centroidData,
                                                         IUnknown* startsAndStopsData) {
  return runMethod(kProcessingCurvixClsid, [&] {
    centroid({heightFraction, mergeDistance, true}, xyData, centroidData, startsAndStopsData);
  });
}

HRESULT ProcessingCurvix::SavitzkyGolaySmooth(IUnknown* xyData, std::int16_t halfWindow) {
  return runMethod(kProcessingCurvixClsid, [&] {
    // Read first: an unreadable object fails before the half-window is tested.
    XYPointList points = readXYData(xyData);
    // Smooths the local list in place. If this throws, the host object has not been written and
    // keeps its points.
    smoothSavitzkyGolay(points, halfWindow);
    writeXYData(xyData, points, "Smoothed");
  });
}

// Any non-zero status switches the events on.
HRESULT ProcessingCurvix::SetDataEventsStatus(IUnknown* xyData, std::int32_t status) {
  return runMethod(kProcessingCurvixClsid, [&] { setXYDataEvents(xyData, status != 0); });
}

}  // namespace curvix
