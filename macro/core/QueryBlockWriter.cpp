#include "macro/core/QueryBlockWriter.h"

#include <algorithm>
#include <utility>

#include "macro/core/QuorvexStringHelper.h"
#include "platform/system/System.h"

namespace macro {
namespace {

bool usesThread(QueryBlockWriter::Mode mode) {
  switch (mode) {
    case QueryBlockWriter::Mode::Inline:
      return false;
    case QueryBlockWriter::Mode::Threaded:
      return true;
    case QueryBlockWriter::Mode::Automatic:
      break;
  }
  return quorvex::system::availableCores() > 1;
}

}  // namespace

QueryBlockWriter::QueryBlockWriter(QuorvexStringHelper& text, Mode mode, std::size_t capacity)
    : m_text(text), m_threaded(usesThread(mode)), m_capacity(std::max<std::size_t>(capacity, 1)),
      m_wakeBatch(std::max<std::size_t>(m_capacity / 4, 1)) {}

QueryBlockWriter::~QueryBlockWriter() {
  if (!m_thread.joinable()) return;
  {
    const std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  m_workAvailable.notify_one();
  m_thread.join();
}

void QueryBlockWriter::write(query::GroupBlocks blocks) {
  if (!m_threaded) {
    m_text.Append(blocks.text());
    return;
  }
  if (!m_thread.joinable()) startThread();
  bool wake = false;
  {
    std::unique_lock lock(m_mutex);
    if (m_queue.size() >= m_capacity) {
      m_callerWaiting = true;
      m_progress.wait(lock, [&] { return m_queue.size() < m_capacity; });
      m_callerWaiting = false;
    }
    if (const std::exception_ptr error = takeError()) std::rethrow_exception(error);
    m_queue.push_back(std::move(blocks));
    // An idle writer is woken for a batch of groups, not for each: a wake-up costs the caller a
    // system call.
    wake = m_writerWaiting && m_queue.size() >= m_wakeBatch;
  }
  if (wake) m_workAvailable.notify_one();
}

void QueryBlockWriter::finish() {
  std::unique_lock lock(m_mutex);
  if (m_writerWaiting && !m_queue.empty()) m_workAvailable.notify_one();
  m_callerWaiting = true;
  m_progress.wait(lock, [&] { return m_queue.empty() && !m_writing; });
  m_callerWaiting = false;
  if (const std::exception_ptr error = takeError()) std::rethrow_exception(error);
}

void QueryBlockWriter::startThread() { m_thread = std::thread([this] { work(); }); }

std::exception_ptr QueryBlockWriter::takeError() {
  std::exception_ptr error;
  std::swap(error, m_error);
  return error;
}

void QueryBlockWriter::work() {
  std::unique_lock lock(m_mutex);
  for (;;) {
    if (m_queue.empty()) {
      if (m_stopping) return;
      m_writerWaiting = true;
      m_workAvailable.wait(lock, [&] { return !m_queue.empty() || m_stopping; });
      m_writerWaiting = false;
      continue;
    }
    query::GroupBlocks blocks = std::move(m_queue.front());
    m_queue.pop_front();
    m_writing = true;
    lock.unlock();
    std::exception_ptr failure;
    try {
      m_text.Append(blocks.text());
    } catch (...) {
      failure = std::current_exception();
    }
    blocks = {};  // freed outside the lock
    std::deque<query::GroupBlocks> dropped;
    lock.lock();
    m_writing = false;
    if (failure) {
      // A failed write ends the text: the groups after it are dropped, as the caller would have
      // stopped at the error; until it is reported, no more are taken.
      m_error = std::move(failure);  // no reference stays here: the caller alone ends the error's life
      dropped.swap(m_queue);
    }
    if (m_callerWaiting) m_progress.notify_one();
    if (!dropped.empty()) {
      lock.unlock();
      dropped.clear();
      lock.lock();
    }
  }
}

}  // namespace macro
