#pragma once
// The bridge to the math library: the one place where the macro hands spectrum data to the
// library's ProcessingCurvix object, which it reaches only through the runtime by class
// identifier (as it would an installed library). Also two small helpers that thin a spectrum by a
// percentage of its most intense point and copy a range of points between host XY objects.
//
// Point indexes on host objects are 1-based. All point traffic goes one point per host call; the
// module keeps nothing between calls. Each call uses its objects on the calling thread, which
// creates the processor: the export's survey refinements call it on their worker threads, each with
// host objects of its own.
#include <cstdint>

#include "macro/host/HostInterfaces.h"

namespace macro::MMathUtils {

// Centroids the profile in `spectrum` in place, in this order:
//  1. when doSmooth and the spectrum has 5 points or more: SavitzkyGolaySmooth, half window 2;
//  2. with useIntensityNotArea: a copy of the (smoothed) profile is taken, the library centroids
//     with starts and stops (Centroid2WithStartsAndStops[PPM]), and each centroid's Y becomes the
//     highest profile intensity between its start and stop X; otherwise Centroid2[PPM], whose Y
//     (the peak's sum) stays;
//  3. with assignChargeStates: AssignChargeStates, mass tolerance 0.05 (the charges are the
//     points' user values afterwards).
// heightPercentage is in percent of the peak height (50: half height; the library gets 0.5);
// mergeDistance in Da, or in ppm when mergeDistInPPM.
//
// Any failure (host, library, runtime) writes the call's arguments to the debug log and is raised
// again as MacroError 1 "Error centroiding data. (<the failure's description>)". What the library
// had already written into the spectrum stays.
void DoCentroidXY(host::HostSpectrum* spectrum, bool doSmooth, double heightPercentage, double mergeDistance,
                  bool mergeDistInPPM, bool assignChargeStates, bool useIntensityNotArea);

// Tags the points of an already centroided spectrum with charge states (AssignChargeStates, mass
// tolerance 0.05), with nothing smoothed or centroided first: the survey refinement of a centroided
// survey scan. A failure is logged and raised as MacroError 1 "Error assigning charge states.
// (<the failure's description>)".
void AssignChargeStatesXY(host::HostSpectrum* spectrum);

// Keeps the points whose Y is at least percent / 100 of the largest Y, in their order (a point
// exactly at the threshold stays). percent 0 or less leaves the spectrum untouched; so does a NaN
// percent, which would otherwise drop every point. Host failures pass on unchanged.
void ThresholdPercentOfMax(host::HostSpectrum* spectrum, double percent);

// Replaces the destination's points by the source's points firstIndex..lastIndex (1-based,
// inclusive); lastIndex below 1 means up to the last point. Only X and Y are copied. Host failures
// pass on unchanged (a range that runs backwards by more than one point is the host's refusal
// of a negative size).
void CopyXYRange(host::HostXYData* source, std::int32_t firstIndex, std::int32_t lastIndex,
                 host::HostXYData* destination);

// The library's parameters fixed by the macro.
inline constexpr std::int16_t kSmoothHalfWindow = 2;
inline constexpr std::int32_t kMinPointsToSmooth = 5;
inline constexpr double kChargeMassTolerance = 0.05;

}  // namespace macro::MMathUtils
