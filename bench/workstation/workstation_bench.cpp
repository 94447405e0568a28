// Drawing and opening in the workstation window, offscreen.
//   ColumnEnvelope/N        the envelope of an N-point trace over 1000 pixel columns
//   RedrawChromatogram/N    one full paint of a 1000 x 400 chromatogram pane of N cycles
//   OpenToFirstChromatogram opening a generated run of WORKSTATION_BENCH_CYCLES cycles (12000 by
//                           default) in the window until its chromatogram has been drawn
// The run is generated once into WORKSTATION_BENCH_DIR (default: the system's temporary folder).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "lumeris/example/ExampleGenerator.h"
#include "lumeris/host/HostClasses.h"
#include "lumeris/host/Workstation.h"
#include "lumeris/workstation/Envelope.h"
#include "lumeris/workstation/MainWindow.h"
#include "lumeris/workstation/PlotPane.h"

namespace {

using lumeris::workstation::MainWindow;
using lumeris::workstation::PlotPane;

int benchCycles() {
  const char* text = std::getenv("WORKSTATION_BENCH_CYCLES");
  return text && std::atoi(text) > 0 ? std::atoi(text) : 12000;
}

const std::filesystem::path& generatedRun() {
  static const std::filesystem::path path = [] {
    const char* dir = std::getenv("WORKSTATION_BENCH_DIR");
    const std::filesystem::path folder = dir && *dir ? dir : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(folder);
    const int cycles = benchCycles();
    const std::filesystem::path p = folder / ("workstation-bench-" + std::to_string(cycles) + ".mzML");
    if (!std::filesystem::exists(p)) lumeris::makeExample(p, cycles, 1);
    return p;
  }();
  return path;
}

// A chromatogram-like trace: one point per cycle over 60 minutes, peaks on a noisy baseline.
std::vector<::host::XYEntry> syntheticTrace(std::size_t n) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> noise(0.0, 1000.0);
  std::vector<::host::XYEntry> points(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double minutes = 60.0 * static_cast<double>(i) / static_cast<double>(n);
    const double peaks = 1e6 * std::exp(-std::pow(minutes - 20, 2) / 0.5) + 4e5 * std::exp(-std::pow(minutes - 41, 2));
    points[i] = {minutes, 5e4 + peaks + noise(random), 0};
  }
  return points;
}

void ColumnEnvelope(benchmark::State& state) {
  const auto points = syntheticTrace(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto columns = lumeris::workstation::columnEnvelope(points, true, 0.0, 60.0, 1000);
    benchmark::DoNotOptimize(columns.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ColumnEnvelope)->Arg(12000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The chromatogram of the generated run, its points replaced by a trace of N cycles when N differs.
void RedrawChromatogram(benchmark::State& state) {
  auto& station = lumeris::host::Workstation::instance();
  station.showTotalIonChromatogram(generatedRun(), 1);
  auto& points = station.activeGraphWindow()->paneData(1)->points();
  if (points.size() != static_cast<std::size_t>(state.range(0)))
    points = syntheticTrace(static_cast<std::size_t>(state.range(0)));
  PlotPane pane(1, {});
  pane.resize(1000, 400);
  QImage image(pane.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter painter(&image);
    pane.render(painter, pane.size());
  }
  state.counters["points"] = static_cast<double>(points.size());
  station.closeGraphWindow();
}
BENCHMARK(RedrawChromatogram)->Arg(12000)->Arg(100000)->Unit(benchmark::kMillisecond);

void OpenToFirstChromatogram(benchmark::State& state) {
  const QString file = QString::fromStdString(generatedRun().string());
  for (auto _ : state) {
    MainWindow window;
    window.setBatchMode(true);
    bool done = false;
    window.setOpenedHandler([&](const QString& error) {
      if (!error.isEmpty()) state.SkipWithError(error.toStdString().c_str());
      done = true;
    });
    window.show();
    window.openFile(file);
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QImage shot = window.grab().toImage();  // the first chromatogram drawn
    benchmark::DoNotOptimize(shot.bits());
    state.PauseTiming();
    lumeris::host::Workstation::instance().closeGraphWindow();
    state.ResumeTiming();
  }
  state.counters["cycles"] = benchCycles();
}
BENCHMARK(OpenToFirstChromatogram)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  lumeris::host::registerHostClasses();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
