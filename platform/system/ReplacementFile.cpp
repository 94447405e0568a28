#include "platform/system/ReplacementFile.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <system_error>

#include "platform/system/RegularFile.h"
#include "platform/system/System.h"

namespace quorvex::system {
namespace {

namespace fs = std::filesystem;

// Closes a descriptor on every path out of a scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : m_fd(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (m_fd >= 0) ::close(m_fd);
  }
  int get() const { return m_fd; }
  // Closes now, reporting the error a deferred write may surface only at close.
  bool close() {
    const int rc = ::close(m_fd);
    m_fd = -1;
    return rc == 0;
  }

 private:
  int m_fd;
};

bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The temporary files a signal handler removes. A slot's path is complete before its flag is
// set and the flag is cleared before the path is reused, so the handler only ever reads whole
// paths; the flags are lock-free atomics, which a handler may read.
constexpr int kSlots = 64;
char g_slotPaths[kSlots][PATH_MAX];
std::atomic<bool> g_slotUsed[kSlots];
std::mutex g_slotMutex;  // between threads that take and give back slots

static_assert(std::atomic<bool>::is_always_lock_free);

// Holds the cleanup signals back in this thread for the life of the object.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int s : kCleanupSignals) sigaddset(&held, s);
    pthread_sigmask(SIG_BLOCK, &held, &m_previous);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &m_previous, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t m_previous;
};

int takeSlot(const fs::path& path) {
  const std::string& text = path.native();
  if (text.size() >= PATH_MAX) return -1;
  std::lock_guard lock(g_slotMutex);
  for (int i = 0; i < kSlots; ++i) {
    if (g_slotUsed[i].load()) continue;
    std::memcpy(g_slotPaths[i], text.c_str(), text.size() + 1);
    g_slotUsed[i].store(true);
    return i;
  }
  return -1;  // that many open at once: this one is not removed on a signal
}

void giveBackSlot(int slot) {
  if (slot < 0) return;
  std::lock_guard lock(g_slotMutex);
  g_slotUsed[slot].store(false);
}

extern "C" void removeTemporaryFilesAndEnd(int signal) {
  const int savedErrno = errno;
  for (int i = 0; i < kSlots; ++i)
    if (g_slotUsed[i].load()) ::unlink(g_slotPaths[i]);
  errno = savedErrno;
  // The handler was installed with SA_RESETHAND | SA_NODEFER: the default action is back and the
  // signal is not held, so this ends the process by that signal.
  ::raise(signal);
}

// The permission bits a file created with mode 0666 gets under the process umask. The umask is
// read from /proc, since setting it to read it back would race with other threads' files.
mode_t newFileMode() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) {
      try {
        return static_cast<mode_t>(0666 & ~std::stoul(line.substr(6), nullptr, 8));
      } catch (const std::exception&) {
        break;
      }
    }
  }
  return 0644;
}

std::string quotedPath(const fs::path& path) { return "'" + path.string() + "'"; }

fs::path resolvedTarget(const fs::path& target) {
  std::error_code error;
  const fs::file_status link = fs::symlink_status(target, error);
  if (!error && fs::is_symlink(link)) {
    const fs::path resolved = fs::canonical(target, error);
    if (!error) return resolved;
  }
  return fs::absolute(target);
}

}  // namespace

TemporaryFile::TemporaryFile(const std::filesystem::path& folder, std::string_view prefix) {
  // Held back from creation to registration, so no signal can fall between the two and leave
  // the file behind.
  SignalsHeld held;
  m_path = createTempFileIn(folder, prefix);
  m_slot = takeSlot(m_path);
}

TemporaryFile::~TemporaryFile() { remove(); }

void TemporaryFile::remove() {
  if (!m_owned) return;
  SignalsHeld held;
  ::unlink(m_path.c_str());
  giveBackSlot(m_slot);
  m_owned = false;
}

void TemporaryFile::renameTo(const std::filesystem::path& to) {
  if (!m_owned) throw std::system_error(ENOENT, std::generic_category(), "The temporary file is gone");
  SignalsHeld held;
  if (::rename(m_path.c_str(), to.c_str()) != 0)
    throw std::system_error(errno, std::generic_category(), "Cannot rename " + quotedPath(m_path) + " to " + quotedPath(to));
  giveBackSlot(m_slot);
  m_owned = false;
}

UnnamedFile::UnnamedFile(const std::filesystem::path& folder, std::string_view prefix)
    : m_folder(folder.empty() ? fs::current_path() : fs::absolute(folder)), m_prefix(prefix) {
  m_descriptor = ::open(m_folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (m_descriptor >= 0) {
    m_descriptorPath = "/proc/self/fd/" + std::to_string(m_descriptor);
    // Writers open the file by that path; without /proc the named stand-in has to do.
    if (::access(m_descriptorPath.c_str(), W_OK) == 0) return;
    ::close(m_descriptor);
    m_descriptor = -1;
  } else if (errno == ENOENT || errno == ENOTDIR || errno == EACCES || errno == EROFS || errno == ENOSPC) {
    // The folder's own failure, which the named file would meet too: say it as that would.
    throw std::system_error(errno, std::generic_category(), "Cannot create a temporary file in '" + m_folder.string() + "'");
  }
  m_named.emplace(m_folder, m_prefix);
}

UnnamedFile::~UnnamedFile() { remove(); }

const std::filesystem::path& UnnamedFile::path() const { return m_named ? m_named->path() : m_descriptorPath; }

void UnnamedFile::remove() {
  if (m_named) m_named->remove();
  if (m_descriptor >= 0) ::close(m_descriptor);
  m_descriptor = -1;
}

void UnnamedFile::renameTo(const std::filesystem::path& to) {
  if (m_named) {
    m_named->renameTo(to);
    return;
  }
  if (m_descriptor < 0) throw std::system_error(ENOENT, std::generic_category(), "The temporary file is gone");
  SignalsHeld held;
  // linkat cannot replace a file: link under a fresh hidden name, then rename that over `to`.
  std::random_device entropy;
  fs::path linked;
  for (int attempt = 0;; ++attempt) {
    linked = m_folder / (m_prefix + std::to_string(entropy()) + ".tmp");
    if (::linkat(AT_FDCWD, m_descriptorPath.c_str(), AT_FDCWD, linked.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
    if (errno != EEXIST || attempt == 100)
      throw std::system_error(errno, std::generic_category(), "Cannot name the temporary file " + quotedPath(linked));
  }
  if (::rename(linked.c_str(), to.c_str()) != 0) {
    const int error = errno;
    ::unlink(linked.c_str());
    throw std::system_error(error, std::generic_category(), "Cannot rename " + quotedPath(linked) + " to " + quotedPath(to));
  }
  ::close(m_descriptor);
  m_descriptor = -1;
}

void ReplacementFile::checkTarget(const std::filesystem::path& target) {
  std::error_code error;
  const fs::file_status link = fs::symlink_status(target, error);
  if (error || !fs::exists(link)) return;  // nothing there yet
  const fs::file_status status = fs::status(target, error);
  if (error || !fs::exists(status))
    throw ReplacementFileError(quotedPath(target) + " is a link to nothing; name the file itself");
  if (fs::is_directory(status)) throw ReplacementFileError(quotedPath(target) + " is a folder, not a file");
  if (!fs::is_regular_file(status))
    throw ReplacementFileError(quotedPath(target) + " is not a regular file (a device, pipe or socket)");
  if (::access(target.c_str(), W_OK) != 0)
    throw ReplacementFileError(quotedPath(target) + " may not be written: " + std::generic_category().message(errno));
}

ReplacementFile::ReplacementFile(const std::filesystem::path& target)
    : m_target((checkTarget(target), resolvedTarget(target))),
      m_temporary(m_target.parent_path(), "." + m_target.filename().string() + ".") {}

void ReplacementFile::commit() {
  const fs::path& temporary = m_temporary.path();
  std::string failure;
  {
    const int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat earlier {};
    const mode_t mode = ::stat(m_target.c_str(), &earlier) == 0 ? (earlier.st_mode & 07777) : newFileMode();
    if (fd < 0 || ::fsync(fd) != 0 || ::fchmod(fd, mode) != 0)
      failure = "Cannot finish " + quotedPath(temporary) + ": " + std::generic_category().message(errno);
    if (fd >= 0) ::close(fd);
  }
  if (failure.empty()) {
    try {
      m_temporary.renameTo(m_target);
    } catch (const std::system_error& e) {
      failure = std::string("Cannot replace ") + quotedPath(m_target) + ": " + e.code().message();
    }
  }
  if (!failure.empty()) {
    m_temporary.remove();
    throw ReplacementFileError(failure);
  }
  // The rename itself reaches the disk with the folder; a failure here loses nothing written.
  const int folder = ::open(m_target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
}

void removeTemporaryFilesOnSignals() {
  for (int s : kCleanupSignals) {
    struct sigaction current {};
    if (::sigaction(s, nullptr, &current) != 0) continue;
    const bool isDefault = !(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_DFL;
    if (!isDefault) continue;  // ignored, or someone else's handler (ours included)
    struct sigaction ours {};
    ours.sa_handler = removeTemporaryFilesAndEnd;
    sigemptyset(&ours.sa_mask);
    ours.sa_flags = SA_RESETHAND | SA_NODEFER;
    ::sigaction(s, &ours, nullptr);
  }
}

bool copyFileOverwriting(const std::filesystem::path& from, const std::filesystem::path& to) {
  // A FIFO or a device offered as the source is refused before it could block or flood the copy.
  std::string notRegular;
  FileDescriptor source(openRegularFileForReading(from, notRegular));
  struct stat sourceInfo {};
  if (source.get() < 0 || ::fstat(source.get(), &sourceInfo) != 0 || !S_ISREG(sourceInfo.st_mode)) return false;

  struct stat targetInfo {};
  if (::stat(to.c_str(), &targetInfo) == 0) {
    if (!S_ISREG(targetInfo.st_mode) || (targetInfo.st_mode & S_IWUSR) == 0) return false;
    if (targetInfo.st_dev == sourceInfo.st_dev && targetInfo.st_ino == sourceInfo.st_ino) return true;
  }

  // The copy is written beside the target and named only when complete: until then it is a file
  // without a name, which nothing can leave behind, not even a kill that no handler sees.
  const fs::path folder = to.has_parent_path() ? to.parent_path() : fs::path(".");
  std::optional<UnnamedFile> temporary;
  try {
    temporary.emplace(folder, "." + to.filename().string() + ".");
  } catch (const std::system_error&) {
    return false;
  }
  bool ok = false;
  {
    FileDescriptor target(::open(temporary->path().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (target.get() >= 0) {
      ok = true;
      char buffer[1 << 16];
      while (ok) {
        const ssize_t got = ::read(source.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
          ok = got == 0;
          break;
        }
        ok = writeAll(target.get(), buffer, static_cast<std::size_t>(got));
      }
      const struct timespec times[2] = {sourceInfo.st_atim, sourceInfo.st_mtim};
      // Nobody but the owner may change what was installed (a module Lumeris loads, say), whatever
      // the source's mode was.
      ok = ok && ::fchmod(target.get(), sourceInfo.st_mode & 0755) == 0 &&
           ::futimens(target.get(), times) == 0 && ::fsync(target.get()) == 0;
      ok = target.close() && ok;
    }
  }
  if (!ok) return false;
  try {
    temporary->renameTo(to);
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

}  // namespace quorvex::system
