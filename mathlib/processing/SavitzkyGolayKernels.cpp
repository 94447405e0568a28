#include "SavitzkyGolayKernels.h"

#include <cstring>

namespace curvix::detail {

namespace {

// Two or four doubles as one value (GCC/Clang vector extensions).
using Vec2 = double __attribute__((vector_size(16)));
using Vec4 = double __attribute__((vector_size(32)));

// out[b] = applyWeights(in + b, weights, width) for b < count, Lanes
// vectors of outputs at a time in independent accumulators (enough of them
// to hide the latency of the additions). Each output sums its terms in the
// same order as applyWeights, so results are bit-identical to it; no
// variant uses fused multiply-add. Always inlined, so that each caller
// compiles it for its own instruction set.
template <typename Vec, int Lanes>
__attribute__((always_inline)) inline void convolveBlocks(const double* in,
                                                          const double* weights,
                                                          std::size_t width, double* out,
                                                          std::size_t count) {
  constexpr std::size_t kWidth = sizeof(Vec) / sizeof(double);
  constexpr std::size_t kStep = kWidth * Lanes;
  std::size_t b = 0;
  for (; b + kStep <= count; b += kStep) {
    // The lane loops are unrolled so that the accumulators live in registers.
    Vec acc[Lanes];
#pragma GCC unroll 8
    for (int l = 0; l < Lanes; ++l) acc[l] = Vec{};
    const double* src = in + b;
    for (std::size_t k = 0; k < width; ++k) {
      const Vec w = Vec{} + weights[k];
#pragma GCC unroll 8
      for (int l = 0; l < Lanes; ++l) {
        Vec x;  // unaligned load
        std::memcpy(&x, src + k + kWidth * l, sizeof x);
        acc[l] += w * x;
      }
    }
#pragma GCC unroll 8
    for (int l = 0; l < Lanes; ++l) std::memcpy(out + b + kWidth * l, &acc[l], sizeof acc[l]);
  }
  for (; b < count; ++b) out[b] = applyWeights(in + b, weights, width);
}

}  // namespace

// Baseline (SSE2 on x86-64): sixteen registers of two doubles.
void convolveBaseline(const double* in, const double* weights, std::size_t width, double* out,
                      std::size_t count) {
  convolveBlocks<Vec2, 8>(in, weights, width, out, count);
}

#if defined(__x86_64__) || defined(__i386__)

// AVX2: sixteen registers of four doubles.
__attribute__((target("avx2"))) void convolveAvx2(const double* in, const double* weights,
                                                  std::size_t width, double* out,
                                                  std::size_t count) {
  convolveBlocks<Vec4, 8>(in, weights, width, out, count);
}

bool cpuHasAvx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}

#else

// Other processors: the generic vectors only.
void convolveAvx2(const double* in, const double* weights, std::size_t width, double* out,
                  std::size_t count) {
  convolveBaseline(in, weights, width, out, count);
}

bool cpuHasAvx2() { return false; }

#endif

void convolve(const double* in, const double* weights, std::size_t width, double* out,
              std::size_t count) {
  if (cpuHasAvx2())
    convolveAvx2(in, weights, width, out, count);
  else
    convolveBaseline(in, weights, width, out, count);
}

}  // namespace curvix::detail
