#pragma once
// Renders the blocks of spectrum groups and appends their text to a query text buffer, on a
// thread of its own, so that the thread gathering the groups (the one that calls the host) goes
// on with the next cycles meanwhile.
//
// The text comes out exactly as rendering and appending each group in turn on the caller would
// write it: groups are written in the order handed over, and the first write that fails (a full
// disk, a file that cannot be opened) ends the writing: the groups handed over after it are
// dropped unwritten, as the caller would never have reached them, and the error is rethrown to
// the caller by the next hand-over or by finish(), once. The writer thread only renders and
// writes: it never logs, and it touches the buffer alone while blocks are pending, so the caller
// reads or closes the buffer only after finish().
//
// At most a few dozen groups wait at a time (the caller waits for room), so memory stays flat
// whatever the run's length. Where the process may run on one CPU only, there is no thread: each
// group is rendered and appended on the caller when handed over.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "macro/core/QueryText.h"

namespace macro {

class QuorvexStringHelper;

class QueryBlockWriter {
 public:
  enum class Mode {
    Automatic,  // a thread unless the process may use only one CPU
    Inline,     // rendered and appended on the caller
    Threaded,   // rendered and appended on the writer thread
  };
  static constexpr std::size_t kDefaultCapacity = 32;

  // `text` must outlive the writer. The thread starts with the first group handed over.
  explicit QueryBlockWriter(QuorvexStringHelper& text, Mode mode = Mode::Automatic,
                            std::size_t capacity = kDefaultCapacity);
  // Writes what is still pending (an error is lost here: call finish() to see it), then joins.
  ~QueryBlockWriter();
  QueryBlockWriter(const QueryBlockWriter&) = delete;
  QueryBlockWriter& operator=(const QueryBlockWriter&) = delete;

  // Hands a group over to be written after those handed before. Waits while the queue is full;
  // rethrows an error that a write raised since it was last reported (and drops the group).
  void write(query::GroupBlocks blocks);
  // Waits until every group handed over is written; rethrows an error not yet reported.
  void finish();

  bool threaded() const { return m_threaded; }

 private:
  void work();
  void startThread();
  // Under the lock: the pending error, cleared, or null.
  std::exception_ptr takeError();

  QuorvexStringHelper& m_text;
  const bool m_threaded;
  const std::size_t m_capacity;
  const std::size_t m_wakeBatch;  // groups waiting before an idle writer thread is woken
  std::mutex m_mutex;
  std::condition_variable m_workAvailable;  // the writer thread waits here
  std::condition_variable m_progress;       // the caller waits here (room in the queue, or done)
  std::deque<query::GroupBlocks> m_queue;
  bool m_writing = false;         // the writer thread holds a group taken from the queue
  bool m_writerWaiting = false;   // ... or waits for one
  bool m_callerWaiting = false;
  bool m_stopping = false;
  std::exception_ptr m_error;  // the first write that failed, until reported
  std::thread m_thread;
};

}  // namespace macro
