#pragma once
// The MS/MS export engine: turns the MS/MS data of one sample, or of every sample of a data file,
// into the query text, appended to its text buffer (a QuorvexStringHelper the caller names and
// gives its header lines first).
//
// Two kinds of file, as the file information tells them apart:
// - plain MS/MS: every MS/MS experiment of every period is summed over its cycles (the first and
//   last cycle left out when there are more than two) into one group;
// - data-dependent (one period; experiment 0 the survey scan, the others product scans chosen
//   cycle by cycle): each product scan joins the open group with the same precursor (within the
//   precursor tolerance, and a compatible charge) or starts one; a group closes once no scan has
//   joined it for more than the maximum cycle gap, and is rendered then.
// Every group is an MSpectrum, which centroids, thresholds, rejects and renders it. Each scan is
// handed over with the host's centroided flag, so that a group of centroided scans is not
// centroided again; likewise the survey refinement gives a centroided survey scan's points
// straight to charge assignment instead of smoothing and centroiding them. Profile data is
// processed as before.
//
// Index bases: samples 1-based (-1: every sample); cycles, periods and experiments 0-based.
//
// The user interface: a progress bar (IProgressBarControl) that the engine advances, and a label
// (ILabelControl) it captions with the sample being exported; both may be absent (null). They are
// automation objects so that the dialog, the batch command and scripts can all hand theirs over.
// The engine lets pending user-interface events run once per cycle (data-dependent) or once per
// experiment and period (plain MS/MS); a "Cancel" handler calls CancelExport, and the loops stop
// processing at their next check. Groups not yet flushed at that point are dropped unwritten.
//
// Nothing is kept back: a failure of the host, the file information, the math library, a record
// or the buffer ends the export and reaches the caller; text appended before it stays in the
// buffer.
//
// Each group's text is rendered and appended by a QueryBlockWriter, on a thread of its own while
// this one goes on with the next cycles. Every way out of an export (its end, a failure, a
// cancel) first waits for the groups handed over, so that the buffer then holds exactly the text
// of writing each group in turn; a failed write is the export's error even when this thread
// failed later. (The account of such an export may count a few groups gathered after the one
// whose write failed, before the failure was seen here; the text stops at that group.)
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "macro/core/MSpectrum.h"
#include "macro/core/ParametersView.h"
#include "macro/core/PrecursorRefiner.h"
#include "macro/core/QueryBlockWriter.h"
#include "macro/core/QuorvexStringHelperObject.h"
#include "macro/core/TuviFileInfoObject.h"
#include "macro/host/HostInterfaces.h"
#include "platform/ui/ControlObjects.h"

namespace macro {

// A cycle-selection array: one entry per cycle from lowerBound on. A cycle inside the bounds is
// exported only if its entry is true; cycles outside are always exported.
struct CycleSelection {
  std::int32_t lowerBound = -1;
  std::vector<bool> entries = {false};

  std::int32_t upperBound() const { return lowerBound + static_cast<std::int32_t>(entries.size()) - 1; }
  bool selects(std::int32_t cycle) const {
    if (cycle < lowerBound || cycle > upperBound()) return true;
    return entries[static_cast<std::size_t>(cycle - lowerBound)];
  }
  // Bounds -1 to -1: no cycle lies inside, so nothing is selected out.
  static CycleSelection none() { return {}; }
};

// The engine's account of an export, counted as it decides (no second pass over the data), so
// that a caller can say what happened: what was read, what was written, and each reason a group
// or a scan was left out. Counts accumulate over the exports of one engine, as the spectra-written
// count does.
//
// Scans: a plain MS/MS experiment counts the cycles summed into its one group (the first and last
// cycle left out when there are more than two are not read); a data-dependent product scan counts
// once when it is loaded, and then is either added to a group or left out for exactly one reason,
// tested in this order: no precursor m/z, no points, a charge of 5 or more with the discard
// setting on. Groups: every group formed is written, rejected for exactly one reason, or dropped
// unwritten when the export is cancelled; an empty group (a plain MS/MS experiment without a scan
// in the cycles summed) is counted as empty whatever else it lacks. Of the groups written, those
// whose scans' precursors lie more than kDistantPrecursors apart are counted as well: scans of
// different ions summed into one query, which a tighter precursor tolerance keeps apart.
struct ExportSummary {
  std::int64_t msmsScansRead = 0;
  std::int64_t scansNoPrecursor = 0;
  std::int64_t scansEmpty = 0;
  std::int64_t scansHighChargeDiscarded = 0;
  std::int64_t groupsFormed = 0;
  std::int64_t groupsWritten = 0;
  std::int64_t groupsTooFewPeaks = 0;   // fewer than getMSMSAveNeedXPeaks
  std::int64_t groupsTooFewCycles = 0;  // fewer than getMSMSAveMinCyclesPerGp
  std::int64_t groupsEmpty = 0;         // no point in the spectrum summed
  std::int64_t groupsCancelled = 0;     // open when the export was cancelled
  std::int64_t blocksWritten = 0;       // ions blocks, one per charge searched of a written group
  std::int64_t groupsDistantPrecursors = 0;  // written, with precursors more than kDistantPrecursors apart

  // m/z: precursors farther apart than this are taken for different ions.
  static constexpr double kDistantPrecursors = 0.05;

  // The counts by name, in the order above; the names are those of the automation interface.
  struct Entry {
    const char* name;
    std::int64_t ExportSummary::*count;
  };
  static const std::vector<Entry>& entries();
  // "Name=value" lines (LF), in the order of entries().
  std::string text() const;
};

class MExportMSMSToQuorvex {
 public:
  // The mass window of the survey scan copied around a precursor, and the window in which a
  // centroid may replace it (both m/z, either side).
  static constexpr double kSurveyWindow = 5.0;
  static constexpr double kRefineWindow = 0.1;
  // Scans of this charge or higher are dropped when the setting asks for it.
  static constexpr std::int16_t kHighCharge = 5;
  // Refinement workers at most: more would not keep the reading thread busier.
  static constexpr unsigned kMaxRefinerWorkers = 2;

  // The text buffer, created on first use.
  QuorvexStringHelperObject& GetQueryStringHelper();

  // DoExportRange with endCycle = startCycle and no label (startCycle -1: the whole file).
  void DoExport(const std::string& filePath, std::int32_t sampleIndex, ParametersView params,
                quorvex::ui::IProgressBarControl* progress, std::int32_t startCycle);
  // DoExportPrivate selecting no cycle out.
  void DoExportRange(const std::string& filePath, std::int32_t sampleIndex, ParametersView params,
                     quorvex::ui::IProgressBarControl* progress, std::int32_t startCycle, std::int32_t endCycle,
                     quorvex::ui::ILabelControl* sampleNameLabel);
  // DoExportPrivate over the bounds of the selection.
  void DoExportSpecificCycles(const std::string& filePath, std::int32_t sampleIndex, ParametersView params,
                              quorvex::ui::IProgressBarControl* progress, quorvex::ui::ILabelControl* sampleNameLabel,
                              const CycleSelection& useCycles);
  // The export itself. Clears the cancelled flag, but not the count or the text: both accumulate
  // over the exports of one engine.
  void DoExportPrivate(const std::string& filePath, std::int32_t sampleIndex, ParametersView params,
                       quorvex::ui::IProgressBarControl* progress, std::int32_t startCycle, std::int32_t endCycle,
                       quorvex::ui::ILabelControl* sampleNameLabel, const CycleSelection& useCycles);

  // Where the group texts are rendered (tests; QueryBlockWriter::Mode::Automatic by default).
  void setWriterMode(QueryBlockWriter::Mode mode) { m_writerMode = mode; }

  void CancelExport() { m_cancelled = true; }
  bool wasCancelled() const { return m_cancelled; }
  // Groups whose text was not empty, over every export of this engine.
  std::int32_t numSpectraInResult() const { return m_spectraWritten; }
  // What the exports of this engine read, wrote and left out.
  const ExportSummary& exportSummary() const { return m_summary; }
  // The buffer's whole text (its file is closed first), and its file name.
  std::string GetResultString();
  std::string GetResultFilename();

  // The threads that refine precursors on the survey while the engine reads on (0: it refines
  // them itself); unset, one fewer than the cores the process may run on, at most
  // kMaxRefinerWorkers, and none while the debug log is written. The text is the same for any.
  void setRefinerWorkers(std::optional<unsigned> workers) { m_refinerWorkers = workers; }

  // Groups that can still take scans, oldest first (empty between exports).
  std::size_t openGroupCount() const { return m_openGroups.size(); }

 private:
  TuviFileInfoObject& fileInfo();
  void ExportSamples(const std::string& filePath, std::int32_t sampleIndex, quorvex::ui::IProgressBarControl* progress,
                     std::int32_t startCycle, std::int32_t endCycle, quorvex::ui::ILabelControl* sampleNameLabel,
                     const CycleSelection& useCycles);
  void DoExportMSMS(quorvex::ui::IProgressBarControl* progress);
  // Sums one plain MS/MS experiment into one group and writes it.
  void ExportMSMSExperiment(std::int32_t period, std::int32_t experiment);
  void DoExportDDE(quorvex::ui::IProgressBarControl* progress, std::int32_t startCycle, std::int32_t endCycle,
                   const CycleSelection& useCycles);
  // A data-dependent cycle is read first and its scans join their groups after: reading needs no
  // group, so the refinements of a few cycles can run on the refiner's workers meanwhile. The
  // groups see the scans in the order one pass would give them, and the counts are made when the
  // scans join, so a failure leaves the groups, the text and the counts as one pass would.
  struct ReadScan {
    enum class Verdict {
      Loaded,  // loaded, and its reading failed after that
      NoPrecursor,
      Empty,
      Kept,  // goes on to its group, once its precursor is refined
    };
    Verdict verdict = Verdict::Loaded;
    double time = 0;
    std::int16_t experiment = 0;
    double parentMZ = 0;
    std::int16_t charge = 0;
    bool fileCharge = false;  // the charge is the file's, which the survey's does not replace
    PrecursorRefiner::Ticket refinement;  // with the survey asked, else null
    com::ComPtr<host::HostSpectrum> copy;
  };
  struct ReadCycle {
    std::int32_t cycle = 0;
    std::vector<ReadScan> scans;
    std::int64_t points = 0;  // of the kept scans' copies
    bool complete = false;  // every experiment read (else its reading failed)
  };
  // Points the copies of the cycles read ahead may hold together: past it their scans join their
  // groups at once, so that long profile scans do not wait by the hundred megabytes.
  static constexpr std::int64_t kMaxPointsReadAhead = 500'000;
  // Reads the product scans of read.cycle; each survey refinement it needs (the precursor moved
  // onto the most intense centroid within 0.1 of it in the survey's window of +-5 m/z, taking that
  // centroid's charge) is handed to the refiner.
  void ProcessOneCycle(host::HostFileSpectrum* survey, host::HostFileSpectrum* product, host::HostDataFile* file,
                       host::HostPeriod* period, std::int32_t sampleIndex, PrecursorRefiner& refiner,
                       ReadCycle& read);
  // Counts the read scans, adds the kept ones to their groups, and flushes after a complete cycle.
  void AssignReadCycle(ReadCycle& read);
  // AssignReadCycle of the oldest cycles until `keep` are left, holding kMaxPointsReadAhead points
  // at most.
  void AssignReadCycles(std::deque<ReadCycle>& pending, std::size_t keep);
  // Workers for the survey refinements: as set, else none on one core or with the debug log on.
  unsigned refinerWorkers() const;
  MSpectrum& FindOrCreateGroup(double parentMZ, std::int16_t charge);
  // Renders and removes every open group that can take no more scans after `cycle` (-1: all),
  // newest first.
  void FlushGroups(std::int32_t cycle);
  // Gathers a closed group, counts its outcome and hands it to the writer.
  void writeGroup(MSpectrum& group);

  ParametersView m_params;
  com::ComPtr<TuviFileInfoObject> m_fileInfo;
  bool m_cancelled = false;
  // 32-bit on purpose: a long data-dependent run easily yields more than 32,767 groups, and a
  // 16-bit count would end such an export with an overflow error.
  std::int32_t m_spectraWritten = 0;
  ExportSummary m_summary;
  std::optional<unsigned> m_refinerWorkers;
  std::vector<std::unique_ptr<MSpectrum>> m_openGroups;
  // Total-ion chromatogram of each experiment of period 0: point cycle + 1 tells whether the
  // experiment produced a scan in that cycle.
  std::vector<com::ComPtr<host::HostFileChromatogram>> m_experimentChromatograms;
  com::ComPtr<QuorvexStringHelperObject> m_text;
  QueryBlockWriter::Mode m_writerMode = QueryBlockWriter::Mode::Automatic;
  // The writer of the export under way (null between exports); it writes into m_text.
  QueryBlockWriter* m_writer = nullptr;
};

}  // namespace macro
