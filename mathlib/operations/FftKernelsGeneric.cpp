// Kernels for the baseline instruction set.
#define FFT_KERNEL_NS generic
#include "mathlib/operations/FftKernels.inc"
