#pragma once
// The query text the search engine reads: its generic peak-list format, line by line. Every line
// ends with CR LF, and every number is written with "." as the decimal point whatever the locale
// (NumberText.h): the search server parses them.
//
// Three forms are built from these pieces:
// - form A, the current-spectrum query, in one piece (currentSpectrumQuery);
// - form B, the file-wide MS/MS query: headerLines(MS/MS ion search) and then, per spectrum group
//   and charge, one ionsBlock whose title comes from spectrumTitle and cycleList;
// - form C, the MS export: bare peak lines written into a QuorvexStringHelper (appendPeakLines).
//
// Index bases: periods, experiments and cycles are given 0-based and written 1-based; sample
// indexes are 1-based. Times are given in seconds and written in minutes.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace macro {

class QuorvexStringHelper;

namespace query {

inline constexpr const char* kLineEnd = "\r\n";

// Points of an ions block at or below this intensity are left out.
inline constexpr double kMinimumPeakIntensity = 0.000095;

enum class SearchKind {
  MsMsIonSearch,           // SEARCH=MIS, REPTYPE=Peptide
  PeptideMassFingerprint,  // SEARCH=PMF, REPTYPE=Protein
};

struct Peak {
  double mz = 0;
  double intensity = 0;
};

// A point of the raw-ion block: m/z, peak height and peak area.
struct RawIonPoint {
  double mz = 0;
  double height = 0;
  double area = 0;
};

// The two header lines of the search kind, each with its line end.
std::string headerLines(SearchKind kind);

// "445.25 12.5": m/z and intensity, each rounded to 4 decimals; no line end.
std::string peakLine(double mz, double intensity);

// "#114.5 220 198.25": m/z, peak height and peak area, each rounded to 4 decimals; no line end.
std::string rawPointLine(double mz, double height, double area);

// "#BEGIN RAW IONS", one raw point line per point in the given order, "#END RAW IONS", each with
// its line end. The caller picks the points (its m/z range); none gives just the two markers.
std::string rawIonsBlock(std::span<const RawIonPoint> points);

// The text with every control character below 0x20 (CR and LF among them) written as a space:
// a title keeps to its one line, in the query file as in a form field.
std::string withoutControlCharacters(std::string_view field);

// One ions block of form B.
struct IonsBlock {
  std::string_view rawIons;  // a rawIonsBlock written in front of the block, or empty
  double pepMass = 0;        // precursor m/z, written at full precision (general number)
  int charge = 0;            // 0: the block has no CHARGE line
  std::string_view title;
  std::span<const Peak> peaks;  // in the spectrum's order
};

struct RenderedBlock {
  std::string text;
  int peakLines = 0;  // peak lines written (points above kMinimumPeakIntensity)
};

// The raw ions, "BEGIN IONS", "PEPMASS=", "CHARGE=<n>+" (only with a charge), "TITLE=" (the title
// with every control character below 0x20, CR and LF among them, written as a space), one peak
// line per point whose intensity is above kMinimumPeakIntensity, "END IONS" and an empty line.
RenderedBlock ionsBlock(const IonsBlock& block);

// Whether an ions block writes a line for the point: its intensity is above kMinimumPeakIntensity.
inline bool hasPeakLine(const Peak& peak) { return peak.intensity > kMinimumPeakIntensity; }

// Every ions block of one spectrum group, with what its blocks share; a value of its own (no
// host object behind it), so that it can be rendered anywhere, on any thread.
struct GroupBlocks {
  std::optional<std::vector<RawIonPoint>> rawIons;  // a rawIonsBlock in front of every block, or none
  double pepMass = 0;
  std::vector<int> charges;  // one block each, in this order (0: a block without a CHARGE line)
  std::string title;
  std::vector<Peak> peaks;

  // The peak lines of all blocks together: the points with a line, once per block.
  std::int64_t peakLineCount() const;
  // The blocks one after the other, each as ionsBlock writes it.
  std::string text() const;
};

// Form A: the header lines; for an MS/MS ion search "BEGIN IONS" and "PEPMASS=" with the
// precursor at full precision; one peak line per point (the caller selects them; no intensity
// cut); for an MS/MS ion search "END IONS"; an empty line. No TITLE or CHARGE line.
std::string currentSpectrumQuery(SearchKind kind, double precursorMz, std::span<const Peak> peaks);

// Form C: for each point, Append of the rounded m/z, Append of " " and AppendLine of the rounded
// intensity.
void appendPeakLine(QuorvexStringHelper& text, double mz, double intensity);
void appendPeakLines(QuorvexStringHelper& text, std::span<const Peak> peaks);

// A run of consecutive cycles, 0-based, first <= last.
struct CycleRun {
  std::int32_t first = 0;
  std::int32_t last = 0;
};

// "8" for a single cycle, "3-5" for a run (written 1-based).
std::string cycleRunText(CycleRun run);

// The cycle runs one experiment contributed, oldest first; the last is the run still open.
struct ExperimentCycles {
  std::int32_t experiment = 0;  // 0-based
  std::vector<CycleRun> runs;
};

// "Cycle(s): 3-5, 8 (Experiment 2), 4 (Experiment 3)": the runs of every experiment that
// contributed, in ascending experiment order (experiments without runs are left out).
std::string cycleList(std::span<const ExperimentCycles> experiments);

// What the title of a spectrum group is made of.
struct TitleInfo {
  std::string fileName;  // the data file's name without its folder, extension kept
  std::string sampleName;
  std::int32_t sampleIndex = 1;  // 1-based
  double startTime = 0;          // seconds
  double endTime = 0;            // seconds
  std::int32_t firstPeriod = 0;  // 0-based
  std::int32_t lastPeriod = 0;   // 0-based
  std::string cycleList;         // as cycleList() writes it
  bool chargeDetermined = false;  // false adds " (Charge not auto determined)"
};

// "File: run12.tuvi, Sample: BSA digest (sample number 1), Elution: 12.345 to 12.789 min,
// Period: 1, Cycle(s): 120-122 (Experiment 2)", plus the charge suffix when the charge was not
// determined. Times in minutes rounded to 3 decimals; one time when start and end are equal.
std::string spectrumTitle(const TitleInfo& info);

}  // namespace query
}  // namespace macro
