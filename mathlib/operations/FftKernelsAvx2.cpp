// Kernels compiled with AVX2 and FMA (see CMakeLists.txt); called only when
// the processor reports both.
#define FFT_KERNEL_NS avx2
#include "mathlib/operations/FftKernels.inc"
