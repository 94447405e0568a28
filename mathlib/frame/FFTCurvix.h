#pragma once
// Fourier transforms of host XY data and operations on transformed data
// (IFFTCurvix). An FFT data object holds N complex values as 2N points
// (real part in the y of point 2k, imaginary part in point 2k + 1).
#include "mathlib/frame/CurvixInterfaces.h"
#include "mathlib/operations/Fft.h"
#include "platform/automation/Object.h"

namespace curvix {

class FFTCurvix : public com::DispatchObject<FFTCurvix, IFFTCurvix, com::SupportsErrorInfo> {
 public:
  FFTCurvix();

  HRESULT ForwardFFT(IUnknown* xyData, IUnknown* fftData) override;
  HRESULT ReverseFFT(IUnknown* fftData, PartOfFFTType fftType, VARIANT_BOOL doFlip, IUnknown* xyData) override;
  HRESULT GetOnePartOfFFT(IUnknown* fftData, PartOfFFTType fftType, IUnknown* xyData) override;
  HRESULT ConjugateFFT(IUnknown* fftData) override;
  HRESULT MultiplyFFT(IUnknown* fftData1, IUnknown* fftData2, IUnknown* fftDataMultiplied) override;

 private:
  // Tables and scratch space of the transforms, reused from call to call;
  // they make the object unfit for two transforms at once (apartment use).
  FftWorkArea m_work;
};

}  // namespace curvix
