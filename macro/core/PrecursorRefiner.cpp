/*
 * Cuts the survey points around a precursor into a window, picks the strongest centroid near the
 * precursor from it, and spreads that work over threads. The calling thread fills the window, and
 * submit wraps it in a job that is queued, or run at once when there are no threads. Workers and
 * take() both go through the job's claimed flag, so it runs once, whichever comes first. The mutex
 * guards the queue, the idle count and the stop flag.
 */
#include "macro/core/PrecursorRefiner.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "macro/core/HostCalls.h"
#include "macro/core/MMathUtils.h"
#include "macro/settings/NumberText.h"

namespace macro {

SurveyWindow readSurveyWindow(host::HostSpectrum* survey, double parentMZ, double windowHalfWidth) {
  SurveyWindow window;
  window.parentMZ = parentMZ;
  if (hostcall::numberOfPoints(survey) == 0) return window;
  const std::int32_t from = hostcall::indexOfX(survey, parentMZ - windowHalfWidth, 1);
  const std::int32_t to = hostcall::indexOfX(survey, parentMZ + windowHalfWidth, 1);
  // Both end indices belong to the window: 10 to 14 gives 5 points.
  window.points.resize(static_cast<std::size_t>(to - from + 1));
  // The points are filled as a flat run of x, y doubles, so a further member or padding in
  // SurveyPoint would break the cast.
  static_assert(sizeof(SurveyPoint) == 2 * sizeof(double));
  hostcall::readPoints(survey, from, to - from + 1, reinterpret_cast<double*>(window.points.data()));
  window.centroided = hostcall::isCentroided(survey);
  return window;
}

namespace {

// A new host spectrum holding the window's points (the sizing and the writes of CopyXYRange).
com::ComPtr<host::HostSpectrum> spectrumOf(const SurveyWindow& window) {
  const auto spectrum = hostcall::newSpectrum();
  hostcall::writePoints(spectrum.get(), static_cast<std::int32_t>(window.points.size()),
                        reinterpret_cast<const double*>(window.points.data()));
  return spectrum;
}

}  // namespace

RefinedPrecursor refineInWindow(const SurveyWindow& window, const SurveyCentroiding& settings,
                                double refineHalfWidth) {
  RefinedPrecursor result{window.parentMZ, 0};
  if (window.points.empty()) return result;
  const auto spectrum = spectrumOf(window);
  if (window.centroided)
    // A centroided survey scan already holds the centroids: smoothing and centroiding its sticks
    // again would merge or lose them, so they go straight to charge assignment (same tolerance).
    MMathUtils::AssignChargeStatesXY(spectrum.get());
  else
    MMathUtils::DoCentroidXY(spectrum.get(), true, settings.heightPercentage, settings.mergeDistance,
                             settings.mergeDistInPPM, true, false);
  if (hostcall::numberOfPoints(spectrum.get()) == 0) return result;
  const double parentMZ = window.parentMZ;
  const std::int32_t low = hostcall::indexOfX(spectrum.get(), parentMZ - refineHalfWidth, 1);
  const std::int32_t high = hostcall::indexOfX(spectrum.get(), parentMZ + refineHalfWidth, 1);
  std::int32_t best = low;
  double bestY = hostcall::yAt(spectrum.get(), best);
  for (std::int32_t k = low + 1; k <= high; ++k) {
    const double y = hostcall::yAt(spectrum.get(), k);
    if (y > bestY) {  // ties keep the lower index
      best = k;
      bestY = y;
    }
  }
  const double bestX = hostcall::xAt(spectrum.get(), best);
  // The strongest point between the two indices can still lie too far off: with a precursor at
  // 500.0 and a half width of 0.5, a best x of 500.6 leaves the precursor unmoved and the charge
  // 0. The negated test also rejects a NaN.
  if (!(std::fabs(parentMZ - bestX) <= refineHalfWidth)) return result;
  result.parentMZ = bestX;
  std::int32_t charge = 0;
  hostcall::check(spectrum->GetUserValue(best, &charge), spectrum.get());
  result.charge = charge > 0 ? toInteger(charge) : std::int16_t{0};
  return result;
}

PrecursorRefiner::PrecursorRefiner(unsigned workers, Refine refine) : m_refine(std::move(refine)) {
  m_threads.reserve(workers);
  for (unsigned i = 0; i < workers; ++i) {
    try {
      m_threads.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the ones started (or the caller) do the work
    }
  }
}

PrecursorRefiner::~PrecursorRefiner() {
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
    m_queue.clear();
  }
  m_wake.notify_all();
  for (std::thread& t : m_threads) t.join();
}

PrecursorRefiner::Ticket PrecursorRefiner::submit(SurveyWindow window) {
  auto job = std::make_shared<Job>();
  // The task captures `this` for m_refine, so a job not yet run must be taken while the refiner
  // still exists.
  job->task = std::packaged_task<RefinedPrecursor()>(
      [this, window = std::move(window)] { return m_refine(window); });
  job->result = job->task.get_future().share();
  if (m_threads.empty()) {
    job->runUnlessClaimed();
    return job;
  }
  bool wake = false;
  {
    std::lock_guard lock(m_mutex);
    m_queue.push_back(job);
    // No wake is needed when nobody is idle, since a busy worker tests the queue size again before
    // it sleeps.
    wake = m_queue.size() >= kBatch && m_idle > 0;
  }
  if (wake) m_wake.notify_one();
  return job;
}

RefinedPrecursor PrecursorRefiner::take(const Ticket& ticket) {
  // If a worker has claimed the job, this does nothing and get() waits for that worker's result.
  ticket->runUnlessClaimed();
  return ticket->result.get();
}

void PrecursorRefiner::work() {
  std::vector<Ticket> batch;
  for (;;) {
    bool wakeAnother = false;
    {
      std::unique_lock lock(m_mutex);
      ++m_idle;
      m_wake.wait(lock, [this] { return m_stopping || m_queue.size() >= kBatch; });
      --m_idle;
      if (m_stopping) return;
      const std::size_t n = std::min(kBatch, m_queue.size());
      batch.assign(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(n));
      // With 20 jobs queued, 16 leave and 4 stay until 12 more arrive or take() runs them. Jobs
      // already run by take() stay queued and count too.
      m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(n));
      // The wake for what is left is paid here, not by the thread that queued it.
      wakeAnother = m_queue.size() >= kBatch && m_idle > 0;
    }
    if (wakeAnother) m_wake.notify_one();
    // Runs outside the lock, so submit is not held up; a failure is kept in the job's future and
    // does not end the thread.
    for (const Ticket& job : batch) job->runUnlessClaimed();
    batch.clear();
  }
}

}  // namespace macro
