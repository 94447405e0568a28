#pragma once
// A listening TCP socket on 127.0.0.1 at a port the system picks, for tests and benchmarks that
// need a server which takes connections and never answers: the system completes each connection
// (its listen queue) whether or not anyone accepts it.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace quorvex::browser::testing {

class LoopbackListener {
 public:
  // Throws std::runtime_error when no socket can be had.
  LoopbackListener() {
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_socket, 64) != 0 || ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      if (m_socket >= 0) ::close(m_socket);
      throw std::runtime_error("no listening socket on 127.0.0.1");
    }
    m_port = ntohs(address.sin_port);
  }
  ~LoopbackListener() { ::close(m_socket); }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  int socket() const { return m_socket; }
  int port() const { return m_port; }

 private:
  int m_socket = -1;
  int m_port = 0;
};

}  // namespace quorvex::browser::testing
