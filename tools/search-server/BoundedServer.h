#pragma once
// An HTTP server (cpp-httplib's routing, parsing and handlers) whose connections are bounded in
// time, so that clients that send a request slowly, or not at all, cannot take the server from
// the others. The library reads a connection with a timeout for each read only: a client that
// sends one byte every few seconds keeps a worker for ever, and the workers are a fixed few. Here
// each connection is read by a stream of our own that holds every read of a request to a
// deadline, and the workers grow with the connections up to a limit:
//   - a connection may wait `idle` for the first byte of a request (the next one, kept alive);
//   - from that byte, the request line and headers must arrive within `headers`,
//   - and the whole request, body included, within `request`.
// A connection that misses a deadline is closed without an answer. A handler runs unbounded
// (a search may take long); only the arrival of the request is bounded.
#include <httplib.h>

#include <chrono>
#include <cstddef>

namespace quorvex::searchserver {

struct ConnectionLimits {
  std::chrono::milliseconds idle{5000};
  std::chrono::milliseconds headers{10000};
  std::chrono::milliseconds request{120000};
  // Connections served at once, one worker each; more wait in line for a worker.
  std::size_t maxConnections = 512;
};

class BoundedServer : public httplib::Server {
 public:
  explicit BoundedServer(ConnectionLimits limits);
  ~BoundedServer() override;
  BoundedServer(const BoundedServer&) = delete;
  BoundedServer& operator=(const BoundedServer&) = delete;

  // Stops accepting and wakes every connection waiting for a client, so that stopping does not
  // wait for slow clients' deadlines.
  void stop();

  // From a handler: the connection is closed after this response (the rest of a request body
  // that was refused unread must not be taken for the next request).
  static void closeAfterResponse();

 private:
  bool process_and_close_socket(socket_t sock) override;

  ConnectionLimits m_limits;
  int m_stopEvent = -1;  // eventfd, readable once stop() ran
};

}  // namespace quorvex::searchserver
