#include "GzipRandomAccess.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>
#include <new>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "platform/system/System.h"

namespace lumeris {

namespace {

constexpr std::size_t kWindow = 32768;  // DEFLATE's largest back-reference distance
constexpr std::size_t kInput = 1 << 17;

struct AccessPoint {
  std::uint64_t out = 0;  // inflated offset
  std::uint64_t in = 0;   // compressed offset of the first whole byte to feed
  int bits = -1;          // bits of the byte before `in` still to feed; -1: a member (its gzip header) starts at `in`
  std::vector<std::uint8_t> window;  // the kWindow inflated bytes before `out` (empty for a member start)
};

std::size_t preadAll(int fd, std::uint64_t offset, std::uint8_t* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, buffer + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("read failed: ") + std::strerror(errno));
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

}  // namespace

struct GzipRandomAccess::State {
  int fd = -1;
  std::mutex mutex;  // one stream serves every caller
  std::vector<AccessPoint> points;
  z_stream z{};
  bool zReady = false;
  bool raw = false;          // restarted inside a member: raw DEFLATE, trailer not checked
  bool active = false;       // z holds a usable stream positioned at `out`
  bool ended = false;        // the stream reached the end of the text
  bool inputAtEnd = false;   // the compressed file has been read to its end
  std::uint64_t inPos = 0;   // compressed offset of the next byte read into `input`
  std::uint64_t out = 0;     // inflated offset of the next byte the stream gives
  std::optional<std::uint64_t> total;
  std::unique_ptr<std::uint8_t[]> input{new std::uint8_t[kInput]};
  std::unique_ptr<std::uint8_t[]> ring{new std::uint8_t[kHistory]};  // the last kHistory bytes, circular
  std::size_t ringPos = 0;   // where the next inflated byte goes in `ring`
  std::size_t ringFill = 0;  // how many of the bytes before `out` `ring` holds (up to kHistory)

  ~State() {
    if (zReady) inflateEnd(&z);
  }

  void newStream(bool rawDeflate) {
    if (zReady) {
      inflateEnd(&z);
      zReady = false;
    }
    z = z_stream{};
    const int rc = inflateInit2(&z, rawDeflate ? -15 : 15 + 16);
    if (rc == Z_MEM_ERROR) throw std::bad_alloc();
    if (rc != Z_OK) throw std::runtime_error("zlib cannot start");
    zReady = true;
    raw = rawDeflate;
  }

  void startAt(const AccessPoint& p) {
    active = false;
    ended = false;
    inputAtEnd = false;
    out = p.out;
    inPos = p.in;
    if (p.bits < 0) {
      newStream(false);
      ringPos = 0;
      ringFill = 0;
    } else {
      newStream(true);
      if (p.bits > 0) {
        std::uint8_t byte = 0;
        if (preadAll(fd, p.in - 1, &byte, 1) != 1) throw std::runtime_error("the gzip file ends early (truncated?)");
        inflatePrime(&z, p.bits, byte >> (8 - p.bits));
      }
      inflateSetDictionary(&z, p.window.data(), static_cast<uInt>(kWindow));
      std::memcpy(ring.get(), p.window.data(), kWindow);
      ringPos = kWindow;
      ringFill = kWindow;
    }
    z.avail_in = 0;
    active = true;
  }

  std::uint64_t compressedPosition() const { return inPos - z.avail_in; }

  void maybeAddPoint(std::uint64_t in, int bits) {
    if (!points.empty() && out < points.back().out + kSpan) return;
    AccessPoint p;
    p.out = out;
    p.in = in;
    p.bits = bits;
    if (bits >= 0) {
      p.window.resize(kWindow);
      copyFromRing(ringPos + kHistory - kWindow, p.window.data(), kWindow);
    }
    points.push_back(std::move(p));
  }

  // The stream ended: the next member, if the file holds one, else the end of the text.
  void memberEnded() {
    std::uint64_t next = compressedPosition();
    if (raw) next += 8;  // CRC-32 and length of the member, not checked after a restart
    std::uint8_t magic[2] = {0, 0};
    if (preadAll(fd, next, magic, 2) == 2 && magic[0] == 0x1f && magic[1] == 0x8b) {
      newStream(false);
      inPos = next;
      inputAtEnd = false;
      z.avail_in = 0;
      maybeAddPoint(next, -1);
      return;
    }
    ended = true;
    total = out;
  }

  // Copies what `ring` still holds of [offset, offset + size) when the range starts behind the
  // stream (a reader that looks at a few bytes, then parses from the same place, must not restart
  // from an access point). Returns the bytes copied.
  std::size_t copyBehind(std::uint64_t offset, char* buffer, std::size_t size) const {
    if (!active || offset >= out || out - offset > ringFill) return 0;
    const auto back = static_cast<std::size_t>(out - offset);
    const std::size_t n = std::min(size, back);
    copyFromRing(ringPos + kHistory - back, buffer, n);
    return n;
  }

  void copyFromRing(std::size_t from, void* buffer, std::size_t n) const {
    const std::size_t start = from % kHistory;
    const std::size_t first = std::min(n, kHistory - start);
    std::memcpy(buffer, ring.get() + start, first);
    std::memcpy(static_cast<std::uint8_t*>(buffer) + first, ring.get(), n - first);
  }

  std::size_t read(std::uint64_t offset, char* buffer, std::size_t size) {
    if (size == 0 || (total && offset >= *total)) return 0;
    const std::size_t behind = copyBehind(offset, buffer, size);
    if (behind > 0) {
      if (behind == size) return behind;
      return behind + read(offset + behind, buffer + behind, size - behind);
    }
    // The last access point at or before the offset; the stream goes on from where it is when
    // that is no further back than the point.
    auto it = std::upper_bound(points.begin(), points.end(), offset,
                               [](std::uint64_t o, const AccessPoint& p) { return o < p.out; });
    const AccessPoint& best = *(it - 1);
    if (!active || out > offset || best.out > out) startAt(best);
    const std::uint64_t end = offset + size;
    std::size_t copied = 0;
    while (out < end && !ended) {
      if (z.avail_in == 0 && !inputAtEnd) {
        const std::size_t n = preadAll(fd, inPos, input.get(), kInput);
        inPos += n;
        inputAtEnd = n < kInput;
        z.next_in = input.get();
        z.avail_in = static_cast<uInt>(n);
      }
      // Never past the end asked for, so that the next read in sequence goes on from here.
      const auto room = static_cast<std::size_t>(std::min<std::uint64_t>(kHistory - ringPos, end - out));
      std::uint8_t* const target = ring.get() + ringPos;
      z.next_out = target;
      z.avail_out = static_cast<uInt>(room);
      const int rc = inflate(&z, Z_BLOCK);
      const std::size_t produced = room - z.avail_out;
      if (produced > 0) {
        const std::uint64_t from = std::max(out, offset);
        const std::uint64_t to = out + produced;
        if (to > from) {
          std::memcpy(buffer + (from - offset), target + (from - out), static_cast<std::size_t>(to - from));
          copied += static_cast<std::size_t>(to - from);
        }
        out += produced;
        ringPos = (ringPos + produced) % kHistory;
        ringFill = std::min(kHistory, ringFill + produced);
      }
      if (rc == Z_STREAM_END) {
        memberEnded();
      } else if (rc == Z_OK) {
        if ((z.data_type & 128) && !(z.data_type & 64)) maybeAddPoint(compressedPosition(), z.data_type & 7);
      } else if (rc == Z_BUF_ERROR && z.avail_in == 0) {
        if (inputAtEnd) {
          active = false;
          throw std::runtime_error("the gzip file ends early (truncated?)");
        }
      } else if (rc == Z_MEM_ERROR) {
        active = false;
        throw std::bad_alloc();
      } else {
        active = false;
        throw std::runtime_error("the gzip data is damaged near compressed byte " + std::to_string(compressedPosition()) +
                                 (z.msg ? std::string(" (") + z.msg + ")" : std::string()));
      }
    }
    return copied;
  }
};

GzipRandomAccess::GzipRandomAccess(int fd) : m_state(std::make_unique<State>()) {
  m_state->fd = fd;
  m_state->points.push_back(AccessPoint{});
}

GzipRandomAccess::~GzipRandomAccess() = default;

bool GzipRandomAccess::isGzip(int fd) {
  std::uint8_t magic[2] = {0, 0};
  return preadAll(fd, 0, magic, 2) == 2 && magic[0] == 0x1f && magic[1] == 0x8b;
}

std::size_t GzipRandomAccess::read(std::uint64_t offset, char* buffer, std::size_t size) {
  const std::lock_guard lock(m_state->mutex);
  return m_state->read(offset, buffer, size);
}

std::optional<std::uint64_t> GzipRandomAccess::size() const {
  const std::lock_guard lock(m_state->mutex);
  return m_state->total;
}

std::uint64_t GzipRandomAccess::length() {
  // A read from the last offset there can be inflates everything before it and copies nothing.
  char unused = 0;
  const std::lock_guard lock(m_state->mutex);
  if (!m_state->total) m_state->read(std::numeric_limits<std::uint64_t>::max() - 1, &unused, 1);
  return *m_state->total;
}

std::size_t GzipRandomAccess::accessPoints() const {
  const std::lock_guard lock(m_state->mutex);
  return m_state->points.size();
}

int inflateToUnnamedFile(int fd) {
  int out = -1;
  try {
    const std::filesystem::path path = quorvex::system::createTempFile("lumeris-inflated-");
    out = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ::unlink(path.c_str());
  } catch (const std::system_error&) {
    return -1;
  }
  if (out < 0) return -1;
  constexpr std::size_t kChunk = 1u << 20;
  std::vector<char> buffer(kChunk);
  GzipRandomAccess gzip(fd);
  std::uint64_t offset = 0;
  try {
    for (;;) {
      const std::size_t n = gzip.read(offset, buffer.data(), buffer.size());
      if (n == 0) break;
      for (std::size_t done = 0; done < n;) {
        const ssize_t w = ::pwrite(out, buffer.data() + done, n - done, static_cast<off_t>(offset + done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
          ::close(out);
          return -1;
        }
        done += static_cast<std::size_t>(w);
      }
      offset += n;
    }
  } catch (...) {
    ::close(out);
    throw;
  }
  return out;
}

}  // namespace lumeris
