// Companion of compare-savgol. Usage:
//   savgol_timing generate FILE [POINTS]       write a synthetic profile spectrum
//   savgol_timing time FILE HALFWINDOW REPEATS [OUT]
// "time" smooths a fresh copy of the points REPEATS times, prints the best
// and median wall time of the smoothing alone in milliseconds, and writes
// the smoothed points to OUT when given.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "SavitzkyGolay.h"
#include "SyntheticSpectrum.h"

int main(int argc, char** argv) {
  try {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "generate" && (argc == 3 || argc == 4)) {
      curvix::bench::SpectrumShape shape;
      if (argc == 4) shape.points = std::strtoull(argv[3], nullptr, 10);
      curvix::bench::writePoints(argv[2], curvix::bench::makeProfileSpectrum(shape));
      return 0;
    }
    if (mode == "time" && (argc == 5 || argc == 6)) {
      const curvix::XYPointList input = curvix::bench::readPoints(argv[2]);
      const int halfWindow = std::atoi(argv[3]);
      const int repeats = std::max(1, std::atoi(argv[4]));
      std::vector<double> ms;
      curvix::XYPointList work;
      for (int r = 0; r < repeats; ++r) {
        work = input;
        const auto start = std::chrono::steady_clock::now();
        curvix::smoothSavitzkyGolay(work, halfWindow);
        const auto stop = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
      }
      std::sort(ms.begin(), ms.end());
      std::printf("%.6f %.6f\n", ms.front(), ms[ms.size() / 2]);
      if (argc == 6) curvix::bench::writePoints(argv[5], work);
      return 0;
    }
    std::fprintf(stderr,
                 "usage: savgol_timing generate FILE [POINTS]\n"
                 "       savgol_timing time FILE HALFWINDOW REPEATS [OUT]\n");
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "savgol_timing: %s\n", e.what());
    return 1;
  }
}
