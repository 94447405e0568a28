/*
 * Serves scans from a model held in memory and lets code assemble such a model step by step.
 * DataFileBuilder records what it is told, and build() passes a copy to the MemoryDataFile
 * constructor, which screens it, validates it and keeps the result. The accessors then answer by
 * indexing into that model and rely on the validated rules, such as one scan per experiment in a
 * cycle. Sample numbers count from 1 there, while periods, experiments and cycles count from 0.
 */
#include "MemoryDataFile.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "Counted.h"
#include "PlausibleValues.h"
#include "ScanTypes.h"

namespace lumeris {

namespace {

// Both indices are 0-based positions in the vectors, so place(0, 2) gives "samples[0].periods[2]",
// which is sample 1 for the accessors.
std::string place(std::size_t s, std::size_t p) {
  return "samples[" + std::to_string(s) + "].periods[" + std::to_string(p) + "]";
}

// A finite value outside its bounds; non-finite ones are validateModel's to refuse.
bool finiteButImplausible(double value, bool plausible) { return std::isfinite(value) && !plausible; }

}  // namespace

ImplausibleValues screenImplausibleValues(DataModel& model) {
  ImplausibleValues counts;
  for (SampleData& sample : model.samples) {
    for (PeriodData& period : sample.periods) {
      double previousTime = 0.0;  // a cycle without a time of its own takes the one before
      for (CycleData& cycle : period.cycles) {
        // With times 10, implausible, 12 the cycles end up at 10, 10, 12. The copied time equals
        // its predecessor's, so it cannot break the rule that times must not decrease.
        if (finiteButImplausible(cycle.time, isPlausibleSeconds(cycle.time))) {
          cycle.time = previousTime;
          ++counts.timesOutside;
        }
        // Taken after the replacement, so a run of implausible times all inherit the last one
        // kept.
        previousTime = cycle.time;
        for (ScanData& scan : cycle.scans) {
          if (scan.time && finiteButImplausible(*scan.time, isPlausibleSeconds(*scan.time))) {
            scan.time.reset();
            ++counts.timesOutside;
          }
          // 0 already means no precursor, so it is neither changed nor counted; the charge below
          // is treated alike.
          if (scan.precursorMz != 0.0 && finiteButImplausible(scan.precursorMz, isPlausiblePrecursorMz(scan.precursorMz))) {
            scan.precursorMz = 0.0;
            ++counts.precursorsOutside;
          }
          if (scan.charge != 0 && !isPlausibleCharge(scan.charge)) {
            scan.charge = 0;
            ++counts.chargesOutside;
          }
          const bool anyFiniteButImplausible = std::any_of(scan.points.begin(), scan.points.end(), [](const Point& p) {
            return std::isfinite(p.mz) && std::isfinite(p.intensity) && !isPlausiblePoint(p);
          });
          if (!anyFiniteButImplausible) continue;
          // The predicate counts as it removes, which works because erase_if applies it once to
          // each point. The remaining points keep their order.
          std::erase_if(scan.points, [&counts](const Point& p) {
            // A point with one non-finite value stays even if its other value is implausible, so
            // that validateModel refuses the model instead of the point silently disappearing.
            if (!std::isfinite(p.mz) || !std::isfinite(p.intensity) || isPlausiblePoint(p)) return false;
            // A point counts once: under m/z if that is out of bounds, whatever its intensity,
            // otherwise under intensity.
            ++(isPlausiblePeakMz(p.mz) ? counts.pointsIntensityOutside : counts.pointsMzOutside);
            return true;
          });
        }
      }
    }
  }
  return counts;
}

// Walks the model in order and throws at the first broken rule, so one call reports one problem.
// Plausibility bounds are not checked here.
void validateModel(const DataModel& model, const std::string& origin) {
  // Always throws, so the code after a failed check never runs and later lines may rely on that
  // check.
  auto fail = [&](const std::string& where, const std::string& what) {
    throw DataFileError(origin + ": " + where + ": " + what);
  };
  for (std::size_t s = 0; s < model.samples.size(); ++s) {
    const SampleData& sample = model.samples[s];
    for (std::size_t p = 0; p < sample.periods.size(); ++p) {
      const PeriodData& period = sample.periods[p];
      const std::string periodPlace = place(s, p);
      for (std::size_t e = 0; e < period.experiments.size(); ++e) {
        if (!std::isfinite(period.experiments[e].fixedMass)) {
          fail(periodPlace + ".experiments[" + std::to_string(e) + "].fixedMass", "is not a finite number");
        }
      }
      const auto experimentCount = period.experiments.size();
      for (std::size_t c = 0; c < period.cycles.size(); ++c) {
        const CycleData& cycle = period.cycles[c];
        const std::string cyclePlace = periodPlace + ".cycles[" + std::to_string(c) + "]";
        if (!std::isfinite(cycle.time)) fail(cyclePlace + ".time", "is not a finite number");
        // Equal times pass: 10, 10 is accepted, 10, 9.5 is not. Both values are known to be finite
        // here, so the comparison cannot be defeated by a NaN.
        if (c > 0 && cycle.time < period.cycles[c - 1].time) {
          fail(cyclePlace + ".time", numberText(cycle.time) + " is earlier than the previous cycle's time " +
                                         numberText(period.cycles[c - 1].time) + " (cycle times must not decrease)");
        }
        // For each experiment, the index of its scan in this cycle, or -1 while it has none. It
        // starts afresh for every cycle.
        std::vector<int> seenAt(experimentCount, -1);
        for (std::size_t k = 0; k < cycle.scans.size(); ++k) {
          const ScanData& scan = cycle.scans[k];
          const std::string scanPlace = cyclePlace + ".scans[" + std::to_string(k) + "]";
          // Must come before the lookup in seenAt, which uses the experiment number as an index.
          if (scan.experiment < 0 || static_cast<std::size_t>(scan.experiment) >= experimentCount) {
            fail(scanPlace + ".experiment",
                 std::to_string(scan.experiment) + (scan.experiment < 0 ? " is negative" : " is beyond the " +
                     counted(static_cast<std::int64_t>(experimentCount), "experiment") + " of the period"));
          }
          auto& seen = seenAt[static_cast<std::size_t>(scan.experiment)];
          if (seen >= 0) {
            fail(scanPlace + ".experiment", "experiment " + std::to_string(scan.experiment) +
                                                " already has a scan in this cycle (scans[" + std::to_string(seen) + "])");
          }
          // Keeps the position so that a duplicate can name the earlier scan: if scans[0] and
          // scans[2] both belong to experiment 1, the error is placed at scans[2] and mentions
          // scans[0].
          seen = static_cast<int>(k);
          if (scan.time && !std::isfinite(*scan.time)) fail(scanPlace + ".time", "is not a finite number");
          if (scan.tic && !std::isfinite(*scan.tic)) fail(scanPlace + ".tic", "is not a finite number");
          if (!std::isfinite(scan.precursorMz)) fail(scanPlace + ".precursorMz", "is not a finite number");
          for (std::size_t i = 0; i < scan.points.size(); ++i) {
            const Point& pt = scan.points[i];
            const std::string pointPlace = scanPlace + ".points[" + std::to_string(i) + "]";
            if (!std::isfinite(pt.mz) || !std::isfinite(pt.intensity)) fail(pointPlace, "is not a pair of finite numbers");
            if (i > 0 && pt.mz < scan.points[i - 1].mz) {
              fail(pointPlace, "m/z " + numberText(pt.mz) + " is below the previous point's " +
                                   numberText(scan.points[i - 1].mz) + " (points must be in ascending m/z)");
            }
          }
        }
      }
    }
  }
}

// Screening has to come first: an implausible m/z or cycle time that would break the ascending
// order is gone before validateModel looks at the order. The name is read through this->fileName()
// because the parameter of that name has already been moved from.
MemoryDataFile::MemoryDataFile(DataModel model, std::filesystem::path fileName)
    : DataFile(std::move(fileName)), m_model(std::move(model)) {
  m_screened = screenImplausibleValues(m_model);
  validateModel(m_model, this->fileName().string());
}

ImplausibleValues MemoryDataFile::implausibleValues() const { return m_screened; }

int MemoryDataFile::doSampleCount() const { return static_cast<int>(m_model.samples.size()); }

// Samples are numbered from 1, hence the - 1 here and in the methods below. None of them checks
// its indices, so callers must pass existing ones.
std::string MemoryDataFile::doSampleName(int sample) const { return m_model.samples[sample - 1].name; }

int MemoryDataFile::doPeriodCount(int sample) const {
  return static_cast<int>(m_model.samples[sample - 1].periods.size());
}

int MemoryDataFile::doExperimentCount(int sample, int period) const {
  return static_cast<int>(m_model.samples[sample - 1].periods[period].experiments.size());
}

Experiment MemoryDataFile::doExperiment(int sample, int period, int experiment) const {
  return m_model.samples[sample - 1].periods[period].experiments[experiment];
}

int MemoryDataFile::doCycleCount(int sample, int period) const {
  return static_cast<int>(m_model.samples[sample - 1].periods[period].cycles.size());
}

// Searches linearly because a cycle's scans may be in any order; validateModel ensures there is at
// most one match. Returns null when the experiment has no scan in the cycle. The pointer refers
// into m_model, so it must not outlive this object.
const ScanData* MemoryDataFile::findScan(int sample, int period, int experiment, int cycle) const {
  const CycleData& c = m_model.samples[sample - 1].periods[period].cycles[cycle];
  for (const ScanData& scan : c.scans) {
    if (scan.experiment == experiment) return &scan;
  }
  return nullptr;
}

// Also answers for a cycle in which the experiment has no scan, with the cycle's own time.
double MemoryDataFile::doCycleTime(int sample, int period, int experiment, int cycle) const {
  const ScanData* scan = findScan(sample, period, experiment, cycle);
  if (scan && scan->time) return *scan->time;
  return m_model.samples[sample - 1].periods[period].cycles[cycle].time;
}

bool MemoryDataFile::doHasScan(int sample, int period, int experiment, int cycle) const {
  return findScan(sample, period, experiment, cycle) != nullptr;
}

// Requires that doHasScan is true for the same arguments, as the result of findScan is
// dereferenced unchecked; doScanPoints requires the same.
ScanInfo MemoryDataFile::doScanInfo(int sample, int period, int experiment, int cycle) const {
  const ScanData& scan = *findScan(sample, period, experiment, cycle);
  const Experiment x = doExperiment(sample, period, experiment);
  ScanInfo info;
  // Set before the title, which is built from it when the scan has none of its own.
  info.time = scan.time ? *scan.time : m_model.samples[sample - 1].periods[period].cycles[cycle].time;
  info.centroided = scan.centroided;
  info.title = scan.title ? *scan.title
                          : scanTitle(scan.polarity, x.scanType, titlePrecursor(x, scan.precursorMz), info.time);
  // Tests for presence, not for zero, so a stored TIC of 0 is reported as 0. Without one,
  // intensities 10 and 30 give 40, and a scan without points gives 0.
  if (scan.tic) {
    info.tic = *scan.tic;
  } else {
    double sum = 0.0;
    for (const Point& p : scan.points) sum += p.intensity;
    info.tic = sum;
  }
  info.precursorMz = scan.precursorMz;
  info.charge = scan.charge;
  info.polarity = scan.polarity;
  // Counts the points left after screening.
  info.pointCount = scan.points.size();
  return info;
}

std::vector<Point> MemoryDataFile::doScanPoints(int sample, int period, int experiment, int cycle) const {
  return findScan(sample, period, experiment, cycle)->points;
}

// ---------------------------------------------------------------------------------------------

SampleData& DataFileBuilder::lastSample(const char* call) {
  // Each of these helpers goes through the one above it, so the outermost missing level is
  // reported: scan() on an empty builder fails with "DataFileBuilder::scan() before sample()". The
  // reference returned is good only until another element is added to the same vector.
  if (m_model.samples.empty()) throw std::logic_error(std::string("DataFileBuilder::") + call + " before sample()");
  return m_model.samples.back();
}

PeriodData& DataFileBuilder::lastPeriod(const char* call) {
  SampleData& s = lastSample(call);
  if (s.periods.empty()) throw std::logic_error(std::string("DataFileBuilder::") + call + " before period()");
  return s.periods.back();
}

CycleData& DataFileBuilder::lastCycle(const char* call) {
  PeriodData& p = lastPeriod(call);
  if (p.cycles.empty()) throw std::logic_error(std::string("DataFileBuilder::") + call + " before cycle()");
  return p.cycles.back();
}

ScanData& DataFileBuilder::lastScan(const char* call) {
  CycleData& c = lastCycle(call);
  if (c.scans.empty()) throw std::logic_error(std::string("DataFileBuilder::") + call + " before scan()");
  return c.scans.back();
}

// The new sample has no periods, so period() must be called again before experiment() or cycle().
DataFileBuilder& DataFileBuilder::sample(std::string name) {
  m_model.samples.push_back(SampleData{std::move(name), {}});
  return *this;
}

DataFileBuilder& DataFileBuilder::period() {
  lastSample("period()").periods.emplace_back();
  return *this;
}

DataFileBuilder& DataFileBuilder::experiment(int scanType, double fixedMass) {
  lastPeriod("experiment()").experiments.push_back(Experiment{scanType, fixedMass});
  return *this;
}

DataFileBuilder& DataFileBuilder::cycle(double timeSeconds) {
  lastPeriod("cycle()").cycles.push_back(CycleData{timeSeconds, {}});
  return *this;
}

// Neither the experiment index nor the order of the points is checked here; a mistake surfaces in
// build().
DataFileBuilder& DataFileBuilder::scan(int experimentIndex, std::vector<Point> points) {
  ScanData scan;
  scan.experiment = experimentIndex;
  scan.points = std::move(points);
  lastCycle("scan()").scans.push_back(std::move(scan));
  return *this;
}

DataFileBuilder& DataFileBuilder::profile() { return centroided(false); }

DataFileBuilder& DataFileBuilder::centroided(bool on) {
  lastScan("centroided()").centroided = on;
  return *this;
}

DataFileBuilder& DataFileBuilder::title(std::string text) {
  lastScan("title()").title = std::move(text);
  return *this;
}

DataFileBuilder& DataFileBuilder::tic(double value) {
  lastScan("tic()").tic = value;
  return *this;
}

// Sets both values, so calling it again without a charge puts the charge back to 0.
DataFileBuilder& DataFileBuilder::precursor(double mz, int charge) {
  ScanData& s = lastScan("precursor()");
  s.precursorMz = mz;
  s.charge = charge;
  return *this;
}

DataFileBuilder& DataFileBuilder::polarity(Polarity value) {
  lastScan("polarity()").polarity = value;
  return *this;
}

// Overrides the cycle's time for this scan only. validateModel requires it to be finite but does
// not compare it with other times.
DataFileBuilder& DataFileBuilder::scanTime(double seconds) {
  lastScan("scanTime()").time = seconds;
  return *this;
}

// Copies the model, so screening leaves the builder's own untouched and the builder can be
// extended and built again. Throws DataFileError when the model breaks a rule.
std::unique_ptr<MemoryDataFile> DataFileBuilder::build(const std::filesystem::path& fileName) const {
  return std::make_unique<MemoryDataFile>(m_model, fileName);
}

}  // namespace lumeris
