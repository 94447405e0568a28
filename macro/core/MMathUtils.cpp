/*
 * Centroids spectra and assigns charge states through a math library object created for each call,
 * and offers two helpers that threshold and copy points. Apart from copying, the functions change
 * the spectrum they are given. The two library functions catch every failure, log it and throw a
 * MacroError containing its description, while the helpers let errors pass unchanged. Point
 * indices start at 1.
 */
#include "macro/core/MMathUtils.h"

#include <limits>
#include <string>

#include "macro/core/HostCalls.h"
#include "macro/settings/MLogger.h"
#include "macro/settings/MacroError.h"
#include "macro/settings/NumberText.h"
#include "mathlib/frame/CurvixInterfaces.h"
#include "platform/automation/Activation.h"

namespace macro::MMathUtils {
namespace {

using curvix::IProcessingCurvix;

// Only failure codes count as errors; a success code other than S_OK passes.
void checkLibrary(com::HRESULT hr, IProcessingCurvix* processor) {
  if (com::FAILED(hr)) com::check(hr, processor, IProcessingCurvix::kIID);
}

// Works in place, with the spectrum as both input and output of the library calls. The steps build
// on each other: smoothing changes the profile that is centroided, and charge states are assigned
// to the resulting centroids.
void centroid(host::HostSpectrum* spectrum, bool doSmooth, double heightPercentage, double mergeDistance,
              bool mergeDistInPPM, bool assignChargeStates, bool useIntensityNotArea) {
  // The library is bound at run time, by class identifier, as an installed library is.
  const auto processor = com::createInstance<IProcessingCurvix>(curvix::kProcessingCurvixClsid);
  const std::int32_t n = hostcall::numberOfPoints(spectrum);
  // A spectrum with too few points is centroided unsmoothed, without an error.
  if (doSmooth && n >= kMinPointsToSmooth) checkLibrary(processor->SavitzkyGolaySmooth(spectrum, kSmoothHalfWindow), processor.get());

  const double heightFraction = heightPercentage / 100.0;
  if (useIntensityNotArea) {
    // The profile as the library will see it: taken after smoothing, before centroiding.
    const auto profile = hostcall::newSpectrum();
    CopyXYRange(spectrum, 1, 0, profile.get());
    // Receives one point per centroid, under the same index: X is where the peak starts and Y
    // where it stops.
    const auto startsAndStops = hostcall::newXYData();
    if (mergeDistInPPM)
      checkLibrary(processor->Centroid2WithStartsAndStopsPPM(spectrum, heightFraction, mergeDistance, spectrum,
                                                             startsAndStops.get()),
                   processor.get());
    else
      checkLibrary(processor->Centroid2WithStartsAndStops(spectrum, heightFraction, mergeDistance, spectrum,
                                                          startsAndStops.get()),
                   processor.get());
    // Each centroid's intensity becomes its peak's highest profile point; its X stays.
    const std::int32_t centroids = hostcall::numberOfPoints(spectrum);
    for (std::int32_t i = 1; i <= centroids; ++i) {
      const double start = hostcall::xAt(startsAndStops.get(), i);
      const double stop = hostcall::yAt(startsAndStops.get(), i);
      double highest = 0;
      std::int32_t index = 0;
      // The index found here refers to the saved profile, since the spectrum itself now holds
      // centroids.
      hostcall::check(profile->FindMaxInXRange(start, stop, &highest, &index), profile.get());
      hostcall::check(spectrum->SetY(i, hostcall::yAt(profile.get(), index)), spectrum);
    }
  } else if (mergeDistInPPM) {
    checkLibrary(processor->Centroid2PPM(spectrum, heightFraction, mergeDistance, spectrum), processor.get());
  } else {
    checkLibrary(processor->Centroid2(spectrum, heightFraction, mergeDistance, spectrum), processor.get());
  }
  if (assignChargeStates) checkLibrary(processor->AssignChargeStates(spectrum, kChargeMassTolerance), processor.get());
}

// Rethrows the stored exception to find out its type. The two specific types come before
// std::exception so that their own description is used even if they derive from it.
std::string descriptionOf(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const com::ComError& e) {
    return e.description();
  } catch (const MacroError& e) {
    return e.description();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown error";
  }
}

}  // namespace

// The spectrum is not restored on failure: if smoothing worked and centroiding failed, it holds
// the smoothed points. Callers that need the original pass a copy, as the MS export does.
void DoCentroidXY(host::HostSpectrum* spectrum, bool doSmooth, double heightPercentage, double mergeDistance,
                  bool mergeDistInPPM, bool assignChargeStates, bool useIntensityNotArea) {
  std::exception_ptr failure;
  try {
    // Thrown inside the try block, so a null spectrum is logged and reported as a MacroError like
    // any other failure.
    if (!spectrum) throw com::ComError(com::E_POINTER);
    centroid(spectrum, doSmooth, heightPercentage, mergeDistance, mergeDistInPPM, assignChargeStates,
             useIntensityNotArea);
    return;
  } catch (...) {
    failure = std::current_exception();
  }
  const std::string description = descriptionOf(failure);
  using MLogger::WriteLog;
  WriteLog("MMathUtils.DoCentroidXY failed");
  WriteLog("\tError = " + description);
  WriteLog("\tdoSmooth = " + booleanText(doSmooth));
  WriteLog("\theightPercentage = " + generalNumber(heightPercentage));
  WriteLog("\tmergeDistance = " + generalNumber(mergeDistance));
  WriteLog("\tmergeDistInPPM = " + booleanText(mergeDistInPPM));
  WriteLog("\tassignChargeStates = " + booleanText(assignChargeStates));
  WriteLog("\tuseIntensityNotArea = " + booleanText(useIntensityNotArea));
  throw MacroError(kErrorMacro, "Error centroiding data. (" + description + ")");
}

// Does no centroiding itself and uses the same mass tolerance as the charge step of DoCentroidXY.
void AssignChargeStatesXY(host::HostSpectrum* spectrum) {
  std::exception_ptr failure;
  try {
    if (!spectrum) throw com::ComError(com::E_POINTER);
    const auto processor = com::createInstance<IProcessingCurvix>(curvix::kProcessingCurvixClsid);
    checkLibrary(processor->AssignChargeStates(spectrum, kChargeMassTolerance), processor.get());
    return;
  } catch (...) {
    failure = std::current_exception();
  }
  const std::string description = descriptionOf(failure);
  MLogger::WriteLog("MMathUtils.AssignChargeStatesXY failed");
  MLogger::WriteLog("\tError = " + description);
  throw MacroError(kErrorMacro, "Error assigning charge states. (" + description + ")");
}

void ThresholdPercentOfMax(host::HostSpectrum* spectrum, double percent) {
  // Written as a negation so that NaN also means no threshold. It comes before the null check, so
  // a null spectrum is accepted when there is nothing to do.
  if (!(percent > 0)) return;
  if (!spectrum) throw com::ComError(com::E_POINTER);
  // The spectrum is emptied and refilled below, so its points and its maximum must come from a
  // copy.
  const auto copy = hostcall::newSpectrum();
  CopyXYRange(spectrum, 1, 0, copy.get());
  hostcall::check(spectrum->SetNumberOfPoints(0), spectrum);
  const double threshold = hostcall::largestY(copy.get()) * percent / 100.0;
  const std::int32_t n = hostcall::numberOfPoints(copy.get());
  for (std::int32_t i = 1; i <= n; ++i) {
    double x = 0, y = 0;
    hostcall::check(copy->GetPoint(i, &x, &y), copy.get());
    // A point exactly at the threshold stays: with a largest value of 2000 and 5 percent, the
    // limit is 100 and 100 is kept.
    if (y >= threshold) hostcall::check(spectrum->AddPoint(x, y), spectrum);
  }
}

void CopyXYRange(host::HostXYData* source, std::int32_t firstIndex, std::int32_t lastIndex,
                 host::HostXYData* destination) {
  if (!source || !destination) throw com::ComError(com::E_POINTER);
  // Any last index below 1 stands for the last point, so the pair 1, 0 copies everything. An empty
  // source then gives a count of 0.
  if (lastIndex < 1) lastIndex = hostcall::numberOfPoints(source);
  // Computed in 64 bits because a very negative first index can push the count past the 32-bit
  // range. There is no check for a lower bound: a first index of 5 with a last of 3 passes on a
  // count of -1.
  const std::int64_t count = std::int64_t{lastIndex} - firstIndex + 1;
  if (count > std::numeric_limits<std::int32_t>::max()) throw overflowError();
  hostcall::copyPoints(source, firstIndex, static_cast<std::int32_t>(count), destination);
}

}  // namespace macro::MMathUtils
