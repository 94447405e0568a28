// Opens an mzML file, plain or .mzML.gz (building its index), and decodes every spectrum, printing
// counts, a checksum of the data and the time of each phase. Run it under /usr/bin/time -v for the
// peak memory.
//   lumeris_mzml_scan FILE.mzML[.gz]
#include <chrono>
#include <cstdio>
#include <exception>

#include "MzmlFile.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: lumeris_mzml_scan FILE.mzML\n");
    return 2;
  }
  try {
    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    auto file = lumeris::MzmlFile::open(argv[1]);
    const auto t1 = Clock::now();
    std::size_t points = 0, failed = 0;
    double intensity = 0.0;
    for (std::size_t i = 0; i < file->spectrumCount(); ++i) {
      try {
        for (const auto& p : file->spectrumPoints(i)) {
          intensity += p.intensity;
          ++points;
        }
      } catch (const lumeris::DataFileError&) {
        ++failed;
      }
    }
    const auto t2 = Clock::now();
    const auto seconds = [](auto d) { return std::chrono::duration<double>(d).count(); };
    std::printf("spectra %zu (MS1 %zu, MS2 %zu), undecodable %zu, points %zu, intensity sum %.6g\n",
                file->spectrumCount(), file->spectraOfLevel(1), file->spectraOfLevel(2), failed, points, intensity);
    std::printf("index %s: %.3f s; decode all: %.3f s; total %.3f s\n",
                file->indexSource() == lumeris::MzmlIndexSource::OffsetIndex ? "from offset index" : "streaming pass",
                seconds(t1 - t0), seconds(t2 - t1), seconds(t2 - t0));
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lumeris_mzml_scan: %s\n", e.what());
    return 1;
  }
}
