// Forward real FFT against FFTW's r2c transform of the same size, and the
// throughput of AddMissingZeros and Correlate.
//
//   operations_bench --benchmark_filter=Rdft
//   operations_bench --benchmark_filter='AddMissingZeros|Correlate'
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <vector>

#ifdef QUORVEX_BENCH_FFTW
#include <fftw3.h>
#endif

#include "mathlib/operations/Fft.h"
#include "mathlib/operations/GeneralOperations.h"

namespace {

std::vector<double> signal(std::size_t m) {
  std::vector<double> a(m);
  for (std::size_t i = 0; i < m; ++i) a[i] = std::sin(0.001 * static_cast<double>(i * i % 7919)) + 0.25;
  return a;
}

// The transform works in place and each round transforms the previous
// round's output; every 8 rounds (magnitudes grow by up to M per round) the
// input is restored with the clock stopped.
void Rdft(benchmark::State& state) {
  const auto m = static_cast<std::size_t>(state.range(0));
  const std::vector<double> input = signal(m);
  std::vector<double> a = input;
  curvix::FftWorkArea work;
  work.rdft(a);  // builds the tables outside the timed loop
  a = input;
  int rounds = 0;
  for (auto _ : state) {
    work.rdft(a);
    benchmark::DoNotOptimize(a.data());
    benchmark::ClobberMemory();
    if (++rounds == 8) {
      state.PauseTiming();
      a = input;
      rounds = 0;
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(m));
}
BENCHMARK(Rdft)->RangeMultiplier(2)->Range(1 << 10, 1 << 20);

#ifdef QUORVEX_BENCH_FFTW
// FFTW's out-of-place r2c, planned once with FFTW_MEASURE; the input array
// is not overwritten by an out-of-place r2c plan of rank 1, so no copy is
// needed here.
void FftwR2c(benchmark::State& state) {
  const auto m = static_cast<std::size_t>(state.range(0));
  const std::vector<double> input = signal(m);
  double* in = fftw_alloc_real(m);
  fftw_complex* out = fftw_alloc_complex(m / 2 + 1);
  fftw_plan plan = fftw_plan_dft_r2c_1d(static_cast<int>(m), in, out, FFTW_MEASURE);
  for (std::size_t i = 0; i < m; ++i) in[i] = input[i];
  for (auto _ : state) {
    fftw_execute(plan);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(m));
  fftw_destroy_plan(plan);
  fftw_free(in);
  fftw_free(out);
}
BENCHMARK(FftwR2c)->RangeMultiplier(2)->Range(1 << 10, 1 << 20);
#endif

curvix::XYPointList spectrum(std::size_t n, double start, double step) {
  curvix::XYPointList points(n);
  for (std::size_t i = 0; i < n; ++i) {
    points[i] = {start + step * static_cast<double>(i) + 0.37 * step, std::fabs(std::sin(0.01 * static_cast<double>(i)))};
  }
  return points;
}

// n input points resampled onto a grid of about the same size.
void AddMissingZeros(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const curvix::XYPointList points = spectrum(n, 100.0, 0.01);
  for (auto _ : state) {
    curvix::XYPointList grid = curvix::addMissingZeros(points, 100.0, 100.0 + 0.01 * static_cast<double>(n), 0.01);
    benchmark::DoNotOptimize(grid.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
BENCHMARK(AddMissingZeros)->RangeMultiplier(8)->Range(1 << 10, 1 << 22);

// Full cross-correlation: n^2 products per call.
void Correlate(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const curvix::XYPointList a = spectrum(n, 0.0, 1.0);
  const curvix::XYPointList b = spectrum(n, 0.5, 1.0);
  for (auto _ : state) {
    curvix::XYPointList c = curvix::correlate(a, b);
    benchmark::DoNotOptimize(c.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * static_cast<std::int64_t>(n));
}
BENCHMARK(Correlate)->RangeMultiplier(4)->Range(1 << 8, 1 << 14);

}  // namespace

BENCHMARK_MAIN();
