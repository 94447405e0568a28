#pragma once
// Inner loop of the Savitzky-Golay smoothing, apart so that the tests can
// check every instruction-set variant against the plain dot product.
// Internal to the library.
#include <cstddef>

namespace curvix::detail {

// One smoothed value: the weights applied to the window starting at first,
// summed in window order from 0.
inline double applyWeights(const double* first, const double* weights, std::size_t width) {
  double sum = 0.0;
  for (std::size_t k = 0; k < width; ++k) sum += weights[k] * first[k];
  return sum;
}

// out[b] = applyWeights(in + b, weights, width) for b < count, bit for bit.
// in must hold count + width - 1 values. convolve picks the fastest variant
// the processor supports; convolveAvx2 may only run where cpuHasAvx2().
void convolve(const double* in, const double* weights, std::size_t width, double* out,
              std::size_t count);
void convolveBaseline(const double* in, const double* weights, std::size_t width, double* out,
                      std::size_t count);
void convolveAvx2(const double* in, const double* weights, std::size_t width, double* out,
                  std::size_t count);
bool cpuHasAvx2();

}  // namespace curvix::detail
