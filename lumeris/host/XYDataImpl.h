#pragma once
// The point store behind every host XY data object: the in-memory objects
// of the tests and tools, and the host stand-in's spectra, chromatograms
// and pane data. Indexes are 1-based; a bad index fails with
// DISP_E_BADINDEX and an error object describing it.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "macro/host/HostInterfaces.h"
#include "platform/automation/Object.h"

namespace host {

struct XYEntry {
  double x = 0;
  double y = 0;
  std::int32_t user = 0;
  friend bool operator==(const XYEntry&, const XYEntry&) = default;
};

// The points every XY object of the host keeps. Host objects given one another (AddXYData) read
// them here, not point by point through the interface.
//
// An owner may hold its points in another form until they are needed as entries (a loaded scan
// as it was decoded, most of which a caller may never read): it says so with holdOtherForm() and
// fills the entries in fillFromOtherForm(), which the first access to them calls.
class XYPointStore {
 public:
  virtual ~XYPointStore() = default;
  const std::vector<XYEntry>& storedPoints() const {
    if (m_otherForm) makeEntries();
    return m_points;
  }
  // The number of points, and their x and y, read where they are, without making the entries.
  std::size_t pointCount() const { return m_otherForm ? otherFormPairs().size() / 2 : m_points.size(); }
  // out(k, x, y) for the points [from, from + count) (0-based, all there), k counting from 0.
  template <class Out>
  void forEachXY(std::size_t from, std::size_t count, Out out) const {
    if (m_otherForm) {
      const double* xy = otherFormPairs().data() + 2 * from;
      for (std::size_t k = 0; k < count; ++k) out(k, xy[2 * k], xy[2 * k + 1]);
    } else {
      const XYEntry* p = m_points.data() + from;
      for (std::size_t k = 0; k < count; ++k) out(k, p[k].x, p[k].y);
    }
  }

 protected:
  std::vector<XYEntry>& writePoints() {
    if (m_otherForm) makeEntries();
    return m_points;
  }
  // The points are now those of the owner's other form; the entries are made when asked for.
  void holdOtherForm() { m_otherForm = true; }
  bool inOtherForm() const { return m_otherForm; }
  // Writes the points of the other form into `entries` (whatever they held before).
  virtual void fillFromOtherForm(std::vector<XYEntry>& entries) const { entries.clear(); }
  // The other form's points as x, y pairs (2 values a point), while it holds them.
  virtual std::span<const double> otherFormPairs() const { return {}; }

 private:
  // Out of line and marked rare, so that the point accessors that may call it stay short.
  [[gnu::noinline, gnu::cold]] void makeEntries() const {
    fillFromOtherForm(m_points);
    m_otherForm = false;
  }

  mutable std::vector<XYEntry> m_points;
  mutable bool m_otherForm = false;
};

// Whether the 1-based index i names one of n points (one comparison: i - 1 below n, unsigned).
inline bool isPointIndex(std::int32_t i, std::size_t n) {
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(i) - 1) < n;
}

// The 1-based index FindIndexOfX gives for x among `n` points sorted by X, whose X the callable
// `xAt(k)` gives for 0-based k: mode 0 the last point not above x, 2 the first not below it, any
// other the nearest (the lower on a tie); clamped to [1, n], 0 when there are no points.
template <class XAt>
std::int32_t indexOfX(std::int32_t n, XAt xAt, double x, std::int32_t mode) {
  if (n == 0) return 0;
  // First position whose X is not below x.
  std::int32_t low = 0, high = n;
  while (low < high) {
    const std::int32_t mid = low + (high - low) / 2;
    if (xAt(mid) < x)
      low = mid + 1;
    else
      high = mid;
  }
  const std::int32_t ceiling = low + 1;  // may be n + 1
  std::int32_t result;
  if (mode == 0) {
    const bool exact = ceiling <= n && xAt(ceiling - 1) == x;
    result = exact ? ceiling : ceiling - 1;
  } else if (mode == 2) {
    result = ceiling;
  } else if (ceiling > n) {
    result = n;
  } else if (ceiling == 1) {
    result = 1;
  } else {
    const double below = x - xAt(ceiling - 2);
    const double above = xAt(ceiling - 1) - x;
    result = above < below ? ceiling : ceiling - 1;
  }
  return std::clamp(result, 1, n);
}

// Whether the host's XY objects answer HostXYBlock (on unless switched off): off, every caller
// is served point by point, which must give the same results (the tests compare the two).
inline std::atomic<bool>& pointBlocksOffered() {
  static std::atomic<bool> offered{true};
  return offered;
}

// The buffer a merge writes into, one per thread, kept from merge to merge: it takes the old
// points of each object merged into, so a thread keeps one spare buffer, not one per object.
inline std::vector<XYEntry>& mergeScratch() {
  static thread_local std::vector<XYEntry> scratch;
  return scratch;
}

template <class Derived, class Primary, class... Others>
class XYDataImpl : public com::DispatchObject<Derived, Primary, com::SupportsErrorInfo, HostXYBlock, Others...>,
                   public XYPointStore {
  using Base = com::DispatchObject<Derived, Primary, com::SupportsErrorInfo, HostXYBlock, Others...>;

 public:
  explicit XYDataImpl(com::ModuleCounter* module = nullptr) : Base(module) {}

  com::HRESULT QueryInterface(const com::IID& iid, void** object) override {
    if (iid == HostXYBlock::kIID && !offersPointBlocks()) {
      if (!object) return com::E_POINTER;
      *object = nullptr;
      return com::E_NOINTERFACE;
    }
    return Base::QueryInterface(iid, object);
  }

  // C++ access for the host's own code and for tests.
  std::vector<XYEntry>& points() { return writePoints(); }
  const std::vector<XYEntry>& points() const { return storedPoints(); }
  std::string& title() { return m_title; }
  const std::string& title() const { return m_title; }
  std::string& xUnits() { return m_xUnits; }
  bool centroided() const { return m_centroided; }
  void setCentroided(bool on) { m_centroided = on; }
  bool eventsEnabled() const { return m_eventsEnabled; }
  // Change notifications delivered to listeners: one per change while
  // events are on, one for all changes made while they were off.
  int notifications() const { return m_notifications; }

  com::HRESULT GetX(std::int32_t i, double* x) override {
    if (!x) return com::E_POINTER;
    if (!valid(i)) return badIndex(i);
    *x = storedPoints()[i - 1].x;
    return com::S_OK;
  }
  com::HRESULT GetY(std::int32_t i, double* y) override {
    if (!y) return com::E_POINTER;
    if (!valid(i)) return badIndex(i);
    *y = storedPoints()[i - 1].y;
    return com::S_OK;
  }
  com::HRESULT GetNumberOfPoints(std::int32_t* n) override {
    if (!n) return com::E_POINTER;
    *n = static_cast<std::int32_t>(storedPoints().size());
    return com::S_OK;
  }
  com::HRESULT GetXUnits(com::BSTR* units) override {
    if (!units) return com::E_POINTER;
    *units = com::bstrFromUtf8(m_xUnits);
    return com::S_OK;
  }
  com::HRESULT GetTitle(com::BSTR* title) override {
    if (!title) return com::E_POINTER;
    *title = com::bstrFromUtf8(m_title);
    return com::S_OK;
  }
  com::HRESULT SetPoint(std::int32_t i, double x, double y) override {
    std::vector<XYEntry>& points = writePoints();
    if (!isPointIndex(i, points.size())) return badIndex(i);
    XYEntry& p = points[static_cast<std::size_t>(i) - 1];
    p.x = x;
    p.y = y;
    changed();
    return com::S_OK;
  }
  com::HRESULT AddPoint(double x, double y) override {
    writePoints().push_back({x, y, 0});
    changed();
    return com::S_OK;
  }
  com::HRESULT GetPoint(std::int32_t i, double* x, double* y) override {
    if (!x || !y) return com::E_POINTER;
    const std::vector<XYEntry>& points = storedPoints();
    if (!isPointIndex(i, points.size())) return badIndex(i);
    const XYEntry& p = points[static_cast<std::size_t>(i) - 1];
    *x = p.x;
    *y = p.y;
    return com::S_OK;
  }
  com::HRESULT GetYRange(double* low, double* high) override {
    if (!low || !high) return com::E_POINTER;
    *low = *high = 0;
    const std::vector<XYEntry>& points = storedPoints();
    if (points.empty()) return com::S_OK;
    *low = *high = points[0].y;
    for (const XYEntry& p : points) {
      if (p.y < *low) *low = p.y;
      if (p.y > *high) *high = p.y;
    }
    return com::S_OK;
  }
  com::HRESULT FindMaxInXRange(double x1, double x2, double* maxY, std::int32_t* index) override {
    if (!maxY || !index) return com::E_POINTER;
    *maxY = 0;
    *index = 0;
    const std::vector<XYEntry>& points = storedPoints();
    for (std::size_t k = 0; k < points.size(); ++k) {
      const XYEntry& p = points[k];
      if (p.x >= x1 && p.x <= x2 && (*index == 0 || p.y > *maxY)) {
        *maxY = p.y;
        *index = static_cast<std::int32_t>(k + 1);
      }
    }
    return com::S_OK;
  }
  com::HRESULT AppendToTitle(com::BSTR text) override {
    m_title += com::utf8FromBstr(text);
    changed();
    return com::S_OK;
  }
  com::HRESULT FindIndexOfX(double x, std::int32_t mode, std::int32_t* index) override {
    if (!index) return com::E_POINTER;
    const std::vector<XYEntry>& points = storedPoints();
    *index = indexOfX(
        static_cast<std::int32_t>(points.size()), [&](std::int32_t k) { return points[static_cast<std::size_t>(k)].x; },
        x, mode);
    return com::S_OK;
  }
  com::HRESULT AddXYData(com::IUnknown* other, double tolerance) override;

  com::HRESULT GetPoints(std::int32_t first, std::int32_t count, double* xy) override {
    if (count < 0) return badCount();
    if (count == 0) return com::S_OK;
    if (!xy) return com::E_POINTER;
    if (!isPointIndex(first, pointCount()) || !isPointIndex(first + (count - 1), pointCount()))
      return badIndex(isPointIndex(first, pointCount()) ? first + (count - 1) : first);
    forEachXY(static_cast<std::size_t>(first) - 1, static_cast<std::size_t>(count), [xy](std::size_t k, double x, double y) {
      xy[2 * k] = x;
      xy[2 * k + 1] = y;
    });
    return com::S_OK;
  }
  com::HRESULT SetPoints(std::int32_t count, const double* xy) override {
    if (count < 0) return badCount();
    if (count > 0 && !xy) return com::E_POINTER;
    std::vector<XYEntry>& points = writePoints();
    points.resize(static_cast<std::size_t>(count));
    for (std::size_t k = 0; k < points.size(); ++k) {
      points[k].x = xy[2 * k];
      points[k].y = xy[2 * k + 1];
    }
    changed();
    return com::S_OK;
  }
  com::HRESULT CopyPoints(com::IUnknown* source, std::int32_t first, std::int32_t count) override;
  com::HRESULT EnableDataEvents(std::int32_t enabled) override {
    bool on = enabled != 0;
    if (on && !m_eventsEnabled && m_pendingChange) ++m_notifications;
    if (on) m_pendingChange = false;
    m_eventsEnabled = on;
    return com::S_OK;
  }
  com::HRESULT SetNumberOfPoints(std::int32_t n) override {
    if (n < 0) return badCount();
    writePoints().resize(static_cast<std::size_t>(n));
    changed();
    return com::S_OK;
  }
  com::HRESULT SetY(std::int32_t i, double y) override {
    if (!valid(i)) return badIndex(i);
    writePoints()[i - 1].y = y;
    changed();
    return com::S_OK;
  }
  com::HRESULT SetUserValue(std::int32_t i, std::int32_t value) override {
    if (!valid(i)) return badIndex(i);
    writePoints()[i - 1].user = value;
    changed();
    return com::S_OK;
  }
  com::HRESULT GetUserValue(std::int32_t i, std::int32_t* value) override {
    if (!value) return com::E_POINTER;
    if (!valid(i)) return badIndex(i);
    *value = storedPoints()[i - 1].user;
    return com::S_OK;
  }
  // Spectrum members; they implement HostSpectrum when Primary has it and are plain members
  // otherwise, so they cannot be marked override (clang asks for it where they do override).
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Winconsistent-missing-override"
#endif
  com::HRESULT IsCentroided(com::VARIANT_BOOL* centroided) {
    if (!centroided) return com::E_POINTER;
    *centroided = com::toVariantBool(m_centroided);
    return com::S_OK;
  }
  com::HRESULT SetCentroided(com::VARIANT_BOOL centroided) {
    m_centroided = centroided != 0;
    return com::S_OK;
  }
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

 protected:
  void changed() {
    if (m_eventsEnabled)
      ++m_notifications;
    else
      m_pendingChange = true;
  }
  // An object may keep the block interface to itself (one that records the point calls made).
  virtual bool offersPointBlocks() const { return pointBlocksOffered().load(std::memory_order_relaxed); }

 private:
  bool valid(std::int32_t i) const { return isPointIndex(i, pointCount()); }
  com::HRESULT badCount() {
    com::setThreadError("The number of points cannot be negative.", "Lumeris");
    return com::E_INVALIDARG;
  }
  com::HRESULT badIndex(std::int32_t i) { return badIndexOf(i, pointCount()); }
  static com::HRESULT badIndexOf(std::int32_t i, std::size_t held) {
    com::setThreadError("Point index " + std::to_string(i) + " is out of range (the object holds " +
                            std::to_string(held) + " points).",
                        "Lumeris");
    return com::DISP_E_BADINDEX;
  }
  // S_OK when points first .. first + count - 1 (count > 0) are all among the `held`; else the
  // error of the first that is not, as GetPoint gives it.
  static com::HRESULT checkRange(std::int32_t first, std::int32_t count, std::size_t held) {
    if (!isPointIndex(first, held)) return badIndexOf(first, held);
    if (!isPointIndex(first + (count - 1), held)) return badIndexOf(static_cast<std::int32_t>(held) + 1, held);
    return com::S_OK;
  }
  // Points first .. first + count - 1 of source as x, y pairs: read where a host object keeps
  // them, else through its block interface, else point by point; the error of the first point
  // that is not there, as GetPoint gives it.
  static com::HRESULT readPairs(HostXYData* source, std::int32_t first, std::int32_t count, std::vector<double>& xy);

  std::string m_title;
  std::string m_xUnits;
  bool m_centroided = false;
  bool m_eventsEnabled = true;
  bool m_pendingChange = false;
  int m_notifications = 0;
};

template <class Derived, class Primary, class... Others>
com::HRESULT XYDataImpl<Derived, Primary, Others...>::readPairs(HostXYData* source, std::int32_t first,
                                                                std::int32_t count, std::vector<double>& xy) {
  xy.resize(2 * static_cast<std::size_t>(count));
  if (count == 0) return com::S_OK;
  if (const auto* store = dynamic_cast<const XYPointStore*>(source)) {
    if (com::HRESULT hr = checkRange(first, count, store->pointCount()); com::FAILED(hr)) return hr;
    store->forEachXY(static_cast<std::size_t>(first) - 1, static_cast<std::size_t>(count),
                     [&xy](std::size_t k, double x, double y) {
                       xy[2 * k] = x;
                       xy[2 * k + 1] = y;
                     });
    return com::S_OK;
  }
  com::ComPtr<HostXYBlock> block;
  if (com::SUCCEEDED(source->QueryInterface(HostXYBlock::kIID, block.putVoid())) && block) {
    if (com::HRESULT hr = block->GetPoints(first, count, xy.data()); com::SUCCEEDED(hr)) return hr;
    // Its error names the range, not the point; the points one by one name the point.
  }
  for (std::int32_t k = 0; k < count; ++k)
    if (com::HRESULT hr = source->GetPoint(first + k, &xy[2 * static_cast<std::size_t>(k)],
                                           &xy[2 * static_cast<std::size_t>(k) + 1]);
        com::FAILED(hr))
      return hr;
  return com::S_OK;
}

template <class Derived, class Primary, class... Others>
com::HRESULT XYDataImpl<Derived, Primary, Others...>::CopyPoints(com::IUnknown* source, std::int32_t first,
                                                                 std::int32_t count) {
  if (count < 0) return badCount();
  if (!source) return com::E_POINTER;
  com::ComPtr<HostXYData> data;
  if (com::FAILED(source->QueryInterface(HostXYData::kIID, data.putVoid())) || !data) return com::E_POINTER;
  const auto* store = dynamic_cast<const XYPointStore*>(data.get());
  if (store && store != this) {
    // Straight from where the other object keeps them into our entries.
    if (count > 0)
      if (com::HRESULT hr = checkRange(first, count, store->pointCount()); com::FAILED(hr)) return hr;
    std::vector<XYEntry>& points = writePoints();
    points.resize(static_cast<std::size_t>(count));
    if (count > 0)
      store->forEachXY(static_cast<std::size_t>(first) - 1, static_cast<std::size_t>(count),
                       [&points](std::size_t k, double x, double y) {
                         points[k].x = x;
                         points[k].y = y;
                       });
    changed();
    return com::S_OK;
  }
  std::vector<double> xy;
  if (com::HRESULT hr = readPairs(data.get(), first, count, xy); com::FAILED(hr)) return hr;
  return SetPoints(count, xy.data());
}

// Merges the other object's points into ours, both taken in X order: a
// point of the other within tolerance of our current point adds its Y to
// it (each of our points takes at most one), any other is inserted. The
// points of a host object are read where they are kept; any other object's
// through its block interface, else point by point.
template <class Derived, class Primary, class... Others>
com::HRESULT XYDataImpl<Derived, Primary, Others...>::AddXYData(com::IUnknown* other, double tolerance) {
  if (!other) return com::E_POINTER;
  com::ComPtr<HostXYData> source;
  if (com::FAILED(other->QueryInterface(HostXYData::kIID, source.putVoid()))) return com::E_POINTER;
  std::vector<XYEntry> read;
  const std::vector<XYEntry>* theirs = nullptr;
  if (const auto* store = dynamic_cast<const XYPointStore*>(source.get())) {
    theirs = &store->storedPoints();
  } else {
    std::int32_t n = 0;
    if (com::HRESULT hr = source->GetNumberOfPoints(&n); com::FAILED(hr)) return hr;
    std::vector<double> xy;
    if (com::HRESULT hr = readPairs(source.get(), 1, std::max(n, 0), xy); com::FAILED(hr)) return hr;
    read.resize(xy.size() / 2);
    for (std::size_t k = 0; k < read.size(); ++k) read[k] = XYEntry{xy[2 * k], xy[2 * k + 1], 0};
    theirs = &read;
  }
  std::vector<XYEntry>& ours = writePoints();
  // Scans of one experiment mostly share the instrument's grid: then every point pairs with the
  // one at its place, and the merge below would give exactly the sums made here in place.
  if (tolerance >= 0 && ours.size() == theirs->size() &&
      std::equal(ours.begin(), ours.end(), theirs->begin(), [](const XYEntry& a, const XYEntry& b) { return a.x == b.x; })) {
    for (std::size_t k = 0; k < ours.size(); ++k) ours[k].y += (*theirs)[k].y;
    changed();
    return com::S_OK;
  }
  // Written into the thread's spare buffer (theirs may be our own points), then swapped in.
  std::vector<XYEntry>& merged = mergeScratch();
  merged.clear();
  merged.reserve(ours.size() + theirs->size());
  std::size_t a = 0, b = 0;
  while (a < ours.size() || b < theirs->size()) {
    if (a < ours.size() && b < theirs->size() && std::fabs(ours[a].x - (*theirs)[b].x) <= tolerance) {
      XYEntry sum = ours[a++];
      sum.y += (*theirs)[b++].y;
      merged.push_back(sum);
    } else if (b == theirs->size() || (a < ours.size() && ours[a].x < (*theirs)[b].x)) {
      merged.push_back(ours[a++]);
    } else {
      // Points read from another object carry no user value.
      merged.push_back(XYEntry{(*theirs)[b].x, (*theirs)[b].y, 0});
      ++b;
    }
  }
  ours.swap(merged);
  changed();
  return com::S_OK;
}

}  // namespace host
