// Throughput of the processing cores on a 1,000,000-point synthetic profile
// spectrum (items = input points per second).
#include <benchmark/benchmark.h>

#include "ChargeStateAssigner.h"
#include "PeakCentroider.h"
#include "SavitzkyGolay.h"
#include "SyntheticSpectrum.h"

namespace {

using curvix::XYPointList;

// The macro's defaults: half height, merge within 0.1 Da.
curvix::CentroidSettings centroid2Settings() {
  curvix::CentroidSettings s{0.5, 0.1};
  s.useCentroid2 = true;
  return s;
}

const XYPointList& profile() {
  static const XYPointList points = curvix::bench::makeProfileSpectrum();
  return points;
}

const XYPointList& centroids() {
  static const XYPointList list =
      curvix::PeakCentroider(centroid2Settings()).run(profile(), false).centroids;
  return list;
}

void BM_Centroid2(benchmark::State& state, bool startsAndStops) {
  const XYPointList& input = profile();
  const curvix::PeakCentroider centroider(centroid2Settings());
  std::size_t found = 0;
  for (auto _ : state) {
    auto result = centroider.run(input, startsAndStops);
    found = result.centroids.size();
    benchmark::DoNotOptimize(result.centroids.data());
    benchmark::DoNotOptimize(result.startsAndStops.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * input.size()));
  state.counters["centroids"] = static_cast<double>(found);
}
BENCHMARK_CAPTURE(BM_Centroid2, plain, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Centroid2, withStartsAndStops, true)->Unit(benchmark::kMillisecond);

// A constant-intensity profile: every point is an apex candidate whose
// flanks reach the ends of the data. Time must grow linearly (up to a log)
// with the point count.
void BM_Centroid2Flat(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  XYPointList flat(n);
  for (std::size_t t = 0; t < n; ++t) flat[t] = {400.0 + 0.001 * double(t), 7.0};
  const curvix::PeakCentroider centroider(centroid2Settings());
  for (auto _ : state) {
    auto result = centroider.run(flat, false);
    benchmark::DoNotOptimize(result.centroids.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_Centroid2Flat)->Arg(100000)->Arg(2000000)->Unit(benchmark::kMillisecond);

void BM_AssignChargeStates(benchmark::State& state) {
  const XYPointList& input = centroids();
  const curvix::ChargeStateAssigner assigner(0.05);
  std::size_t charged = 0;
  for (auto _ : state) {
    auto charges = assigner.assign(input);
    benchmark::DoNotOptimize(charges.data());
    charged = 0;
    for (int32_t z : charges) charged += z != 0;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * input.size()));
  state.counters["centroids"] = static_cast<double>(input.size());
  state.counters["charged"] = static_cast<double>(charged);
}
BENCHMARK(BM_AssignChargeStates)->Unit(benchmark::kMillisecond);

// Each iteration smooths a fresh copy; the copy is outside the timing.
void BM_SavitzkyGolay(benchmark::State& state) {
  const int halfWindow = static_cast<int>(state.range(0));
  const XYPointList& input = profile();
  XYPointList work;
  for (auto _ : state) {
    state.PauseTiming();
    work = input;
    state.ResumeTiming();
    curvix::smoothSavitzkyGolay(work, halfWindow);
    benchmark::DoNotOptimize(work.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_SavitzkyGolay)->Arg(2)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
