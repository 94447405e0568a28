#include "mathlib/operations/Fft.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

#include "mathlib/operations/FftKernels.h"
#include "mathlib/processing/CurvixError.h"

namespace curvix {
namespace {

constexpr const char* kNotPowerOfTwo = "The number of data points must be a power of two.";

// Largest FFT data object: 2N points with N a power of two must stay within
// what a host object holds.
constexpr std::size_t kMaxFftPoints = std::size_t{1} << 30;

using KernelFn = void (*)(const fftkernel::Tables&, double*, double*, double*);

struct Kernels {
  KernelFn forward;
  KernelFn inverse;
};

Kernels pickKernels() {
#if (defined(__x86_64__) || defined(__i386__)) && defined(QUORVEX_FFT_AVX2)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
    return {fftkernel::avx2::forward, fftkernel::avx2::inverse};
  }
#endif
  return {fftkernel::generic::forward, fftkernel::generic::inverse};
}

std::atomic<bool> g_baselineOnly{false};

Kernels kernels() {
  static const Kernels best = pickKernels();
  if (g_baselineOnly.load(std::memory_order_relaxed)) {
    return {fftkernel::generic::forward, fftkernel::generic::inverse};
  }
  return best;
}

// Roots of unity e^{2 pi i j / base} (base a power of two >= 8) from one
// octant of sines and cosines, so that every table holds exact 0 and 1 where
// they belong and symmetric values agree to the last bit.
class UnitRoots {
 public:
  explicit UnitRoots(std::size_t base) : m_base(base < 8 ? 8 : base), m_cos(m_base / 8 + 1), m_sin(m_base / 8 + 1) {
    const double step = 6.283185307179586476925286766559 / static_cast<double>(m_base);
    for (std::size_t j = 0; j <= m_base / 8; ++j) {
      m_cos[j] = std::cos(step * static_cast<double>(j));
      m_sin[j] = std::sin(step * static_cast<double>(j));
    }
    m_cos[0] = 1.0;
    m_sin[0] = 0.0;
  }

  // e^{2 pi i num / den}, den a power of two dividing the base.
  void get(std::size_t num, std::size_t den, double& c, double& s) const {
    const std::size_t e = m_base / 8;
    const std::size_t j = (num % den) * (m_base / den);
    const std::size_t octant = j / e;
    const std::size_t a = j % e;  // angle within the octant, in steps
    const std::size_t b = e - a;  // distance to the octant's end
    switch (octant) {
      case 0: c = m_cos[a]; s = m_sin[a]; break;
      case 1: c = m_sin[b]; s = m_cos[b]; break;
      case 2: c = -m_sin[a]; s = m_cos[a]; break;
      case 3: c = -m_cos[b]; s = m_sin[b]; break;
      case 4: c = -m_cos[a]; s = -m_sin[a]; break;
      case 5: c = -m_sin[b]; s = -m_cos[b]; break;
      case 6: c = m_sin[a]; s = -m_cos[a]; break;
      default: c = m_cos[b]; s = -m_sin[b]; break;
    }
  }

 private:
  std::size_t m_base;
  std::vector<double> m_cos;
  std::vector<double> m_sin;
};

struct AlignedFree {
  void operator()(double* p) const { std::free(p); }
};
using AlignedBuffer = std::unique_ptr<double[], AlignedFree>;

AlignedBuffer allocateAligned(std::size_t count) {
  const std::size_t bytes = ((count * sizeof(double) + 63) / 64) * 64;
  void* p = std::aligned_alloc(64, bytes == 0 ? 64 : bytes);
  if (p == nullptr) throw std::bad_alloc();
  return AlignedBuffer(static_cast<double*>(p));
}

}  // namespace

void fftkernel::useBaselineKernels(bool baseline) { g_baselineOnly.store(baseline, std::memory_order_relaxed); }

bool isFftPointCount(std::size_t count) { return count >= 2 && (count & (count - 1)) == 0; }

struct FftWorkArea::Plan {
  std::size_t m = 0;
  fftkernel::Tables tables;
  std::vector<std::vector<double>> passTwiddles;
  std::vector<const double*> passPointers;
  std::vector<double> firstPass;
  std::vector<double> shortRoots;
  std::vector<double> splitCos;
  std::vector<double> splitSin;
  AlignedBuffer work;  // both work buffers in one block
  double* work0 = nullptr;
  double* work1 = nullptr;

  // Radix 4 throughout, the last pass of radix 2 when log2 n is odd.
  // (Radix-8 passes were measured slower here: the extra register
  // pressure costs more than the sweep they save.)
  void planPasses(int log2n) {
    int count = 0;
    for (int i = 0; i < log2n / 2; ++i) tables.radix[count++] = 4;
    if (log2n % 2 != 0) tables.radix[count++] = 2;
    tables.passCount = count;
  }

  explicit Plan(std::size_t size) : m(size) {
    const std::size_t n = size / 2;
    int log2n = 0;
    while ((std::size_t{1} << log2n) < n) ++log2n;
    tables.n = n;
    const UnitRoots roots(2 * n);
    if (n >= 16) {
      planPasses(log2n);
      std::size_t len = n;
      for (int pass = 0; pass < tables.passCount; ++pass) {
        const std::size_t radix = static_cast<std::size_t>(tables.radix[pass]);
        const std::size_t count = len / radix;  // butterflies of the pass
        std::vector<double> w;
        if (pass == 0) {
          firstPass.resize(6 * count);
          for (std::size_t p = 0; p < count; ++p) {
            for (std::size_t k = 1; k <= 3; ++k) {
              roots.get(k * p, len, firstPass[(2 * k - 2) * count + p], firstPass[(2 * k - 1) * count + p]);
            }
          }
        } else if (pass + 1 < tables.passCount) {
          w.resize(2 * (radix - 1) * count);
          for (std::size_t p = 0; p < count; ++p) {
            for (std::size_t l = 1; l < radix; ++l) {
              double* at = &w[2 * ((radix - 1) * p + l - 1)];
              roots.get(l * p, len, at[0], at[1]);
            }
          }
        }
        passTwiddles.push_back(std::move(w));
        len /= radix;
      }
    } else {
      shortRoots.resize(2 * n);
      for (std::size_t j = 0; j < n; ++j) roots.get(j, n, shortRoots[2 * j], shortRoots[2 * j + 1]);
    }
    for (const auto& w : passTwiddles) passPointers.push_back(w.data());
    splitCos.resize(n / 2 + 1);
    splitSin.resize(n / 2 + 1);
    for (std::size_t k = 0; k <= n / 2; ++k) roots.get(k, 2 * n, splitCos[k], splitSin[k]);
    tables.twiddles = passPointers.data();
    tables.firstPass = firstPass.data();
    tables.splitCos = splitCos.data();
    tables.splitSin = splitSin.data();
    tables.shortRoots = shortRoots.data();
    // The second buffer starts a little over a 4 KiB multiple after the
    // first: a pass reads one and writes the other at equal positions, and
    // addresses equal modulo 4 KiB would make loads wait on unrelated stores.
    const std::size_t each = fftkernel::workBufferDoubles(n);
    const std::size_t second = (each + 511) / 512 * 512 + 136;
    work = allocateAligned(second + each);
    work0 = work.get();
    work1 = work.get() + second;
  }
};

FftWorkArea::FftWorkArea() = default;
FftWorkArea::~FftWorkArea() = default;
FftWorkArea::FftWorkArea(FftWorkArea&&) noexcept = default;
FftWorkArea& FftWorkArea::operator=(FftWorkArea&&) noexcept = default;

void FftWorkArea::rdft(double* a, std::size_t m) {
  if (!isFftPointCount(m)) throw MessageError(kNotPowerOfTwo);
  if (!m_plan || m_plan->m != m) m_plan = std::make_unique<Plan>(m);
  kernels().forward(m_plan->tables, a, m_plan->work0, m_plan->work1);
}

void FftWorkArea::irdft(double* a, std::size_t m) {
  if (!isFftPointCount(m)) throw MessageError(kNotPowerOfTwo);
  if (!m_plan || m_plan->m != m) m_plan = std::make_unique<Plan>(m);
  kernels().inverse(m_plan->tables, a, m_plan->work0, m_plan->work1);
}

void rdft(std::vector<double>& a) {
  FftWorkArea work;
  work.rdft(a);
}

void irdft(std::vector<double>& a) {
  FftWorkArea work;
  work.irdft(a);
}

XYPointList forwardFFT(const XYPointList& points, FftWorkArea& work) {
  const std::size_t n = points.size();
  if (n < 2) throw MessageError("There must be at least two data points.");
  if (n > kMaxFftPoints / 2) throw MessageError("There are too many data points for the transform.");
  std::size_t N = 2;
  while (N < n) N *= 2;
  const std::size_t M = 2 * N;

  std::vector<double> a(M, 0.0);
  for (std::size_t k = 0; k < n; ++k) a[2 * k] = points[k].y;
  work.rdft(a);

  XYPointList out(M);
  const double h = (points[n - 1].x - points[n - 2].x) / 2.0;
  for (std::size_t k = 0; k < N; ++k) {
    double xEven, xOdd;
    if (k + 1 < n) {
      xEven = points[k].x;
      xOdd = (points[k].x + points[k + 1].x) / 2.0;
    } else {
      // (2k - 2n + 2) h: computed in floating point, k + 1 >= n here.
      xEven = (2.0 * static_cast<double>(k) - 2.0 * static_cast<double>(n) + 2.0) * h + points[n - 1].x;
      xOdd = h + xEven;
    }
    out[2 * k] = {xEven, a[2 * k]};
    out[2 * k + 1] = {xOdd, a[2 * k + 1]};
  }
  return out;
}

namespace {

double partOf(double re, double im, std::int32_t fftType) {
  if (fftType == kFftRealPart) return re;
  if (fftType == kFftImaginaryPart) return im;
  return std::sqrt(re * re + im * im);
}

// Reverses each half of the y values in place; x stays.
void flipHalves(XYPointList& points) {
  const std::size_t m = points.size();
  const std::size_t half = m / 2;
  const std::size_t h = (m + 1) / 2;
  for (std::size_t i = 0; i < m / 4; ++i) {
    std::swap(points[i].y, points[half - 1 - i].y);
    std::swap(points[h + i].y, points[h + half - 1 - i].y);
  }
}

}  // namespace

XYPointList reverseFFT(const XYPointList& fftData, std::int32_t fftType, bool doFlip, FftWorkArea& work) {
  const std::size_t M = fftData.size();
  if (!isFftPointCount(M)) throw MessageError(kNotPowerOfTwo);
  std::vector<double> b(M);
  for (std::size_t j = 0; j < M; ++j) b[j] = fftData[j].y;
  work.irdft(b);
  const double scale = 2.0 / static_cast<double>(M);
  XYPointList out(M / 2);
  for (std::size_t k = 0; k < M / 2; ++k) {
    out[k] = {fftData[2 * k].x, partOf(b[2 * k], b[2 * k + 1], fftType) * scale};
  }
  if (doFlip) flipHalves(out);
  return out;
}

XYPointList getOnePartOfFFT(const XYPointList& fftData, std::int32_t fftType) {
  const std::size_t M = fftData.size();
  if (!isFftPointCount(M)) throw MessageError(kNotPowerOfTwo);
  XYPointList out(M / 2);
  for (std::size_t k = 0; k < M / 2; ++k) {
    out[k] = {fftData[2 * k].x, partOf(fftData[2 * k].y, fftData[2 * k + 1].y, fftType)};
  }
  return out;
}

void conjugateFFT(XYPointList& fftData) {
  if (!isFftPointCount(fftData.size())) throw MessageError(kNotPowerOfTwo);
  for (std::size_t j = 1; j < fftData.size(); j += 2) fftData[j].y = -fftData[j].y;
}

XYPointList multiplyFFT(const XYPointList& a, const XYPointList& b) {
  if (a.size() != b.size()) throw MessageError("Both data sets must have the same number of points.");
  if (!isFftPointCount(a.size())) throw MessageError(kNotPowerOfTwo);
  XYPointList out(a.size());
  for (std::size_t k = 0; k < a.size(); k += 2) {
    const double r1 = a[k].y, i1 = a[k + 1].y, r2 = b[k].y, i2 = b[k + 1].y;
    out[k] = {a[k].x, r1 * r2 - i1 * i2};
    out[k + 1] = {a[k + 1].x, r1 * i2 + i1 * r2};
  }
  return out;
}

}  // namespace curvix
