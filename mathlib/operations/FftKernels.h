#pragma once
// Internal interface between the FFT plan (Fft.cpp) and its kernels.
// FftKernels.inc is compiled twice: once for the baseline instruction set
// and, on x86-64, once with AVX2 and FMA; Fft.cpp picks one at run time.
// The kernel translation units see only this plain struct and raw pointers,
// so no inline function of a library header is ever compiled with the wider
// instruction set (the linker could otherwise keep that copy for everyone).
#include <cstddef>

namespace curvix::fftkernel {

// Intermediate buffers of the passes are padded: after every kPadBlock
// doubles come kPadDoubles unused ones. The passes read and write four to
// eight streams whose distances are large powers of two; without the gaps
// they would all fall into the same cache sets and evict each other.
// Position i of a padded array lives at padded(i); the imaginary array
// starts imOffset doubles after the real one.
constexpr std::size_t kPadShift = 9;  // blocks of 512 doubles (4 KiB)
constexpr std::size_t kPadBlock = std::size_t{1} << kPadShift;
constexpr std::size_t kPadDoubles = 8;  // one cache line
// Transforms of fewer values keep their arrays plain (see FftKernels.inc).
constexpr std::size_t kPaddedFrom = 262144;
static constexpr std::size_t paddedLength(std::size_t n) { return n + (n >> kPadShift) * kPadDoubles; }
// The imaginary array is moved off the real one's cache sets as well (a
// multiple of 4 doubles keeps 32-byte alignment).
static constexpr std::size_t imOffsetFor(std::size_t n) { return paddedLength(n) + 40; }
static constexpr std::size_t workBufferDoubles(std::size_t n) { return imOffsetFor(n) + paddedLength(n) + 8; }

// Tables of a complex transform of n = M/2 values (n a power of two, >= 1)
// and of the real-data split step. For n >= 16 the transform is a sequence
// of radix-4 passes, the last one of radix 2 when log2 n is odd (the last
// pass's twiddles are all 1). For n < 16 it is a direct evaluation from
// shortRoots.
constexpr int kMaxPasses = 40;
struct Tables {
  std::size_t n = 0;
  int passCount = 0;
  int radix[kMaxPasses] = {};
  // Middle pass i: w^{l p} for l = 1..3, re and im, per butterfly p.
  const double* const* twiddles = nullptr;
  const double* firstPass = nullptr;    // pass 0: w, w^2, w^3 as six arrays of n/4
  const double* splitCos = nullptr;     // cos(pi k / n), k = 0..n/2
  const double* splitSin = nullptr;     // sin(pi k / n)
  const double* shortRoots = nullptr;   // n < 16: e^{2 pi i j / n}, re and im, j < n
};

// a: the M reals, transformed in place. work0, work1: workBufferDoubles(n)
// doubles each, 32-byte aligned, contents free.
namespace generic {
void forward(const Tables& t, double* a, double* work0, double* work1);
void inverse(const Tables& t, double* a, double* work0, double* work1);
}  // namespace generic
namespace avx2 {
void forward(const Tables& t, double* a, double* work0, double* work1);
void inverse(const Tables& t, double* a, double* work0, double* work1);
}  // namespace avx2

// Makes the plan use the baseline kernels even where AVX2 is available, so
// that tests cover both variants on one machine. Not for production use.
void useBaselineKernels(bool baseline);

}  // namespace curvix::fftkernel
