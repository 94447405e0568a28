#pragma once
// IUnknown and a reference-holding smart pointer.
#include <utility>

#include "platform/automation/Types.h"

namespace com {

struct IUnknown {
  static constexpr IID kIID = guidOf("{00000000-0000-0000-C000-000000000046}");
  virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

template <class T>
constexpr const IID& iidOf() {
  return T::kIID;
}

// Holds one reference. Assigning from a raw pointer takes a new reference;
// attach() adopts one the caller already owns (an out parameter's result).
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  ComPtr(T* p) : m_p(p) {
    if (m_p) m_p->AddRef();
  }
  ComPtr(const ComPtr& other) : ComPtr(other.m_p) {}
  ComPtr(ComPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
  template <class U>
  ComPtr(const ComPtr<U>& other) : ComPtr(static_cast<T*>(other.get())) {}
  ~ComPtr() { reset(); }

  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(m_p, other.m_p);
    return *this;
  }

  static ComPtr adopt(T* p) {
    ComPtr c;
    c.m_p = p;
    return c;
  }
  void attach(T* p) {
    reset();
    m_p = p;
  }
  T* detach() { return std::exchange(m_p, nullptr); }
  void reset() {
    if (T* p = std::exchange(m_p, nullptr)) p->Release();
  }

  T* get() const { return m_p; }
  T* operator->() const { return m_p; }
  T& operator*() const { return *m_p; }
  explicit operator bool() const { return m_p != nullptr; }

  // For out parameters: releases what is held and hands out the slot.
  T** put() {
    reset();
    return &m_p;
  }
  void** putVoid() { return reinterpret_cast<void**>(put()); }

  // QueryInterface for another interface; empty on failure.
  template <class U>
  ComPtr<U> as() const {
    ComPtr<U> result;
    if (m_p) m_p->QueryInterface(iidOf<U>(), result.putVoid());
    return result;
  }
  template <class U>
  HRESULT queryTo(ComPtr<U>& out) const {
    if (!m_p) return E_POINTER;
    return m_p->QueryInterface(iidOf<U>(), out.putVoid());
  }

  friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.m_p == b.m_p; }
  friend bool operator==(const ComPtr& a, std::nullptr_t) { return a.m_p == nullptr; }

 private:
  T* m_p = nullptr;
};

}  // namespace com
