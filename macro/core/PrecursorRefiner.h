#pragma once
// The survey refinement of a product scan's precursor: the survey scan's points within the window
// around the precursor are centroided (a profile survey is smoothed first; a centroided one only
// has charges assigned), and the precursor moves onto the most intense centroid within the refine
// window, whose charge it takes.
//
// The calling thread reads the window's points from the survey scan (host calls on its own
// objects); the rest works on objects of its own: a new host spectrum filled with those points and
// the math library's processor. So the work can run on worker threads, each creating and using
// its own objects, while the calling thread goes on reading the next cycles. With no workers it
// runs on the caller, when it is handed over.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "macro/host/HostInterfaces.h"

namespace macro {

// The survey settings of a data-dependent export that the refinement uses.
struct SurveyCentroiding {
  double heightPercentage = 0;  // of the peak height
  double mergeDistance = 0;     // in Da, or in ppm
  bool mergeDistInPPM = false;
};

struct SurveyPoint {
  double x = 0;
  double y = 0;
};

// One refinement: the survey points between the window's first and last index (both read with
// GetPoint), in their order, and the precursor as the product scan gives it.
struct SurveyWindow {
  std::vector<SurveyPoint> points;
  bool centroided = false;
  double parentMZ = 0;
};

struct RefinedPrecursor {
  double parentMZ = 0;     // moved onto the centroid found, else as given
  std::int16_t charge = 0;  // that centroid's charge; 0 when none was found
};

// The window's points of `survey` around parentMZ (+-windowHalfWidth m/z), read one GetPoint each;
// no points when the survey has none.
SurveyWindow readSurveyWindow(host::HostSpectrum* survey, double parentMZ, double windowHalfWidth);

// The refinement itself, on objects the calling thread creates. refineHalfWidth is the m/z either
// side of the precursor in which a centroid may replace it. Failures of the host or the library
// pass on (MMathUtils raises them as MacroError).
RefinedPrecursor refineInWindow(const SurveyWindow& window, const SurveyCentroiding& settings,
                                double refineHalfWidth);

// Refinements handed over in order and taken back in that order: on `workers` threads, or on the
// caller when workers is 0. Waking a sleeping thread costs the waker more than a refinement, so
// workers are woken for a batch of refinements, not for each; and take() runs a refinement that
// no worker has started yet on the caller instead of waiting for one. A refinement's failure is
// raised by take(). Destroying the refiner drops refinements not yet started and joins its
// threads.
class PrecursorRefiner {
  struct Job;

 public:
  using Ticket = std::shared_ptr<Job>;
  using Refine = std::function<RefinedPrecursor(const SurveyWindow&)>;
  // Refinements queued before a worker is woken.
  static constexpr std::size_t kBatch = 16;

  // `refine` is called on the workers (or the caller) and must only use objects it creates.
  PrecursorRefiner(unsigned workers, Refine refine);
  ~PrecursorRefiner();
  PrecursorRefiner(const PrecursorRefiner&) = delete;
  PrecursorRefiner& operator=(const PrecursorRefiner&) = delete;

  unsigned workers() const { return static_cast<unsigned>(m_threads.size()); }
  Ticket submit(SurveyWindow window);
  // The refinement's result (run now when no worker has started it), or its failure raised.
  static RefinedPrecursor take(const Ticket& ticket);

 private:
  struct Job {
    std::packaged_task<RefinedPrecursor()> task;
    std::shared_future<RefinedPrecursor> result;
    std::atomic<bool> claimed{false};
    void runUnlessClaimed() {
      if (!claimed.exchange(true)) task();
    }
  };

  void work();

  Refine m_refine;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<Ticket> m_queue;
  unsigned m_idle = 0;
  bool m_stopping = false;
  std::vector<std::thread> m_threads;
};

}  // namespace macro
