#pragma once
#include <chrono>
#include <cstddef>

namespace quorvex::searchserver {

// How long a client may take to send a request, and how many are served at once. A request that
// misses a deadline is answered 408 and its connection closed; once a request has arrived its
// handling (a search) is not bounded.
struct ConnectionLimits {
  std::chrono::milliseconds idle{5000};       // for the first byte of a request (or the next one)
  std::chrono::milliseconds headers{10000};   // from that byte to the end of the headers
  std::chrono::milliseconds request{120000};  // from that byte to the end of the body
  std::size_t maxConnections = 512;           // more wait in line for a worker
};

}  // namespace quorvex::searchserver
