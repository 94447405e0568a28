/*
 * Carries host data objects to and from the free functions of GeneralOperations.h: points are read
 * into an XYPointList, one core function works on the list, and the result goes back with a label.
 * Methods that change their own object go through inPlace, except NaturalLogY, which needs a
 * different order of steps. Methods with a separate output object call runMethod directly and
 * leave their source lists const. The class keeps no data between calls, so its methods depend on
 * no order of calls.
 */
#include "mathlib/frame/GeneralCurvix.h"

#include "mathlib/frame/MethodFrame.h"
#include "mathlib/frame/ModuleCounter.h"
#include "mathlib/frame/XYDataAdapter.h"
#include "mathlib/operations/GeneralOperations.h"

namespace curvix {

namespace {

// The object read is changed by op and written back with the label.
template <class Op>
HRESULT inPlace(IUnknown* xyData, const char* label, Op&& op) {
  // The body returns nothing, so a refused check in op leaves it as an exception. That skips the
  // write below and keeps the object unchanged; the caller gets DISP_E_EXCEPTION and the check's
  // text in the error object.
  return runMethod(kGeneralCurvixClsid, [&] {
    XYPointList points = readXYData(xyData);
    op(points);
    // The list may hold more or fewer points than were read, as after Pad. The label is added to
    // the title: "A" becomes "A, Padded".
    writeXYData(xyData, points, label);
  });
}

}  // namespace

// The class has no state of its own to set up; the base only needs the address of the module's
// counter.
GeneralCurvix::GeneralCurvix() : DispatchObject(&moduleCounter()) {}

HRESULT GeneralCurvix::AdjustXValues(IUnknown* xyData, double multFactor, double addFactor, std::int32_t startIndex,
                                     std::int32_t endIndex) {
  // The indices count from 1 and go to the core unchecked, because their upper bound is known only
  // once the points are read. With six points an end index of 7 is refused there.
  return inPlace(xyData, "X Adjusted",
                 [&](XYPointList& p) { adjustXValues(p, multFactor, addFactor, startIndex, endIndex); });
}

HRESULT GeneralCurvix::AdjustYValues(IUnknown* xyData, double multFactor, double addFactor, std::int32_t startIndex,
                                     std::int32_t endIndex) {
  return inPlace(xyData, "Y Adjusted",
                 [&](XYPointList& p) { adjustYValues(p, multFactor, addFactor, startIndex, endIndex); });
}

HRESULT GeneralCurvix::AddMissingZeros(IUnknown* xyData, double startX, double endX, double stepX) {
  // This core function returns a new list instead of editing its argument, so the result must be
  // assigned to p or the original points would be written back.
  return inPlace(xyData, "Zeros Added", [&](XYPointList& p) { p = addMissingZeros(p, startX, endX, stepX); });
}

HRESULT GeneralCurvix::AddMissingZerosTOF(IUnknown* xyData, double startMass, double endMass, double calA,
                                          double cal2, double stepTime) {
  return inPlace(xyData, "Zeros Added", [&](XYPointList& p) {
    p = addMissingZerosTOF(p, startMass, endMass, calA, cal2, stepTime);
  });
}

HRESULT GeneralCurvix::MakeEquallySpaced(IUnknown* xyData) {
  return inPlace(xyData, "Equally Spaced", [](XYPointList& p) { makeEquallySpaced(p); });
}

HRESULT GeneralCurvix::Normalise(IUnknown* xyData, double normaliseTo) {
  return inPlace(xyData, "Normalised", [&](XYPointList& p) { normalise(p, normaliseTo); });
}

HRESULT GeneralCurvix::ReplaceWithOnes(IUnknown* xyData, double threshold) {
  return inPlace(xyData, "Replaced with Ones", [&](XYPointList& p) { replaceWithOnes(p, threshold); });
}

HRESULT GeneralCurvix::PowerWeightIntensities(IUnknown* xyData, double power) {
  return inPlace(xyData, "Power Weighted", [&](XYPointList& p) { powerWeightIntensities(p, power); });
}

HRESULT GeneralCurvix::Correlate(IUnknown* xyData1, IUnknown* xyData2, IUnknown* xyDataCorrelated) {
  return runMethod(kGeneralCurvixClsid, [&] {
    // Both inputs are complete copies before the write starts, which is what lets xyDataCorrelated
    // be the same object as either input.
    const XYPointList a = readXYData(xyData1);
    const XYPointList b = readXYData(xyData2);
    writeXYData(xyDataCorrelated, correlate(a, b), "Correlated");
  });
}

HRESULT GeneralCurvix::ExtractRange(IUnknown* xyData, std::int32_t startIndex, std::int32_t endIndex,
                                    IUnknown* extractedData) {
  return runMethod(kGeneralCurvixClsid, [&] {
    const XYPointList points = readXYData(xyData);
    // Both ends of the range are included: 3 to 3 yields exactly the third point.
    writeXYData(extractedData, extractRange(points, startIndex, endIndex), "Extracted");
  });
}

HRESULT GeneralCurvix::Pad(IUnknown* xyData, double padValue, std::int32_t numToAdd) {
  return inPlace(xyData, "Padded", [&](XYPointList& p) { pad(p, padValue, numToAdd); });
}

HRESULT GeneralCurvix::Multiply(IUnknown* xyData1, IUnknown* xyData2, IUnknown* xyDataMultiplied) {
  return runMethod(kGeneralCurvixClsid, [&] {
    const XYPointList a = readXYData(xyData1);
    const XYPointList b = readXYData(xyData2);
    writeXYData(xyDataMultiplied, multiply(a, b), "Multiplied");
  });
}

HRESULT GeneralCurvix::Divide(IUnknown* xyData1, IUnknown* xyData2, double valueIfDiv0, IUnknown* xyDataDivided) {
  return runMethod(kGeneralCurvixClsid, [&] {
    const XYPointList a = readXYData(xyData1);
    const XYPointList b = readXYData(xyData2);
    // The order of arguments differs here: valueIfDiv0 comes before the output object in the
    // method but last in the core call.
    writeXYData(xyDataDivided, divide(a, b, valueIfDiv0), "Divided");
  });
}

HRESULT GeneralCurvix::ThresholdData(IUnknown* xyData, double threshold) {
  return inPlace(xyData, "Thresholded", [&](XYPointList& p) { thresholdData(p, threshold); });
}

HRESULT GeneralCurvix::WilmCorrelation(IUnknown* xyData, double halfWindow, std::int16_t numPasses,
                                       IUnknown* xyDataCorrelated) {
  return runMethod(kGeneralCurvixClsid, [&] {
    const XYPointList points = readXYData(xyData);
    writeXYData(xyDataCorrelated, wilmCorrelation(points, halfWindow, numPasses), "Wilm Correlated");
  });
}

HRESULT GeneralCurvix::SortXY(IUnknown* xyData, std::int32_t ascending) {
  // Any nonzero value means ascending, so a COM true of -1 works as well as 1.
  return inPlace(xyData, "Sorted", [&](XYPointList& p) { sortXY(p, ascending != 0); });
}

HRESULT GeneralCurvix::NaturalLogY(IUnknown* xyData, double minY) {
  // inPlace would read the object before running the check, so the steps are written out here.
  return runMethod(kGeneralCurvixClsid, [&] {
    // The parameter is tested before the object is read.
    checkNaturalLogMinY(minY);
    XYPointList points = readXYData(xyData);
    naturalLogY(points, minY);
    writeXYData(xyData, points, "log taken");
  });
}

}  // namespace curvix
