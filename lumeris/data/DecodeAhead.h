#pragma once
// Decoding the spectra a reader will be asked for next on worker threads.
//
// Exports walk a run's cycles in order, asking for one spectrum at a time. DecodeAhead keeps a
// bounded window of the spectra after the one asked for being decoded on its workers, so that the
// caller finds most of them ready; memory stays flat in the file's size (at most about three
// windows of decoded spectra are held, however long the run), and, given the spectra's sizes, in
// their length too. Every answer is the one the decoder
// gives when called directly: the workers run the same function, errors included (a failure is
// rethrown to the caller, on its own thread, when it asks for that spectrum).
//
// take() is called from one thread (the host's), prefetchFrom() before it from any one; the
// decoder runs on that thread and on the workers at once, for different spectra, so it must touch
// nothing shared that it changes.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "DataFile.h"
#include "PlausibleValues.h"

namespace lumeris {

struct DecodedSpectrum {
  std::vector<Point> points;
  ImplausibleValues dropped;  // points left out, by reason
};

class DecodeAhead {
 public:
  using Decoder = std::function<DecodedSpectrum(std::size_t index)>;
  // The points spectrum `index` will decode to (as its index says; a guess is fine).
  using Weight = std::function<std::size_t(std::size_t index)>;

  // `workers` threads (at least 1) decode spectra [0, count) through `decode`; `window` spectra
  // after the one asked for are kept in work (at least 1). With a weight, the window also ends
  // where its spectra would hold more than `maxPoints` points together (it keeps one at least),
  // so that long profile scans do not fill memory with decoded points.
  DecodeAhead(Decoder decode, std::size_t count, unsigned workers, std::size_t window, Weight weight = {},
              std::size_t maxPoints = 0);
  // Stops the workers; spectra in work are finished and dropped.
  ~DecodeAhead();
  DecodeAhead(const DecodeAhead&) = delete;
  DecodeAhead& operator=(const DecodeAhead&) = delete;

  // Spectrum `index`: taken from the window when a worker has it (waiting for it to finish),
  // else decoded here. Then the window moves to the spectra after it. Throws what the decoder
  // threw for it.
  DecodedSpectrum take(std::size_t index);

  // Starts the workers on the window of spectra from `first` on, before anything is asked for
  // (for a caller that will begin there). take() then goes on from that window.
  void prefetchFrom(std::size_t first);

  // Spectra held or in work now (for tests of the bound).
  std::size_t held() const;

 private:
  enum class State { Queued, Running, Done, Taken };
  struct Entry {
    State state = State::Queued;
    DecodedSpectrum result;
    std::exception_ptr error;
  };

  void work();
  void stop();
  // The last spectrum of the window that begins at `from`.
  std::size_t windowEnd(std::size_t from) const;
  using Entries = std::map<std::size_t, Entry>;
  void forgetOutside(std::size_t index);
  // Queues the spectra of the window after `index` (under the lock); returns how many workers to
  // wake now. The caller wakes at most one (wakeWorkers, once the lock is let go: a worker woken
  // under it would only wait for it); each worker woken wakes the next while more are owed, so
  // that the cost of the wake-ups falls on the workers, not on the caller, while the spectra
  // wanted first are started at once.
  std::size_t queueAfter(std::size_t index);
  // Queues the spectra [first, last] not held yet and sets the wakes owed; returns the workers to
  // wake now (under the lock).
  std::size_t queueRange(std::size_t first, std::size_t last);
  void wakeWorkers(std::size_t count);

  Decoder m_decode;
  std::size_t m_count;
  std::size_t m_window;
  Weight m_weight;
  std::size_t m_maxPoints;
  mutable std::mutex m_mutex;
  std::condition_variable m_workAvailable;
  std::condition_variable m_finished;
  std::size_t m_wakesOwed = 0;  // workers still to be woken for the last spectra queued
  std::optional<std::size_t> m_toppedUpAt;  // the spectrum asked for at the last top-up
  Entries m_entries;  // spectra near the last one asked for
  std::vector<Entries::node_type> m_forgotten;  // taken out of m_entries, freed outside the lock (by take)
  std::deque<std::size_t> m_queue;         // spectra to decode, nearest first
  bool m_stopping = false;
  std::vector<std::thread> m_workers;
};

}  // namespace lumeris
