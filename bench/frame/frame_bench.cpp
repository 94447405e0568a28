// Points per second of the processing methods called through the XY data
// adapter on a host::MemoryXYData object holding a synthetic 1,000,000-point
// profile spectrum, and of the adapter's bare ReadXYData + WriteXYData of
// the same object: one host call per point read and written, the floor any
// method that reads and rewrites the object pays. items = input points.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <stdexcept>

#include "SyntheticSpectrum.h"
#include "lumeris/host/MemoryXYData.h"
#include "mathlib/frame/ProcessingCurvix.h"
#include "mathlib/frame/XYDataAdapter.h"

namespace {

using curvix::XYPointList;

const XYPointList& profile() {
  static const XYPointList points = curvix::bench::makeProfileSpectrum();
  return points;
}

void fill(host::MemoryXYData& data, const XYPointList& points) {
  data.points().clear();
  data.points().reserve(points.size());
  for (const curvix::XYPoint& p : points) data.points().push_back({p.x, p.y, 0});
  data.title() = "Profile";
}

com::ComPtr<host::MemoryXYData> objectWith(const XYPointList& points) {
  auto data = host::MemoryXYData::create();
  fill(*data, points);
  return data;
}

// The macro's centroiding settings: half height, merge within 0.1 Da.
constexpr double kHeightFraction = 0.5;
constexpr double kMergeDistance = 0.1;

// The centroids of the profile, as AssignChargeStates receives them.
const XYPointList& centroids() {
  static const XYPointList list = [] {
    auto processing = curvix::ProcessingCurvix::create();
    auto in = objectWith(profile());
    auto out = host::MemoryXYData::create();
    if (processing->Centroid2(in->identity(), kHeightFraction, kMergeDistance, out->identity()) != com::S_OK)
      throw std::runtime_error("Centroid2 failed");
    return curvix::readXYData(out->identity());
  }();
  return list;
}

void requireOk(benchmark::State& state, com::HRESULT hr) {
  if (hr != com::S_OK) state.SkipWithError("the method failed");
}

void BM_AdapterReadWrite(benchmark::State& state, bool ofCentroids) {
  const XYPointList& points = ofCentroids ? centroids() : profile();
  auto data = objectWith(points);
  for (auto _ : state) {
    XYPointList read = curvix::readXYData(data->identity());
    curvix::writeXYData(data->identity(), read);
    benchmark::DoNotOptimize(data->points().data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * points.size()));
}
BENCHMARK_CAPTURE(BM_AdapterReadWrite, profile, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AdapterReadWrite, centroids, true)->Unit(benchmark::kMillisecond);

void BM_Centroid2(benchmark::State& state, bool startsAndStops) {
  auto processing = curvix::ProcessingCurvix::create();
  auto in = objectWith(profile());
  auto out = host::MemoryXYData::create();
  auto bounds = host::MemoryXYData::create();
  for (auto _ : state) {
    const com::HRESULT hr =
        startsAndStops ? processing->Centroid2WithStartsAndStops(in->identity(), kHeightFraction, kMergeDistance,
                                                                 out->identity(), bounds->identity())
                       : processing->Centroid2(in->identity(), kHeightFraction, kMergeDistance, out->identity());
    requireOk(state, hr);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * profile().size()));
  state.counters["centroids"] = static_cast<double>(out->points().size());
}
BENCHMARK_CAPTURE(BM_Centroid2, plain, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Centroid2, withStartsAndStops, true)->Unit(benchmark::kMillisecond);

void BM_AssignChargeStates(benchmark::State& state) {
  auto processing = curvix::ProcessingCurvix::create();
  auto data = objectWith(centroids());
  for (auto _ : state) requireOk(state, processing->AssignChargeStates(data->identity(), 0.05));
  std::size_t charged = 0;
  for (const host::XYEntry& e : data->points()) charged += e.user != 0;
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * centroids().size()));
  state.counters["centroids"] = static_cast<double>(centroids().size());
  state.counters["charged"] = static_cast<double>(charged);
}
BENCHMARK(BM_AssignChargeStates)->Unit(benchmark::kMillisecond);

// Smoothing rewrites the object in place; it is refilled outside the timing.
void BM_SavitzkyGolaySmooth(benchmark::State& state) {
  const auto halfWindow = static_cast<std::int16_t>(state.range(0));
  auto processing = curvix::ProcessingCurvix::create();
  auto data = objectWith(profile());
  for (auto _ : state) {
    state.PauseTiming();
    fill(*data, profile());
    state.ResumeTiming();
    requireOk(state, processing->SavitzkyGolaySmooth(data->identity(), halfWindow));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * profile().size()));
}
BENCHMARK(BM_SavitzkyGolaySmooth)->Arg(2)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
