/*
 * Adds scans into one spectrum and reads one intensity per cycle as a chromatogram.
 * loadSummedSpectrum collects the scans of a time range and hands several of them to sumScans,
 * which sorts what is unsorted and picks the profile or the centroided path. Both paths merge the
 * points by m/z and cut them into clusters: one turns each cluster into a point, the other uses
 * the clusters as a grid on which it interpolates every scan. Merge and clusters rely on ascending
 * m/z, so the sort has to come first.
 */
#include "ScanSum.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>
#include <utility>

#include "ScanTypes.h"

namespace lumeris {

namespace {

bool sortedByMz(const std::vector<Point>& points) {
  return std::is_sorted(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.mz < b.mz; });
}

struct Tagged {
  double mz;
  double intensity;
  std::uint32_t scan;
};

// All points of all scans (each sorted) in ascending m/z, merged in one pass; equal m/z keep the
// scan order, and within a scan the scan's own order.
std::vector<Tagged> mergedPoints(const std::vector<const std::vector<Point>*>& lists) {
  std::size_t total = 0;
  for (const auto* l : lists) total += l->size();
  std::vector<Tagged> all;
  all.reserve(total);
  // The next point of every scan not yet used up, the lowest (m/z, scan) on top.
  struct Head {
    double mz;
    std::uint32_t scan;
    std::size_t next;
  };
  // priority_queue keeps the greatest element on top, so the comparison is turned round to bring
  // up the lowest m/z, then the lowest scan.
  auto later = [](const Head& a, const Head& b) { return a.mz > b.mz || (a.mz == b.mz && a.scan > b.scan); };
  std::priority_queue<Head, std::vector<Head>, decltype(later)> heads(later);
  for (std::uint32_t s = 0; s < lists.size(); ++s) {
    if (!lists[s]->empty()) heads.push(Head{lists[s]->front().mz, s, 0});
  }
  while (!heads.empty()) {
    Head h = heads.top();
    heads.pop();
    const std::vector<Point>& list = *lists[h.scan];
    // Points of this scan that come before every other scan's next point go in one run.
    const double bound = heads.empty() ? std::numeric_limits<double>::infinity() : heads.top().mz;
    // At equal m/z the lower scan number goes first. With scan 0 at 100.0, 100.0005, 300.0 and
    // scan 1 at 100.0008, the bound is 100.0008, so scan 0 gives two points in one run and returns
    // to the queue with 300.0.
    const bool winsTies = heads.empty() || h.scan < heads.top().scan;
    std::size_t k = h.next;
    do {
      all.push_back(Tagged{list[k].mz, list[k].intensity, h.scan});
      ++k;
    } while (k < list.size() && (list[k].mz < bound || (winsTies && list[k].mz == bound)));
    if (k < list.size()) heads.push(Head{list[k].mz, h.scan, k});
  }
  return all;
}

// Greedy clusters: each starts at its first point and takes following points within tolerance of
// it, one per scan. Calls emit(first, last) with the cluster's index range in `all`.
template <typename Emit>
void clusters(const std::vector<Tagged>& all, std::size_t scanCount, double tolerance, Emit emit) {
  // Holds, per scan, the last cluster that took one of its points. Ids count up from 0, so the
  // start value matches none and nothing has to be reset between clusters.
  std::vector<std::size_t> usedIn(scanCount, static_cast<std::size_t>(-1));
  std::size_t i = 0, clusterId = 0;
  while (i < all.size()) {
    const double start = all[i].mz;
    std::size_t j = i;
    // For finite m/z and a tolerance of 0 or more the first point passes, so i moves on and emit
    // gets no empty range.
    while (j < all.size() && all[j].mz - start <= tolerance && usedIn[all[j].scan] != clusterId) {
      usedIn[all[j].scan] = clusterId;
      ++j;
    }
    emit(i, j);
    i = j;
    ++clusterId;
  }
}

std::vector<Point> sumCentroided(const std::vector<const std::vector<Point>*>& lists, double tolerance) {
  const auto all = mergedPoints(lists);
  std::vector<Point> out;
  out.reserve(all.size());
  clusters(all, lists.size(), tolerance, [&](std::size_t a, std::size_t b) {
    double sum = 0.0, weighted = 0.0, plain = 0.0;
    for (std::size_t k = a; k < b; ++k) {
      sum += all[k].intensity;
      weighted += all[k].mz * all[k].intensity;
      plain += all[k].mz;
    }
    // Intensities 1 at 100.0 and 3 at 100.0008 give 100.0006; a sum of 0 cannot be divided by and
    // falls back to the plain mean.
    const double mz = sum != 0.0 ? weighted / sum : plain / static_cast<double>(b - a);
    // A weighted mean with mixed-sign intensities can leave the cluster; keep it inside.
    out.push_back(Point{std::clamp(mz, all[a].mz, all[b - 1].mz), sum});
  });
  return out;
}

std::vector<Point> sumProfile(const std::vector<const std::vector<Point>*>& lists, double tolerance) {
  const auto all = mergedPoints(lists);
  std::vector<double> grid;
  grid.reserve(all.size());
  clusters(all, lists.size(), tolerance, [&](std::size_t a, std::size_t b) {
    double plain = 0.0;
    for (std::size_t k = a; k < b; ++k) plain += all[k].mz;
    grid.push_back(plain / static_cast<double>(b - a));
  });
  std::vector<Point> out(grid.size());
  for (std::size_t g = 0; g < grid.size(); ++g) out[g].mz = grid[g];
  // Clusters are successive pieces of a sorted list, so the grid ascends too and k only moves
  // forward: each scan needs one walk over the grid.
  for (const auto* list : lists) {
    const auto& pts = *list;
    if (pts.empty()) continue;
    std::size_t k = 0;  // pts[k] is the first point with m/z >= the grid m/z
    for (std::size_t g = 0; g < grid.size(); ++g) {
      const double x = grid[g];
      while (k < pts.size() && pts[k].mz < x) ++k;
      double y = 0.0;
      if (k == 0) {
        // The grid m/z is at or before the scan's first point; when it is that point itself, the
        // difference is 0 and its intensity counts in full.
        if (pts[0].mz - x <= tolerance) y = pts[0].intensity;
      } else if (k == pts.size()) {
        if (x - pts.back().mz <= tolerance) y = pts.back().intensity;
      } else {
        const Point& lo = pts[k - 1];
        const Point& hi = pts[k];
        const double span = hi.mz - lo.mz;
        // At 100.01, between {100.00, 0} and {100.02, 10}, this gives 0 + 10 * 0.01 / 0.02 = 5.
        y = span > 0.0 ? lo.intensity + (hi.intensity - lo.intensity) * (x - lo.mz) / span : hi.intensity;
      }
      out[g].intensity += y;
    }
  }
  return out;
}

}  // namespace

std::vector<Point> sumScans(const std::vector<ScanToSum>& scans, double tolerance) {
  if (scans.empty()) return {};
  // The negated comparison catches NaN as well as negative values; clusters would not advance with
  // either.
  if (!(tolerance >= 0.0) || !std::isfinite(tolerance)) tolerance = 0.0;
  if (scans.size() == 1) return scans.front().points;
  std::vector<std::vector<Point>> sortedCopies;
  // lists points into this vector, so it must not reallocate while the loop adds to it.
  sortedCopies.reserve(scans.size());
  std::vector<const std::vector<Point>*> lists;
  bool allProfile = true;
  for (const ScanToSum& s : scans) {
    allProfile = allProfile && !s.centroided;
    if (sortedByMz(s.points)) {
      lists.push_back(&s.points);
    } else {
      sortedCopies.push_back(s.points);
      std::stable_sort(sortedCopies.back().begin(), sortedCopies.back().end(),
                       [](const Point& a, const Point& b) { return a.mz < b.mz; });
      lists.push_back(&sortedCopies.back());
    }
  }
  return allProfile ? sumProfile(lists, tolerance) : sumCentroided(lists, tolerance);
}

SummedSpectrum loadSummedSpectrum(const DataFile& file, int sample, int period, int experiment,
                                  double startSeconds, double endSeconds, double tolerance) {
  // Fetched first so that a bad index throws even if the range holds no scan.
  const Experiment x = file.experiment(sample, period, experiment);
  // NaN compares false with everything, so the swap below would let it through.
  if (std::isnan(startSeconds) || std::isnan(endSeconds)) {
    throw DataFileError(file.fileName().string() + ": the time range to sum is not a number");
  }
  if (startSeconds > endSeconds) std::swap(startSeconds, endSeconds);
  SummedSpectrum result;
  std::vector<ScanToSum> scans;
  ScanInfo first;
  bool allCentroided = true;
  for (const int c : file.scanCyclesInRange(sample, period, experiment, startSeconds, endSeconds)) {
    const double t = file.cycleTime(sample, period, experiment, c);
    ScanInfo info = file.scanInfo(sample, period, experiment, c);
    scans.push_back(ScanToSum{file.scanPoints(sample, period, experiment, c), info.centroided});
    allCentroided = allCentroided && info.centroided;
    // info is moved from here, so its centroided flag has to be read above.
    if (result.scanCount == 0) {
      first = std::move(info);
      result.firstCycle = c;
      result.startTime = t;
      result.endTime = t;
    }
    // Times need not rise with the cycle number, so the span is the smallest and largest time,
    // while lastCycle is the last one visited.
    result.startTime = std::min(result.startTime, t);
    result.endTime = std::max(result.endTime, t);
    result.lastCycle = c;
    ++result.scanCount;
  }
  // Leaves centroided false; allCentroided is still true when no scan was seen.
  if (result.scanCount == 0) return result;
  result.centroided = allCentroided;
  if (result.scanCount == 1) {
    // One scan comes back as it is: its points are moved, not copied.
    result.title = std::move(first.title);
    result.points = std::move(scans.front().points);
  } else {
    // Polarity and scan precursor come from the first scan, the times from the scans found, not
    // from the requested range.
    result.title = summedScanTitle(first.polarity, x.scanType, titlePrecursor(x, first.precursorMz), result.startTime,
                                   result.endTime);
    result.points = sumScans(scans, tolerance);
  }
  return result;
}

std::vector<ChromatogramPoint> loadChromatogram(const DataFile& file, int sample, int period, int experiment) {
  const int cycles = file.cycleCount(sample, period);
  file.experiment(sample, period, experiment);  // checks the indexes even when there are no cycles
  std::vector<ChromatogramPoint> points;
  points.reserve(static_cast<std::size_t>(cycles));
  for (int c = 0; c < cycles; ++c) {
    ChromatogramPoint p;
    p.minutes = file.cycleTime(sample, period, experiment, c) / 60.0;
    p.tic = file.scanTic(sample, period, experiment, c);
    points.push_back(p);
  }
  return points;
}

}  // namespace lumeris
