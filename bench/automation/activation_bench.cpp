// What object creation and registry reads cost the export's calling thread:
// - creating an object of a registered in-process class whose module is already loaded, again
//   and again (the macro creates a library object per centroiding call), beside a class the
//   program offers itself (no registry, no module: the floor of the runtime's bookkeeping);
// - reading one setting of the current user, and every setting of its key at once (the macro
//   read its settings one by one, and now reads them so);
// - the first registry query of a fresh process (the export's first ProgID lookup): a child is
//   started per iteration against a store that this process never opens, so that the child finds
//   the store as a new process does; the child times its query and reports it (manual time).
// The store is a private one in a temporary folder, made as an installation makes it: the test
// module registered, and classes and settings enough for a store of realistic size.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/automation/Activation.h"
#include "platform/automation/Object.h"
#include "platform/automation/Registrar.h"
#include "platform/automation/testmodule/TestCalc.h"
#include "platform/registry/Registry.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace reg = quorvex::registry;

constexpr const char* kSettingsKey = "SOFTWARE\\Telvan\\Lumeris\\Scripts\\Quorvex";
constexpr int kOtherClasses = 40;
constexpr int kSettings = 20;

void registerTestModule() {
  void* handle = dlopen(TEST_MODULE_PATH, RTLD_NOW);
  if (!handle) throw std::runtime_error(dlerror());
  auto registerServer = reinterpret_cast<com::DllRegisterServerFn>(dlsym(handle, "DllRegisterServer"));
  if (!registerServer || registerServer() != com::S_OK) throw std::runtime_error("cannot register the test module");
}

// The store an installation leaves: the test module, other classes (one registration each, as
// every module's registration does) and the user's settings.
void makeStore() {
  registerTestModule();
  for (int i = 0; i < kOtherClasses; ++i) {
    char clsid[64];
    std::snprintf(clsid, sizeof clsid, "{7E57C1A5-0000-4000-8000-%012d}", i);
    const std::string name = "Bench.Class" + std::to_string(i);
    com::registerInprocClass({*com::GUID::parse(clsid), name + ".1", name, name + " Class", "Apartment", std::nullopt},
                             "/nonexistent/Bench.so");
  }
  for (int i = 0; i < kSettings; ++i)
    reg::setString(reg::Hive::CurrentUser, kSettingsKey, "Setting" + std::to_string(i), std::to_string(i * 7));
}

// The child's side of the fresh-process benchmark; returns its exit status.
int runChild(const std::string& role) {
  if (role == "make-store") {
    makeStore();
    return 0;
  }
  if (role == "first-query") {
    com::CLSID clsid;
    const auto start = std::chrono::steady_clock::now();
    const bool found = com::CLSIDFromProgID("Automation.TestCalc.1", &clsid) == com::S_OK && clsid == kTestCalcClsid;
    const auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.9f\n", took);
    return found ? 0 : 1;
  }
  return 2;
}

const fs::path& scratch() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "activation_bench_XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    return fs::path(pattern);
  }();
  return folder;
}

// Runs this program again as a child in `role`, with the registry in `store`; its exit status,
// -1 when it could not run. What it prints goes to `output` when given.
int spawnChild(const std::string& role, const fs::path& store, std::string* output = nullptr) {
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).rfind("LUMERIS_REGISTRY_DIR=", 0) != 0) env.emplace_back(*e);
  env.push_back("LUMERIS_REGISTRY_DIR=" + store.string());
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string flag = "--child=" + role;
  std::string program = self;
  char* argv[] = {program.data(), flag.data(), nullptr};
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(pipeEnds[0]);
  if (spawned != 0) return -1;
  if (output) *output = text;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

void BM_CreateRegisteredModuleClass(benchmark::State& state) {
  com::ComPtr<ITestCalc> warm = com::createInstance<ITestCalc>(kTestCalcClsid);  // the module is loaded
  for (auto _ : state) {
    com::ComPtr<com::IUnknown> object;
    if (com::CoCreateInstance(kTestCalcClsid, nullptr, com::CLSCTX_INPROC_SERVER, ITestCalc::kIID, object.putVoid()) !=
        com::S_OK) {
      state.SkipWithError("creation failed");
      break;
    }
    benchmark::DoNotOptimize(object.get());
  }
}
BENCHMARK(BM_CreateRegisteredModuleClass);

void BM_CreateProcessClass(benchmark::State& state) {
  const com::CLSID clsid = com::guidOf("{7E57C1A5-1111-4000-8000-000000000001}");
  auto factory = com::ClassFactory<testmodule::TestCalc>::create();
  com::registerProcessClass(clsid, "Bench.ProcessCalc", factory.get());
  for (auto _ : state) {
    com::ComPtr<com::IUnknown> object;
    if (com::CoCreateInstance(clsid, nullptr, com::CLSCTX_INPROC_SERVER, ITestCalc::kIID, object.putVoid()) != com::S_OK) {
      state.SkipWithError("creation failed");
      break;
    }
    benchmark::DoNotOptimize(object.get());
  }
  com::revokeProcessClass(clsid);
}
BENCHMARK(BM_CreateProcessClass);

void BM_ReadUserSetting(benchmark::State& state) {
  for (auto _ : state) {
    auto text = reg::queryString(reg::Hive::CurrentUser, kSettingsKey, "Setting7");
    if (!text) {
      state.SkipWithError("setting missing");
      break;
    }
    benchmark::DoNotOptimize(text->data());
  }
}
BENCHMARK(BM_ReadUserSetting);

// Every setting of the key in one look at the store, as the macro now reads its settings.
void BM_ReadEverySettingOfTheKeyAtOnce(benchmark::State& state) {
  for (auto _ : state) {
    auto values = reg::valuesOf(reg::Hive::CurrentUser, kSettingsKey);
    if (values.size() != kSettings) {
      state.SkipWithError("settings missing");
      break;
    }
    benchmark::DoNotOptimize(values.data());
  }
}
BENCHMARK(BM_ReadEverySettingOfTheKeyAtOnce);

void BM_ProgIdLookup(benchmark::State& state) {
  for (auto _ : state) {
    com::CLSID clsid;
    if (com::CLSIDFromProgID("Automation.TestCalc.1", &clsid) != com::S_OK) {
      state.SkipWithError("lookup failed");
      break;
    }
    benchmark::DoNotOptimize(clsid);
  }
}
BENCHMARK(BM_ProgIdLookup);

// A fresh process per iteration looks up a ProgID in a store that no other process has open; the
// time is that of the lookup alone, as the child measured it.
void BM_FirstQueryOfAFreshProcess(benchmark::State& state) {
  static const fs::path store = [] {
    const fs::path folder = scratch() / "fresh";
    fs::create_directories(folder);
    if (spawnChild("make-store", folder) != 0) throw std::runtime_error("cannot make the store");
    return folder;
  }();
  for (auto _ : state) {
    std::string took;
    if (spawnChild("first-query", store, &took) != 0) {
      state.SkipWithError("the child failed");
      break;
    }
    state.SetIterationTime(std::stod(took));
  }
}
BENCHMARK(BM_FirstQueryOfAFreshProcess)->Unit(benchmark::kMicrosecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]).rfind("--child=", 0) == 0)
    return runChild(std::string(argv[1] + std::string_view("--child=").size()));
  const fs::path store = scratch() / "store";
  fs::create_directories(store);
  ::setenv("LUMERIS_REGISTRY_DIR", store.c_str(), 1);
  makeStore();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(scratch(), ignored);
  return 0;
}
