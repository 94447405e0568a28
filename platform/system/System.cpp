/*
 * Answers questions about the running process and its files, creates temporary files and runs
 * other programs, through Linux and glibc calls. Running a program takes two steps: one function
 * builds the arguments, environment and child attributes and returns a process id, another waits
 * for that id and turns its status into one number. A started program has to be waited for, or it
 * stays behind as a zombie after it ends. No state is kept here between calls; the environment and
 * the current folder are read afresh when needed, and failures surface as exceptions.
 */
#include "platform/system/System.h"

#include <dlfcn.h>
#include <sched.h>
#include <fcntl.h>
#include <link.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <thread>


extern char** environ;

namespace quorvex::system {
namespace {

namespace fs = std::filesystem;

// Takes the error number as an argument because the posix_spawn family returns it instead of
// setting errno.
[[noreturn]] void throwErrno(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

}  // namespace

// Finds the loaded module containing the address, through the dynamic loader, and returns its
// file. A function or static object of a shared library thus yields that library's path, one of
// the main program the executable's.
std::filesystem::path modulePathOf(const void* addressInsideModule) {
  Dl_info info{};
  link_map* map = nullptr;
  // dladdr1 reports failure by returning 0 and gives no error code, hence an exception without a
  // system reason.
  if (dladdr1(addressInsideModule, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || !info.dli_fname) {
    throw std::runtime_error("The address lies in no loaded module.");
  }
  // The main program's entry in the link map carries no usable name (empty, or the name it
  // was started by); the kernel knows its real path.
  const bool mainProgram = map && map->l_prev == nullptr;
  // The first entry of the link map is the main program. The test for an empty name also covers
  // the case that no map was given.
  if (mainProgram || info.dli_fname[0] == '\0') {
    std::error_code error;
    const fs::path exe = fs::read_symlink("/proc/self/exe", error);
    if (error) throw std::runtime_error("Cannot read the path of the running program: " + error.message());
    return exe;
  }
  std::error_code error;
  // canonical() fails when the file is no longer there, for example deleted while still loaded.
  // The loader's name, made absolute against the current folder, is then the best answer left.
  const fs::path resolved = fs::canonical(info.dli_fname, error);
  return error ? fs::absolute(info.dli_fname) : resolved;
}

// Counts the cores this process may run on, not those of the machine: pinned to 4 of 64, it
// returns 4. The result is at least 1, so callers may divide by it.
unsigned availableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
  // Reached when the affinity cannot be read, as when the kernel's mask is larger than cpu_set_t.
  // hardware_concurrency() may return 0 for "unknown", which max turns into 1.
  return std::max(1u, std::thread::hardware_concurrency());
}

// An empty TMPDIR counts as unset. The folder is not checked here; a missing one shows when a file
// is created in it.
std::filesystem::path userTempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? fs::path(tmp) : fs::path("/tmp");
}

// Returns the absolute path of a file that already exists and is empty; removing it is up to the
// caller.
std::filesystem::path createTempFileIn(const std::filesystem::path& folder, std::string_view prefix) {
  // A slash would move the file into another folder. A zero byte would end the name early for the
  // C call, so the path returned would not be the file created.
  if (prefix.find('/') != std::string_view::npos || prefix.find('\0') != std::string_view::npos) {
    throwErrno(EINVAL, "Invalid temporary file prefix '" + std::string(prefix) + "'");
  }
  const fs::path base = folder.empty() ? fs::current_path() : fs::absolute(folder);
  // mkostemps replaces the six X before the suffix and opens with O_CREAT|O_EXCL, mode 0600,
  // retrying on collisions.
  std::string pattern = (base / (std::string(prefix) + "XXXXXX.tmp")).string();
  // The 4 is the length of ".tmp", the part after the X that must stay. The name is written into
  // pattern itself: ".q.XXXXXX.tmp" becomes something like ".q.Ab12Cd.tmp". O_CLOEXEC keeps the
  // descriptor out of a program that another thread starts before the close.
  const int fd = ::mkostemps(pattern.data(), 4, O_CLOEXEC);
  if (fd < 0) throwErrno(errno, "Cannot create a temporary file in '" + base.string() + "'");
  ::close(fd);
  return fs::path(pattern);
}

std::filesystem::path createTempFile(std::string_view prefix) {
  return createTempFileIn(userTempFolder(), prefix);
}

StartedProgram startProgram(const std::vector<std::string>& argv) { return startProgram(argv, StartOptions{}); }

// Returns as soon as the program is started; pass the result to waitForProgram() to collect its
// end.
StartedProgram startProgram(const std::vector<std::string>& argv, const StartOptions& options) {
  if (argv.empty() || argv.front().empty()) throwErrno(EINVAL, "Cannot start a program without a name");
  std::vector<char*> arguments;
  arguments.reserve(argv.size() + 1);
  // posix_spawnp wants char* for historical reasons and does not change the strings. The pointers
  // refer into argv, which outlives the call.
  for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);

  // The environment: the caller's, with the given variables replaced or added.
  std::vector<std::string> variables;
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view text(*entry);
    // Whole names are compared, so replacing PATH leaves PATHEXT alone. For an entry without '='
    // find returns npos and the whole text is the name.
    const std::string_view name = text.substr(0, text.find('='));
    bool replaced = false;
    for (const auto& [key, value] : options.environment) replaced = replaced || key == name;
    if (!replaced) variables.emplace_back(text);
  }
  for (const auto& [key, value] : options.environment) variables.push_back(key + "=" + value);
  // Pointers are taken only once variables is complete: a later push_back could move the strings
  // and leave them dangling.
  std::vector<char*> environment;
  environment.reserve(variables.size() + 1);
  for (std::string& variable : variables) environment.push_back(variable.data());
  environment.push_back(nullptr);

  // A host may block signals or ignore SIGPIPE; both would be inherited through exec, so the
  // program starts with an empty signal mask and default handling of the signals that matter.
  posix_spawnattr_t attributes;
  if (const int rc = ::posix_spawnattr_init(&attributes); rc != 0) throwErrno(rc, "Cannot start '" + argv.front() + "'");
  posix_spawn_file_actions_t files;
  if (const int rc = ::posix_spawn_file_actions_init(&files); rc != 0) {
    ::posix_spawnattr_destroy(&attributes);
    throwErrno(rc, "Cannot start '" + argv.front() + "'");
  }
  // File actions run in the child in the order added. With the folder change first, a relative
  // outputFile is looked up in workingDirectory.
  if (!options.workingDirectory.empty()) {
    posix_spawn_file_actions_addchdir_np(&files, options.workingDirectory.c_str());
  }
  if (!options.outputFile.empty()) {
    // Input becomes empty, output is appended to the file, and errors join it; descriptor 1 must
    // be opened before it is duplicated to 2. Without an outputFile the program keeps the caller's
    // three streams.
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, options.outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
  }
  sigset_t none;
  sigset_t defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int signal : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGCHLD, SIGHUP}) sigaddset(&defaults, signal);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // The two signal sets take effect only through these flags.
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  // A new session has no controlling terminal, so Ctrl-C or a hangup there does not reach the
  // program.
  if (options.newSession) flags |= POSIX_SPAWN_SETSID;
  posix_spawnattr_setflags(&attributes, flags);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, arguments[0], &files, &attributes, arguments.data(), environment.data());
  ::posix_spawn_file_actions_destroy(&files);
  ::posix_spawnattr_destroy(&attributes);
  if (rc != 0) throwErrno(rc, "Cannot start '" + argv.front() + "'");
  return StartedProgram{pid};
}

// Returns the exit code, or 128 plus the signal number as shells do: SIGKILL (9) gives 137. The
// wait consumes the process's status, so call it once per program.
int waitForProgram(StartedProgram program) {
  int status = 0;
  while (::waitpid(program.pid, &status, 0) < 0) {
    // A signal handled during the wait interrupts it with EINTR; that is no failure and the wait
    // starts again.
    if (errno != EINTR) throwErrno(errno, "Cannot wait for process " + std::to_string(program.pid));
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return status;
}

int runProgram(const std::vector<std::string>& argv) {
  return waitForProgram(startProgram(argv));
}

// Looks at the owner's write bit alone: mode 0464 counts as read-only though the group may write.
// Links are followed.
bool isReadOnly(const std::filesystem::path& path) {
  const fs::file_status status = fs::status(path);
  // fs::status reports a missing file as a type instead of throwing, so that case needs its own
  // exception.
  if (!fs::exists(status)) {
    throw fs::filesystem_error("Cannot read the read-only state", path,
                               std::make_error_code(std::errc::no_such_file_or_directory));
  }
  return (status.permissions() & fs::perms::owner_write) == fs::perms::none;
}

void setReadOnly(const std::filesystem::path& path, bool readOnly) {
  if (!fs::exists(path)) {
    throw fs::filesystem_error("Cannot change the read-only state", path,
                               std::make_error_code(std::errc::no_such_file_or_directory));
  }
  // The two directions are not inverses: 0664 becomes 0444, and clearing the state gives 0644,
  // since only the owner's bit returns.
  if (readOnly) {
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  } else {
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
  }
}

std::optional<std::int64_t> modificationTimeSeconds(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    // ENOTDIR means that a part of the path is a file, so nothing can exist below it; that counts
    // as missing too. Other failures, such as a folder that may not be searched, throw.
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    throw fs::filesystem_error("Cannot read the modification time", path, std::error_code(errno, std::generic_category()));
  }
  return static_cast<std::int64_t>(info.st_mtim.tv_sec);
}

}  // namespace quorvex::system
