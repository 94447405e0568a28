/*
 * Carries IFFTCurvix calls from host objects to the transform functions and back. Each method
 * copies its input into point lists, computes a result and writes it out with a label, all inside
 * runMethod. Only the forward and reverse transforms use the shared m_work.
 */
#include "mathlib/frame/FFTCurvix.h"

#include "mathlib/frame/MethodFrame.h"
#include "mathlib/frame/ModuleCounter.h"
#include "mathlib/frame/XYDataAdapter.h"

namespace curvix {

// The published part numbers reach the transforms unchanged.
static_assert(std::int32_t{kFFTRealPart} == kFftRealPart && std::int32_t{kFFTImaginaryPart} == kFftImaginaryPart &&
              std::int32_t{kFFTMagnitude} == kFftMagnitude);

FFTCurvix::FFTCurvix() : DispatchObject(&moduleCounter()) {}

HRESULT FFTCurvix::ForwardFFT(IUnknown* xyData, IUnknown* fftData) {
  return runMethod(kFFTCurvixClsid, [&] {
    const XYPointList points = readXYData(xyData);
    // The transform is an argument, so it finishes before writeXYData starts; if it throws,
    // fftData has not been written.
    writeXYData(fftData, forwardFFT(points, m_work), "FFT");
  });
}

HRESULT FFTCurvix::ReverseFFT(IUnknown* fftData, PartOfFFTType fftType, VARIANT_BOOL doFlip, IUnknown* xyData) {
  return runMethod(kFFTCurvixClsid, [&] {
    const XYPointList transformed = readXYData(fftData);
    // VARIANT_TRUE is -1, so the flag is tested against zero, not compared with 1.
    writeXYData(xyData, reverseFFT(transformed, fftType, doFlip != 0, m_work), "RFFT");
  });
}

HRESULT FFTCurvix::GetOnePartOfFFT(IUnknown* fftData, PartOfFFTType fftType, IUnknown* xyData) {
  return runMethod(kFFTCurvixClsid, [&] {
    const XYPointList transformed = readXYData(fftData);
    writeXYData(xyData, getOnePartOfFFT(transformed, fftType), "One Part");
  });
}

HRESULT FFTCurvix::ConjugateFFT(IUnknown* fftData) {
  return runMethod(kFFTCurvixClsid, [&] {
    // Input and output are the same object here: the change is made on a local copy and written
    // back only once it has succeeded.
    XYPointList transformed = readXYData(fftData);
    conjugateFFT(transformed);
    writeXYData(fftData, transformed, "Conjugate");
  });
}

HRESULT FFTCurvix::MultiplyFFT(IUnknown* fftData1, IUnknown* fftData2, IUnknown* fftDataMultiplied) {
  return runMethod(kFFTCurvixClsid, [&] {
    // Both operands are copied before the write, so the output may be the same object as one of
    // them.
    const XYPointList a = readXYData(fftData1);
    const XYPointList b = readXYData(fftData2);
    writeXYData(fftDataMultiplied, multiplyFFT(a, b), "Multiplied");
  });
}

}  // namespace curvix
