#include "platform/automation/Activation.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <array>
#include <filesystem>
#include <cctype>
#include <map>
#include <mutex>
#include <unordered_map>

#include "platform/registry/Registry.h"
#include "platform/system/AsciiCase.h"

namespace com {

namespace {

struct LoadedModule {
  void* handle = nullptr;
  DllGetClassObjectFn getClassObject = nullptr;
  DllCanUnloadNowFn canUnloadNow = nullptr;
};

struct ProcessClass {
  ComPtr<IClassFactory> factory;
  std::string progId;
};

// A store's files as they stand: every change of a registration changes one of them. A commit
// appends to the write-ahead log (a longer file) or, once the log has been checkpointed and is
// written again from its start, gives it a new header (its checkpoint sequence number and salts
// change); a checkpoint rewrites the database; a new store is another file, a moved store another
// path. Times alone would not do: they advance in steps of a clock tick.
struct StoreStamp {
  std::string path;
  struct File {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modifiedSeconds = 0;
    long modifiedNanoseconds = 0;
    bool operator==(const File&) const = default;
  };
  File database, log;
  std::array<unsigned char, 32> logHeader{};
  bool operator==(const StoreStamp&) const = default;
};

StoreStamp::File stampOf(const std::string& path) {
  StoreStamp::File f;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return f;
  f.exists = true;
  f.device = info.st_dev;
  f.inode = info.st_ino;
  f.size = info.st_size;
  f.modifiedSeconds = info.st_mtim.tv_sec;
  f.modifiedNanoseconds = info.st_mtim.tv_nsec;
  return f;
}

StoreStamp storeStamp(quorvex::registry::Hive hive) {
  StoreStamp stamp;
  stamp.path = quorvex::registry::storePath(hive).string();
  stamp.database = stampOf(stamp.path);
  stamp.log = stampOf(stamp.path + "-wal");
  if (stamp.log.exists) {
    const int fd = ::open((stamp.path + "-wal").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      if (::pread(fd, stamp.logHeader.data(), stamp.logHeader.size(), 0) < 0) stamp.logHeader.fill(0xFF);
      ::close(fd);
    }
  }
  return stamp;
}

// HKEY_CLASSES_ROOT is read from both stores, the user's classes over the machine's, or from the
// user's alone while a ClassesForUser lives.
struct ClassesStamp {
  StoreStamp user, machine;
  bool userAlone = false;
  bool operator==(const ClassesStamp&) const = default;
};

ClassesStamp classesStoreStamp() {
  return {storeStamp(quorvex::registry::Hive::CurrentUser), storeStamp(quorvex::registry::Hive::ClassesRoot),
          quorvex::registry::ClassesForUser::active()};
}

// A class's in-process server as looked up, and, once its module is loaded, the module's entry
// point: creating an object of a class seen before is then one map lookup.
struct ServerEntry {
  std::string path;
  DllGetClassObjectFn getClassObject = nullptr;  // null until loaded here, and again once unloaded
};

struct ActivationState {
  std::mutex mutex;
  std::map<std::string, LoadedModule> modules;  // by module path
  std::unordered_map<CLSID, ProcessClass, GuidHash> processClasses;
  std::map<std::string, CLSID> processProgIds;  // lower-case ProgID
  // InprocServer32 of the classes looked up, while the stores are as they were when they were
  // read: exports create the same library object thousands of times. The files are looked at
  // again after every write of this process and whenever the environment may have moved the
  // stores, and otherwise at most every kStampLifetime: a change another process makes is seen
  // that much later at most, as if it had been made that much later.
  std::unordered_map<CLSID, ServerEntry, GuidHash> servers;
  ClassesStamp serversStamp;
  std::chrono::steady_clock::time_point stampTaken{};
  std::uint64_t writesAtStamp = 0;
  quorvex::registry::StorePlacement placement;
};

constexpr auto kStampLifetime = std::chrono::milliseconds(20);

ActivationState& state() {
  static auto* s = new ActivationState;  // outlives static destruction order
  return *s;
}

constexpr HRESULT kModuleNotFound = hresultOf(0x8007007Eu);

// With the state's lock held.
HRESULT loadModule(ActivationState& s, const std::string& path, LoadedModule& out) {
  if (auto it = s.modules.find(path); it != s.modules.end()) {
    out = it->second;
    return S_OK;
  }
  // dlopen would wait for ever on a FIFO (and read a device to its end): regular files only.
  std::error_code ec;
  if (const auto status = std::filesystem::status(path, ec); std::filesystem::exists(status) &&
                                                             !std::filesystem::is_regular_file(status)) {
    setThreadError("Cannot load module " + path + ": it is not a regular file", "");
    return kModuleNotFound;
  }
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    setThreadError(std::string("Cannot load module ") + path + ": " + (why ? why : "unknown reason"), "");
    return kModuleNotFound;
  }
  LoadedModule m;
  m.handle = handle;
  m.getClassObject = reinterpret_cast<DllGetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
  m.canUnloadNow = reinterpret_cast<DllCanUnloadNowFn>(dlsym(handle, "DllCanUnloadNow"));
  if (!m.getClassObject) {
    dlclose(handle);
    setThreadError("The module " + path + " does not export DllGetClassObject.", "");
    return CO_E_ERRORINDLL;
  }
  s.modules[path] = m;
  out = m;
  return S_OK;
}

}  // namespace

HRESULT CLSIDFromString(std::string_view text, CLSID* clsid) {
  if (!clsid) return E_POINTER;
  auto g = GUID::parse(text);
  if (!g) return CO_E_CLASSSTRING;
  *clsid = *g;
  return S_OK;
}

HRESULT CLSIDFromProgID(std::string_view progId, CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = GUID_NULL;
  if (progId.empty()) return CO_E_CLASSSTRING;
  if (progId.front() == '{') return CLSIDFromString(progId, clsid);
  // A ProgID names one key directly under the root; a backslash would let
  // the text walk elsewhere in the registry.
  if (progId.find('\\') != std::string_view::npos) return CO_E_CLASSSTRING;
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (auto it = s.processProgIds.find(quorvex::system::asciiLower(progId)); it != s.processProgIds.end()) {
      *clsid = it->second;
      return S_OK;
    }
  }
  try {
    auto text = quorvex::registry::queryString(quorvex::registry::Hive::ClassesRoot, std::string(progId) + "\\CLSID", "");
    if (!text) return CO_E_CLASSSTRING;
    auto g = GUID::parse(*text);
    if (!g) return CO_E_CLASSSTRING;
    *clsid = *g;
    return S_OK;
  } catch (const std::exception& e) {
    setThreadError(e.what(), "");
    return REGDB_E_READREGDB;
  }
}

namespace {

// Brings the remembered servers up to date with the stores (with the state's lock held): cheap
// while they are known to be unchanged, a look at their files otherwise.
void refreshServers(ActivationState& s) {
  const auto now = std::chrono::steady_clock::now();
  const std::uint64_t writes = quorvex::registry::writesInThisProcess();
  const bool moved = s.placement.changed();
  if (!moved && writes == s.writesAtStamp && now - s.stampTaken < kStampLifetime) return;
  ClassesStamp stamp = classesStoreStamp();
  if (!(s.serversStamp == stamp)) {
    s.servers.clear();
    s.serversStamp = std::move(stamp);
  }
  s.stampTaken = now;
  s.writesAtStamp = writes;
}

// InprocServer32 of the class, from the stores; nullopt (and the thread's error set) when they
// cannot be read, "" when the class is not registered.
std::optional<std::string> readServerPath(REFCLSID clsid) {
  try {
    return quorvex::registry::queryString(quorvex::registry::Hive::ClassesRoot,
                                          "CLSID\\" + clsid.toString() + "\\InprocServer32", "")
        .value_or("");
  } catch (const std::exception& e) {
    setThreadError(e.what(), "");
    return std::nullopt;
  }
}

}  // namespace

HRESULT CoGetClassObject(REFCLSID clsid, std::uint32_t, void*, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  auto& s = state();
  std::unique_lock lock(s.mutex);
  if (auto it = s.processClasses.find(clsid); it != s.processClasses.end()) {
    ComPtr<IClassFactory> factory = it->second.factory;
    lock.unlock();
    return factory->QueryInterface(iid, object);
  }
  refreshServers(s);
  auto it = s.servers.find(clsid);
  if (it == s.servers.end()) {
    // Read without the lock: the stores may be slow, and other threads create objects meanwhile.
    const ClassesStamp stamp = s.serversStamp;
    const std::uint64_t writes = s.writesAtStamp;
    lock.unlock();
    std::optional<std::string> path = readServerPath(clsid);
    if (!path) return REGDB_E_READREGDB;
    if (path->empty()) return REGDB_E_CLASSNOTREG;
    lock.lock();
    // Kept only when the stores did not change while they were read.
    if (s.serversStamp == stamp && quorvex::registry::writesInThisProcess() == writes &&
        writes == s.writesAtStamp && classesStoreStamp() == stamp) {
      it = s.servers.insert_or_assign(clsid, ServerEntry{*path, nullptr}).first;
    } else {
      LoadedModule module;
      if (HRESULT hr = loadModule(s, *path, module); FAILED(hr)) return hr;
      lock.unlock();
      return module.getClassObject(clsid, iid, object);
    }
  }
  if (!it->second.getClassObject) {
    LoadedModule module;
    if (HRESULT hr = loadModule(s, it->second.path, module); FAILED(hr)) return hr;
    it->second.getClassObject = module.getClassObject;
  }
  const DllGetClassObjectFn getClassObject = it->second.getClassObject;
  lock.unlock();
  return getClassObject(clsid, iid, object);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, std::uint32_t context, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (outer && iid != IUnknown::kIID) return CLASS_E_NOAGGREGATION;
  ComPtr<IClassFactory> factory;
  if (HRESULT hr = CoGetClassObject(clsid, context, nullptr, IClassFactory::kIID, factory.putVoid()); FAILED(hr))
    return hr;
  return factory->CreateInstance(outer, iid, object);
}

void CoFreeUnusedLibraries() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  for (auto it = s.modules.begin(); it != s.modules.end();) {
    LoadedModule& m = it->second;
    if (m.canUnloadNow && m.canUnloadNow() == S_OK) {
      for (auto& server : s.servers)
        if (server.second.getClassObject == m.getClassObject) server.second.getClassObject = nullptr;
      dlclose(m.handle);
      it = s.modules.erase(it);
    } else {
      ++it;
    }
  }
}

void registerProcessClass(const CLSID& clsid, std::string_view progId, IClassFactory* factory) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.processClasses[clsid] = ProcessClass{ComPtr<IClassFactory>(factory), std::string(progId)};
  if (!progId.empty()) s.processProgIds[quorvex::system::asciiLower(progId)] = clsid;
}

void revokeProcessClass(const CLSID& clsid) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  auto it = s.processClasses.find(clsid);
  if (it == s.processClasses.end()) return;
  if (!it->second.progId.empty()) s.processProgIds.erase(quorvex::system::asciiLower(it->second.progId));
  s.processClasses.erase(it);
}

}  // namespace com
