/*
 * Declares one stateless object whose methods are reached through IGeneralCurvix, directly or by
 * name through the dispatch base. Host objects arrive as plain IUnknown pointers, and a method
 * either rewrites the object it was given or fills a separate output passed as its last argument.
 * Failures come back as an HRESULT with an error object that holds the message.
 */
#pragma once
// General XY arithmetic, resampling, correlation and sorting on host XY
// data objects (IGeneralCurvix; registered as "GeneralMathUtils"). Every
// method reads its inputs completely before it writes, so an output may be
// one of the inputs.
#include "mathlib/frame/CurvixInterfaces.h"
#include "platform/automation/Object.h"

namespace curvix {

class GeneralCurvix : public com::DispatchObject<GeneralCurvix, IGeneralCurvix, com::SupportsErrorInfo> {
 public:
  GeneralCurvix();

  // Indices start at 1 and the end is inclusive; an end index of 0 is accepted as the whole range
  // when the start is 1.
  HRESULT AdjustXValues(IUnknown* xyData, double multFactor, double addFactor, std::int32_t startIndex,
                        std::int32_t endIndex) override;
  HRESULT AdjustYValues(IUnknown* xyData, double multFactor, double addFactor, std::int32_t startIndex,
                        std::int32_t endIndex) override;
  // Needs startX below endX and a positive stepX.
  HRESULT AddMissingZeros(IUnknown* xyData, double startX, double endX, double stepX) override;
  // startMass, calA and stepTime must be positive; cal2 may be 0.
  HRESULT AddMissingZerosTOF(IUnknown* xyData, double startMass, double endMass, double calA, double cal2,
                             double stepTime) override;
  HRESULT MakeEquallySpaced(IUnknown* xyData) override;
  HRESULT Normalise(IUnknown* xyData, double normaliseTo) override;
  HRESULT ReplaceWithOnes(IUnknown* xyData, double threshold) override;
  HRESULT PowerWeightIntensities(IUnknown* xyData, double power) override;
  // Both inputs need the same, nonzero number of points.
  HRESULT Correlate(IUnknown* xyData1, IUnknown* xyData2, IUnknown* xyDataCorrelated) override;
  HRESULT ExtractRange(IUnknown* xyData, std::int32_t startIndex, std::int32_t endIndex,
                       IUnknown* extractedData) override;
  HRESULT Pad(IUnknown* xyData, double padValue, std::int32_t numToAdd) override;
  HRESULT Multiply(IUnknown* xyData1, IUnknown* xyData2, IUnknown* xyDataMultiplied) override;
  HRESULT Divide(IUnknown* xyData1, IUnknown* xyData2, double valueIfDiv0, IUnknown* xyDataDivided) override;
  HRESULT ThresholdData(IUnknown* xyData, double threshold) override;
  HRESULT WilmCorrelation(IUnknown* xyData, double halfWindow, std::int16_t numPasses,
                          IUnknown* xyDataCorrelated) override;
  HRESULT SortXY(IUnknown* xyData, std::int32_t ascending) override;
  // minY must be greater than 0.
  HRESULT NaturalLogY(IUnknown* xyData, double minY) override;
};

}  // namespace curvix
