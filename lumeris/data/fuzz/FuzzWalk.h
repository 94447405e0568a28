#pragma once
// Walks everything a data file serves, as the host objects would, swallowing the errors a reader
// is allowed to give. Anything else (a crash, a sanitizer report, another exception) is a finding.

#include "DataFile.h"
#include "FileInfoReport.h"
#include "ScanSum.h"

namespace lumeris::fuzz {

inline void walk(const DataFile& file) {
  (void)lumerisInfoJson(file);
  for (int s = 1; s <= file.sampleCount(); ++s) {
    for (int p = 0; p < file.periodCount(s); ++p) {
      const int experiments = file.experimentCount(s, p);
      const int cycles = file.cycleCount(s, p);
      for (int e = 0; e < experiments; ++e) {
        (void)file.cycleAtTime(s, p, e, 60.0);
        for (int c = 0; c < cycles && c < 200; ++c) {
          (void)file.cycleTime(s, p, e, c);
          if (!file.hasScan(s, p, e, c)) continue;
          try {
            (void)file.scanInfo(s, p, e, c);
            (void)file.scanPoints(s, p, e, c);
          } catch (const DataFileError&) {
          }
        }
        try {
          (void)loadSummedSpectrum(file, s, p, e, 0.0, 1e9);
          (void)loadChromatogram(file, s, p, e);
        } catch (const DataFileError&) {
        }
      }
    }
  }
}

}  // namespace lumeris::fuzz
