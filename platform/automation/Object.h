#pragma once
// Building blocks for automation objects: reference counting, interface
// lookup through each interface's Base chain, aggregation, the dispatch
// implementation from an interface's table, and a generic class factory.
#include <atomic>
#include <type_traits>

#include "platform/automation/Activation.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/ErrorInfo.h"

namespace com {

// Living objects and class-factory locks of one module; DllCanUnloadNow
// answers from it.
class ModuleCounter {
 public:
  void lock() { m_count.fetch_add(1, std::memory_order_relaxed); }
  void unlock() { m_count.fetch_sub(1, std::memory_order_acq_rel); }
  long count() const { return m_count.load(std::memory_order_acquire); }

 private:
  std::atomic<long> m_count{0};
};

namespace detail {
template <class I>
constexpr bool interfaceMatches(const IID& iid) {
  if (iid == I::kIID) return true;
  if constexpr (std::is_same_v<I, IUnknown>)
    return false;
  else
    return interfaceMatches<typename I::Base>(iid);
}
template <class First, class...>
struct FirstOf {
  using type = First;
};
}  // namespace detail

// Answers ISupportErrorInfo for every interface: the object's methods
// always describe their failures with an error object.
struct SupportsErrorInfo : ISupportErrorInfo {
  HRESULT InterfaceSupportsErrorInfo(REFIID) override { return S_OK; }
};

template <class Derived, class... Interfaces>
class ComObject : public Interfaces... {
  using Primary = typename detail::FirstOf<Interfaces...>::type;

 public:
  explicit ComObject(ModuleCounter* module = nullptr) : m_module(module) {
    if (m_module) m_module->lock();
  }
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  HRESULT QueryInterface(REFIID iid, void** object) override {
    return m_outer ? m_outer->QueryInterface(iid, object) : internalQueryInterface(iid, object);
  }
  ULONG AddRef() override { return m_outer ? m_outer->AddRef() : internalAddRef(); }
  ULONG Release() override { return m_outer ? m_outer->Release() : internalRelease(); }

  // The object's own identity, which never delegates.
  IUnknown* identity() { return static_cast<IUnknown*>(static_cast<Primary*>(this)); }

  // Makes this object a part of outer (before anyone else holds it);
  // returns the non-delegating unknown that the outer object keeps.
  IUnknown* aggregateInto(IUnknown* outer) {
    m_outer = outer;
    return &m_inner;
  }

  // A new object with one reference held by the returned pointer.
  template <class... A>
  static ComPtr<Derived> create(A&&... args) {
    return ComPtr<Derived>::adopt(new Derived(std::forward<A>(args)...));
  }

 protected:
  virtual ~ComObject() {
    if (m_module) m_module->unlock();
  }

  // Extra interfaces an object answers beyond its list; null when none.
  virtual void* findExtraInterface(REFIID) { return nullptr; }

 private:
  HRESULT internalQueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    void* found = nullptr;
    if (iid == IUnknown::kIID) {
      found = m_outer ? static_cast<void*>(&m_inner) : static_cast<void*>(identity());
    } else {
      ((!found && detail::interfaceMatches<Interfaces>(iid) && (found = static_cast<void*>(static_cast<Interfaces*>(this)), true)), ...);
      if (!found) found = findExtraInterface(iid);
    }
    if (!found) return E_NOINTERFACE;
    if (found == &m_inner)
      internalAddRef();
    else
      AddRef();
    *object = found;
    return S_OK;
  }
  ULONG internalAddRef() { return ++m_refs; }
  ULONG internalRelease() {
    ULONG left = --m_refs;
    if (left == 0) delete static_cast<Derived*>(this);
    return left;
  }

  struct Inner : IUnknown {
    explicit Inner(ComObject* owner) : m_owner(owner) {}
    HRESULT QueryInterface(REFIID iid, void** object) override { return m_owner->internalQueryInterface(iid, object); }
    ULONG AddRef() override { return m_owner->internalAddRef(); }
    ULONG Release() override { return m_owner->internalRelease(); }
    ComObject* m_owner;
  };

  std::atomic<ULONG> m_refs{1};
  IUnknown* m_outer = nullptr;
  ModuleCounter* m_module = nullptr;
  Inner m_inner{this};
};

// An object whose first interface is a dual interface described by
// Primary::describe(); IDispatch and ITypeDescription come from that table.
template <class Derived, class Primary, class... Others>
class DispatchObject : public ComObject<Derived, Primary, Others..., ITypeDescription> {
  using Base = ComObject<Derived, Primary, Others..., ITypeDescription>;

 public:
  using Base::Base;

  HRESULT GetTypeInfoCount(std::uint32_t* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(std::uint32_t, LCID, void** typeInfo) override {
    if (typeInfo) *typeInfo = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetIDsOfNames(REFIID, const OLECHAR** names, std::uint32_t count, LCID, DISPID* ids) override {
    return dispatchGetIDsOfNames(Primary::describe(), names, count, ids);
  }
  HRESULT Invoke(DISPID member, REFIID, LCID, std::uint16_t flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* excepInfo, std::uint32_t* argErr) override {
    return dispatchInvoke(Primary::describe(), static_cast<void*>(static_cast<Primary*>(this)), member, flags, params,
                          result, excepInfo, argErr);
  }
  const InterfaceInfo* GetInterfaceInfo() override { return &Primary::describe(); }
};

// Creates T (default-constructible, derived from ComObject) for a client,
// stand-alone or as part of an aggregate.
template <class T>
class ClassFactory : public ComObject<ClassFactory<T>, IClassFactory> {
 public:
  explicit ClassFactory(ModuleCounter* module = nullptr)
      : ComObject<ClassFactory<T>, IClassFactory>(nullptr), m_module(module) {}

  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer && iid != IUnknown::kIID) return CLASS_E_NOAGGREGATION;
    T* created = nullptr;
    try {
      created = new T();
    } catch (...) {
      return E_OUTOFMEMORY;
    }
    if (outer) {
      *object = created->aggregateInto(outer);  // the aggregate owns the first reference
      return S_OK;
    }
    HRESULT hr = created->QueryInterface(iid, object);
    created->Release();  // deletes it when the interface was refused
    return hr;
  }
  HRESULT LockServer(std::int32_t lock) override {
    if (!m_module) return S_OK;
    if (lock)
      m_module->lock();
    else
      m_module->unlock();
    return S_OK;
  }

 private:
  ModuleCounter* m_module;
};

}  // namespace com
