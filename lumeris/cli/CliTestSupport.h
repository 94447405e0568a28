#pragma once
// For tests only: the `lumeris` program run as a child process, and fixtures in a folder of the
// test process.
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "lumeris/data/MemoryDataFile.h"
#include "lumeris/data/TuviFile.h"
#include "platform/automation/Activation.h"
#include "platform/registry/Registry.h"

extern char** environ;

namespace lumeris::cli::testing {

inline const std::filesystem::path& folder() {
  struct Folder {
    std::filesystem::path path;
    Folder() {
      std::string pattern = (std::filesystem::temp_directory_path() / "lumeris-cli-XXXXXX").string();
      if (!mkdtemp(pattern.data())) std::abort();
      path = pattern;
    }
    ~Folder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static Folder f;
  return f.path;
}

// Loads an in-process server module and registers its classes, as regsvr32 does (the module is
// loaded again when a class of it is created).
inline void registerModule(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  auto registerServer = reinterpret_cast<com::DllRegisterServerFn>(dlsym(handle, "DllRegisterServer"));
  ASSERT_NE(registerServer, nullptr) << path;
  ASSERT_EQ(registerServer(), com::S_OK) << path;
  dlclose(handle);
}

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// The built command (or a copy of it at `program`) started with these arguments, its output going
// to files of the test's folder; extra environment entries are added to (or replace) the test's
// own.
class RunningLumeris {
 public:
  explicit RunningLumeris(const std::vector<std::string>& args, const std::map<std::string, std::string>& extraEnv = {})
      : RunningLumeris(LUMERIS_BINARY, args, extraEnv) {}
  RunningLumeris(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& extraEnv) {
    static int counter = 0;
    const std::string tag = std::to_string(++counter);
    m_outFile = folder() / ("out" + tag);
    m_errFile = folder() / ("err" + tag);
    std::vector<std::string> argvText = {program.string()};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argvText) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) {
      std::string entry = *e;
      if (!extraEnv.count(entry.substr(0, entry.find('=')))) envText.push_back(entry);
    }
    for (const auto& [name, value] : extraEnv) envText.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, m_outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, m_errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int spawned = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      ADD_FAILURE() << "cannot start " << argv[0];
      m_pid = -1;
    }
  }
  RunningLumeris(const RunningLumeris&) = delete;
  RunningLumeris& operator=(const RunningLumeris&) = delete;
  ~RunningLumeris() {
    if (m_pid > 0) signal(SIGKILL);
  }

  // Waits for the end and gives the exit status (128 + the signal that ended it) and output.
  Outcome wait() {
    Outcome run;
    if (m_pid <= 0) return run;
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = readFile(m_outFile);
    run.err = readFile(m_errFile);
    return run;
  }
  Outcome signal(int sig) {
    if (m_pid > 0) ::kill(m_pid, sig);
    return wait();
  }

  // Waits until the process holds open a file without a name (one made with O_TMPFILE) in the
  // folder; false when the process ends first.
  bool waitForOpenFileIn(const std::filesystem::path& dir) {
    const std::string prefix = dir.string() + "/#";
    const std::filesystem::path fds = "/proc/" + std::to_string(m_pid) + "/fd";
    while (m_pid > 0) {
      std::error_code error;
      for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (!error && target.rfind(prefix, 0) == 0 && target.find("(deleted)") != std::string::npos) return true;
      }
      siginfo_t ended{};
      if (waitid(P_PID, static_cast<id_t>(m_pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == m_pid)
        return false;
      usleep(2000);
    }
    return false;
  }

  // Waits until a child process of this one holds `file` open (an export job of --out-dir reading
  // its input) and gives its pid; -1 when this process ends first.
  pid_t waitForChildReading(const std::filesystem::path& file) {
    const std::string wanted = std::filesystem::absolute(file).string();
    const std::string self = std::to_string(m_pid);
    while (m_pid > 0) {
      std::ifstream children("/proc/" + self + "/task/" + self + "/children");
      for (pid_t child; children >> child;) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(child) + "/fd", error))
          if (std::filesystem::read_symlink(entry.path(), error) == wanted) return child;
      }
      siginfo_t ended{};
      if (waitid(P_PID, static_cast<id_t>(m_pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == m_pid)
        return -1;
      usleep(2000);
    }
    return -1;
  }

 private:
  pid_t m_pid = -1;
  std::filesystem::path m_outFile, m_errFile;
};

// Runs the built command to its end.
inline Outcome runLumeris(const std::vector<std::string>& args, const std::map<std::string, std::string>& extraEnv = {}) {
  return RunningLumeris(args, extraEnv).wait();
}

inline std::filesystem::path writeFixture(const lumeris::DataModel& model, const std::string& name) {
  const std::filesystem::path path = folder() / name;
  lumeris::writeTuviFile(model, path);
  return path;
}

#if defined(QUORVEX_MACRO_MODULE_PATH) && defined(CURVIX_MODULE_PATH)
// Registers QuorvexMacro.so and Curvix.so of this build as the installer does, into the registry
// of LUMERIS_REGISTRY_DIR (a folder of the test process when it is not set).
inline void registerBuiltModules() {
  if (!std::getenv("LUMERIS_REGISTRY_DIR")) ::setenv("LUMERIS_REGISTRY_DIR", (folder() / "registry").c_str(), 1);
  for (const char* module : {QUORVEX_MACRO_MODULE_PATH, CURVIX_MODULE_PATH}) registerModule(module);
}
#endif

// A test of the registered modules on the macro's settings: they are registered once, and each
// test starts and ends without settings of the macro's user key. Skips when the build has no
// modules.
class RegisteredMacroTest : public ::testing::Test {
 public:
  static constexpr const char* kSettingsKey = "SOFTWARE\\Telvan\\Lumeris\\Scripts\\Quorvex";

 protected:
  static void SetUpTestSuite() {
#if defined(QUORVEX_MACRO_MODULE_PATH) && defined(CURVIX_MODULE_PATH)
    registerBuiltModules();
#endif
  }
  void SetUp() override {
#if !defined(QUORVEX_MACRO_MODULE_PATH) || !defined(CURVIX_MODULE_PATH)
    GTEST_SKIP() << "QuorvexMacro.so and Curvix.so are not part of this build";
#endif
    quorvex::registry::deleteKeyTree(quorvex::registry::Hive::CurrentUser, kSettingsKey);
  }
  void TearDown() override { quorvex::registry::deleteKeyTree(quorvex::registry::Hive::CurrentUser, kSettingsKey); }

  static void setting(const std::string& name, const std::string& value) {
    quorvex::registry::setString(quorvex::registry::Hive::CurrentUser, kSettingsKey, name, value);
  }
};

}  // namespace lumeris::cli::testing
