#include "DecodeAhead.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

namespace lumeris {
namespace {

// A spectrum that tells which index it was decoded for; index 13 cannot be decoded.
DecodedSpectrum fake(std::size_t index) {
  if (index == 13) throw DataFileError("spectrum 13 is broken");
  ImplausibleValues dropped;
  dropped.pointsNotFinite = index % 3;
  return DecodedSpectrum{{Point{static_cast<double>(index), 1.0}}, dropped};
}

TEST(DecodeAhead, GivesWhatTheDecoderGivesInAnyOrderOfRequests) {
  struct Case {
    const char* name;
    std::vector<std::size_t> requests;
  };
  const Case cases[] = {
      {"in file order", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15}},
      // An export's cycle: the first product scan, then the survey scan before it, then the rest.
      {"survey after the first product", {1, 0, 2, 3, 5, 4, 6, 7, 9, 8, 10, 11}},
      {"one experiment's scans", {0, 4, 8, 12, 16, 20, 24, 28}},
      {"back to the start and again", {0, 1, 2, 3, 0, 1, 2, 3, 29, 0}},
      {"the same spectrum twice", {5, 5, 6, 6}},
  };
  for (const Case& c : cases) {
    for (const bool prefetched : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (prefetched ? ", started from the first spectrum" : ""));
      DecodeAhead ahead(fake, 30, 3, 4);
      if (prefetched) ahead.prefetchFrom(0);
      for (const std::size_t i : c.requests) {
        const DecodedSpectrum got = ahead.take(i);
        ASSERT_EQ(got.points, fake(i).points) << "request " << i;
        EXPECT_EQ(got.dropped.pointsNotFinite, i % 3);
        EXPECT_LE(ahead.held(), 2u * 4 + 1);
      }
    }
  }
}

TEST(DecodeAhead, AFailureReachesTheCallerForThatSpectrumOnly) {
  DecodeAhead ahead(fake, 20, 2, 6);
  for (std::size_t i = 0; i < 13; ++i) ahead.take(i);  // 13 is decoded ahead on a worker
  EXPECT_THAT([&] { ahead.take(13); }, ::testing::ThrowsMessage<DataFileError>("spectrum 13 is broken"));
  EXPECT_EQ(ahead.take(14).points, fake(14).points);
  EXPECT_THAT([&] { ahead.take(13); }, ::testing::ThrowsMessage<DataFileError>("spectrum 13 is broken"));
}

TEST(DecodeAhead, DecodesOnlyAWindowAheadAndStopsWithWorkInHand) {
  std::atomic<std::size_t> highest{0};
  std::atomic<int> calls{0};
  {
    DecodeAhead ahead(
        [&](std::size_t i) {
          ++calls;
          std::size_t seen = highest.load();
          while (i > seen && !highest.compare_exchange_weak(seen, i)) {
          }
          return fake(i);
        },
        1000, 4, 5);
    ahead.prefetchFrom(0);
    EXPECT_LE(highest.load(), 4u);  // started on the window from the first spectrum, no further
    ahead.take(0);
    ahead.take(1);
    // Nothing beyond the window of the last request is ever started, however long the run.
    EXPECT_LE(highest.load(), 1u + 5);
  }  // the workers stop here with spectra queued
  EXPECT_LE(calls.load(), 2 + 5);
}

// Given their sizes, the spectra decoded ahead of the caller hold at most the points allowed (one
// spectrum more than that at most: a window keeps one), long and short ones mixed, and every
// answer is still the decoder's.
TEST(DecodeAhead, AWindowOfLongSpectraIsBoundedByTheirPoints) {
  const auto weight = [](std::size_t i) -> std::size_t { return i % 4 == 0 ? 1000 : 10; };
  constexpr std::size_t kMaxPoints = 1100;
  std::mutex mutex;
  std::set<std::size_t> started;
  {
    DecodeAhead ahead(
        [&](std::size_t i) {
          {
            std::lock_guard lock(mutex);
            started.insert(i);
          }
          return fake(i == 13 ? 12 : i);
        },
        200, 4, 16, weight, kMaxPoints);
    ahead.prefetchFrom(0);
    for (std::size_t i = 0; i < 200; ++i) {
      ASSERT_EQ(ahead.take(i).points, fake(i == 13 ? 12 : i).points);
      // A slow caller, so that the workers get as far ahead as they are let.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      std::lock_guard lock(mutex);
      std::size_t pointsAhead = 0;
      for (auto it = started.upper_bound(i); it != started.end(); ++it) pointsAhead += weight(*it);
      EXPECT_LE(pointsAhead, kMaxPoints + 1000) << "after spectrum " << i;
    }
  }
}

}  // namespace
}  // namespace lumeris
