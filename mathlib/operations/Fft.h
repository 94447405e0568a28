#pragma once
// Real discrete Fourier transform and the FFT operations (FFTCurvix).
//
// FFT data: N complex values held as 2N points; point 2k carries the real
// part of value k in its y, point 2k + 1 the imaginary part. Because of the
// packing of the real transform, point 1 of a forward result holds R[N]
// (the sum of the samples) instead of an imaginary part.
//
// Order of work for the frame: read the input object(s) completely, call the
// function (it runs its checks before computing), write the result. No check
// needs to run before reading.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "mathlib/processing/XYPoint.h"

namespace curvix {

// The part of each pair that reverseFFT and getOnePartOfFFT keep. The values are the library's
// published PartOfFFTType, whose callers pass them through as numbers.
enum FftPart : std::int32_t {
  kFftRealPart = 0,
  kFftImaginaryPart = 1,
  kFftMagnitude = 2,  // also any value other than 0 and 1
};

// A count c is acceptable when it is a power of two and at least 2.
bool isFftPointCount(std::size_t count);

// Work area of the real transform: twiddle tables and a scratch buffer for
// one length M, rebuilt only when the length changes, so repeated transforms
// of one size cost no table set-up. Not for use by two threads at once.
//
// rdft, on a[0..M-1] in place (M a power of two, M >= 2):
//   R[k] = sum_j a[j] cos(2 pi j k / M)  (0 <= k <= M/2),
//   I[k] = sum_j a[j] sin(2 pi j k / M)  (0 <  k <  M/2), plus sign on the sine,
//   packed as a[2k] = R[k] (k < M/2), a[2k + 1] = I[k] (0 < k < M/2), a[1] = R[M/2].
// irdft, in the same packing, without scale:
//   b[j] = (R[0] + R[M/2] cos(pi j)) / 2 + sum_{k=1}^{M/2-1} (R[k] cos(2 pi j k / M)
//          + I[k] sin(2 pi j k / M)),
// so irdft followed by a multiplication by 2/M undoes rdft.
// Any other length throws MessageError("The number of data points must be a
// power of two.").
class FftWorkArea {
 public:
  FftWorkArea();
  ~FftWorkArea();
  FftWorkArea(FftWorkArea&&) noexcept;
  FftWorkArea& operator=(FftWorkArea&&) noexcept;
  FftWorkArea(const FftWorkArea&) = delete;
  FftWorkArea& operator=(const FftWorkArea&) = delete;

  void rdft(double* a, std::size_t m);
  void irdft(double* a, std::size_t m);
  void rdft(std::vector<double>& a) { rdft(a.data(), a.size()); }
  void irdft(std::vector<double>& a) { irdft(a.data(), a.size()); }

 private:
  struct Plan;
  std::unique_ptr<Plan> m_plan;
};

// One-off transforms with a work area of their own.
void rdft(std::vector<double>& a);
void irdft(std::vector<double>& a);

// Forward transform of the y values, zero-padded to N = the smallest power of
// two >= n (at least 2), as 2N points. x: the input's x values with a
// midpoint after each, continued past the last input point with half its
// last spacing per point. Checks: "There must be at least two data points.",
// then more than 2^29 points (a 2N beyond what a host object holds) gives
// "There are too many data points for the transform.".
XYPointList forwardFFT(const XYPointList& points, FftWorkArea& work);

// Unscaled inverse times 2/M, M/2 points with the x of the even points; y is
// the chosen part (real, imaginary or magnitude) of each pair; doFlip reverses
// each half of the result's y values in place. Checks: "The number of data
// points must be a power of two.".
XYPointList reverseFFT(const XYPointList& fftData, std::int32_t fftType, bool doFlip,
                       FftWorkArea& work);

// M/2 points: x of point 2k, y the chosen part of pair k, no transform.
// Checks: as reverseFFT.
XYPointList getOnePartOfFFT(const XYPointList& fftData, std::int32_t fftType);

// Negates y of every odd point (point 1 included). Checks: as reverseFFT.
void conjugateFFT(XYPointList& fftData);

// Point-wise complex product, x from a. Checks: "Both data sets must have the
// same number of points.", then as reverseFFT.
XYPointList multiplyFFT(const XYPointList& a, const XYPointList& b);

}  // namespace curvix
