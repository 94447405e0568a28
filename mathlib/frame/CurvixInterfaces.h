#pragma once
// The seven dual interfaces of the Curvix library and the identities of its
// classes. Every interface derives from IDispatch; its methods follow in
// DISPID order (1, 2, 3 ...). Parameters named like xyData are host XY data
// objects passed as plain IUnknown*; "out" parameters are pointers the method
// fills. All methods return an HRESULT.
#include <cstdint>

#include "platform/automation/Dispatch.h"

namespace curvix {

using com::BSTR;
using com::HRESULT;
using com::IUnknown;
using com::VARIANT_BOOL;

// The part of a transform ReverseFFT and GetOnePartOfFFT return.
enum PartOfFFTType : std::int32_t {
  kFFTRealPart = 0,
  kFFTImaginaryPart = 1,
  kFFTMagnitude = 2,  // also any value other than 0 and 1
};

struct ICurvixVersionObject : com::IDispatch {
  using Base = com::IDispatch;
  static constexpr com::IID kIID = com::guidOf("{80C2960F-04D7-4164-AEA5-46A0E54C15E7}");
  virtual HRESULT GetLibraryVersion(double* version) = 0;
  static const com::InterfaceInfo& describe();
};

struct IGeneralCurvix : com::IDispatch {
  using Base = com::IDispatch;
  static constexpr com::IID kIID = com::guidOf("{7E6BBAEF-E9B7-4C13-8FFC-064D41FA0267}");
  // startIndex and endIndex are 1-based; an endIndex of 0 or less means the last point.
  virtual HRESULT AdjustXValues(IUnknown* xyData, double multFactor, double addFactor, std::int32_t startIndex,
                                std::int32_t endIndex) = 0;
  virtual HRESULT AdjustYValues(IUnknown* xyData, double multFactor, double addFactor, std::int32_t startIndex,
                                std::int32_t endIndex) = 0;
  virtual HRESULT AddMissingZeros(IUnknown* xyData, double startX, double endX, double stepX) = 0;
  virtual HRESULT AddMissingZerosTOF(IUnknown* xyData, double startMass, double endMass, double calA, double cal2,
                                     double stepTime) = 0;
  virtual HRESULT MakeEquallySpaced(IUnknown* xyData) = 0;
  virtual HRESULT Normalise(IUnknown* xyData, double normaliseTo) = 0;
  virtual HRESULT ReplaceWithOnes(IUnknown* xyData, double threshold) = 0;
  virtual HRESULT PowerWeightIntensities(IUnknown* xyData, double power) = 0;
  virtual HRESULT Correlate(IUnknown* xyData1, IUnknown* xyData2, IUnknown* xyDataCorrelated) = 0;
  virtual HRESULT ExtractRange(IUnknown* xyData, std::int32_t startIndex, std::int32_t endIndex,
                               IUnknown* extractedData) = 0;
  virtual HRESULT Pad(IUnknown* xyData, double padValue, std::int32_t numToAdd) = 0;
  virtual HRESULT Multiply(IUnknown* xyData1, IUnknown* xyData2, IUnknown* xyDataMultiplied) = 0;
  virtual HRESULT Divide(IUnknown* xyData1, IUnknown* xyData2, double valueIfDiv0, IUnknown* xyDataDivided) = 0;
  virtual HRESULT ThresholdData(IUnknown* xyData, double threshold) = 0;
  virtual HRESULT WilmCorrelation(IUnknown* xyData, double halfWindow, std::int16_t numPasses,
                                  IUnknown* xyDataCorrelated) = 0;
  // ascending: non-zero orders by increasing y.
  virtual HRESULT SortXY(IUnknown* xyData, std::int32_t ascending) = 0;
  virtual HRESULT NaturalLogY(IUnknown* xyData, double minY) = 0;
  static const com::InterfaceInfo& describe();
};

struct ISimpleCurvix : com::IDispatch {
  using Base = com::IDispatch;
  static constexpr com::IID kIID = com::guidOf("{69AC7756-6E7D-4355-AB48-D86805520A0C}");
  // Each result pointer is optional: a null one is skipped.
  virtual HRESULT GetYStatistics(IUnknown* xyData, double* sumY, double* sumY2, double* sumAbsY) = 0;
  static const com::InterfaceInfo& describe();
};

struct IFFTCurvix : com::IDispatch {
  using Base = com::IDispatch;
  static constexpr com::IID kIID = com::guidOf("{7A734883-DE41-4856-ADF4-6B57F2AEC6C8}");
  virtual HRESULT ForwardFFT(IUnknown* xyData, IUnknown* fftData) = 0;
  virtual HRESULT ReverseFFT(IUnknown* fftData, PartOfFFTType fftType, VARIANT_BOOL doFlip, IUnknown* xyData) = 0;
  virtual HRESULT GetOnePartOfFFT(IUnknown* fftData, PartOfFFTType fftType, IUnknown* xyData) = 0;
  virtual HRESULT ConjugateFFT(IUnknown* fftData) = 0;
  virtual HRESULT MultiplyFFT(IUnknown* fftData1, IUnknown* fftData2, IUnknown* fftDataMultiplied) = 0;
  static const com::InterfaceInfo& describe();
};

struct IMatLabUtils : com::IDispatch {
  using Base = com::IDispatch;
  static constexpr com::IID kIID = com::guidOf("{6F4EA8A2-BED1-46D9-B929-E855BCA3697B}");
  // pralChromData: a host chromatogram (HostFileChromatogram); masses in x
  // units of its spectra; matLabFilename: the file to create or truncate.
  virtual HRESULT ConvertToMatLab(IUnknown* pralChromData, double startMass, double endMass, double stepMass,
                                  BSTR matLabFilename) = 0;
  // Write-only properties, kept by the object for its later exports.
  virtual HRESULT put_MassListMatrixName(BSTR name) = 0;
  virtual HRESULT put_ScanTimeMatrixName(BSTR name) = 0;
  virtual HRESULT put_FileNameMatrixName(BSTR name) = 0;
  virtual HRESULT put_IntensityMatrixName(BSTR name) = 0;
  virtual HRESULT put_SaveFileNameMatrix(std::int32_t save) = 0;
  virtual HRESULT put_UseScanTimeNotScanNumber(std::int32_t useScanTime) = 0;
  static const com::InterfaceInfo& describe();
};

struct IProcessingCurvix : com::IDispatch {
  using Base = com::IDispatch;
  static constexpr com::IID kIID = com::guidOf("{350E254C-6514-43AE-90CA-C58C7404FAA6}");
  // heightFraction: 0 < value < 1 of each apex; mergeDistance >= 0 in x
  // units (ppm of x for the PPM methods). xyData and centroidData may be
  // the same object.
  virtual HRESULT Centroid(IUnknown* xyData, double heightFraction, double mergeDistance,
                           std::int32_t reportIntensityNotArea, IUnknown* centroidData) = 0;
  virtual HRESULT AssignChargeStates(IUnknown* centroidData, double massTolerance) = 0;
  virtual HRESULT Centroid2(IUnknown* xyData, double heightFraction, double mergeDistance, IUnknown* centroidData) = 0;
  // startsAndStopsData may be null: then no starts and stops are made.
  virtual HRESULT Centroid2WithStartsAndStops(IUnknown* xyData, double heightFraction, double mergeDistance,
                                              IUnknown* centroidData, IUnknown* startsAndStopsData) = 0;
  virtual HRESULT Centroid2PPM(IUnknown* xyData, double heightFraction, double mergeDistance,
                               IUnknown* centroidData) = 0;
  virtual HRESULT Centroid2WithStartsAndStopsPPM(IUnknown* xyData, double heightFraction, double mergeDistance,
                                                 IUnknown* centroidData, IUnknown* startsAndStopsData) = 0;
  virtual HRESULT SavitzkyGolaySmooth(IUnknown* xyData, std::int16_t halfWindow) = 0;
  // status: non-zero switches the object's change notifications on.
  virtual HRESULT SetDataEventsStatus(IUnknown* xyData, std::int32_t status) = 0;
  static const com::InterfaceInfo& describe();
};

struct IXYBinary : com::IDispatch {
  using Base = com::IDispatch;
  static constexpr com::IID kIID = com::guidOf("{1C3CD229-CA1D-4C2F-9CAA-C788A932C26B}");
  // The BSTRs here are byte containers (packed binary XY blocks), not text.
  virtual HRESULT ConvertToBinary(IUnknown* xyData, std::int32_t swapBytes, BSTR* binaryData) = 0;
  // With swapBytes non-zero the caller's string is byte-swapped in place first.
  virtual HRESULT ConvertFromBinary(BSTR binaryData, std::int32_t swapBytes, IUnknown* xyData) = 0;
  // Swaps the caller's string in place.
  virtual HRESULT Swap4Bytes(BSTR binaryData) = 0;
  // binarySum is in/out: it holds a string or null on entry; that string is
  // freed and replaced by the merged block.
  virtual HRESULT AddBinary(BSTR binary1, BSTR binary2, BSTR* binarySum, float tolerance) = 0;
  static const com::InterfaceInfo& describe();
};

// The type library CurvixLib 1.0 that declares them.
inline constexpr com::GUID kCurvixLibId = com::guidOf("{4E591178-3595-459A-BC25-12C6A2D8671B}");

inline constexpr com::CLSID kGeneralCurvixClsid = com::guidOf("{011AB7CD-51FB-4BF1-A81F-9CF9E74BA9AC}");
inline constexpr com::CLSID kSimpleCurvixClsid = com::guidOf("{DF2A77CB-A99B-4EE4-80FF-93E2605422BA}");
inline constexpr com::CLSID kFFTCurvixClsid = com::guidOf("{44202006-F1CB-45C6-A63A-ABF1181DA9E1}");
inline constexpr com::CLSID kMatLabUtilsClsid = com::guidOf("{07A8679C-D371-4448-A081-B2F50F87833A}");
inline constexpr com::CLSID kProcessingCurvixClsid = com::guidOf("{46A0259C-5194-47BB-8AF3-32770AD33F92}");
inline constexpr com::CLSID kCurvixVersionObjectClsid = com::guidOf("{326E1D77-014F-424A-A093-0F660EF5CF12}");
inline constexpr com::CLSID kXYBinaryClsid = com::guidOf("{DDCB37C8-BF73-4EC5-9AD2-EDC2087B30C0}");

}  // namespace curvix
