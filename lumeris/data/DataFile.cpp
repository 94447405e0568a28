#include "DataFile.h"

#include <cmath>
#include <system_error>

namespace lumeris {

namespace {

std::string plural(int n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

}  // namespace

DataFile::DataFile(std::filesystem::path fileName) {
  std::error_code ec;
  auto absolute = std::filesystem::absolute(fileName, ec);
  m_fileName = ec ? std::move(fileName) : absolute.lexically_normal();
}

void DataFile::fail(const std::string& what) const {
  throw DataFileError(m_fileName.string() + ": " + what);
}

void DataFile::checkSample(int sample) const {
  const int n = doSampleCount();
  if (sample < 1 || sample > n) {
    fail("sample " + std::to_string(sample) + " does not exist (the file has " + plural(n, "sample") +
         ", numbered from 1)");
  }
}

void DataFile::checkPeriod(int sample, int period) const {
  checkSample(sample);
  const int n = doPeriodCount(sample);
  if (period < 0 || period >= n) {
    fail("period " + std::to_string(period) + " does not exist in sample " + std::to_string(sample) +
         " (it has " + plural(n, "period") + ", numbered from 0)");
  }
}

void DataFile::checkExperiment(int sample, int period, int experiment) const {
  checkPeriod(sample, period);
  const int n = doExperimentCount(sample, period);
  if (experiment < 0 || experiment >= n) {
    fail("experiment " + std::to_string(experiment) + " does not exist in sample " + std::to_string(sample) +
         ", period " + std::to_string(period) + " (it has " + plural(n, "experiment") + ", numbered from 0)");
  }
}

void DataFile::checkCycle(int sample, int period, int experiment, int cycle) const {
  checkExperiment(sample, period, experiment);
  const int n = doCycleCount(sample, period);
  if (cycle < 0 || cycle >= n) {
    fail("cycle " + std::to_string(cycle) + " does not exist in sample " + std::to_string(sample) + ", period " +
         std::to_string(period) + " (it has " + plural(n, "cycle") + ", numbered from 0)");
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

int DataFile::doScanCount(int sample, int period, int experiment) const {
  int count = 0;
  const int cycles = doCycleCount(sample, period);
  for (int c = 0; c < cycles; ++c) {
    if (doHasScan(sample, period, experiment, c)) ++count;
  }
  return count;
}

int DataFile::cycleAtTime(int sample, int period, int experiment, double seconds) const {
  checkExperiment(sample, period, experiment);
  if (std::isnan(seconds)) fail("cycleAtTime: the time is not a number");
  const int cycles = doCycleCount(sample, period);
  int best = -1;
  double bestDistance = 0.0;
  for (int c = 0; c < cycles; ++c) {
    const double distance = std::fabs(doCycleTime(sample, period, experiment, c) - seconds);
    if (best < 0 || distance < bestDistance) {
      best = c;
      bestDistance = distance;
    }
  }
  return best;
}

int DataFile::cycleAtTime(int sample, int experiment, double seconds) const {
  return cycleAtTime(sample, 0, experiment, seconds);
}

}  // namespace lumeris
