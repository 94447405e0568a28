#pragma once
// The summary that `lumeris info` prints.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "DataFile.h"

namespace lumeris {

// {"file": "/abs/path/run.mzML", "samples": [{"index": 1, "name": "run", "dataDependent": true,
//   "periods": [{"index": 0, "cycles": 14, "experiments": [
//     {"index": 0, "scanType": 8, "scanTypeText": "TOF MS", "fixedMass": 0, "scans": 14}, ...]}]}]}
// Each sample also has "timeRange": {"startMinutes", "endMinutes"} (chromatogramTimeRange), or
// null when it has no cycles. Sample indexes from 1, period and experiment indexes from 0; "scans" counts the cycles in which
// the experiment produced a scan; "dataDependent" follows isDataDependentSample.
nlohmann::json lumerisInfo(const DataFile& file);

// The span of the total ion chromatogram the workstation shows for a sample: the earliest and
// latest cycle time (seconds) of its first period's first experiment.
// nullopt when that period has no cycles. Throws DataFileError for a sample that does not exist.
struct TimeRange {
  double firstSeconds;
  double lastSeconds;
};
std::optional<TimeRange> chromatogramTimeRange(const DataFile& file, int sample);
// A time given in seconds, written in minutes rounded to 4 decimals ("10.05").
std::string minutesText(double seconds);

// lumerisInfo as text: dumped with two-space indentation and a final newline.
std::string lumerisInfoJson(const DataFile& file);

// The same facts for a person, one line per sample, period and experiment (numbers shown 1-based
// for periods, experiments and cycles, as the workstation shows them; each sample's time range in
// minutes), with the reader's own
// details for an mzML run (spectra per level, index used).
std::string lumerisInfoText(const DataFile& file);

}  // namespace lumeris
