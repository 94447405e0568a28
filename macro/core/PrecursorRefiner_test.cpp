/*
 * Drives PrecursorRefiner with a recording refinement whose result can be computed from its input,
 * so a result handed to the wrong ticket shows up. Each test submits numbered windows, then
 * redeems the tickets with take or drops them on purpose. The recorder is declared before the
 * refiner in every test, so it is destroyed later and outlives the calls made on worker threads.
 */
#include "macro/core/PrecursorRefiner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace macro {
namespace {

// A refinement that tells which window it saw (by its precursor) and where it ran.
struct RecordingRefine {
  std::mutex mutex;
  std::condition_variable called;
  std::set<std::thread::id> threads;
  std::size_t calls = 0;
  // Windows from windowFor start at 400, so -1 matches none and no call fails unless a test sets
  // this.
  double failAt = -1;

  PrecursorRefiner::Refine function() {
    return [this](const SurveyWindow& window) {
      {
        // Workers may call this at the same time, so the set and the count change under the mutex;
        // a call that throws below is already counted.
        std::lock_guard lock(mutex);
        threads.insert(std::this_thread::get_id());
        ++calls;
      }
      called.notify_all();
      if (window.parentMZ == failAt) throw std::runtime_error("no centroid for " + std::to_string(window.parentMZ));
      return RefinedPrecursor{window.parentMZ + 0.5, static_cast<std::int16_t>(window.points.size())};
    };
  }
};

// Both fields identify window k: k = 7 gives m/z 407 and 2 points, which the refinement turns into
// 407.5 and charge 2.
SurveyWindow windowFor(int k) {
  SurveyWindow w;
  w.parentMZ = 400.0 + k;
  w.points.resize(static_cast<std::size_t>(k % 5));
  return w;
}

TEST(PrecursorRefinerTest, ResultsComeBackInTheirOrderWhereverTheyRan) {
  for (const unsigned workers : {0u, 1u, 3u}) {
    for (const int count : {1, 7, 8, 9, 50}) {
      SCOPED_TRACE(std::to_string(workers) + " workers, " + std::to_string(count) + " refinements");
      RecordingRefine refine;
      PrecursorRefiner refiner(workers, refine.function());
      EXPECT_EQ(refiner.workers(), workers);
      std::vector<PrecursorRefiner::Ticket> tickets;
      for (int k = 0; k < count; ++k) tickets.push_back(refiner.submit(windowFor(k)));
      for (int k = 0; k < count; ++k) {
        const RefinedPrecursor r = PrecursorRefiner::take(tickets[static_cast<std::size_t>(k)]);
        EXPECT_EQ(r.parentMZ, 400.5 + k);
        EXPECT_EQ(r.charge, k % 5);
      }
      if (workers == 0) {
        EXPECT_EQ(refine.threads, std::set<std::thread::id>{std::this_thread::get_id()});
      }
    }
  }
}

TEST(PrecursorRefinerTest, WorkersTakeAFullBatchWithoutTheCallerAskingForIt) {
  RecordingRefine refine;
  PrecursorRefiner refiner(2, refine.function());
  std::vector<PrecursorRefiner::Ticket> tickets;
  for (std::size_t k = 0; k < PrecursorRefiner::kBatch; ++k) tickets.push_back(refiner.submit(windowFor(static_cast<int>(k))));
  // Nothing is taken yet: only a worker can be at them. (The wait ends long before its limit.)
  std::unique_lock lock(refine.mutex);
  // The predicate is tested before the first sleep, so a batch finished earlier is not missed.
  EXPECT_TRUE(refine.called.wait_for(lock, std::chrono::seconds(60), [&] { return refine.calls == PrecursorRefiner::kBatch; }));
  EXPECT_EQ(refine.threads.count(std::this_thread::get_id()), 0u);
  // A refinement still to run needs this mutex, even one that take runs on this thread after a
  // timed-out wait.
  lock.unlock();
  for (const auto& t : tickets) PrecursorRefiner::take(t);
}

TEST(PrecursorRefinerTest, AFailureIsRaisedByItsOwnTakeOnly) {
  for (const unsigned workers : {0u, 2u}) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    RecordingRefine refine;
    // This is window k = 5; its neighbours must still give their own results.
    refine.failAt = 405;
    PrecursorRefiner refiner(workers, refine.function());
    std::vector<PrecursorRefiner::Ticket> tickets;
    for (int k = 0; k < 20; ++k) tickets.push_back(refiner.submit(windowFor(k)));
    for (int k = 0; k < 20; ++k) {
      if (k == 5)
        EXPECT_THROW(PrecursorRefiner::take(tickets[5]), std::runtime_error);
      else
        EXPECT_EQ(PrecursorRefiner::take(tickets[static_cast<std::size_t>(k)]).parentMZ, 400.5 + k);
    }
  }
}

TEST(PrecursorRefinerTest, RefinementsNeverTakenDoNotHoldUpTheEnd) {
  RecordingRefine refine;
  {
    PrecursorRefiner refiner(3, refine.function());
    for (int k = 0; k < 100; ++k) refiner.submit(windowFor(k));
  }  // joins here; a hang fails the test by its time-out
}

}  // namespace
}  // namespace macro
