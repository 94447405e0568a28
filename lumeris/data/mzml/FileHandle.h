/*
 * Owns one POSIX file descriptor, with -1 for none: a move leaves -1 in the source, so the source
 * no longer closes it, and assignment first closes what the target held.
 */
#pragma once
// A file descriptor that closes itself.
#include <unistd.h>

#include <utility>

namespace lumeris::mzml {

class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : m_fd(fd) {}
  FileHandle(FileHandle&& o) noexcept : m_fd(std::exchange(o.m_fd, -1)) {}
  FileHandle& operator=(FileHandle&& o) noexcept {
    if (this != &o) {
      reset();
      m_fd = std::exchange(o.m_fd, -1);
    }
    return *this;
  }
  ~FileHandle() { reset(); }
  int get() const { return m_fd; }

 private:
  void reset() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }
  int m_fd = -1;
};

}  // namespace lumeris::mzml
