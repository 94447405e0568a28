#pragma once
// One MS/MS data set that becomes one or more queries: a precursor (parent m/z and charge), the
// spectrum summed from every scan the export engine put into this group, and where those scans
// came from (elution times, periods, experiments, cycles). Rendering centroids and thresholds the
// summed spectrum in place, rejects it when it has too few peaks or was built from too few cycles,
// and writes an optional raw-ion block and one ions block per charge to search.
//
// Index bases: cycles, periods and experiments are 0-based here and written 1-based; the sample
// index is 1-based. Times are seconds. Life: SetInfo2, one or more adds, then
// getQuorvexDataForOneMSMSDataSet or gatherQuery once (either centroids the spectrum in place).
// What gatherQuery gives holds no host object, so that it can be rendered on another thread.
//
// Centroided data (peak sticks from the instrument or the converter, as the host's IsCentroided
// reports) is not centroided again: when every scan added to a group is centroided, rendering
// neither smooths nor centroids the summed sticks (the library's peak finder would take each
// stick for a peak of its own and keep only a handful), and the raw-ion block takes the group's
// own points for both peak heights and peak areas. Thresholding and the peak-count rule apply as
// to profile data; a group with any profile scan is processed as a profile, exactly as before.
//
// Errors of the host, of the settings object and of centroiding pass to the caller; nothing is
// caught here.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "macro/core/ParametersView.h"
#include "macro/core/QueryText.h"
#include "macro/core/TuviFileInfoObject.h"
#include "macro/host/HostInterfaces.h"

namespace macro {

class MSpectrum {
 public:
  // What rendering made of the group, for the export's account of what it wrote and left out.
  enum class Outcome {
    NotRendered,   // getQuorvexDataForOneMSMSDataSet not called yet
    NoSpectrum,    // nothing was ever added
    Empty,         // scans were added, but the spectrum holds no point (nothing in the cycles summed)
    TooFewCycles,  // fewer cycles than the minimum per group
    TooFewPeaks,   // fewer centroided points, or fewer peak lines over all blocks, than needed
    Written,       // the text is not empty
  };

  // The highest default charge tried when the group has no charge of its own.
  static constexpr std::int16_t kMaxDefaultCharge = 5;
  // X tolerance with which a later scan is summed into the group's spectrum.
  static constexpr double kSumTolerance = 0.001;
  // The raw-ion block is centroided with at most this merge distance when it is in Da.
  static constexpr double kMaxRawIonMergeDistance = 0.5;

  // Keeps the parent m/z, the charge (0: none determined) and the settings object (shared, read
  // through its interface whenever a value is needed), and takes the sample name, the sample index
  // and the data file's name without its folder from the file information.
  void SetInfo2(double parentMZ, std::int16_t chargeState, ParametersView params, ITuviFileInfo* tuviInfo);
  double GetParentMZ() const { return m_parentMZ; }
  std::int16_t GetChargeState() const { return m_chargeState; }
  // Sets the charge; allowed only while it is 0, else MacroError 1
  // "Invalid call to UpdateChargeState." and the charge stays.
  void UpdateChargeState(std::int16_t newCharge);
  // The highest cycle added so far.
  std::int32_t GetLastCycle() const { return m_lastCycle; }
  // The precursor m/z of a scan that joined the group (the group keeps its first one): the range
  // of them tells whether scans of different ions were summed. SetInfo2's value is the first.
  void NotePrecursor(double mz);
  // Highest minus lowest precursor noted, in m/z.
  double precursorSpread() const { return m_highestPrecursor - m_lowestPrecursor; }

  // Adds one scan. The first becomes the group's spectrum itself (no copy: the caller hands it
  // over); later ones are summed into it by the host (X tolerance 0.001). Each scan's IsCentroided
  // is read before it is summed in.
  void AddSpectrum(com::ComPtr<host::HostSpectrum> theSpectrum, std::int32_t cycleNumber, double theTime,
                   std::int32_t periodNum, std::int16_t experimentNum);
  // Sets the group from a spectrum already summed over cycles first..last (replacing any earlier
  // one; its cycles count as a first add).
  void AddSummedSpectrum2(com::ComPtr<host::HostSpectrum> theSpectrum, std::int32_t firstCycleNumber,
                          std::int32_t lastCycleNumber, double startTime, double endTime, std::int16_t periodNum,
                          std::int16_t experimentNum);

  // The query text of the group (raw-ion blocks and ions blocks, as QueryText.h lays them out), or
  // "" when the group is rejected: no spectrum, fewer cycles than the minimum per group, or fewer
  // peak lines over all its blocks than the peaks needed.
  // Gathers (gatherQuery) and renders what was gathered.
  std::string getQuorvexDataForOneMSMSDataSet();

  // Everything the group's text is made of, read from the host now (centroiding the spectrum in
  // place, with the same log lines), with the outcome decided without rendering: a group is
  // Written when its peak lines (the points with a line, once per block) reach the peaks needed.
  // Only a Written group gives blocks; their text() is the group's text.
  std::optional<query::GroupBlocks> gatherQuery();
  // The outcome of either call, and the ions blocks of its text (0 unless Written).
  Outcome outcome() const { return m_outcome; }
  std::int32_t blocksWritten() const { return m_blocksWritten; }

  // Operations kept for old callers; each fails with MacroError 1 "<name> is no longer supported.".
  [[noreturn]] static void SetInfo();
  [[noreturn]] static void SetSampleName();
  [[noreturn]] static void AddSummedSpectrum();

  // The title every block of the group carries, and its cycle list.
  std::string BuildTitle() const;
  std::string BuildCycleList() const;
  // Cycles summed so far: last - first + 1 of every add.
  std::int32_t cycleCount() const { return m_cycleCount; }
  // The group's spectrum (null before the first add).
  host::HostSpectrum* spectrum() const { return m_spectrum.get(); }
  // Every scan added so far was centroided (false before the first add).
  bool allScansCentroided() const { return m_allCentroided; }

 private:
  // The cycle runs one experiment has contributed: the closed ones, oldest first, and the open one.
  struct ExperimentRuns {
    std::vector<query::CycleRun> closed;
    query::CycleRun open;
    bool seen = false;
  };

  void RecordCycles(bool firstAdd, std::int32_t firstCycle, std::int32_t lastCycle, std::int32_t experiment);
  // The raw-ion points in the mass range, or none when the setting leaves the block out.
  std::optional<std::vector<query::RawIonPoint>> getQUITPoints();
  // The charges of the group's blocks: its own, else the default charges set (0: none).
  std::vector<int> chargesToSearch() const;
  // The profile centroided twice for the raw-ion block: peak heights and peak sums, point for
  // point, up to and including the first centroid above maxMass.
  std::vector<query::RawIonPoint> rawIonsFromProfile(double maxMass);
  void CentroidAndThreshold();
  std::vector<query::Peak> peaksOf(host::HostSpectrum* spectrum) const;

  double m_parentMZ = 0;
  double m_lowestPrecursor = 0;
  double m_highestPrecursor = 0;
  std::int16_t m_chargeState = 0;
  std::int32_t m_lastCycle = 0;
  std::int32_t m_cycleCount = 0;
  com::ComPtr<host::HostSpectrum> m_spectrum;
  bool m_allCentroided = false;
  double m_startTime = 0;
  double m_endTime = 0;
  std::int32_t m_firstPeriod = 0;
  std::int32_t m_lastPeriod = 0;
  ParametersView m_params;
  std::string m_sampleName;
  std::int16_t m_sampleIndex = 0;
  std::string m_fileName;
  // Indexed by experiment, 0 to the largest experiment added.
  std::vector<ExperimentRuns> m_experiments;
  Outcome m_outcome = Outcome::NotRendered;
  std::int32_t m_blocksWritten = 0;
};

}  // namespace macro
