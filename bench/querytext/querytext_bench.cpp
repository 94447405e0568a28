// appendRounded on the numbers peak lines hold and ionsBlock on a block like the export's.
//
//   querytext_bench --benchmark_filter=Rounded
//   querytext_bench --benchmark_filter=IonsBlock
//
// The numbers: m/z from 100 to 2000 with all their binary digits (so 4 or 5 decimals are written);
// intensities from 0 to 1e7 that carry 0, 1 or 2 decimals (summed counts, as in the generated runs)
// written with the 4 decimals of a peak line, and arbitrary intensities written with 0-2 decimals.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "macro/core/QueryText.h"
#include "macro/settings/NumberText.h"

namespace {

constexpr std::size_t kNumbers = 4096;

std::vector<double> mzValues() {
  std::mt19937_64 random(1);
  std::uniform_real_distribution<double> mz(100.0, 2000.0);
  std::vector<double> values(kNumbers);
  for (double& v : values) v = mz(random);
  return values;
}

// Log-uniform up to 1e7, rounded to `places` decimals (negative: left with all their digits).
std::vector<double> intensityValues(int places) {
  std::mt19937_64 random(2);
  std::uniform_real_distribution<double> exponent(-1.0, 7.0);
  std::vector<double> values(kNumbers);
  for (double& v : values) {
    v = std::pow(10.0, exponent(random));
    if (places >= 0) v = std::nearbyint(v * std::pow(10.0, places)) / std::pow(10.0, places);
  }
  return values;
}

void runRounded(benchmark::State& state, const std::vector<double>& values, int decimals) {
  std::string text;
  text.reserve(kNumbers * 32);
  for (auto _ : state) {
    text.clear();
    for (const double v : values) macro::appendRounded(text, v, decimals);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
}

// Arg: decimals written.
void RoundedMz(benchmark::State& state) {
  runRounded(state, mzValues(), static_cast<int>(state.range(0)));
}
BENCHMARK(RoundedMz)->Arg(4)->Arg(5);

// Arg: decimals the intensities carry; written with 4 decimals as in a peak line.
void RoundedIntensity(benchmark::State& state) {
  runRounded(state, intensityValues(static_cast<int>(state.range(0))), 4);
}
BENCHMARK(RoundedIntensity)->Arg(0)->Arg(1)->Arg(2);

// Arg: decimals written, of intensities with all their digits.
void RoundedIntensityPlaces(benchmark::State& state) {
  runRounded(state, intensityValues(-1), static_cast<int>(state.range(0)));
}
BENCHMARK(RoundedIntensityPlaces)->Arg(0)->Arg(1)->Arg(2);

// A centroided product spectrum like those of the 960-cycle generated run's query: sorted m/z
// (written with 4 decimals), intensities from 0.1 to 10^4 with one decimal, one in ten whole,
// one in fifty below the cut.
std::vector<macro::query::Peak> blockPeaks(std::size_t n) {
  std::mt19937_64 random(3);
  std::uniform_real_distribution<double> mz(100.0, 2000.0);
  std::uniform_real_distribution<double> exponent(-1.0, 4.0);
  std::vector<macro::query::Peak> peaks(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double intensity = std::pow(10.0, exponent(random));
    const double written = i % 10 == 3 ? std::nearbyint(intensity) : std::nearbyint(intensity * 10) / 10;
    peaks[i] = {mz(random), i % 50 == 7 ? 0.0 : written};
  }
  std::sort(peaks.begin(), peaks.end(), [](const auto& a, const auto& b) { return a.mz < b.mz; });
  return peaks;
}

// Arg: peaks in the block (the 960-cycle generated run averages about 265).
void IonsBlock(benchmark::State& state) {
  const std::vector<macro::query::Peak> peaks = blockPeaks(static_cast<std::size_t>(state.range(0)));
  const std::string title =
      "File: example-960-s1.mzML, Sample: lumeris_example (sample number 1), Elution: 0.515 to 0.55 min, Period: 1, "
      "Cycle(s): 1-3 (Experiment 6)";
  std::size_t bytes = 0;
  for (auto _ : state) {
    const macro::query::RenderedBlock block = macro::query::ionsBlock({"", 482.769363600434, 2, title, peaks});
    bytes += block.text.size();
    benchmark::DoNotOptimize(block.text.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * peaks.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(IonsBlock)->Arg(265)->Arg(2000);

}  // namespace

BENCHMARK_MAIN();
