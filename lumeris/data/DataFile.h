#pragma once
// The one interface through which the workstation stand-in serves a data file, whatever its format
// (.tuvi JSON document, mzML run, or a file built in code).
//
// Index bases: samples count from 1; periods, experiments and cycles from 0. Times are in seconds.
// A cycle holds at most one scan per experiment. A scan's points hold plausible numbers only
// (finite, m/z and intensity within PlausibleValues.h's bounds); the mzML reader sorts them by ascending m/z (a stable sort) where the file does not, the other formats
// keep the order they find.
//
// Every public accessor checks its indexes and throws DataFileError naming the file and the
// offending index; the format readers implement the protected do* hooks and may assume valid
// indexes there. Objects are not safe for concurrent use (the host calls them from its one
// user-interface thread); readers may fill caches inside const accessors.

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <tuple>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumeris {

struct ImplausibleValues;

// Every failure to open, read or address a data file. The message names the file and the place.
class DataFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One (m/z, intensity) pair of a scan.
struct Point {
  double mz = 0.0;
  double intensity = 0.0;
  friend bool operator==(const Point&, const Point&) = default;
};

enum class Polarity { Positive, Negative };

// An experiment of a period: its scan type code (see ScanTypes.h) and its fixed mass (the
// precursor set in the method for a fixed-precursor product scan; below 31 for data-dependent
// product scans, whose precursor is chosen during acquisition).
struct Experiment {
  int scanType = 0;
  double fixedMass = 0.0;
  friend bool operator==(const Experiment&, const Experiment&) = default;
};

// What is known of one scan without decoding its points (except where a reader documents that the
// total ion current needs the points).
struct ScanInfo {
  double time = 0.0;                      // retention time, seconds
  bool centroided = false;                // false: profile
  std::string title;                      // the workstation's title (see ScanTypes.h)
  double tic = 0.0;                       // total ion current
  double precursorMz = 0.0;               // 0 when the scan has no precursor
  int charge = 0;                         // precursor charge, 0 when unknown
  Polarity polarity = Polarity::Positive;
  std::optional<std::size_t> pointCount;  // when the file tells it without decoding
};

class DataFile {
 public:
  virtual ~DataFile() = default;
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;

  // The path the file was opened from (absolute).
  const std::filesystem::path& fileName() const { return m_fileName; }

  int sampleCount() const;
  std::string sampleName(int sample) const;
  int periodCount(int sample) const;
  int experimentCount(int sample, int period) const;
  Experiment experiment(int sample, int period, int experiment) const;
  int cycleCount(int sample, int period) const;

  // The time of the experiment's scan in that cycle, or the cycle's own time when the experiment
  // produced no scan there.
  double cycleTime(int sample, int period, int experiment, int cycle) const;
  bool hasScan(int sample, int period, int experiment, int cycle) const;
  // Throws DataFileError when the experiment has no scan in that cycle.
  ScanInfo scanInfo(int sample, int period, int experiment, int cycle) const;
  // The total ion current of scanInfo, without the rest of it; 0 when the experiment has no scan
  // in that cycle.
  double scanTic(int sample, int period, int experiment, int cycle) const;
  // Decodes the points on demand. Throws DataFileError when there is no scan or its data cannot be
  // decoded (the message names the scan and the reason).
  std::vector<Point> scanPoints(int sample, int period, int experiment, int cycle) const;
  // Number of cycles of the period in which the experiment produced a scan.
  int scanCount(int sample, int period, int experiment) const;

  // The cycle of the period whose cycleTime for that experiment is nearest to `seconds`. Times
  // before the first cycle give the first cycle, times after the last give the last; on a tie the
  // lower cycle wins; the times need not be sorted. Returns -1 when the period has no cycles.
  int cycleAtTime(int sample, int period, int experiment, double seconds) const;
  // The host's form without a period: searches period 0, the only period of a data-dependent
  // sample.
  int cycleAtTime(int sample, int experiment, double seconds) const;

  // The cycles, in cycle order, in which the experiment has a scan whose time lies in
  // [startSeconds, endSeconds]. A range search when the times never decrease (the usual case),
  // a walk over the scans otherwise; the same answer either way.
  std::vector<int> scanCyclesInRange(int sample, int period, int experiment, double startSeconds,
                                     double endSeconds) const;

  // A file on disk that is still being written. None of the readers here reads such files.
  virtual bool isAcquiring() const { return false; }

  // For a caller about to read the scans from the file's start: a reader that decodes ahead on
  // worker threads starts on the first spectra now. Others do nothing. Answers are unchanged.
  virtual void startReadingAhead() const {}

  // What the reader left out, or read as missing, because no instrument writes it
  // (PlausibleValues.h, which defines the type): the points of the scans decoded so far (each
  // scan counted once, however often it is decoded) or, for a reader that takes the whole file
  // when opening it, of every scan; the metadata of every scan.
  virtual ImplausibleValues implausibleValues() const;
  // The points of implausibleValues().
  std::size_t droppedPoints() const;

 protected:
  explicit DataFile(std::filesystem::path fileName);

  // "<file>: <what>" as a DataFileError.
  [[noreturn]] void fail(const std::string& what) const;

  virtual int doSampleCount() const = 0;
  virtual std::string doSampleName(int sample) const = 0;
  virtual int doPeriodCount(int sample) const = 0;
  virtual int doExperimentCount(int sample, int period) const = 0;
  virtual Experiment doExperiment(int sample, int period, int experiment) const = 0;
  virtual int doCycleCount(int sample, int period) const = 0;
  virtual double doCycleTime(int sample, int period, int experiment, int cycle) const = 0;
  virtual bool doHasScan(int sample, int period, int experiment, int cycle) const = 0;
  // Called only when doHasScan is true.
  virtual ScanInfo doScanInfo(int sample, int period, int experiment, int cycle) const = 0;
  // Called only when doHasScan is true; by default from doScanInfo.
  virtual double doScanTic(int sample, int period, int experiment, int cycle) const;
  virtual std::vector<Point> doScanPoints(int sample, int period, int experiment, int cycle) const = 0;
  virtual int doScanCount(int sample, int period, int experiment) const;

 private:
  void checkSample(int sample) const;
  void checkPeriod(int sample, int period) const;
  void checkExperiment(int sample, int period, int experiment) const;
  void checkCycle(int sample, int period, int experiment, int cycle) const;

  // Times of one experiment, built on first use: every cycle's time and the scans' (time, cycle),
  // both in cycle order, with whether each sequence never decreases (no NaN either). Exports ask
  // for one scan at a time, so a walk over all cycles per request would cost scans x cycles.
  struct TimeIndex {
    std::vector<double> cycleTimes;
    bool cycleTimesSorted = true;
    std::vector<double> scanTimes;
    std::vector<int> scanCycles;
    bool scanTimesSorted = true;
  };
  const TimeIndex& timeIndex(int sample, int period, int experiment) const;

  std::filesystem::path m_fileName;
  mutable std::map<std::tuple<int, int, int>, TimeIndex> m_timeIndexes;
};

// Opens a .tuvi document or an mzML run, chosen by the file's first characters ('{' JSON, '<'
// XML, the gzip magic bytes: a gzip-compressed mzML run, .mzML.gz) and, failing that, by its
// extension. Throws DataFileError naming the file and the problem.
std::unique_ptr<DataFile> openDataFile(const std::filesystem::path& path);

}  // namespace lumeris
