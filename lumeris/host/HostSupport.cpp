/*
 * Turns an index that a data file lacks into a HostFailure with DISP_E_BADINDEX, whose text names
 * the file and the count it really has. The checks nest: those for experiments and cycles first
 * run the period check, which first runs the sample check. So the outermost bad index is the one
 * reported, and a count is asked for only under a parent known to exist.
 */
#include "lumeris/host/HostSupport.h"

#include "lumeris/data/Counted.h"

namespace lumeris::host {

void checkSample(const DataFile& file, int sample) {
  const int n = file.sampleCount();
  // Both 1 and n pass; a file with no samples refuses every number.
  if (sample < 1 || sample > n)
    failBadIndex("Sample " + std::to_string(sample) + " does not exist in " + file.fileName().string() +
                 " (it has " + counted(n, "sample") + ", numbered from 1).");
}

void checkPeriod(const DataFile& file, int sample, int period) {
  checkSample(file, sample);
  const int n = file.periodCount(sample);
  // With 3 periods, 0 to 2 pass and 3 is refused.
  if (period < 0 || period >= n)
    failBadIndex("Period " + std::to_string(period) + " does not exist in sample " + std::to_string(sample) + " of " +
                 file.fileName().string() + " (it has " + counted(n, "period") + ", numbered from 0).");
}

void checkExperiment(const DataFile& file, int sample, int period, int experiment) {
  checkPeriod(file, sample, period);
  const int n = file.experimentCount(sample, period);
  if (experiment < 0 || experiment >= n)
    failBadIndex("Experiment " + std::to_string(experiment) + " does not exist in sample " + std::to_string(sample) +
                 ", period " + std::to_string(period) + " of " + file.fileName().string() + " (it has " +
                 counted(n, "experiment") + ", numbered from 0).");
}

void checkCycle(const DataFile& file, int sample, int period, int cycle) {
  checkPeriod(file, sample, period);
  const int n = file.cycleCount(sample, period);
  if (cycle < 0 || cycle >= n)
    failBadIndex("Cycle " + std::to_string(cycle) + " does not exist in sample " + std::to_string(sample) +
                 ", period " + std::to_string(period) + " of " + file.fileName().string() + " (it has " +
                 counted(n, "cycle") + ", numbered from 0).");
}

}  // namespace lumeris::host
