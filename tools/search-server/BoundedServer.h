#pragma once
// An HTTP server (cpp-httplib's routing, parsing and handlers) whose connections are bounded in
// time and size, so that clients that send a request slowly, or not at all, or without end,
// cannot take the server from the others. The library reads a connection with a timeout for each
// read only (a client that sends one byte every few seconds keeps a worker for ever, and the
// workers are a fixed few), and holds its payload limit only against a declared length (a body
// sent in chunks is read whole, however large). Here each connection is read by a stream of our
// own that holds every read of a request to the request's deadlines (ConnectionLimits) and counts
// the body's bytes as they arrive, chunked or not, against the payload limit; the workers grow
// with the connections up to a limit. A request that misses a deadline is answered (408 by the
// error handler) and its connection closed; a connection silent for the idle time is closed. A handler runs unbounded (a search may take long): only the arrival is bounded.
#include <httplib.h>

#include <cstddef>
#include <functional>
#include <string>

#include "tools/search-server/ConnectionLimits.h"

namespace quorvex::searchserver {

class BoundedServer : public httplib::Server {
 public:
  explicit BoundedServer(ConnectionLimits limits);
  ~BoundedServer() override;
  BoundedServer(const BoundedServer&) = delete;
  BoundedServer& operator=(const BoundedServer&) = delete;

  // Binds host:port (0: any free port) with a queue of connections as long as the system allows
  // (the library's five make a burst of clients wait seconds to connect). Returns the port, or
  // -1 when it cannot be bound.
  int bind(const std::string& host, int port);

  // Stops accepting and wakes every connection waiting for a client, so that stopping does not
  // wait for slow clients' deadlines.
  void stop();

  // From a handler: the connection is closed after this response (the rest of a request body
  // that was refused unread must not be taken for the next request).
  // The response says so ("Connection: close").
  static void closeAfterResponse(httplib::Response& response);
  // From a handler or the error handler: the body being read went past the payload limit (the
  // read failed there). The connection is closed after the response.
  static bool bodyTooLarge();
  // The limit held against the body of the request being served.
  static std::size_t bodyLimit();

  // The limit of a request's body, chosen by its headers (without one: the payload limit, which
  // the library holds as well against a declared length before reading).
  void setBodyLimit(std::function<std::size_t(const httplib::Request&)> limit);
  // From the error handler: the request missed its deadline (the library answers 400 then; 408
  // says why). The connection is closed after the response.
  static bool requestLate();

 private:
  bool process_and_close_socket(socket_t sock) override;

  ConnectionLimits m_limits;
  std::function<std::size_t(const httplib::Request&)> m_bodyLimit;
  int m_stopEvent = -1;  // eventfd, readable once stop() ran
};

}  // namespace quorvex::searchserver
