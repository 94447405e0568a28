/*
 * Builds one summary of an open data file in two forms, a JSON tree and lines of text for a
 * person. Both walk samples, then periods, then experiments, and ask the DataFile for each value
 * as they go. Samples count from 1 in these calls, periods and experiments from 0; the text adds 1
 * to the latter two when printing. Both forms take a sample's time span from the same helper.
 */
#include "FileInfoReport.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "MzmlFile.h"
#include "ScanTypes.h"

namespace lumeris {

std::optional<TimeRange> chromatogramTimeRange(const DataFile& file, int sample) {
  // The period count is tested first because the experiment count is asked of period 0, which a
  // sample need not have.
  if (file.periodCount(sample) < 1 || file.experimentCount(sample, 0) < 1) return std::nullopt;
  const int cycles = file.cycleCount(sample, 0);
  if (cycles < 1) return std::nullopt;
  TimeRange range{file.cycleTime(sample, 0, 0, 0), file.cycleTime(sample, 0, 0, 0)};
  // Looks at every cycle rather than just the first and last, so the times need not ascend.
  for (int c = 1; c < cycles; ++c) {
    const double t = file.cycleTime(sample, 0, 0, c);
    range.firstSeconds = std::min(range.firstSeconds, t);
    range.lastSeconds = std::max(range.lastSeconds, t);
  }
  return range;
}

// Rounds after the change to minutes: 100 s is 1.66666... min, which becomes 16667 and then
// 1.6667.
std::string minutesText(double seconds) { return numberText(std::round(seconds / 60 * 1e4) / 1e4); }

nlohmann::json lumerisInfo(const DataFile& file) {
  // Made as an array because a default json value is null; an empty level must come out as [].
  nlohmann::json samples = nlohmann::json::array();
  for (int s = 1; s <= file.sampleCount(); ++s) {
    nlohmann::json periods = nlohmann::json::array();
    for (int p = 0; p < file.periodCount(s); ++p) {
      nlohmann::json experiments = nlohmann::json::array();
      for (int e = 0; e < file.experimentCount(s, p); ++e) {
        const Experiment x = file.experiment(s, p, e);
        experiments.push_back({{"index", e},
                               {"scanType", x.scanType},
                               {"scanTypeText", std::string(scanTypeText(x.scanType))},
                               {"fixedMass", x.fixedMass},
                               {"scans", file.scanCount(s, p, e)}});
      }
      periods.push_back({{"index", p}, {"cycles", file.cycleCount(s, p)}, {"experiments", std::move(experiments)}});
    }
    // Stays null when there is no range, so the key is present for each sample. These minutes are
    // not rounded, unlike those in the text.
    nlohmann::json timeRange = nullptr;
    if (const auto range = chromatogramTimeRange(file, s))
      timeRange = {{"startMinutes", range->firstSeconds / 60}, {"endMinutes", range->lastSeconds / 60}};
    samples.push_back({{"index", s},
                       {"name", file.sampleName(s)},
                       {"dataDependent", isDataDependentSample(file, s)},
                       {"timeRange", std::move(timeRange)},
                       {"periods", std::move(periods)}});
  }
  return {{"file", file.fileName().string()}, {"samples", std::move(samples)}};
}

// dump throws nlohmann::json::type_error if a string, such as a sample name, is not valid UTF-8.
std::string lumerisInfoJson(const DataFile& file) { return lumerisInfo(file).dump(2) + "\n"; }

std::string lumerisInfoText(const DataFile& file) {
  std::ostringstream out;
  out << "File: " << file.fileName().string() << "\n";
  // The pointer cast gives null for any other reader, which then skips the mzML lines.
  if (const auto* mzml = dynamic_cast<const MzmlFile*>(&file)) {
    out << "mzML: " << mzml->spectrumCount() << " spectra";
    for (int level = 1; level <= 3; ++level) {
      // The third pass takes what levels 0, 1 and 2 leave: 100 spectra with 0, 20 and 70 of them
      // print "MS3 and above 10". A count of zero leaves its level out.
      if (const auto n = level < 3 ? mzml->spectraOfLevel(level) : mzml->spectrumCount() - mzml->spectraOfLevel(0) -
                                                                      mzml->spectraOfLevel(1) - mzml->spectraOfLevel(2)) {
        out << ", " << (level < 3 ? "MS" + std::to_string(level) : std::string("MS3 and above")) << " " << n;
      }
    }
    if (mzml->skippedSpectra()) out << ", " << mzml->skippedSpectra() << " without ms level (left out)";
    out << "\n";
    if (mzml->indexSource() == MzmlIndexSource::OffsetIndex) {
      out << "Index: the file's offset index\n";
    } else {
      out << "Index: one streaming pass"
          << (mzml->indexRejection().empty() ? std::string() : " (offset index not used: " + mzml->indexRejection() + ")")
          << "\n";
    }
  }
  out << "Samples: " << file.sampleCount() << "\n";
  for (int s = 1; s <= file.sampleCount(); ++s) {
    out << "Sample " << s << ": " << file.sampleName(s) << (isDataDependentSample(file, s) ? " (data-dependent)" : "")
        << ", " << file.periodCount(s) << " period(s)";
    // Without a range the line simply ends after the period count.
    if (const auto range = chromatogramTimeRange(file, s))
      out << ", " << minutesText(range->firstSeconds) << " to " << minutesText(range->lastSeconds) << " min";
    out << "\n";
    for (int p = 0; p < file.periodCount(s); ++p) {
      out << "  Period " << p + 1 << ": " << file.cycleCount(s, p) << " cycle(s), " << file.experimentCount(s, p)
          << " experiment(s)\n";
      for (int e = 0; e < file.experimentCount(s, p); ++e) {
        const Experiment x = file.experiment(s, p, e);
        out << "    Experiment " << e + 1 << ": " << scanTypeText(x.scanType) << " (type " << x.scanType
            << "), fixed mass " << numberText(x.fixedMass) << ", " << file.scanCount(s, p, e) << " scan(s)\n";
      }
    }
  }
  return out.str();
}

}  // namespace lumeris
