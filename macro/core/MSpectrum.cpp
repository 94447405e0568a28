/*
 * Collects the scans of one precursor into a single summed spectrum and turns that into the data
 * of its query blocks. Each add updates the spectrum, the time and period ranges and, through
 * RecordCycles, the cycle runs per experiment from which the title is later built. gatherQuery
 * then works in a fixed order: title, cycle-count check, raw ions from the untouched sum,
 * centroiding and thresholding in place, peak-count checks. The raw-ion step works on copies,
 * because the peak list still needs the original sum. Every exit of gatherQuery that returns
 * normally leaves an outcome that tells why blocks were or were not produced.
 */
#include "macro/core/MSpectrum.h"

#include <algorithm>

#include "macro/core/HostCalls.h"
#include "macro/core/MMathUtils.h"
#include "macro/settings/MLogger.h"
#include "macro/settings/MacroError.h"
#include "macro/settings/NumberText.h"
#include "platform/automation/Bstr.h"

namespace macro {
namespace {

// Takes the getter as a member pointer, so the sample name and the file name share one path for
// errors and conversion. The wrapper owns the returned string; the caller gets a UTF-8 copy.
std::string textOf(com::HRESULT (ITuviFileInfo::*getter)(com::BSTR*), ITuviFileInfo* info) {
  com::Bstr text;
  if (const com::HRESULT hr = (info->*getter)(text.put()); com::FAILED(hr)) com::check(hr, info, ITuviFileInfo::kIID);
  return text.utf8();
}

// The name after the folder: everything after the last "/".
std::string withoutFolder(const std::string& path) {
  // "runs/day/a.dat" gives "a.dat"; a path without a slash comes back whole, and one that ends in
  // a slash gives an empty name.
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The null check comes before the first assignment, so a missing info object leaves the group as
// it was. Both precursor bounds start at the parent m/z, which makes the spread 0 until another
// precursor is noted.
void MSpectrum::SetInfo2(double parentMZ, std::int16_t chargeState, ParametersView params, ITuviFileInfo* tuviInfo) {
  if (!tuviInfo) throw MacroError(kErrorObjectNotSet, "Object variable or With block variable not set");
  m_parentMZ = parentMZ;
  m_lowestPrecursor = m_highestPrecursor = parentMZ;
  m_chargeState = chargeState;
  m_params = std::move(params);
  m_sampleName = textOf(&ITuviFileInfo::getSampleName, tuviInfo);
  std::int32_t sampleIndex = 0;
  if (const com::HRESULT hr = tuviInfo->getSampleIndex(&sampleIndex); com::FAILED(hr))
    com::check(hr, tuviInfo, ITuviFileInfo::kIID);
  m_sampleIndex = toInteger(sampleIndex);
  m_fileName = withoutFolder(textOf(&ITuviFileInfo::GetFilename, tuviInfo));
}

// With a parent of 500.2, noting 500.5 and 500.1 widens the bounds to 500.1 and 500.5, a spread of
// 0.4. The parent m/z written to the query does not move.
void MSpectrum::NotePrecursor(double mz) {
  m_lowestPrecursor = std::min(m_lowestPrecursor, mz);
  m_highestPrecursor = std::max(m_highestPrecursor, mz);
}

// Zero means undetermined, so a call that passes 0 leaves the charge open for a later one; any
// other value is final until SetInfo2.
void MSpectrum::UpdateChargeState(std::int16_t newCharge) {
  if (m_chargeState != 0) throw MacroError(kErrorMacro, "Invalid call to UpdateChargeState.");
  m_chargeState = newCharge;
}

void MSpectrum::AddSpectrum(com::ComPtr<host::HostSpectrum> theSpectrum, std::int32_t cycleNumber, double theTime,
                            std::int32_t periodNum, std::int16_t experimentNum) {
  if (!theSpectrum) throw typeMismatchError();
  // Read before the branches below, because the first add moves the pointer away.
  const bool centroided = hostcall::isCentroided(theSpectrum.get());
  if (!m_spectrum) {
    m_allCentroided = centroided;
    m_spectrum = std::move(theSpectrum);
    m_startTime = m_endTime = theTime;
    m_firstPeriod = m_lastPeriod = periodNum;
    RecordCycles(true, cycleNumber, cycleNumber, experimentNum);
    return;
  }
  // One profile scan turns this off for the group, and later centroided scans cannot turn it on
  // again.
  m_allCentroided = m_allCentroided && centroided;
  // The sum comes before the ranges and cycles, so a scan the host refuses is not counted in them.
  hostcall::check(m_spectrum->AddXYData(theSpectrum.get(), kSumTolerance), m_spectrum.get());
  m_startTime = std::min(m_startTime, theTime);
  m_endTime = std::max(m_endTime, theTime);
  m_firstPeriod = std::min(m_firstPeriod, periodNum);
  m_lastPeriod = std::max(m_lastPeriod, periodNum);
  RecordCycles(false, cycleNumber, cycleNumber, experimentNum);
}

void MSpectrum::AddSummedSpectrum2(com::ComPtr<host::HostSpectrum> theSpectrum, std::int32_t firstCycleNumber,
                                   std::int32_t lastCycleNumber, double startTime, double endTime,
                                   std::int16_t periodNum, std::int16_t experimentNum) {
  if (!theSpectrum) throw typeMismatchError();
  // Assigned, not combined with the old value: the earlier spectrum is dropped, so its kind no
  // longer matters.
  m_allCentroided = hostcall::isCentroided(theSpectrum.get());
  m_spectrum = std::move(theSpectrum);
  m_startTime = startTime;
  m_endTime = endTime;
  m_firstPeriod = m_lastPeriod = periodNum;
  RecordCycles(true, firstCycleNumber, lastCycleNumber, experimentNum);
}

// Extends the cycle runs of experiment e by cycles f to l. Adding cycles 3, 4 and 7 one at a time
// gives the closed run 3 to 4, the open run 7 to 7 and a cycle count of 3.
void MSpectrum::RecordCycles(bool firstAdd, std::int32_t f, std::int32_t l, std::int32_t e) {
  // Experiments index the bookkeeping from 0; a negative one has no place in it.
  if (e < 0) throw subscriptOutOfRangeError();
  // Counted per add, not per distinct cycle: cycle 4 taken from two experiments counts as 2.
  m_cycleCount += l - f + 1;
  const std::size_t wanted = static_cast<std::size_t>(e) + 1;
  if (firstAdd) {
    // A first add sets the bounds to 0..e, keeping what fits (an earlier summed spectrum of a
    // higher experiment loses its runs, as it loses its spectrum).
    m_lastCycle = l;
    m_experiments.resize(wanted);
  } else {
    m_lastCycle = std::max(m_lastCycle, l);
    // Only ever grows here; shrinking would drop the runs of higher experiments. New entries start
    // unseen.
    if (m_experiments.size() < wanted) m_experiments.resize(wanted);
  }
  ExperimentRuns& runs = m_experiments[static_cast<std::size_t>(e)];
  // The first contribution opens a run, and one that starts right after the open run's last cycle
  // extends it. The comparison is made in 64 bits so that adding 1 to the largest cycle number
  // cannot overflow.
  if (!runs.seen) {
    runs.open = {f, l};
    runs.seen = true;
  } else if (std::int64_t{f} == std::int64_t{runs.open.last} + 1) {
    runs.open.last = l;
  } else {
    // Reached by a gap, but also by a repeated or earlier cycle: 5 after 5 closes the run 5 to 5
    // and opens another. Runs therefore stand in the order of the adds, neither sorted nor merged.
    runs.closed.push_back(runs.open);
    runs.open = {f, l};
  }
}

std::string MSpectrum::BuildCycleList() const {
  std::vector<query::ExperimentCycles> entries;
  for (std::size_t e = 0; e < m_experiments.size(); ++e) {
    const ExperimentRuns& runs = m_experiments[e];
    // Resizing creates entries for experiments that never contributed; their open run is
    // meaningless and must not be listed.
    if (!runs.seen) continue;
    // Works on a copy of the closed runs, so the open run can be appended for output and still be
    // extended by later adds.
    query::ExperimentCycles entry{static_cast<std::int32_t>(e), runs.closed};
    entry.runs.push_back(runs.open);
    entries.push_back(std::move(entry));
  }
  return query::cycleList(entries);
}

std::string MSpectrum::BuildTitle() const {
  query::TitleInfo info;
  info.fileName = m_fileName;
  info.sampleName = m_sampleName;
  info.sampleIndex = m_sampleIndex;
  info.startTime = m_startTime;
  info.endTime = m_endTime;
  info.firstPeriod = m_firstPeriod;
  info.lastPeriod = m_lastPeriod;
  info.cycleList = BuildCycleList();
  // The title only learns whether a charge is known, not which one.
  info.chargeDetermined = m_chargeState != 0;
  return query::spectrumTitle(info);
}

std::string MSpectrum::getQuorvexDataForOneMSMSDataSet() {
  const std::optional<query::GroupBlocks> blocks = gatherQuery();
  return blocks ? blocks->text() : std::string();
}

std::optional<query::GroupBlocks> MSpectrum::gatherQuery() {
  // Built before any check, so the log names rejected groups too.
  std::string title = BuildTitle();
  MLogger::WriteLog("MSpectrum.getQuorvexDataForOneMSMSDataSet - start");
  MLogger::WriteLog("\tQuery title = " + title);
  m_blocksWritten = 0;
  if (!m_spectrum) {
    m_outcome = Outcome::NoSpectrum;
    return std::nullopt;
  }
  // Told apart from too few peaks only in the outcome: the text and the log stay the same.
  const bool empty = hostcall::numberOfPoints(m_spectrum.get()) == 0;
  // Comes before any processing: a group rejected here keeps its summed spectrum as it was.
  if (m_cycleCount < m_params.getMSMSAveMinCyclesPerGp()) {
    m_outcome = empty ? Outcome::Empty : Outcome::TooFewCycles;
    return std::nullopt;
  }

  query::GroupBlocks blocks;
  // From the summed spectrum before it is centroided.
  blocks.rawIons = getQUITPoints();
  // From here on the group's own spectrum is changed, and the counts below refer to what is left
  // of it.
  CentroidAndThreshold();

  const std::int16_t needPeaks = m_params.getMSMSAveNeedXPeaks();
  // Set in advance for both rejections below, and replaced by Written only once they are passed.
  m_outcome = empty ? Outcome::Empty : Outcome::TooFewPeaks;
  // Counts points, not lines over all blocks. With 10 peaks needed, 6 points and two charges, the
  // group fails here even though two blocks could hold 12 lines.
  if (hostcall::numberOfPoints(m_spectrum.get()) < needPeaks) return std::nullopt;
  blocks.charges = chargesToSearch();
  blocks.pepMass = m_parentMZ;
  blocks.peaks = peaksOf(m_spectrum.get());
  // Counted over all blocks: with two default charges the same peaks count twice.
  if (blocks.peakLineCount() < needPeaks) return std::nullopt;
  m_outcome = Outcome::Written;
  // chargesToSearch gives at least one entry, so a written group has one block or more.
  m_blocksWritten = static_cast<std::int32_t>(blocks.charges.size());
  blocks.title = std::move(title);
  return blocks;
}

// The group's own charge excludes the defaults. Otherwise, with defaults 2 and 3 set, the result
// is {2, 3}, in ascending order; with none set it is {0}.
std::vector<int> MSpectrum::chargesToSearch() const {
  if (m_chargeState != 0) return {m_chargeState};
  std::vector<int> charges;
  for (std::int16_t c = 1; c <= kMaxDefaultCharge; ++c)
    if (m_params.getDefaultChargeStates(c) != 0) charges.push_back(c);
  if (charges.empty()) charges.push_back(0);  // one block without a charge
  return charges;
}

std::vector<query::Peak> MSpectrum::peaksOf(host::HostSpectrum* spectrum) const {
  const std::int32_t n = hostcall::numberOfPoints(spectrum);
  // A negative count would turn into a huge size in the cast, hence the lower bound of 0.
  std::vector<query::Peak> peaks(static_cast<std::size_t>(std::max(n, 0)));
  // The host's values are written straight into the peaks as pairs of doubles, so the structure
  // must stay exactly two doubles without padding. Adding a field to it must stop the build here.
  static_assert(sizeof(query::Peak) == 2 * sizeof(double));
  hostcall::readPoints(spectrum, 1, n, reinterpret_cast<double*>(peaks.data()));
  return peaks;
}

// Thresholding comes second, so the percentage refers to the highest centroid and not to the
// highest profile point; it also acts when centroiding is skipped. The two false arguments leave
// charges unassigned and keep each peak's sum as its intensity.
void MSpectrum::CentroidAndThreshold() {
  MLogger::WriteLog("MSpectrum.CentroidAndThreshold - start");
  // Sticks that are already centroids are kept as they are (no smoothing either).
  if (m_params.getMSMSCentroidEnable() != 0 && !m_allCentroided)
    MMathUtils::DoCentroidXY(m_spectrum.get(), m_params.getMSMSSmoothCentroid(), m_params.getMSMSCentroidHtPerc(),
                             m_params.getMSMSCentroidMergeDist(), m_params.getMSMSMergeDistInPPM(), false, false);
  // An absolute threshold is not applied here: only the percentage form acts.
  if (m_params.getMSMSThresholdInPercent())
    MMathUtils::ThresholdPercentOfMax(m_spectrum.get(), m_params.getMSMSThresholdPerc());
}

// No value means the setting is off, while an empty list means that no ion fell into the range;
// callers can tell the two apart.
std::optional<std::vector<query::RawIonPoint>> MSpectrum::getQUITPoints() {
  if (!m_params.getStoreQUITMasses()) return std::nullopt;
  MLogger::WriteLog("MSpectrum.getQUITString - near start");
  const double minMass = m_params.getMinQUITMass();
  const double maxMass = m_params.getMaxQUITMass();
  // Peak heights and peak areas, point for point, in ascending m/z.
  std::vector<query::RawIonPoint> ions;
  if (m_allCentroided) {
    // A centroid has one intensity: it serves as peak height and as peak area.
    for (const query::Peak& p : peaksOf(m_spectrum.get())) ions.push_back({p.mz, p.intensity, p.intensity});
  } else {
    ions = rawIonsFromProfile(maxMass);
  }
  std::vector<query::RawIonPoint> points;
  // Both limits are inclusive: for 100 to 150, ions at 100 and 150 stay. Stopping at the first ion
  // above the maximum relies on ascending m/z, and it also drops the last profile entry, whose
  // area may never have been read.
  for (const query::RawIonPoint& ion : ions) {
    if (ion.mz > maxMass) break;
    if (ion.mz < minMass) continue;
    points.push_back(ion);
  }
  MLogger::WriteLog("MSpectrum.getQUITString - end");
  return points;
}

std::vector<query::RawIonPoint> MSpectrum::rawIonsFromProfile(double maxMass) {
  // Two copies, because each centroiding run overwrites its input and the group's own spectrum
  // must stay a profile for the peak list.
  const auto heights = hostcall::newSpectrum();
  const auto areas = hostcall::newSpectrum();
  MMathUtils::CopyXYRange(m_spectrum.get(), 1, 0, heights.get());
  MMathUtils::CopyXYRange(m_spectrum.get(), 1, 0, areas.get());

  const bool inPPM = m_params.getMSMSMergeDistInPPM();
  // A setting of 1.0 Da becomes 0.5 below, while 20 ppm stays 20.
  double mergeDistance = m_params.getMSMSCentroidMergeDist();
  // Raw ions are reported peak by peak: a wide Da merge would fuse neighbouring ions. A ppm
  // distance is never capped.
  if (!inPPM && mergeDistance > kMaxRawIonMergeDistance) mergeDistance = kMaxRawIonMergeDistance;
  const bool smooth = m_params.getMSMSSmoothCentroid();
  const double heightPercentage = m_params.getMSMSCentroidHtPerc();
  // Both runs must get the same settings apart from the last switch, which affects only Y. That is
  // what lets index i mean the same peak in both results.
  MMathUtils::DoCentroidXY(heights.get(), smooth, heightPercentage, mergeDistance, inPPM, false, true);
  MMathUtils::DoCentroidXY(areas.get(), smooth, heightPercentage, mergeDistance, inPPM, false, false);

  const std::int32_t n = hostcall::numberOfPoints(heights.get());
  std::vector<query::RawIonPoint> ions;
  ions.reserve(static_cast<std::size_t>(std::max(n, 0)));
  for (std::int32_t i = 1; i <= n; ++i) {
    const double x = hostcall::xAt(heights.get(), i);
    // The area starts at 0 and is filled in after the range check, so an ion above maxMass is
    // still listed and ends the caller's loop, but without an area.
    ions.push_back({x, hostcall::yAt(heights.get(), i), 0});
    if (x > maxMass) break;  // the block ends here: no area needed
    ions.back().area = hostcall::yAt(areas.get(), i);
  }
  return ions;
}

// These are static, so they fail without touching any group; the text passed is the operation's
// name in the error.
void MSpectrum::SetInfo() { retiredOperation("SetInfo"); }
void MSpectrum::SetSampleName() { retiredOperation("SetSampleName"); }
void MSpectrum::AddSummedSpectrum() { retiredOperation("AddSummedSpectrum"); }

}  // namespace macro
