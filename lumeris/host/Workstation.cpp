/*
 * Holds the state of the one graph window and the objects through which a script reads it. Data
 * flows from a cached data file into a PaneDataObject, which a PaneObject wraps and the window
 * keeps in its pane list. The show methods build the new pane data completely before they touch
 * m_window, so an exception on the way leaves the old window standing. The script-facing methods
 * reach the same state through Workstation::instance(), and they share one pattern: reject a null
 * out pointer, clear it, then do the work inside guarded.
 */
#include "lumeris/host/Workstation.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "lumeris/data/ScanSum.h"
#include "lumeris/host/DataFileCache.h"
#include "mathlib/processing/PeakCentroider.h"

namespace lumeris::host {

using com::E_POINTER;
using com::HRESULT;

// --- pane data --------------------------------------------------------------

HRESULT PaneDataObject::GetTuviFileObject(HostDataFile** file) {
  if (!file) return E_POINTER;
  *file = nullptr;
  // The out pointer was cleared before this, so a caller sees null rather than a stale pointer if
  // creating the object fails.
  return guarded([&] { handOut(DataFileObject::create(m_file), file); });
}

HRESULT PaneDataObject::GetPeriodNumber(std::int32_t* period) {
  if (!period) return E_POINTER;
  *period = m_period;
  return com::S_OK;
}

HRESULT PaneDataObject::GetExperimentNumber(std::int32_t* experiment) {
  if (!experiment) return E_POINTER;
  *experiment = m_experiment;
  return com::S_OK;
}

HRESULT PaneDataObject::GetSampleNumber(std::int32_t* sample) {
  if (!sample) return E_POINTER;
  *sample = m_sample;
  return com::S_OK;
}

HRESULT PaneDataObject::GetStartTime(double* time) {
  if (!time) return E_POINTER;
  *time = m_startTime;
  return com::S_OK;
}

void PaneDataObject::centroidInPlace() {
  // Running the centroider over centroids would treat them as a profile and merge or drop some, so
  // a second call must do nothing.
  if (centroided()) return;
  points() = centroidProfile(points());
  setCentroided(true);
  // Called last, when the points and the centroided flag already agree.
  changed();
}

std::vector<::host::XYEntry> centroidProfile(const std::vector<::host::XYEntry>& profile) {
  // Ascending m/z with any point of undefined m/z last: the centroider
  // walks the profile in its order and must see rising x.
  auto before = [](const ::host::XYEntry& a, const ::host::XYEntry& b) {
    // Ranks NaN after every number and equal to another NaN. A bare a.x < b.x would not be a valid
    // ordering once a NaN is present, and the sort relies on one.
    return a.x < b.x || (!std::isnan(a.x) && std::isnan(b.x));
  };
  curvix::XYPointList list;
  list.reserve(profile.size());
  // A profile already in order, the cheap case, is converted without the extra copy.
  if (std::is_sorted(profile.begin(), profile.end(), before)) {
    for (const ::host::XYEntry& p : profile) list.push_back({p.x, p.y});
  } else {
    std::vector<::host::XYEntry> sorted = profile;
    // Stable, so points of equal m/z keep the order they had in the profile.
    std::stable_sort(sorted.begin(), sorted.end(), before);
    for (const ::host::XYEntry& p : sorted) list.push_back({p.x, p.y});
  }
  const curvix::PeakCentroider centroider(
      curvix::CentroidSettings{.heightFraction = kCentroidHeightFraction, .mergeDistance = kCentroidMergeDistance});
  const curvix::XYPointList centroids = centroider.run(list, false).centroids;
  std::vector<::host::XYEntry> result;
  result.reserve(centroids.size());
  for (const curvix::XYPoint& c : centroids) result.push_back({c.x, c.y, 0});
  return result;
}

// --- panes and selections ---------------------------------------------------

HRESULT PaneObject::Data(HostXYData** data) { return handOut(m_data, data); }

HRESULT PaneListObject::Item(std::int32_t index, HostPane** pane) {
  if (!pane) return E_POINTER;
  *pane = nullptr;
  return guarded([&] {
    const auto n = static_cast<std::int32_t>(m_panes.size());
    // Indexes count from 1: with two panes, 1 and 2 are valid and 2 reads m_panes[1], while 0 and
    // 3 fail.
    if (index < 1 || index > n)
      failBadIndex("Pane " + std::to_string(index) + " does not exist (the window has " + std::to_string(n) +
                   (n == 1 ? " pane" : " panes") + ", numbered from 1).");
    handOut(m_panes[static_cast<std::size_t>(index - 1)], pane);
  });
}

HRESULT PaneListObject::ActivePaneIndex(std::int32_t* index) {
  // The index is the one stored when this list was made; a later setActivePane does not alter it.
  if (!index) return E_POINTER;
  *index = m_active;
  return com::S_OK;
}

HRESULT SelectionObject::Start(double* minutes) {
  if (!minutes) return E_POINTER;
  *minutes = m_selection.startMinutes;
  return com::S_OK;
}

HRESULT SelectionObject::End(double* minutes) {
  if (!minutes) return E_POINTER;
  *minutes = m_selection.endMinutes;
  return com::S_OK;
}

HRESULT SelectionListObject::Count(std::int32_t* count) {
  if (!count) return E_POINTER;
  *count = static_cast<std::int32_t>(m_selections.size());
  return com::S_OK;
}

HRESULT SelectionListObject::Item(std::int32_t index, HostSelection** selection) {
  if (!selection) return E_POINTER;
  *selection = nullptr;
  return guarded([&] {
    const auto n = static_cast<std::int32_t>(m_selections.size());
    if (index < 1 || index > n)
      failBadIndex("Selection " + std::to_string(index) + " does not exist (the window has " + std::to_string(n) +
                   (n == 1 ? " selection" : " selections") + ", numbered from 1).");
    // Makes a new object holding a copy of the selection on each call, so two calls with one index
    // give separate objects with equal values.
    handOut(SelectionObject::create(m_selections[static_cast<std::size_t>(index - 1)]), selection);
  });
}

std::optional<double> parseFinite(std::string_view text) {
  double value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // The whole text must be used up, so "1.5x" fails on ptr != end. from_chars also accepts "inf"
  // and "nan", which the isfinite test turns away; it takes no leading space or plus sign.
  if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<Selection> parseSelectionText(std::string_view text) {
  // Tried first so that a negative time such as "-2" is read as one position.
  if (auto single = parseFinite(text)) return Selection{*single, *single};
  // Tries each dash that has text on both sides until both halves parse. "1e-3-2" skips the dash
  // after the e and splits at the next into 0.001 and 2; "-5--2" splits at the second dash into -5
  // and -2. Writing dash + 1 < size() also keeps an empty text out of the loop.
  for (std::size_t dash = 1; dash + 1 < text.size(); ++dash) {
    if (text[dash] != '-' || text[dash - 1] == 'e' || text[dash - 1] == 'E') continue;
    auto start = parseFinite(text.substr(0, dash));
    auto end = parseFinite(text.substr(dash + 1));
    if (start && end) return Selection{*start, *end};
  }
  return std::nullopt;
}

std::vector<Selection> normalisedSelections(std::vector<Selection> selections) {
  for (Selection& s : selections) {
    // Must precede the comparison: with a NaN the test below is false, and the pair would pass
    // through unordered.
    if (!std::isfinite(s.startMinutes) || !std::isfinite(s.endMinutes))
      throw std::invalid_argument("A selection's start and end must be finite numbers of minutes.");
    if (s.startMinutes > s.endMinutes) std::swap(s.startMinutes, s.endMinutes);
  }
  return selections;
}

GraphWindowObject::GraphWindowObject(com::ComPtr<PaneDataObject> data, std::vector<Selection> selections)
    : m_selections(normalisedSelections(std::move(selections))) {
  // The window starts with one pane, which the default m_active of 1 names. No method removes that
  // first pane, so the active index always has a pane to point to.
  m_panes.push_back(PaneObject::create(std::move(data)));
}

HRESULT GraphWindowObject::Panes(HostPaneList** panes) {
  if (!panes) return E_POINTER;
  *panes = nullptr;
  // The list gets its own vector of references, so panes added or replaced later do not show in
  // it. The pane objects themselves are shared, so centroiding in place is seen through a list
  // handed out earlier.
  return guarded([&] { handOut(PaneListObject::create(m_panes, m_active), panes); });
}

HRESULT GraphWindowObject::Selections(HostSelectionList** selections) {
  if (!selections) return E_POINTER;
  *selections = nullptr;
  return guarded([&] { handOut(SelectionListObject::create(m_selections), selections); });
}

void GraphWindowObject::checkIndex(int index) const {
  if (index < 1 || index > paneCount())
    throw std::out_of_range("Pane " + std::to_string(index) + " does not exist (the window has " +
                            std::to_string(paneCount()) + " panes).");
}

const com::ComPtr<PaneDataObject>& GraphWindowObject::paneData(int index) const {
  checkIndex(index);
  // The reference points into the pane object, so it may dangle once replacePane drops that pane;
  // copy the ComPtr to hold the data longer.
  return m_panes[static_cast<std::size_t>(index - 1)]->data();
}

void GraphWindowObject::setSelections(std::vector<Selection> selections) {
  // The assignment happens only after normalisedSelections has returned, so a rejected value
  // leaves m_selections untouched.
  m_selections = normalisedSelections(std::move(selections));
}

void GraphWindowObject::setActivePane(int index) {
  checkIndex(index);
  m_active = index;
}

int GraphWindowObject::addPane(com::ComPtr<PaneDataObject> data) {
  m_panes.push_back(PaneObject::create(std::move(data)));
  return paneCount();
}

void GraphWindowObject::replacePane(int index, com::ComPtr<PaneDataObject> data) {
  checkIndex(index);
  // Installs a new pane object rather than changing the old one, so a list already handed out
  // keeps showing the former data. The active index stays as it was.
  m_panes[static_cast<std::size_t>(index - 1)] = PaneObject::create(std::move(data));
}

void GraphWindowObject::keepFirstPaneOnly() {
  m_panes.resize(1);
  // The active pane may have been one of those just removed.
  m_active = 1;
}

// --- application ------------------------------------------------------------

HRESULT SpectrumCommandsObject::CentroidActiveSpectrum() {
  return guarded([&] {
    // Holding a reference here keeps the window, and with it the data used below, alive until the
    // command is done.
    com::ComPtr<GraphWindowObject> window = Workstation::instance().activeGraphWindow();
    if (!window) throw HostFailure(com::E_FAIL, "There is no active graph window to centroid.");
    PaneDataObject& data = *window->activePaneData();
    if (data.kind() != PaneKind::Spectrum)
      throw HostFailure(com::E_FAIL, "The active pane shows a chromatogram, not a spectrum; it cannot be centroided.");
    // Reached only with a spectrum pane, so the two failures above are reported whatever the
    // centroiding mode is.
    switch (Workstation::instance().centroiding()) {
      case Workstation::Centroiding::Centroids: data.centroidInPlace(); break;
      case Workstation::Centroiding::Fails: throw HostFailure(com::E_FAIL, "The spectrum could not be centroided.");
      case Workstation::Centroiding::LeavesTheProfile: break;
    }
  });
}

HRESULT ApplicationObject::ActiveGraphWindow(HostGraphWindow** window) {
  return handOut(Workstation::instance().activeGraphWindow(), window);
}

HRESULT ApplicationObject::SpectrumCommands(HostSpectrumCommands** commands) {
  if (!commands) return E_POINTER;
  *commands = nullptr;
  // The commands object stores no window; it looks up the active one when a command is called, so
  // it acts on the window shown at that moment.
  return guarded([&] { handOut(SpectrumCommandsObject::create(), commands); });
}

// --- window state -----------------------------------------------------------

Workstation& Workstation::instance() {
  // Created on the first call and shared by the whole process.
  static Workstation state;
  return state;
}

com::ComPtr<PaneDataObject> Workstation::spectrumData(const std::filesystem::path& path, int sample, int period,
                                                     int experiment, double minutes) {
  if (!std::isfinite(minutes)) throw std::invalid_argument("The spectrum's time must be a finite number of minutes.");
  const DataFilePtr file = openCachedDataFile(path);
  // Called for its checks alone; the result is not used.
  file->experiment(sample, period, experiment);  // throws naming a bad index
  const double seconds = minutes * 60.0;
  // -1 means no scan found yet, so the first candidate is taken whatever its distance.
  int best = -1;
  double bestDistance = 0.0;
  for (int c = 0; c < file->cycleCount(sample, period); ++c) {
    // An experiment need not have a scan in each cycle, and one without a scan has nothing to show
    // however near its time is.
    if (!file->hasScan(sample, period, experiment, c)) continue;
    const double distance = std::fabs(file->cycleTime(sample, period, experiment, c) - seconds);
    // The strict comparison makes the lower cycle win a tie: for minutes = 1, or 60 s, cycles at
    // 57 s and 63 s are both 3 s away and the first is kept.
    if (best < 0 || distance < bestDistance) {
      best = c;
      bestDistance = distance;
    }
  }
  if (best < 0)
    throw DataFileError(file->fileName().string() + ": experiment " + std::to_string(experiment) + " of sample " +
                        std::to_string(sample) + ", period " + std::to_string(period) + " has no scans to show");
  const ScanInfo info = file->scanInfo(sample, period, experiment, best);
  const std::vector<Point> scan = file->scanPoints(sample, period, experiment, best);
  // The start time is that of the scan found, in seconds, not the time asked for.
  auto data = PaneDataObject::create(PaneKind::Spectrum, file, sample, period, experiment,
                                     file->cycleTime(sample, period, experiment, best));
  data->points().reserve(scan.size());
  for (const Point& p : scan) data->points().push_back({p.mz, p.intensity, 0});
  data->title() = info.title;
  // Carries over the file's own state, so centroidInPlace leaves a scan stored as centroids alone.
  data->setCentroided(info.centroided);
  return data;
}

void Workstation::showSpectrum(const std::filesystem::path& path, int sample, int period, int experiment,
                               double minutes) {
  // The new window has no selections; those of a chromatogram shown before go with the old window.
  m_window = GraphWindowObject::create(spectrumData(path, sample, period, experiment, minutes),
                                       std::vector<Selection>{});
}

int Workstation::showSpectrumPane(const std::filesystem::path& path, int sample, int period, int experiment,
                                  double minutes) {
  if (!m_window) {
    showSpectrum(path, sample, period, experiment, minutes);
    return 1;
  }
  // Loaded before the window is changed, because this is the step that can fail on the file or the
  // indexes.
  com::ComPtr<PaneDataObject> data = spectrumData(path, sample, period, experiment, minutes);
  // A window of one pane gets its second through addPane, which returns 2, so the result is 2 on
  // either branch. Panes after the second stay in place.
  int index = 2;
  if (m_window->paneCount() >= 2)
    m_window->replacePane(2, std::move(data));
  else
    index = m_window->addPane(std::move(data));
  // Only now does the pane surely exist, which setActivePane checks.
  m_window->setActivePane(index);
  return index;
}


void Workstation::showTotalIonChromatogram(const std::filesystem::path& path, int sample,
                                           std::vector<Selection> selections, int period) {
  // Checked before the file is opened, so bad selections are reported first.
  selections = normalisedSelections(std::move(selections));
  const DataFilePtr file = openCachedDataFile(path);
  if (file->periodCount(sample) < 1)  // throws naming a bad sample
    throw DataFileError(file->fileName().string() + ": sample " + std::to_string(sample) + " has no periods");
  const int experiments = file->experimentCount(sample, period);  // throws naming a bad period
  if (experiments < 1)
    throw DataFileError(file->fileName().string() + ": sample " + std::to_string(sample) + ", period " +
                        std::to_string(period) + " has no experiments");
  // Experiment 0 supplies the times and the first share of each sum; the others add only their
  // tic.
  std::vector<ChromatogramPoint> total = loadChromatogram(*file, sample, period, 0);
  for (int e = 1; e < experiments; ++e) {
    const std::vector<ChromatogramPoint> more = loadChromatogram(*file, sample, period, e);
    // Adds by cycle index, so each chromatogram must have at least as many points as that of
    // experiment 0. Values of 30 and 12 in a cycle give 42.
    for (std::size_t c = 0; c < total.size(); ++c) total[c].tic += more[c].tic;
  }
  // Without cycles there is no cycle 0 to ask for its time. This value is in seconds, while the
  // points below are in minutes.
  const double start = total.empty() ? 0.0 : file->cycleTime(sample, period, 0, 0);
  auto data = PaneDataObject::create(PaneKind::Chromatogram, file, sample, period, 0, start);
  data->points().reserve(total.size());
  for (const ChromatogramPoint& p : total) data->points().push_back({p.minutes, p.tic, 0});
  data->title() = "TIC of " + file->sampleName(sample);
  // Periods count from 0 in the code and from 1 in the title: period 1 is shown as "period 2", and
  // period 0 is not mentioned.
  if (period != 0) data->title() += ", period " + std::to_string(period + 1);
  data->xUnits() = "min";
  // Replaces the whole window, so a spectrum pane added to the former one goes too.
  m_window = GraphWindowObject::create(std::move(data), std::move(selections));
}

// Drops only the workstation's reference; a script still holding the window can go on reading it.
void Workstation::closeGraphWindow() { m_window.reset(); }

}  // namespace lumeris::host
