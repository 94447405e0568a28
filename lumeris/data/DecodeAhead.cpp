#include "DecodeAhead.h"

#include <algorithm>
#include <utility>

namespace lumeris {

DecodeAhead::DecodeAhead(Decoder decode, std::size_t count, unsigned workers, std::size_t window, Weight weight,
                         std::size_t maxPoints)
    : m_decode(std::move(decode)),
      m_count(count),
      m_window(std::max<std::size_t>(window, 1)),
      m_weight(std::move(weight)),
      m_maxPoints(maxPoints) {
  const unsigned n = std::max(workers, 1u);
  m_workers.reserve(n);
  try {
    for (unsigned i = 0; i < n; ++i) m_workers.emplace_back([this] { work(); });
  } catch (...) {
    stop();
    throw;
  }
}

DecodeAhead::~DecodeAhead() { stop(); }

void DecodeAhead::stop() {
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  m_workAvailable.notify_all();
  for (std::thread& t : m_workers) {
    if (t.joinable()) t.join();
  }
  m_workers.clear();
}

std::size_t DecodeAhead::held() const {
  std::lock_guard lock(m_mutex);
  return m_entries.size();
}

// Spectra far behind the one asked for were passed over; spectra far ahead of it were queued
// before the caller went back. Neither is asked for soon: their memory goes, into m_forgotten,
// freed by take once the lock is let go (the workers need not wait for that).
void DecodeAhead::forgetOutside(std::size_t index) {
  const std::size_t low = index > m_window ? index - m_window : 0;
  while (!m_entries.empty() && m_entries.begin()->first < low) m_forgotten.push_back(m_entries.extract(m_entries.begin()));
  while (!m_entries.empty() && std::prev(m_entries.end())->first > index + m_window)
    m_forgotten.push_back(m_entries.extract(std::prev(m_entries.end())));
}

std::size_t DecodeAhead::windowEnd(std::size_t from) const {
  const std::size_t last = std::min(from + m_window - 1, m_count > 0 ? m_count - 1 : 0);
  if (!m_weight || last <= from) return last;
  std::size_t points = m_weight(from);
  std::size_t end = from;
  while (end < last && points + m_weight(end + 1) <= m_maxPoints) points += m_weight(++end);
  return end;
}

std::size_t DecodeAhead::queueAfter(std::size_t index) {
  const std::size_t last = windowEnd(index + 1);
  // The window is topped up once the caller has gone half of it on since the last top-up (or has
  // gone back), not at every step: the workers then take a batch each time they wake, instead of
  // one spectrum per wake-up.
  const std::size_t span = last > index ? last - index : 1;
  if (m_toppedUpAt && index >= *m_toppedUpAt && (index - *m_toppedUpAt) * 2 < span) return 0;
  m_toppedUpAt = index;
  return queueRange(index + 1, last);
}

std::size_t DecodeAhead::queueRange(std::size_t first, std::size_t last) {
  std::size_t queued = 0;
  for (std::size_t j = first; j <= last && j < m_count; ++j) {
    if (m_entries.try_emplace(j).second) {
      m_queue.push_back(j);
      ++queued;
    }
  }
  // A worker for every few spectra queued (an awake worker goes on through the queue): waking
  // one per spectrum would have them fight over the lock, and over the cores with the caller,
  // for work one of them does in the time it takes to wake another.
  constexpr std::size_t kSpectraPerWake = 4;
  constexpr std::size_t kWokenByCaller = 1;
  const std::size_t wake = std::min((queued + kSpectraPerWake - 1) / kSpectraPerWake, m_workers.size());
  const std::size_t now = std::min(wake, kWokenByCaller);
  m_wakesOwed = wake - now;
  return now;
}

void DecodeAhead::prefetchFrom(std::size_t first) {
  std::size_t wake = 0;
  {
    std::lock_guard lock(m_mutex);
    m_toppedUpAt = first;
    wake = queueRange(first, windowEnd(first));
  }
  wakeWorkers(wake);
}

void DecodeAhead::wakeWorkers(std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) m_workAvailable.notify_one();
}

DecodedSpectrum DecodeAhead::take(std::size_t index) {
  std::unique_lock lock(m_mutex);
  forgetOutside(index);
  std::size_t wake = queueAfter(index);
  // Not a structured binding: the wait's lambda below captures `it` (clang 14).
  const auto emplaced = m_entries.try_emplace(index);
  const auto it = emplaced.first;
  const bool added = emplaced.second;
  if (added || it->second.state == State::Queued || it->second.state == State::Taken) {
    // Nobody is at it (or it was taken before): decoding it here is the quickest.
    it->second.state = State::Taken;
    lock.unlock();
    wakeWorkers(wake);
    m_forgotten.clear();
    return m_decode(index);
  }
  if (it->second.state != State::Done) {
    wakeWorkers(std::exchange(wake, 0));
    m_finished.wait(lock, [&] { return it->second.state == State::Done; });
  }
  Entry& entry = it->second;
  entry.state = State::Taken;
  DecodedSpectrum result = std::move(entry.result);
  entry.result = DecodedSpectrum{};
  std::exception_ptr error = std::exchange(entry.error, nullptr);
  lock.unlock();
  wakeWorkers(wake);
  m_forgotten.clear();
  if (error) std::rethrow_exception(error);
  return result;
}

void DecodeAhead::work() {
  std::unique_lock lock(m_mutex);
  for (;;) {
    m_workAvailable.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
    if (m_stopping) return;
    const std::size_t index = m_queue.front();
    m_queue.pop_front();
    const bool wakeNext = m_wakesOwed > 0 && !m_queue.empty();
    if (wakeNext) --m_wakesOwed;
    auto it = m_entries.find(index);
    if (it == m_entries.end() || it->second.state != State::Queued) {  // forgotten or taken
      if (wakeNext) m_workAvailable.notify_one();
      continue;
    }
    it->second.state = State::Running;
    lock.unlock();
    wakeWorkers(wakeNext ? 1 : 0);
    DecodedSpectrum result;
    std::exception_ptr error;
    try {
      result = m_decode(index);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    // The entry may have been forgotten meanwhile, and even queued again (then another worker
    // or the caller decodes it anew, to the same result).
    it = m_entries.find(index);
    if (it != m_entries.end() && it->second.state == State::Running) {
      it->second.result = std::move(result);
      it->second.error = error;
      it->second.state = State::Done;
    }
    m_finished.notify_all();
  }
}

}  // namespace lumeris
