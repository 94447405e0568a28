/*
 * Answers class-object requests, the unload question and registration for the module.
 * getClassObject finds a CLSID's position in the class table and uses it as the slot of a cached
 * factory. The counter handed to those factories is the one canUnloadNow reads. Registration walks
 * the same table through Registrar's function pointers.
 */
#include "mathlib/frame/CurvixServer.h"

#include <array>
#include <atomic>
#include <mutex>

#include "mathlib/frame/ClassTable.h"
#include "mathlib/frame/TypeLibrary.h"

namespace curvix {

namespace {

// One class object per class, made on first request and kept until the
// module goes away (its static destruction is the process detach).
class ClassObjects {
 public:
  // The exchange empties the slot as it takes the pointer, so one reference is released once;
  // slots of classes never requested are null and skipped.
  ~ClassObjects() {
    for (auto& slot : m_slots)
      if (com::IClassFactory* f = slot.exchange(nullptr)) f->Release();
  }

  // index must be entry's position in the class table. The pointer returned is borrowed: the cache
  // keeps the reference. The acquire load pairs with the release store below, so a thread that
  // sees the pointer also sees the finished object.
  com::IClassFactory* get(std::size_t index, const CurvixClass& entry) {
    std::atomic<com::IClassFactory*>& slot = m_slots[index];
    if (com::IClassFactory* f = slot.load(std::memory_order_acquire)) return f;
    // The mutex orders this thread after the one that stored, so a relaxed load suffices for the
    // second look. If makeClassObject throws, the slot stays null and a later call tries again.
    std::lock_guard lock(m_mutex);
    // Another thread may have made it while this one waited.
    if (com::IClassFactory* f = slot.load(std::memory_order_relaxed)) return f;
    com::IClassFactory* made = entry.makeClassObject(&moduleCounter());
    slot.store(made, std::memory_order_release);
    return made;
  }

 private:
  std::mutex m_mutex;
  std::array<std::atomic<com::IClassFactory*>, kCurvixClassCount> m_slots{};
};

ClassObjects& classObjects() {
  static ClassObjects objects;
  return objects;
}

}  // namespace

com::HRESULT getClassObject(const com::CLSID& clsid, const com::IID& iid, void** object) noexcept {
  if (!object) return com::E_POINTER;
  *object = nullptr;
  // The function is noexcept, so an escaping exception would end the process; it becomes an
  // HRESULT instead.
  try {
    auto classes = curvixClasses();
    for (std::size_t i = 0; i < classes.size(); ++i) {
      if (classes[i].clsid != clsid) continue;
      com::IClassFactory* factory = classObjects().get(i, classes[i]);
      return factory->QueryInterface(iid, object);
    }
    return com::CLASS_E_CLASSNOTAVAILABLE;
  } catch (...) {
    return com::E_OUTOFMEMORY;
  }
}

com::HRESULT canUnloadNow() noexcept { return moduleCounter().count() == 0 ? com::S_OK : com::S_FALSE; }

Registrar systemRegistrar() {
  return Registrar{&com::registerInprocClass, &com::unregisterInprocClass, &com::registerTypeLib,
                   &com::unregisterTypeLib};
}

std::string helpDirectoryOf(const std::string& modulePath) {
  // "C:\\curvix\\m.dll" gives "C:\\curvix\\", while "m.dll" gives "".
  const std::size_t last = modulePath.find_last_of("\\/:");
  return last == std::string::npos ? std::string() : modulePath.substr(0, last + 1);
}

com::HRESULT registerServer(const std::filesystem::path& modulePath, const Registrar& registrar) noexcept {
  try {
    for (const CurvixClass& c : curvixClasses())
      if (com::HRESULT hr = registrar.registerClass(c.registration(), modulePath); com::FAILED(hr)) return hr;
    const std::string path = modulePath.string();
    return registrar.registerTypeLib(curvixTypeLibrary().registration(), modulePath, helpDirectoryOf(path));
  } catch (...) {
    return com::E_OUTOFMEMORY;
  }
}

com::HRESULT unregisterServer(const Registrar& registrar) noexcept {
  try {
    for (const CurvixClass& c : curvixClasses()) registrar.unregisterClass(c.registration());
  } catch (...) {
  }
  // A separate try, so that an exception among the classes does not keep the type library's keys
  // from being removed.
  try {
    registrar.unregisterTypeLib(curvixTypeLibrary().registration());
  } catch (...) {
  }
  return com::S_OK;
}

}  // namespace curvix
