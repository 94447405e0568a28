#include "tools/search-server/BoundedServer.h"

#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace quorvex::searchserver {
namespace {

using Clock = std::chrono::steady_clock;

// As the library's own: a client that does not take an answer in this time loses it.
constexpr auto kWriteTimeout = std::chrono::seconds(5);
// After the answer the connection is closed gently: our side first, then what the client still
// sends is read and dropped for this long, so that a client still sending a refused upload reads
// the answer instead of a reset.
constexpr auto kLingerTime = std::chrono::seconds(1);

enum class Wait { Ready, TimedOut, Stopped };

// Waits for `events` on `fd` until `deadline`, or until the stop event is readable.
Wait waitFor(int fd, short events, int stopEvent, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return Wait::TimedOut;
    pollfd fds[2] = {{fd, events, 0}, {stopEvent, POLLIN, 0}};
    const int ready = ::poll(fds, 2, static_cast<int>(std::min<long long>(left, 60'000)));
    if (ready < 0 && errno != EINTR) return Wait::Stopped;
    if (ready <= 0) continue;
    if (fds[1].revents) return Wait::Stopped;
    return Wait::Ready;  // POLLHUP and POLLERR too: the next call says what happened
  }
}

std::pair<std::string, int> numericAddress(const sockaddr_storage& address, socklen_t length) {
  char host[NI_MAXHOST] = "";
  char service[NI_MAXSERV] = "";
  if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host, service, sizeof service,
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return {"", 0};
  return {host, std::atoi(service)};
}

// One accepted connection: the socket read through a buffer, every read of a request held to
// that request's deadline.
class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(int fd, const ConnectionLimits& limits, int stopEvent)
      : m_fd(fd), m_limits(limits), m_stopEvent(stopEvent) {}

  // Waits (at most the idle time) for the first byte of the next request and starts its clock.
  // False when the client closed, stayed silent, or the server stops.
  bool waitForRequest() {
    if (m_begin == m_end) {
      m_deadline = Clock::now() + m_limits.idle;
      if (fill() <= 0) return false;
    }
    const auto start = Clock::now();
    m_requestDeadline = start + m_limits.request;
    m_deadline = std::min(start + m_limits.headers, m_requestDeadline);
    m_inBody = false;
    m_bodyTooLarge = false;
    m_late = false;
    return true;
  }
  // Everything read from here on is the body (its chunks' sizes included), at most maxBodyBytes.
  void headersArrived(std::size_t maxBodyBytes) {
    m_deadline = m_requestDeadline;
    m_inBody = true;
    m_bodyLeft = maxBodyBytes;
    m_maxBodyBytes = maxBodyBytes;
  }
  std::size_t maxBodyBytes() const { return m_maxBodyBytes; }
  bool bodyTooLarge() const { return m_bodyTooLarge; }
  bool late() const { return m_late; }

  void requestClose() { m_closeRequested = true; }
  bool closeRequested() const { return m_closeRequested || m_bodyTooLarge || m_late; }

  // Our side first, then drop what the client still sends, then close.
  void close() {
    ::shutdown(m_fd, SHUT_WR);
    const auto until = Clock::now() + kLingerTime;
    char scratch[16384];
    while (waitFor(m_fd, POLLIN, m_stopEvent, until) == Wait::Ready &&
           ::recv(m_fd, scratch, sizeof scratch, MSG_DONTWAIT) > 0) {
    }
    ::close(m_fd);
  }

  bool is_readable() const override {
    return m_begin < m_end || waitFor(m_fd, POLLIN, m_stopEvent, m_deadline) == Wait::Ready;
  }
  bool is_writable() const override {
    return waitFor(m_fd, POLLOUT, m_stopEvent, Clock::now() + kWriteTimeout) == Wait::Ready;
  }

  ssize_t read(char* data, std::size_t size) override {
    if (m_inBody) {
      if (m_bodyLeft == 0) {
        m_bodyTooLarge = true;
        return -1;
      }
      size = std::min(size, m_bodyLeft);
    }
    const ssize_t got = readSome(data, size);
    if (m_inBody && got > 0) m_bodyLeft -= static_cast<std::size_t>(got);
    return got;
  }

  ssize_t write(const char* data, std::size_t size) override {
    if (!is_writable()) return -1;
    for (;;) {
      const ssize_t sent = ::send(m_fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent >= 0 || errno != EINTR) return sent;
    }
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      std::tie(ip, port) = numericAddress(address, length);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      std::tie(ip, port) = numericAddress(address, length);
  }
  socket_t socket() const override { return m_fd; }

 private:
  ssize_t readSome(char* data, std::size_t size) {
    if (m_begin == m_end) {
      // A large read goes straight to the caller; the buffer serves the library's line reader,
      // which asks for one byte at a time.
      if (size >= sizeof m_buffer) return receive(data, size);
      const ssize_t got = fill();
      if (got <= 0) return got;
    }
    const std::size_t taken = std::min(size, m_end - m_begin);
    std::memcpy(data, m_buffer + m_begin, taken);
    m_begin += taken;
    return static_cast<ssize_t>(taken);
  }
  // Bytes read into `data` before the deadline: 0 at the end of the stream, -1 on a missed
  // deadline, a stop or an error.
  ssize_t receive(char* data, std::size_t size) {
    for (;;) {
      const Wait wait = waitFor(m_fd, POLLIN, m_stopEvent, m_deadline);
      m_late = wait == Wait::TimedOut;
      if (wait != Wait::Ready) return -1;
      const ssize_t got = ::recv(m_fd, data, size, MSG_DONTWAIT);
      if (got >= 0) return got;
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return -1;
    }
  }
  ssize_t fill() {
    const ssize_t got = receive(m_buffer, sizeof m_buffer);
    m_begin = 0;
    m_end = got > 0 ? static_cast<std::size_t>(got) : 0;
    return got;
  }

  int m_fd;
  const ConnectionLimits& m_limits;
  std::size_t m_maxBodyBytes = 0;
  int m_stopEvent;
  char m_buffer[16384];
  std::size_t m_begin = 0;
  std::size_t m_end = 0;
  Clock::time_point m_deadline;
  Clock::time_point m_requestDeadline;
  bool m_closeRequested = false;
  bool m_inBody = false;
  std::size_t m_bodyLeft = 0;
  bool m_bodyTooLarge = false;
  bool m_late = false;  // the request missed its deadline
};

// The connection the calling worker serves (handlers run on the worker that read the request).
thread_local ConnectionStream* t_connection = nullptr;

// Workers made as connections come, up to a limit, and kept for the next ones.
class GrowingPool final : public httplib::TaskQueue {
 public:
  explicit GrowingPool(std::size_t maxWorkers) : m_maxWorkers(std::max<std::size_t>(maxWorkers, 1)) {}

  void enqueue(std::function<void()> job) override {
    std::lock_guard lock(m_mutex);
    m_jobs.push_back(std::move(job));
    if (m_jobs.size() > m_idle && m_workers.size() < m_maxWorkers)
      m_workers.emplace_back([this] { work(); });
    else
      m_wake.notify_one();
  }

  void shutdown() override {
    {
      std::lock_guard lock(m_mutex);
      m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread& worker : m_workers) worker.join();
  }

 private:
  void work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
      ++m_idle;
      m_wake.wait(lock, [this] { return !m_jobs.empty() || m_stopping; });
      --m_idle;
      if (m_jobs.empty()) return;
      std::function<void()> job = std::move(m_jobs.front());
      m_jobs.pop_front();
      lock.unlock();
      job();
      lock.lock();
    }
  }

  const std::size_t m_maxWorkers;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::function<void()>> m_jobs;
  std::vector<std::thread> m_workers;  // only enqueue() adds, only shutdown() joins
  std::size_t m_idle = 0;
  bool m_stopping = false;
};

}  // namespace

BoundedServer::BoundedServer(ConnectionLimits limits) : m_limits(limits) {
  m_stopEvent = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (m_stopEvent < 0) throw std::runtime_error(std::string("Cannot make an event: ") + std::strerror(errno));
  new_task_queue = [this] { return new GrowingPool(m_limits.maxConnections); };
  // Routing begins once the request line and headers are in: from here the body's deadline holds.
  set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
    if (t_connection) t_connection->headersArrived(m_bodyLimit ? m_bodyLimit(request) : payload_max_length_);
    return HandlerResponse::Unhandled;
  });
}

BoundedServer::~BoundedServer() {
  stop();
  ::close(m_stopEvent);
}

int BoundedServer::bind(const std::string& host, int port) {
  const int bound = port == 0 ? bind_to_any_port(host) : (bind_to_port(host, port) ? port : -1);
  if (bound <= 0) return -1;
  // Listening again on a listening socket only changes the length of its queue.
  if (::listen(svr_sock_, SOMAXCONN) != 0) return -1;
  return bound;
}

void BoundedServer::stop() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(m_stopEvent, &one, sizeof one);
  httplib::Server::stop();
}

void BoundedServer::closeAfterResponse(httplib::Response& response) {
  if (t_connection) t_connection->requestClose();
  response.set_header("Connection", "close");
}

bool BoundedServer::bodyTooLarge() { return t_connection && t_connection->bodyTooLarge(); }

std::size_t BoundedServer::bodyLimit() { return t_connection ? t_connection->maxBodyBytes() : 0; }

void BoundedServer::setBodyLimit(std::function<std::size_t(const httplib::Request&)> limit) {
  m_bodyLimit = std::move(limit);
}

bool BoundedServer::requestLate() { return t_connection && t_connection->late(); }

// The library's loop over the requests of a kept-alive connection, with our stream.
bool BoundedServer::process_and_close_socket(socket_t sock) {
  ConnectionStream connection(sock, m_limits, m_stopEvent);
  t_connection = &connection;
  bool served = true;
  for (std::size_t left = keep_alive_max_count_; left > 0 && connection.waitForRequest(); --left) {
    bool closed = false;
    served = process_request(connection, left == 1, closed, nullptr);
    if (!served || closed || connection.closeRequested()) break;
  }
  t_connection = nullptr;
  connection.close();
  return served;
}

}  // namespace quorvex::searchserver
