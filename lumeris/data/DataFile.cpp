/*
 * Implements the checked front of a data file over the hooks that format readers override. A
 * public accessor first validates its indexes from the outside in (sample, period, experiment,
 * cycle) and then calls the matching hook, so the hooks receive only indexes that exist. Lookups
 * by time go through an index of cycle and scan times, built once per experiment from the same
 * hooks and kept for the object's life. They use binary search when the times are in order and a
 * linear walk when they are not.
 */
#include "DataFile.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "Counted.h"
#include "PlausibleValues.h"

namespace lumeris {

// For readers that leave nothing out. The full type comes from PlausibleValues.h, as the class
// header only declares it.
ImplausibleValues DataFile::implausibleValues() const { return {}; }

// Goes through the virtual call, so a reader that overrides implausibleValues gets a matching
// count here.
std::size_t DataFile::droppedPoints() const { return implausibleValues().points(); }

// If the absolute path cannot be determined, the path is kept as given instead of throwing.
// Normalising is purely textual: "a/../b" becomes "b" without looking at the disk or resolving
// links.
DataFile::DataFile(std::filesystem::path fileName) {
  std::error_code ec;
  auto absolute = std::filesystem::absolute(fileName, ec);
  m_fileName = ec ? std::move(fileName) : absolute.lexically_normal();
}

void DataFile::fail(const std::string& what) const {
  throw DataFileError(m_fileName.string() + ": " + what);
}

// Samples are the one index counted from 1, hence bounds that differ from the checks below. A file
// with no samples rejects every number.
void DataFile::checkSample(int sample) const {
  const int n = doSampleCount();
  if (sample < 1 || sample > n) {
    fail("sample " + std::to_string(sample) + " does not exist (the file has " + counted(n, "sample") +
         ", numbered from 1)");
  }
}

void DataFile::checkPeriod(int sample, int period) const {
  // Must come first: doPeriodCount may assume that the sample exists. The deeper checks chain in
  // the same way.
  checkSample(sample);
  const int n = doPeriodCount(sample);
  if (period < 0 || period >= n) {
    fail("period " + std::to_string(period) + " does not exist in sample " + std::to_string(sample) +
         " (it has " + counted(n, "period") + ", numbered from 0)");
  }
}

void DataFile::checkExperiment(int sample, int period, int experiment) const {
  checkPeriod(sample, period);
  const int n = doExperimentCount(sample, period);
  if (experiment < 0 || experiment >= n) {
    fail("experiment " + std::to_string(experiment) + " does not exist in sample " + std::to_string(sample) +
         ", period " + std::to_string(period) + " (it has " + counted(n, "experiment") + ", numbered from 0)");
  }
}

void DataFile::checkCycle(int sample, int period, int experiment, int cycle) const {
  checkExperiment(sample, period, experiment);
  // The cycle count belongs to the period and is shared by its experiments, so the message does
  // not name the experiment.
  const int n = doCycleCount(sample, period);
  if (cycle < 0 || cycle >= n) {
    fail("cycle " + std::to_string(cycle) + " does not exist in sample " + std::to_string(sample) + ", period " +
         std::to_string(period) + " (it has " + counted(n, "cycle") + ", numbered from 0)");
  }
}

int DataFile::sampleCount() const { return doSampleCount(); }

std::string DataFile::sampleName(int sample) const {
  checkSample(sample);
  return doSampleName(sample);
}

int DataFile::periodCount(int sample) const {
  checkSample(sample);
  return doPeriodCount(sample);
}

int DataFile::experimentCount(int sample, int period) const {
  checkPeriod(sample, period);
  return doExperimentCount(sample, period);
}

Experiment DataFile::experiment(int sample, int period, int experiment) const {
  checkExperiment(sample, period, experiment);
  return doExperiment(sample, period, experiment);
}

int DataFile::cycleCount(int sample, int period) const {
  checkPeriod(sample, period);
  return doCycleCount(sample, period);
}

double DataFile::cycleTime(int sample, int period, int experiment, int cycle) const {
  checkCycle(sample, period, experiment, cycle);
  return doCycleTime(sample, period, experiment, cycle);
}

bool DataFile::hasScan(int sample, int period, int experiment, int cycle) const {
  checkCycle(sample, period, experiment, cycle);
  return doHasScan(sample, period, experiment, cycle);
}

double DataFile::scanTic(int sample, int period, int experiment, int cycle) const {
  checkCycle(sample, period, experiment, cycle);
  // Asking doHasScan first keeps the hook's precondition, and a missing scan yields 0 here where
  // scanInfo throws.
  return doHasScan(sample, period, experiment, cycle) ? doScanTic(sample, period, experiment, cycle) : 0.0;
}

// Builds the whole ScanInfo for one number; a reader that can get the total ion current more
// cheaply overrides this.
double DataFile::doScanTic(int sample, int period, int experiment, int cycle) const {
  return doScanInfo(sample, period, experiment, cycle).tic;
}

ScanInfo DataFile::scanInfo(int sample, int period, int experiment, int cycle) const {
  checkCycle(sample, period, experiment, cycle);
  if (!doHasScan(sample, period, experiment, cycle)) {
    fail("experiment " + std::to_string(experiment) + " has no scan in cycle " + std::to_string(cycle) +
         " (sample " + std::to_string(sample) + ", period " + std::to_string(period) + ")");
  }
  return doScanInfo(sample, period, experiment, cycle);
}

std::vector<Point> DataFile::scanPoints(int sample, int period, int experiment, int cycle) const {
  checkCycle(sample, period, experiment, cycle);
  if (!doHasScan(sample, period, experiment, cycle)) {
    fail("experiment " + std::to_string(experiment) + " has no scan in cycle " + std::to_string(cycle) +
         " (sample " + std::to_string(sample) + ", period " + std::to_string(period) + ")");
  }
  return doScanPoints(sample, period, experiment, cycle);
}

int DataFile::scanCount(int sample, int period, int experiment) const {
  checkExperiment(sample, period, experiment);
  return doScanCount(sample, period, experiment);
}

// Asks the hook once per cycle, so the cost grows with the length of the period. The indexes were
// checked by scanCount, which is why the hooks are called directly.
int DataFile::doScanCount(int sample, int period, int experiment) const {
  int count = 0;
  const int cycles = doCycleCount(sample, period);
  for (int c = 0; c < cycles; ++c) {
    if (doHasScan(sample, period, experiment, c)) ++count;
  }
  return count;
}

namespace {
// Equal neighbours pass, and so does an empty list. NaN needs its own test because comparisons
// with it are false, and it would slip through and break the ordering that binary search relies
// on.
bool neverDecreases(const std::vector<double>& times) {
  for (std::size_t i = 0; i < times.size(); ++i)
    if (std::isnan(times[i]) || (i > 0 && times[i] < times[i - 1])) return false;
  return true;
}
}  // namespace

// Callers check the indexes first. An entry is never rebuilt, so a reader's times and scans must
// not change once asked for. The returned reference stays valid when other experiments are added,
// since a std::map does not move its elements. If a hook throws while the index is being built,
// nothing is stored.
const DataFile::TimeIndex& DataFile::timeIndex(int sample, int period, int experiment) const {
  const auto key = std::make_tuple(sample, period, experiment);
  if (auto it = m_timeIndexes.find(key); it != m_timeIndexes.end()) return it->second;
  TimeIndex index;
  const int cycles = doCycleCount(sample, period);
  index.cycleTimes.reserve(static_cast<std::size_t>(cycles));
  for (int c = 0; c < cycles; ++c) {
    const double t = doCycleTime(sample, period, experiment, c);
    index.cycleTimes.push_back(t);
    if (doHasScan(sample, period, experiment, c)) {
      // These two lists grow together: position i in both describes the same scan, and cycles
      // without a scan have no entry.
      index.scanTimes.push_back(t);
      index.scanCycles.push_back(c);
    }
  }
  index.cycleTimesSorted = neverDecreases(index.cycleTimes);
  // Judged separately, because the scans can be in order even when a cycle without a scan has a
  // time that is not.
  index.scanTimesSorted = neverDecreases(index.scanTimes);
  return m_timeIndexes.emplace(key, std::move(index)).first->second;
}

int DataFile::cycleAtTime(int sample, int period, int experiment, double seconds) const {
  checkExperiment(sample, period, experiment);
  // NaN has no nearest time: the comparisons in both searches below would be false and yield an
  // arbitrary cycle.
  if (std::isnan(seconds)) fail("cycleAtTime: the time is not a number");
  const TimeIndex& index = timeIndex(sample, period, experiment);
  const std::vector<double>& times = index.cycleTimes;
  if (times.empty()) return -1;
  if (index.cycleTimesSorted) {
    // The nearest of the first time not below `seconds` and the last time below it; of equal
    // times the first cycle, and on equal distances the lower cycle, as the walk below gives.
    const auto above = std::lower_bound(times.begin(), times.end(), seconds);
    if (above == times.begin()) return 0;
    // Steps back to the first cycle that shares the time just below. With times 10, 20, 20, 30 and
    // 24 seconds, above is index 3 and below becomes index 1, not 2; the distances 6 and 4 then
    // select cycle 1.
    const auto below = std::lower_bound(times.begin(), above, *(above - 1));
    if (above == times.end()) return static_cast<int>(below - times.begin());
    // The strict comparison gives ties to the lower cycle: at 25 seconds in that example both
    // distances are 5, and cycle 1 wins.
    return std::fabs(*above - seconds) < std::fabs(*below - seconds) ? static_cast<int>(above - times.begin())
                                                                      : static_cast<int>(below - times.begin());
  }
  int best = -1;
  double bestDistance = 0.0;
  for (int c = 0; c < static_cast<int>(times.size()); ++c) {
    const double distance = std::fabs(times[static_cast<std::size_t>(c)] - seconds);
    // Only a strictly smaller distance replaces the best, so the earliest of equally near cycles
    // stays.
    if (best < 0 || distance < bestDistance) {
      best = c;
      bestDistance = distance;
    }
  }
  return best;
}

std::vector<int> DataFile::scanCyclesInRange(int sample, int period, int experiment, double startSeconds,
                                             double endSeconds) const {
  checkExperiment(sample, period, experiment);
  const TimeIndex& index = timeIndex(sample, period, experiment);
  std::vector<int> cycles;
  if (index.scanTimesSorted) {
    const auto first = std::lower_bound(index.scanTimes.begin(), index.scanTimes.end(), startSeconds);
    // Searching from first, not from the beginning, keeps last from falling before it: if the end
    // lies before the start, the range is empty and the loop does not run. Both bounds are
    // inclusive, so scan times 1, 2, 2, 5 with the range 2 to 5 give positions 1 to 3.
    const auto last = std::upper_bound(first, index.scanTimes.end(), endSeconds);
    // The position among the scans is not the cycle number once a cycle lacks a scan, so it is
    // translated through scanCycles.
    for (auto it = first; it != last; ++it) cycles.push_back(index.scanCycles[static_cast<std::size_t>(it - index.scanTimes.begin())]);
    return cycles;
  }
  for (std::size_t i = 0; i < index.scanTimes.size(); ++i) {
    const double t = index.scanTimes[i];
    if (t < startSeconds || t > endSeconds) continue;
    cycles.push_back(index.scanCycles[i]);
  }
  return cycles;
}

// A sample without periods fails the period check here instead of returning -1.
int DataFile::cycleAtTime(int sample, int experiment, double seconds) const {
  return cycleAtTime(sample, 0, experiment, seconds);
}

}  // namespace lumeris
