#include "macro/core/QueryText.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "macro/core/QuorvexStringHelper.h"
#include "macro/settings/NumberText.h"

namespace macro::query {
namespace {

constexpr int kPeakDecimals = 4;
constexpr int kMinuteDecimals = 3;

void addLine(std::string& text, std::string_view line) {
  text += line;
  text += kLineEnd;
}

// The longest raw point line: "#", three numbers, two spaces and the line end.
constexpr std::size_t kMaxLine = 1 + 3 * kMaxRoundedChars + 2 + 2;

// "445.25 12.5" written at `at` (see peakLine); returns the end.
char* writePeakText(char* at, double mz, double intensity) {
  at = writeRounded(at, mz, kPeakDecimals);
  *at++ = ' ';
  return writeRounded(at, intensity, kPeakDecimals);
}

// "#114.5 220 198.25" written at `at` (see rawPointLine); returns the end.
char* writeRawPointText(char* at, const RawIonPoint& p) {
  *at++ = '#';
  at = writePeakText(at, p.mz, p.height);
  *at++ = ' ';
  return writeRounded(at, p.area, kPeakDecimals);
}

// Lines of points, each with its line end, gathered in a buffer of their own and appended to the
// text some kilobytes at a time: a block holds hundreds of them. finish() appends the rest.
class PointLines {
 public:
  explicit PointLines(std::string& text) : m_text(text) {}

  void peakLine(double mz, double intensity) { endLine(writePeakText(room(), mz, intensity)); }
  void rawPointLine(const RawIonPoint& p) { endLine(writeRawPointText(room(), p)); }

  void finish() {
    m_text.append(m_buffer, static_cast<std::size_t>(m_at - m_buffer));
    m_at = m_buffer;
  }

 private:
  char* room() {
    if (static_cast<std::size_t>(std::end(m_buffer) - m_at) < kMaxLine) finish();
    return m_at;
  }
  void endLine(char* at) {
    std::memcpy(at, kLineEnd, 2);
    m_at = at + 2;
  }

  std::string& m_text;
  char m_buffer[8192];
  char* m_at = m_buffer;
};

}  // namespace

// Mend: a sample or data file name is the user's or the instrument's text, and one holding CR or
// LF would write whole lines of its own into the query ("SEARCH=...", "END IONS"), which the search
// engine obeys. Every C0 control character of such a field becomes a space, so that the field
// stays on its one line; every other byte (UTF-8 included) is kept.
std::string withoutControlCharacters(std::string_view field) {
  std::string text(field);
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return text;
}

std::string headerLines(SearchKind kind) {
  std::string text;
  if (kind == SearchKind::MsMsIonSearch) {
    addLine(text, "SEARCH=MIS");
    addLine(text, "REPTYPE=Peptide");
  } else {
    addLine(text, "SEARCH=PMF");
    addLine(text, "REPTYPE=Protein");
  }
  return text;
}

std::string peakLine(double mz, double intensity) {
  char line[kMaxLine];
  return {line, writePeakText(line, mz, intensity)};
}

std::string rawPointLine(double mz, double height, double area) {
  char line[kMaxLine];
  return {line, writeRawPointText(line, {mz, height, area})};
}

std::string rawIonsBlock(std::span<const RawIonPoint> points) {
  std::string text;
  addLine(text, "#BEGIN RAW IONS");
  PointLines lines(text);
  for (const RawIonPoint& p : points) lines.rawPointLine(p);
  lines.finish();
  addLine(text, "#END RAW IONS");
  return text;
}

RenderedBlock ionsBlock(const IonsBlock& block) {
  RenderedBlock out;
  std::string& text = out.text;
  constexpr std::size_t kTypicalPeakLine = 24;
  text.reserve(block.rawIons.size() + block.title.size() + 96 + kTypicalPeakLine * block.peaks.size());
  text += block.rawIons;
  addLine(text, "BEGIN IONS");
  addLine(text, "PEPMASS=" + generalNumber(block.pepMass));
  if (block.charge != 0) addLine(text, "CHARGE=" + integerText(block.charge) + "+");
  // The title is the one text of a block taken from the data (file and sample names).
  addLine(text, "TITLE=" + withoutControlCharacters(block.title));
  PointLines lines(text);
  for (const Peak& p : block.peaks) {
    if (!hasPeakLine(p)) continue;
    lines.peakLine(p.mz, p.intensity);
    ++out.peakLines;
  }
  lines.finish();
  addLine(text, "END IONS");
  addLine(text, "");
  return out;
}

std::int64_t GroupBlocks::peakLineCount() const {
  const auto withLine = std::count_if(peaks.begin(), peaks.end(), hasPeakLine);
  return static_cast<std::int64_t>(withLine) * static_cast<std::int64_t>(charges.size());
}

std::string GroupBlocks::text() const {
  const std::string raw = rawIons ? rawIonsBlock(*rawIons) : std::string();
  std::string out;
  for (const int charge : charges) {
    RenderedBlock block = ionsBlock({raw, pepMass, charge, title, peaks});
    if (out.empty())
      out = std::move(block.text);
    else
      out += block.text;
  }
  return out;
}

std::string currentSpectrumQuery(SearchKind kind, double precursorMz, std::span<const Peak> peaks) {
  const bool ionSearch = kind == SearchKind::MsMsIonSearch;
  std::string text = headerLines(kind);
  if (ionSearch) {
    addLine(text, "BEGIN IONS");
    addLine(text, "PEPMASS=" + generalNumber(precursorMz));
  }
  PointLines lines(text);
  for (const Peak& p : peaks) lines.peakLine(p.mz, p.intensity);
  lines.finish();
  if (ionSearch) addLine(text, "END IONS");
  addLine(text, "");
  return text;
}

void appendPeakLine(QuorvexStringHelper& text, double mz, double intensity) {
  char line[kMaxLine];
  text.AppendLine({line, static_cast<std::size_t>(writePeakText(line, mz, intensity) - line)});
}

void appendPeakLines(QuorvexStringHelper& text, std::span<const Peak> peaks) {
  for (const Peak& p : peaks) appendPeakLine(text, p.mz, p.intensity);
}

std::string cycleRunText(CycleRun run) {
  std::string text = integerText(std::int64_t{run.first} + 1);
  if (run.last != run.first) text += "-" + integerText(std::int64_t{run.last} + 1);
  return text;
}

std::string cycleList(std::span<const ExperimentCycles> experiments) {
  std::vector<const ExperimentCycles*> ordered;
  for (const ExperimentCycles& e : experiments)
    if (!e.runs.empty()) ordered.push_back(&e);
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const ExperimentCycles* a, const ExperimentCycles* b) { return a->experiment < b->experiment; });
  std::string text = "Cycle(s): ";
  bool firstEntry = true;
  for (const ExperimentCycles* e : ordered) {
    if (!firstEntry) text += ", ";
    firstEntry = false;
    for (std::size_t i = 0; i < e->runs.size(); ++i) {
      if (i > 0) text += ", ";
      text += cycleRunText(e->runs[i]);
    }
    text += " (Experiment " + integerText(std::int64_t{e->experiment} + 1) + ")";
  }
  return text;
}

std::string spectrumTitle(const TitleInfo& info) {
  std::string text = "File: " + info.fileName + ", Sample: " + info.sampleName + " (sample number " +
                     integerText(info.sampleIndex) + "), Elution: ";
  if (info.startTime != info.endTime)
    text += rounded(info.startTime / 60.0, kMinuteDecimals) + " to " + rounded(info.endTime / 60.0, kMinuteDecimals);
  else
    text += rounded(info.startTime / 60.0, kMinuteDecimals);
  text += " min";
  if (info.firstPeriod == info.lastPeriod)
    text += ", Period: " + integerText(std::int64_t{info.firstPeriod} + 1);
  else
    text += ", Periods: " + integerText(std::int64_t{info.firstPeriod} + 1) + " to " +
            integerText(std::int64_t{info.lastPeriod} + 1);
  text += ", " + info.cycleList;
  if (!info.chargeDetermined) text += " (Charge not auto determined)";
  return text;
}

}  // namespace macro::query
