#pragma once
// Thin, safe wrappers over the POSIX services the product needs: the path of the running module,
// temporary files, starting programs, and file attributes and times.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvex::system {

// Full path of the shared object or executable that contains the given address (any function or
// object defined in that module). Throws std::runtime_error when the address lies in no module.
std::filesystem::path modulePathOf(const void* addressInsideModule);

// The CPUs this process may run on (its affinity, so that taskset counts), at least 1.
unsigned availableCores();

// $TMPDIR when it is set and not empty, otherwise /tmp.
std::filesystem::path userTempFolder();

// Creates a new, empty file named prefix + unique part + ".tmp" in the folder, exclusively
// (O_CREAT|O_EXCL) with mode 0600, and returns its full path. The caller owns the file and removes
// it. Throws std::system_error when the file cannot be created. The prefix must not contain '/'
// (std::system_error with EINVAL otherwise).
std::filesystem::path createTempFileIn(const std::filesystem::path& folder, std::string_view prefix);

// createTempFileIn(userTempFolder(), prefix).
std::filesystem::path createTempFile(std::string_view prefix);

struct StartedProgram {
  int pid;
};

// Starts argv[0] (searched on PATH when it has no '/') with exactly these arguments, never through
// a shell. Throws std::system_error when argv is empty or the program cannot be started.
StartedProgram startProgram(const std::vector<std::string>& argv);

// How a program is started beyond its arguments.
struct StartOptions {
  // Standard output and standard error go to this file (created mode 0600, appended to); standard
  // input reads /dev/null. Empty: all three are inherited.
  std::filesystem::path outputFile;
  // The program leads a session (and process group) of its own, so that a signal to the caller's
  // group or a closing terminal does not reach it or the programs it starts.
  bool newSession = false;
  // Variables set (or replaced) in the program's environment; the rest is inherited.
  std::vector<std::pair<std::string, std::string>> environment;
  // The program's working folder; empty: the caller's. A relative program name is still searched
  // on PATH, and a relative outputFile is opened in this folder.
  std::filesystem::path workingDirectory;
};

// startProgram with options; the same errors.
StartedProgram startProgram(const std::vector<std::string>& argv, const StartOptions& options);

// Waits for a program started by startProgram; returns its exit status, or 128 + signal number
// when it was killed by a signal. Throws std::system_error when the pid cannot be waited for.
int waitForProgram(StartedProgram program);

// startProgram then waitForProgram.
int runProgram(const std::vector<std::string>& argv);

// True when the owner has no write permission. Throws std::filesystem::filesystem_error when the
// file does not exist.
bool isReadOnly(const std::filesystem::path& path);

// readOnly true removes the owner, group and other write bits; false adds the owner write bit
// back. No other permission bit changes. Throws std::filesystem::filesystem_error on failure.
void setReadOnly(const std::filesystem::path& path, bool readOnly);

// Last modification time in whole seconds since the epoch; nullopt when the file is missing.
std::optional<std::int64_t> modificationTimeSeconds(const std::filesystem::path& path);

}  // namespace quorvex::system
