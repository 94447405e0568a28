#pragma once
// The data model held in memory: what a .tuvi document describes and what DataFileBuilder makes
// in code. MemoryDataFile serves such a model through DataFile.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DataFile.h"
#include "PlausibleValues.h"

namespace lumeris {

struct ScanData {
  int experiment = 0;                   // 0-based, within the period's experiments
  std::optional<double> time;           // seconds; absent: the cycle's time
  bool centroided = true;
  std::optional<std::string> title;     // absent: the workstation's title (ScanTypes.h)
  std::optional<double> tic;            // absent: the sum of the intensities
  double precursorMz = 0.0;             // 0: none
  int charge = 0;                       // 0: unknown
  Polarity polarity = Polarity::Positive;
  std::vector<Point> points;            // ascending m/z
  friend bool operator==(const ScanData&, const ScanData&) = default;
};

struct CycleData {
  double time = 0.0;            // seconds; never below the previous cycle's time
  std::vector<ScanData> scans;  // at most one per experiment, in any order
  friend bool operator==(const CycleData&, const CycleData&) = default;
};

struct PeriodData {
  std::vector<Experiment> experiments;
  std::vector<CycleData> cycles;
  friend bool operator==(const PeriodData&, const PeriodData&) = default;
};

struct SampleData {
  std::string name;
  std::vector<PeriodData> periods;
  friend bool operator==(const SampleData&, const SampleData&) = default;
};

struct DataModel {
  std::vector<SampleData> samples;  // samples[0] is sample 1
  friend bool operator==(const DataModel&, const DataModel&) = default;
};

// Checks the rules every model obeys and throws DataFileError "<origin>: <place>: <problem>", the
// place written as in a .tuvi document ("samples[0].periods[0].cycles[3].scans[1].experiment"):
// experiments within the period's list, at most one scan per experiment in a cycle, cycle times
// finite and never decreasing, finite scan times, finite m/z and intensities with m/z never
// decreasing within a scan.
void validateModel(const DataModel& model, const std::string& origin);

// Makes finite values that no instrument writes (PlausibleValues.h) missing, as a reader takes
// them: a cycle time becomes the previous cycle's (0 for the first), a scan time is unset (the
// cycle's applies), a precursor m/z 0 (none), a charge 0 (unknown), and such points are removed.
// Returns what it changed, by reason. Non-finite values are left for validateModel to refuse.
ImplausibleValues screenImplausibleValues(DataModel& model);

class MemoryDataFile final : public DataFile {
 public:
  // Screens (screenImplausibleValues) and validates (validateModel, origin = the file name) the
  // model.
  MemoryDataFile(DataModel model, std::filesystem::path fileName);

  const DataModel& model() const { return m_model; }
  // What the screening changed, counted once when the file was made.
  ImplausibleValues implausibleValues() const override;

 protected:
  int doSampleCount() const override;
  std::string doSampleName(int sample) const override;
  int doPeriodCount(int sample) const override;
  int doExperimentCount(int sample, int period) const override;
  Experiment doExperiment(int sample, int period, int experiment) const override;
  int doCycleCount(int sample, int period) const override;
  double doCycleTime(int sample, int period, int experiment, int cycle) const override;
  bool doHasScan(int sample, int period, int experiment, int cycle) const override;
  ScanInfo doScanInfo(int sample, int period, int experiment, int cycle) const override;
  std::vector<Point> doScanPoints(int sample, int period, int experiment, int cycle) const override;

 private:
  const ScanData* findScan(int sample, int period, int experiment, int cycle) const;

  DataModel m_model;
  ImplausibleValues m_screened;
};

// Builds a model in code, for tests and fixtures. Each call acts on the most recently added
// sample, period, cycle or scan; calling out of order (a scan before any cycle) throws
// std::logic_error. build() validates the model as a .tuvi reader would.
//
//   auto file = DataFileBuilder()
//       .sample("BSA digest").period().experiment(8).experiment(9)
//       .cycle(12.5).scan(0, {{400.1, 10}, {400.2, 30}}).profile()
//                   .scan(1, {{120.1, 5}}).precursor(445.23, 2)
//       .build("bsa.tuvi");
class DataFileBuilder {
 public:
  DataFileBuilder& sample(std::string name);
  DataFileBuilder& period();
  DataFileBuilder& experiment(int scanType, double fixedMass = 0.0);
  DataFileBuilder& cycle(double timeSeconds);
  DataFileBuilder& scan(int experiment, std::vector<Point> points = {});

  // Modifiers of the last scan.
  DataFileBuilder& profile();
  DataFileBuilder& centroided(bool on = true);
  DataFileBuilder& title(std::string text);
  DataFileBuilder& tic(double value);
  DataFileBuilder& precursor(double mz, int charge = 0);
  DataFileBuilder& polarity(Polarity value);
  DataFileBuilder& scanTime(double seconds);

  const DataModel& model() const { return m_model; }
  // The file name given is what fileName() reports (made absolute); nothing is written.
  std::unique_ptr<MemoryDataFile> build(const std::filesystem::path& fileName = "built.tuvi") const;

 private:
  SampleData& lastSample(const char* call);
  PeriodData& lastPeriod(const char* call);
  CycleData& lastCycle(const char* call);
  ScanData& lastScan(const char* call);

  DataModel m_model;
};

}  // namespace lumeris
